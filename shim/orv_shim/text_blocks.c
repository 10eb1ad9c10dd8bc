/* The text blocks of a page, each told editable when every one of its glyphs is found, by place
 * and character, in the page's own content streams (not in forms, annotations or generated text),
 * and the block an edit names, located and taken out of the content. */
#include "orv_pdf.h"
#include "internal.h"

#include <unicode/unorm2.h>

#include <dlfcn.h>
#include <pthread.h>
#include <math.h>
#include <string.h>

/* The most characters one glyph's character may expand to (U+FDFA has 18). */
enum { MAX_EXPANSION = 32, MAX_GLYPH_CHARS = 256 };

/* Indexed by the character less 0xFB00, so the order must follow the code points: U+FB03 gives
   entry 3, "ffi". U+FB05 and U+FB06 both read "st". */
static const char *const ligatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};

/* The direction's x is the cosine of the line's angle, so 0.99 and up passes, a tilt of about 8
   degrees. Vertical writing and upside-down text, where x is -1, are refused. */
static int line_is_horizontal(const fz_stext_line *line) { return line->wmode == 0 && fabsf(line->dir.x - 1) <= 0.01f; }

/* Targets are appended in reading order and must stay so: match_glyph takes the letters after a
   ligature's first from the entries that follow it. The array grows from 0 to 64, then 192. */
static void add_target(fz_context *ctx, orv_pdf_glyph_look *look, int c, fz_point origin, int block) {
  if (look->count == look->cap) {
    look->cap = 2 * look->cap + 64;
    look->targets = fz_realloc_array(ctx, look->targets, look->cap, orv_pdf_glyph_target);
  }
  orv_pdf_glyph_target *t = &look->targets[look->count++];
  t->c = c;
  t->origin = origin;
  t->block = block;
  t->matched = 0;
}

/* ICU is opened at the first presentation form that needs its decomposition rather than linked:
 * every worker start would otherwise map its two libraries, for a case few pages meet. Its entries
 * carry the library's version in their names, as its header spells them. */
#define ORV_ICU_NAME_(name) #name
/* The second macro lets the argument expand before it is quoted. With one alone, the plain name
   would be quoted instead of the versioned one that ICU's header defines it to. */
#define ORV_ICU_NAME(name) ORV_ICU_NAME_(name)
static struct {
  __typeof__(unorm2_getNFKDInstance) *nfkd_instance;
  __typeof__(unorm2_getDecomposition) *decomposition;
} icu;
static pthread_once_t icu_once = PTHREAD_ONCE_INIT;

/* A library that does not open, or an entry it lacks, leaves a null pointer, which open_icu
   reports as no decomposition. The handle is not closed, since the entries are called for as long
   as the process runs. */
static void load_icu(void) {
  void *library = dlopen(ORV_ICU_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library) {
    *(void **)&icu.nfkd_instance = dlsym(library, ORV_ICU_NAME(unorm2_getNFKDInstance));
    *(void **)&icu.decomposition = dlsym(library, ORV_ICU_NAME(unorm2_getDecomposition));
  }
}

/* Whether ICU's decomposition is there; without it a character stands for itself. Once a process,
 * so that a second thread never reads the entries half set. */
static int open_icu(void) {
  pthread_once(&icu_once, load_icu);
  return icu.nfkd_instance && icu.decomposition;
}

/* Presentation forms written as one glyph are read as the letters they stand for. */
static int expand_char(int c, int *out) {
  if (c >= 0xFB00 && c <= 0xFB06) {
    int n = 0;
    for (const char *s = ligatures[c - 0xFB00]; *s; ++s) out[n++] = *s;
    return n;
  }
  if (((c >= 0xFB07 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC)) && open_icu()) {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2 *nfkd = icu.nfkd_instance(&err);
    UChar units[MAX_EXPANSION];
    /* A negative length means the character has no decomposition, and one too long for `units`
       sets an error. Either way the character falls through and stands for itself. */
    int32_t len = U_SUCCESS(err) ? icu.decomposition(nfkd, c, units, MAX_EXPANSION, &err) : -1;
    if (U_SUCCESS(err) && len > 0) {
      int n = 0;
      for (int32_t i = 0; i < len; ++i) {
        int u = units[i];
        /* ICU answers in UTF-16, so a surrogate pair is joined into one character: 0xD83D 0xDE00
           gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. */
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < len) u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
        out[n++] = u;
      }
      return n;
    }
  }
  out[0] = c;
  return 1;
}

/* Called by the filter for each glyph it meets; a result of 1 has the glyph left out of the
   rewritten content. On the way it records in the look which targets the glyph accounts for. */
static int match_glyph(fz_context *ctx, void *opaque, int *ucs, int len, fz_matrix trm, fz_matrix ctm, fz_rect bbox) {
  (void)bbox;
  orv_pdf_glyph_look *look = opaque;
  /* The buffer below holds MAX_GLYPH_CHARS characters at their longest expansion, so this limit is
     what keeps the writes to it in bounds. It is allocated once and serves every later glyph of
     the look. */
  if (len > MAX_GLYPH_CHARS) fz_throw(ctx, FZ_ERROR_GENERIC, "a glyph with %d characters", len);
  if (!look->chars) look->chars = fz_malloc_array(ctx, MAX_GLYPH_CHARS * MAX_EXPANSION, int);
  int serial = look->serial++;
  /* The glyph's origin is carried through both matrices into the space the targets were put in by
     the inverse page transform. The two must agree for the half-unit comparison below to mean
     anything. */
  fz_point origin = fz_transform_point(fz_transform_point(fz_make_point(0, 0), trm), ctm);
  int *chars = look->chars, n = 0;
  for (int i = 0; i < len; ++i) n += expand_char(ucs[i], chars + n);
  int removed = 0;
  for (int i = 0; i < look->count; ++i) {
    orv_pdf_glyph_target *t = &look->targets[i];
    if (fabsf(t->origin.x - origin.x) > 0.5f || fabsf(t->origin.y - origin.y) > 0.5f) continue;
    int at = -1;
    for (int k = 0; k < n && at < 0; ++k)
      if (t->c == 0xFFFD || t->c == chars[k]) at = k;
    /* 1.21's text reader keeps presentation forms as they are, so the form itself matches too. */
    for (int k = 0; k < len && at < 0; ++k)
      if (t->c == ucs[k]) at = n;
    /* A match on the form itself sets `at` to n, which is past the expansion and never 0 here, so
       it counts as one target and starts no run. */
    if (at < 0) continue;
    removed = 1;
    /* One glyph counts once for each block, however many of its targets lie at the same place.
       Without this the later letters of a run, if they share the origin, would be counted again. */
    if (look->last_seen[t->block] == serial) continue;
    look->last_seen[t->block] = serial;
    /* A ligature stands for several targets. U+FB01 expands to "f", "i"; when the block's next
       target is "i", run becomes 2 and both are marked and counted. The followers are taken by
       order and character, without comparing their place. */
    int run = 1;
    if (n > 1 && at == 0)
      while (run < n && i + run < look->count && look->targets[i + run].block == t->block &&
             look->targets[i + run].c == chars[run])
        ++run;
    for (int k = 0; k < run; ++k) look->targets[i + k].matched = 1;
    look->found[t->block] += run;
  }
  return removed;
}

/* The look must be zeroed before this, so that drop_look can clear up if an allocation here
   throws. One entry is allocated even for no blocks. */
static void init_look(fz_context *ctx, orv_pdf_glyph_look *look, int blocks) {
  look->blocks = blocks;
  int n = blocks > 0 ? blocks : 1;
  look->found = fz_calloc(ctx, n, sizeof(int));
  look->last_seen = fz_malloc_array(ctx, n, int);
  /* Serials start at 0, so 0 here would make the first glyph look counted already. */
  for (int i = 0; i < n; ++i) look->last_seen[i] = -1;
}

static void drop_look(fz_context *ctx, orv_pdf_glyph_look *look) {
  fz_free(ctx, look->targets);
  fz_free(ctx, look->found);
  fz_free(ctx, look->last_seen);
  fz_free(ctx, look->chars);
  memset(look, 0, sizeof *look);
}

/* The trial look and the real removal both go through here, so they judge glyphs by the same test.
   The content is rewritten without the matched glyphs each time; whether that stays is up to the
   caller. */
static void filter_with_look(fz_context *ctx, pdf_document *pdf, pdf_page *page, orv_pdf_glyph_look *look) {
  pdf_filter_options options = {0};
  options.opaque = look;
  options.text_filter = match_glyph;
  options.sanitize = 1;
  orv_pdf_filter_page(ctx, pdf, page, &options, NULL, NULL);
}

/* Runs the page's own content through the filter with the glyph look, then takes back whatever
 * the filter wrote: the look changes nothing but the journal's redo steps, which it replaces. */
static void look_at_text(fz_context *ctx, pdf_document *pdf, pdf_page *page, orv_pdf_glyph_look *look) {
  int began = orv_pdf_begin_edit(ctx, pdf, "Look at text");
  /* The message is copied out and thrown again only after the edit is abandoned, so the trial
     rewrite is taken back on failure too. */
  char failure[256] = "";
  fz_try(ctx) filter_with_look(ctx, pdf, page, look);
  fz_catch(ctx) fz_strlcpy(failure, fz_caught_message(ctx), sizeof failure);
  orv_pdf_abandon_edit(ctx, pdf, began);
  if (*failure) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", failure);
}

/* Meaningful only after the filter has run, since it reads the matched marks. For "a b" whose
   space was added by the text reader, three targets count as two, which equals the two glyphs
   found. */
int orv_pdf_block_targets(const orv_pdf_glyph_look *look, int block) {
  /* 1.21 cannot tell the spaces it adds itself: a space that matches no glyph counts as one. */
  int targets = 0;
  for (int i = 0; i < look->count; ++i)
    if (look->targets[i].block == block && !(look->targets[i].c == ' ' && !look->targets[i].matched)) ++targets;
  return targets;
}

static void add_block_targets(fz_context *ctx, orv_pdf_glyph_look *look, fz_stext_block *b, fz_matrix back, int index) {
  for (fz_stext_line *l = b->u.t.first_line; l; l = l->next)
    for (fz_stext_char *c = l->first_char; c; c = c->next)
      add_target(ctx, look, c->c, fz_transform_point(c->origin, back), index);
}

static int block_is_horizontal(fz_stext_block *b) {
  for (fz_stext_line *l = b->u.t.first_line; l; l = l->next)
    if (!line_is_horizontal(l)) return 0;
  return 1;
}

/* Skips empty lines; NULL when the block has no characters at all, which callers answer with
   default values. */
static fz_stext_char *first_char(fz_stext_block *b) {
  for (fz_stext_line *l = b->u.t.first_line; l; l = l->next)
    if (l->first_char) return l->first_char;
  return NULL;
}

/* The block's characters, lines joined by a line feed. */
static void block_text(fz_context *ctx, fz_stext_block *b, fz_buffer *buf) {
  /* The writer uses one buffer for all its blocks, so the previous block's text has to go first. */
  fz_clear_buffer(ctx, buf);
  for (fz_stext_line *l = b->u.t.first_line; l; l = l->next) {
    if (l != b->u.t.first_line) fz_append_byte(ctx, buf, '\n');
    for (fz_stext_char *c = l->first_char; c; c = c->next) fz_append_rune(ctx, buf, c->c);
  }
  fz_terminate_buffer(ctx, buf);
}

static void text_blocks_writer(fz_context *ctx, fz_document *doc, fz_output *out, void *arg) {
  int number = *(const int *)arg;
  pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
  fz_stext_page *text = NULL;
  pdf_page *page = NULL;
  fz_buffer *buf = NULL;
  orv_pdf_glyph_look look = {0};
  fz_var(text);
  fz_var(page);
  fz_var(buf);
  fz_try(ctx) {
    text = fz_new_stext_page_from_page_number(ctx, doc, number, NULL);
    page = pdf_load_page(ctx, pdf, number);
    fz_matrix back = orv_pdf_inverse_page_transform(ctx, page);
    int blocks = 0;
    /* Only text blocks are numbered, from 0 and in page order. orv_pdf_locate_text_block counts
       the same way, so an index sent out here finds the same block there. */
    for (fz_stext_block *b = text->first_block; b; b = b->next) blocks += b->type == FZ_STEXT_BLOCK_TEXT;
    init_look(ctx, &look, blocks);
    int index = 0;
    for (fz_stext_block *b = text->first_block; b; b = b->next)
      if (b->type == FZ_STEXT_BLOCK_TEXT) add_block_targets(ctx, &look, b, back, index++);
    /* One filter run serves all the blocks, as each target carries its block's index. */
    if (look.count) look_at_text(ctx, pdf, page, &look);

    buf = fz_new_buffer(ctx, 256);
    fz_write_string(ctx, out, "[");
    index = 0;
    for (fz_stext_block *b = text->first_block; b; b = b->next) {
      if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
      block_text(ctx, b, buf);
      fz_stext_char *first = first_char(b);
      int targets = orv_pdf_block_targets(&look, index);
      /* Equality is needed, not just enough matches: fewer found means some letters come from
         elsewhere, and more means the content draws glyphs the block does not show. */
      int editable = block_is_horizontal(b) && targets > 0 && look.found[index] == targets;
      fz_write_printf(ctx, out, "%s{\"rect\":[%g,%g,%g,%g],\"text\":", index ? "," : "", b->bbox.x0, b->bbox.y0,
                      b->bbox.x1, b->bbox.y1);
      orv_pdf_json_escape(ctx, out, fz_string_from_buffer(ctx, buf));
      fz_write_string(ctx, out, ",\"font\":");
      orv_pdf_json_escape(ctx, out, first ? fz_font_name(ctx, first->font) : "");
      fz_write_printf(ctx, out, ",\"size\":%g,\"color\":%d,\"editable\":%s}", first ? first->size : 0.0f,
                      first ? first->color & 0xFFFFFF : 0, editable ? "true" : "false");
      ++index;
    }
    fz_write_string(ctx, out, "]");
  }
  fz_always(ctx) {
    drop_look(ctx, &look);
    fz_drop_buffer(ctx, buf);
    fz_drop_page(ctx, (fz_page *)page);
    fz_drop_stext_page(ctx, text);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_text_blocks(fz_context *ctx, fz_document *doc, int page, unsigned char **json, size_t *length) {
  return orv_pdf_write_json(ctx, doc, text_blocks_writer, &page, json, length);
}

/* Locating the block an edit names. */

static void fill_located(fz_context *ctx, fz_stext_block *b, orv_pdf_located_block *block) {
  fz_stext_char *first = first_char(b);
  block->box = b->bbox;
  block->font = first ? fz_keep_font(ctx, first->font) : NULL;
  block->origin = first ? first->origin : fz_make_point(b->bbox.x0, b->bbox.y1);
  block->size = first ? first->size : 0;
  block->color = first ? first->color & 0xFFFFFF : 0;
  float first_baseline = block->origin.y, last = first_baseline, second = first_baseline;
  block->baselines = 1;
  for (fz_stext_line *l = b->u.t.first_line ? b->u.t.first_line->next : NULL; l; l = l->next) {
    /* Lines within half a unit of the last baseline are pieces of the same line and do not count
       as a new one. */
    if (!l->first_char || fabsf(l->first_char->origin.y - last) <= 0.5f) continue;
    last = l->first_char->origin.y;
    if (++block->baselines == 2) second = last;
  }
  block->spacing = second - first_baseline;
  /* With a single baseline, or a second one not below the first, spacing falls back to 1.2 times
     the size: 14.4 for 12 pt text. */
  if (block->baselines < 2 || !(block->spacing > 0)) block->spacing = 1.2f * block->size;
}

void orv_pdf_locate_text_block(fz_context *ctx, fz_document *doc, int number, int index, const char *text,
                               orv_pdf_located_block *block) {
  /* Cleared before anything can throw, because the catch below drops whatever the block holds by
     then. */
  memset(block, 0, sizeof *block);
  pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
  fz_stext_page *stext = NULL;
  pdf_page *page = NULL;
  fz_buffer *buf = NULL;
  fz_var(stext);
  fz_var(page);
  fz_var(buf);
  fz_try(ctx) {
    stext = fz_new_stext_page_from_page_number(ctx, doc, number, NULL);
    fz_stext_block *b = stext->first_block;
    for (int i = -1; b; b = b->next)
      if (b->type == FZ_STEXT_BLOCK_TEXT && ++i == index) break;
    if (!b || index < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "no text block %d", index);
    buf = fz_new_buffer(ctx, 256);
    block_text(ctx, b, buf);
    /* The index alone could name another block after an edit, so the text must match byte for byte
       what was read, with line feeds between lines. A null text stands for an empty one. */
    if (strcmp(fz_string_from_buffer(ctx, buf), text ? text : ""))
      fz_throw(ctx, FZ_ERROR_GENERIC, "the text changed since it was read");
    page = pdf_load_page(ctx, pdf, number);
    init_look(ctx, &block->look, 1);
    add_block_targets(ctx, &block->look, b, orv_pdf_inverse_page_transform(ctx, page), 0);
    int found = 0;
    if (block_is_horizontal(b) && block->look.count) {
      look_at_text(ctx, pdf, page, &block->look);
      int targets = orv_pdf_block_targets(&block->look, 0);
      found = targets > 0 && block->look.found[0] == targets;
    }
    if (!found) fz_throw(ctx, FZ_ERROR_GENERIC, "this text is not in the page's own content");
    /* On success the block keeps its look and font for orv_pdf_remove_block_glyphs, and the caller
       must release them with orv_pdf_drop_located_block. */
    fill_located(ctx, b, block);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, buf);
    fz_drop_page(ctx, (fz_page *)page);
    fz_drop_stext_page(ctx, stext);
  }
  fz_catch(ctx) {
    orv_pdf_drop_located_block(ctx, block);
    fz_rethrow(ctx);
  }
}

/* Takes a block that orv_pdf_locate_text_block filled. The targets are used again, but counts,
   serial and marks left by the trial look must be reset, or found would come out too high. */
void orv_pdf_remove_block_glyphs(fz_context *ctx, pdf_document *pdf, pdf_page *page, orv_pdf_located_block *block) {
  orv_pdf_glyph_look *look = &block->look;
  look->found[0] = 0;
  look->last_seen[0] = -1;
  look->serial = 0;
  for (int i = 0; i < look->count; ++i) look->targets[i].matched = 0;
  filter_with_look(ctx, pdf, page, look);
  int targets = orv_pdf_block_targets(look, 0);
  /* This check comes after the content has been rewritten, so a caller that catches the error has
     the changed page to take back. */
  if (look->found[0] != targets) fz_throw(ctx, FZ_ERROR_GENERIC, "%d of %d glyphs were found", look->found[0], targets);
}

/* Pointers are cleared as they are freed, so dropping a block twice, as after a failed locate,
   does no harm. */
void orv_pdf_drop_located_block(fz_context *ctx, orv_pdf_located_block *block) {
  drop_look(ctx, &block->look);
  fz_drop_font(ctx, block->font);
  block->font = NULL;
}
