/* Where a long HTML page may be cut into pieces laid out one after another. MuPDF's story walks
 * every box from the story's start to the point it restarts at, for each page it places and
 * draws, so one long story costs the square of its length; pieces of a bounded size cost each
 * page only the piece it is in. A cut falls only between two block elements at the top of the
 * body with nothing but white space between them; a page whose tags this scan cannot follow
 * exactly (an end tag left out or out of order, too deep), or whose style could tell an element's
 * place among its siblings, is not cut at all. */
#include "internal.h"

#include <string.h>

/* Elements nested deeper than this are not followed: such a page stays whole. */
#define ORV_PIECE_DEPTH 512
#define ORV_PIECE_TAG 16

static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

static int name_char(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

/* The tag name at `s` (after '<' or "</"), lower-cased into `name`; its length, 0 for none. */
static size_t tag_name(const unsigned char *s, size_t n, char name[ORV_PIECE_TAG]) {
  size_t k = 0;
  while (k < n && name_char(s[k])) {
    if (k < ORV_PIECE_TAG - 1) name[k] = (char)lower(s[k]);
    ++k;
  }
  name[k < ORV_PIECE_TAG - 1 ? k : ORV_PIECE_TAG - 1] = 0;
  return k;
}

static int one_of(const char *name, const char *const *list) {
  for (; *list; ++list)
    if (strcmp(name, *list) == 0) return 1;
  return 0;
}

static const char *const void_tags[] = {"area", "base", "br",    "col",   "embed", "hr",  "img", "input",
                                        "link", "meta", "param", "source", "track", "wbr", NULL};
/* A cut falls after a block of these and before one of the next: blocks whose margins MuPDF
   stacks as it reports them (after a table, for one, it leaves a point more than it says). */
static const char *const before_cut[] = {"blockquote", "h1", "h2", "h3", "h4", "h5", "h6", "ol", "p", "pre", "ul", NULL};
static const char *const after_cut[] = {"h1", "h2", "h3", "h4", "h5", "h6", "p", NULL};
/* Elements whose text is not markup: skipped to their own end tag. */
static const char *const raw_tags[] = {"script", "style", "textarea", "title", NULL};

/* The end of the tag that opens at `i` ('<'), past its '>'; `len` when it never ends. Sets
   `closing` when it ends in "/>". Quoted attribute values may hold '>'. */
static size_t tag_end(const unsigned char *s, size_t len, size_t i, int *closing) {
  unsigned char quote = 0;
  for (size_t k = i + 1; k < len; ++k) {
    const unsigned char c = s[k];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      *closing = s[k - 1] == '/';
      return k + 1;
    }
  }
  return len;
}

static const unsigned char *find_bytes(const unsigned char *s, size_t len, size_t from, const char *what) {
  const size_t n = strlen(what);
  for (size_t k = from; k + n <= len; ++k)
    if (memcmp(s + k, what, n) == 0) return s + k;
  return NULL;
}

/* The first "</name" at or after `from`, any letter case, or `len`. */
static size_t end_tag_of(const unsigned char *s, size_t len, size_t from, const char *name) {
  const size_t n = strlen(name);
  for (size_t k = from; k + 2 + n <= len; ++k) {
    if (s[k] != '<' || s[k + 1] != '/') continue;
    size_t j = 0;
    while (j < n && lower(s[k + 2 + j]) == name[j]) ++j;
    if (j == n && (k + 2 + n == len || !name_char(s[k + 2 + n]))) return k;
  }
  return len;
}

/* Style that picks elements by their siblings would pick others in a piece, and a sheet read
   from a file is not looked at: either keeps the page whole. */
static int style_counts_siblings(const unsigned char *s, size_t len) {
  static const char *const marks[] = {":first", ":last", ":nth", ":only", "+", "~", NULL};
  if (find_bytes(s, len, 0, "<link")) return 1;
  for (const unsigned char *open = find_bytes(s, len, 0, "<style"); open;) {
    const size_t from = (size_t)(open - s);
    const size_t to = end_tag_of(s, len, from + 6, "style");
    for (const char *const *m = marks; *m; ++m) {
      const unsigned char *hit = find_bytes(s, to, from, *m);
      if (hit) return 1;
    }
    open = to < len ? find_bytes(s, len, to, "<style") : NULL;
  }
  return 0;
}

int orv_pdf_html_pieces(const unsigned char *s, size_t len, size_t piece, orv_html_pieces *out) {
  memset(out, 0, sizeof *out);
  char stack[ORV_PIECE_DEPTH][ORV_PIECE_TAG];
  int depth = 0;
  int in_body = 0;
  int top = -1; /* the depth of the body's children */
  int foreign = 0; /* depth inside svg or math, where "/>" closes an element */
  int after_block = 0; /* the last thing at the body's top was a block's end */
  size_t last_cut = 0;
  size_t i = 0;
  while (i < len) {
    if (s[i] != '<') {
      if (depth == top && s[i] != ' ' && s[i] != '\n' && s[i] != '\t' && s[i] != '\r') after_block = 0;
      ++i;
      continue;
    }
    if (i + 4 <= len && memcmp(s + i, "<!--", 4) == 0) {
      const unsigned char *end = find_bytes(s, len, i + 4, "-->");
      if (!end) goto whole;
      i = (size_t)(end - s) + 3;
      continue;
    }
    int closing = 0;
    const size_t end = tag_end(s, len, i, &closing);
    if (end == len && s[len - 1] != '>') goto whole;
    if (i + 1 < len && (s[i + 1] == '!' || s[i + 1] == '?')) {
      i = end;
      continue;
    }
    char name[ORV_PIECE_TAG];
    if (i + 1 < len && s[i + 1] == '/') {
      if (!tag_name(s + i + 2, len - i - 2, name)) goto whole;
      if (depth == 0 || strcmp(stack[depth - 1], name) != 0) goto whole;
      --depth;
      if (foreign > depth) foreign = 0;
      if (strcmp(name, "body") == 0) {
        out->body_end = i;
        break;
      }
      if (depth == top) after_block = one_of(name, before_cut);
      i = end;
      continue;
    }
    if (!tag_name(s + i + 1, len - i - 1, name)) {
      /* A '<' that opens no tag is text. */
      if (depth == top) after_block = 0;
      ++i;
      continue;
    }
    if (depth == top) {
      if (after_block && one_of(name, after_cut) && i - last_cut >= piece) {
        /* Past the most cuts the last piece is simply longer. */
        if (out->n < ORV_HTML_PIECES_MAX) {
          out->cuts[out->n++] = i;
          last_cut = i;
        }
      }
      after_block = 0;
    }
    if (strcmp(name, "body") == 0) {
      if (in_body) goto whole;
      in_body = 1;
      top = depth + 1;
      out->body_start = end;
      last_cut = end;
    }
    if (!foreign && one_of(name, raw_tags)) {
      i = end_tag_of(s, len, end, name);
      if (i == len) goto whole;
      /* Its end tag is read as any other, against the stack. */
    } else {
      i = end;
    }
    if (foreign ? closing : one_of(name, void_tags)) {
      if (depth == top) after_block = 0;
      continue;
    }
    if (depth == ORV_PIECE_DEPTH) goto whole;
    memcpy(stack[depth++], name, ORV_PIECE_TAG);
    if (!foreign && (strcmp(name, "svg") == 0 || strcmp(name, "math") == 0)) foreign = depth;
  }
  if (!in_body || !out->body_end || out->n == 0 || style_counts_siblings(s, out->body_start)) goto whole;
  return out->n + 1;
whole:
  memset(out, 0, sizeof *out);
  return 1;
}
