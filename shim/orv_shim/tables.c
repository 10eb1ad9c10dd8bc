/* Tables of an HTML story set out as a browser's automatic table layout sets them. MuPDF's HTML
 * layout gives every column the same width, takes no room for a cell's padding, and draws a
 * cell's rule only as tall as the cell's own text. Before the layout each table is measured
 * here, word by word in the faces the page uses: every column gets its narrowest and widest
 * content, and the table's width is shared out between them as CSS 2.1's automatic layout does.
 * Each cell's content then goes into a block of the column's width at the column's place, padded
 * inside; the table gets the sum as its width. Each row's left
 * rule is given a colour that names its table, so that when a page is drawn the row's height
 * is known and the rules between the columns are drawn from its top to its bottom. */
#include "orv_pdf.h"
#include "internal.h"

#include <math.h>
#include <string.h>

/* The page's cells: the page style's .3em .6em at the layout's 11 pt, and its 1px rules. */
#define ORV_CELL_PAD_Y (0.3f * ORV_PDF_HTML_EM)
#define ORV_CELL_PAD_X (0.6f * ORV_PDF_HTML_EM)
#define ORV_RULE 0.75f
/* Beyond this many rows a table is left to MuPDF as it is: laid out with its rows set out, the
   page's layout time grows with the square of their number. */
#define ORV_TABLE_ROWS 4096
/* The rows' marker colour: red 253, then the table's number in green and blue. */
#define ORV_ROW_RED 253

typedef struct {
  int columns;
  float *offset; /* each column's left edge from the row's left, and the end */
} orv_table_plan;

static struct {
  orv_table_plan *plans;
  int n, cap;
  fz_font *regular, *bold, *mono;
} tables;

void orv_pdf_tables_reset(fz_context *ctx) {
  for (int i = 0; i < tables.n; ++i) fz_free(ctx, tables.plans[i].offset);
  fz_free(ctx, tables.plans);
  fz_drop_font(ctx, tables.regular);
  fz_drop_font(ctx, tables.bold);
  fz_drop_font(ctx, tables.mono);
  memset(&tables, 0, sizeof tables);
}

static int tag_is(fz_xml *node, const char *tag) {
  const char *t = fz_xml_text(node) ? NULL : fz_xml_tag(node);
  return t && fz_strcasecmp(t, tag) == 0;
}

/* The next node in document order below `root`, skipping `node`'s children when `down` is 0. */
static fz_xml *next_in(fz_context *ctx, fz_xml *root, fz_xml *node, int down) {
  fz_xml *first = down && !fz_xml_text(node) ? fz_dom_first_child(ctx, node) : NULL;
  if (first) return first;
  while (node && node != root && !fz_dom_next(ctx, node)) node = fz_dom_parent(ctx, node);
  return node && node != root ? fz_dom_next(ctx, node) : NULL;
}

/* A cell's narrowest (its widest word) and widest (its longest line) content, in points. */
typedef struct {
  float min, max;
} orv_extent;

static fz_font *face_for(fz_context *ctx, fz_xml *cell, fz_xml *text) {
  int bold = tag_is(cell, "th"), mono = 0;
  for (fz_xml *up = fz_dom_parent(ctx, text); up && up != cell; up = fz_dom_parent(ctx, up)) {
    if (tag_is(up, "strong") || tag_is(up, "b")) bold = 1;
    if (tag_is(up, "code") || tag_is(up, "pre")) mono = 1;
  }
  if (mono) return tables.mono;
  return bold ? tables.bold : tables.regular;
}

static orv_extent measure_cell(fz_context *ctx, fz_xml *cell) {
  orv_extent e = {0, 0};
  float word = 0, line = 0;
  for (fz_xml *node = next_in(ctx, cell, cell, 1); node; node = next_in(ctx, cell, node, 1)) {
    if (tag_is(node, "br")) {
      e.min = fmaxf(e.min, word);
      e.max = fmaxf(e.max, line);
      word = line = 0;
      continue;
    }
    const char *s = fz_xml_text(node);
    if (!s) continue;
    fz_font *font = face_for(ctx, cell, node);
    while (*s) {
      int c;
      s += fz_chartorune(&c, s);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        e.min = fmaxf(e.min, word);
        word = 0;
        if (line > 0) line += fz_advance_glyph(ctx, font, fz_encode_character(ctx, font, ' '), 0) * ORV_PDF_HTML_EM;
        continue;
      }
      int gid = fz_encode_character(ctx, font, c);
      /* A letter the face lacks comes from a fallback; CJK letters are a word each. */
      float w = gid > 0 ? fz_advance_glyph(ctx, font, gid, 0) * ORV_PDF_HTML_EM : ORV_PDF_HTML_EM;
      if (gid > 0) {
        word += w;
      } else {
        e.min = fmaxf(e.min, fmaxf(word, w));
        word = 0;
      }
      line += w;
    }
  }
  e.min = fmaxf(e.min, word);
  e.max = fmaxf(e.max, line);
  return e;
}

/* The room a table has: the page's content width less the editor's page padding (0 1rem, which
 * MuPDF takes as 16 pt) and the indents of what holds the table, as MuPDF sets them. */
static float room_for(fz_context *ctx, fz_xml *table) {
  float room = ORV_PDF_PAGE_WIDTH - 2 * ORV_PDF_MARGIN - 32.0f;
  for (fz_xml *up = fz_dom_parent(ctx, table); up; up = fz_dom_parent(ctx, up)) {
    if (tag_is(up, "blockquote")) room -= ORV_PDF_HTML_EM + 3.0f;
    else if (tag_is(up, "ul") || tag_is(up, "ol")) room -= 30.0f;
  }
  return fmaxf(room, 72.0f);
}

/* The rows of a table in order: its own and those of its head, body and foot groups. */
static int rows_of(fz_context *ctx, fz_xml *table, fz_xml **rows, int cap) {
  int n = 0;
  for (fz_xml *c = fz_dom_first_child(ctx, table); c; c = fz_dom_next(ctx, c)) {
    if (tag_is(c, "tr")) {
      if (n < cap) rows[n] = c;
      n++;
    } else if (tag_is(c, "thead") || tag_is(c, "tbody") || tag_is(c, "tfoot")) {
      for (fz_xml *r = fz_dom_first_child(ctx, c); r; r = fz_dom_next(ctx, r))
        if (tag_is(r, "tr")) {
          if (n < cap) rows[n] = r;
          n++;
        }
    }
  }
  return n;
}

static int is_cell(fz_xml *node) { return tag_is(node, "td") || tag_is(node, "th"); }

static void add_style(fz_context *ctx, fz_xml *node, const char *more) {
  const char *old = orv_pdf_attribute(ctx, node, "style");
  char style[512];
  fz_snprintf(style, sizeof style, "%s%s%s", old ? old : "", old && *old ? ";" : "", more);
  fz_dom_add_attribute(ctx, node, "style", style);
}

/* Text nodes of a cell get a zero-width space between each two letters of a word: a table too
 * wide for the page even at its narrowest content is set narrower than its words, which the
 * layout may then break anywhere rather than run past the page's edge. */
static void break_cell_anywhere(fz_context *ctx, fz_xml *dom, fz_xml *cell) {
  int n = 0, cap = 16;
  fz_xml **texts = fz_malloc_array(ctx, cap, fz_xml *);
  char *buffer = NULL;
  /* Both change inside the try and are freed after a throw. */
  fz_var(texts);
  fz_var(buffer);
  fz_try(ctx) {
    for (fz_xml *node = next_in(ctx, cell, cell, 1); node; node = next_in(ctx, cell, node, 1)) {
      if (!fz_xml_text(node)) continue;
      if (n == cap) {
        cap *= 2;
        texts = fz_realloc_array(ctx, texts, cap, fz_xml *);
      }
      texts[n++] = node;
    }
    for (int i = 0; i < n; ++i) {
      const char *s = fz_xml_text(texts[i]);
      const size_t len = strlen(s);
      buffer = fz_malloc(ctx, 4 * len + 1);
      char *out = buffer;
      int last = ' ';
      while (*s) {
        int c;
        const int bytes = fz_chartorune(&c, s);
        const int space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x200B;
        if (!space && last != ' ') out += fz_runetochar(out, 0x200B);
        memcpy(out, s, (size_t)bytes);
        out += bytes;
        s += bytes;
        last = space ? ' ' : c;
      }
      *out = 0;
      fz_xml *fresh = fz_dom_create_text_node(ctx, dom, buffer);
      fz_free(ctx, buffer);
      buffer = NULL;
      fz_dom_insert_before(ctx, texts[i], fresh);
      fz_dom_remove(ctx, texts[i]);
    }
  }
  fz_always(ctx) {
    fz_free(ctx, buffer);
    fz_free(ctx, texts);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

/* The number of cells in a row. */
static int cells_of(fz_context *ctx, fz_xml *row) {
  int k = 0;
  for (fz_xml *c = fz_dom_first_child(ctx, row); c; c = fz_dom_next(ctx, c)) k += is_cell(c);
  return k;
}

/* Lays one table out; 0 when it is left as it is. */
static int fit_table(fz_context *ctx, fz_xml *dom, fz_xml *table, int number) {
  const int nrows = rows_of(ctx, table, NULL, 0);
  if (nrows == 0 || nrows > ORV_TABLE_ROWS) return 0;
  fz_xml **rows = NULL;
  orv_extent *col = NULL;
  float *width = NULL, *offset = NULL;
  int fitted = 0;
  fz_var(rows);
  fz_var(col);
  fz_var(width);
  fz_var(offset);
  fz_var(fitted);
  fz_try(ctx) {
    rows = fz_malloc_array(ctx, nrows, fz_xml *);
    rows_of(ctx, table, rows, nrows);
    int ncol = 0;
    for (int r = 0; r < nrows; ++r) {
      const int k = cells_of(ctx, rows[r]);
      if (k > ncol) ncol = k;
    }
    if (ncol > 0) {
      col = fz_malloc_array(ctx, ncol, orv_extent);
      width = fz_malloc_array(ctx, ncol, float);
      offset = fz_malloc_array(ctx, ncol + 1, float);
      memset(col, 0, sizeof *col * (size_t)ncol);
      for (int r = 0; r < nrows; ++r) {
        int k = 0;
        for (fz_xml *c = fz_dom_first_child(ctx, rows[r]); c; c = fz_dom_next(ctx, c)) {
          if (!is_cell(c)) continue;
          orv_extent e = measure_cell(ctx, c);
          col[k].min = fmaxf(col[k].min, e.min);
          col[k].max = fmaxf(col[k].max, e.max);
          k++;
        }
      }
      /* CSS 2.1 automatic layout: each column its widest content when all fit, its narrowest when
         not even those fit, and otherwise the narrowest plus a share of the rest by what each
         would still take. A column's width holds its padding and its rule. */
      const float edge = 2 * ORV_CELL_PAD_X + ORV_RULE;
      float sum_min = 0, sum_max = 0;
      for (int k = 0; k < ncol; ++k) {
        col[k].min = ceilf(col[k].min) + edge;
        col[k].max = fmaxf(ceilf(col[k].max) + edge, col[k].min);
        sum_min += col[k].min;
        sum_max += col[k].max;
      }
      const float room = room_for(ctx, table);
      /* Past the page even at their narrowest, the columns keep their padding and share the rest
         of the page by their narrowest content, and their words break anywhere: a browser's page
         would scroll, a PDF's has no room past its edge. */
      const int too_wide = sum_min > room;
      /* So many columns that not even their padding fits: padding and content shrink alike, so
         the columns still share the page by their narrowest content. */
      const float shrink = too_wide && room <= ncol * edge ? room / sum_min : 1.0f;
      const float pad_x = ORV_CELL_PAD_X * shrink;
      for (int k = 0; k < ncol; ++k) {
        if (sum_max <= room) width[k] = col[k].max;
        else if (too_wide && shrink < 1.0f) width[k] = col[k].min * shrink;
        else if (too_wide) width[k] = edge + (col[k].min - edge) * (room - ncol * edge) / (sum_min - ncol * edge);
        else if (sum_max <= sum_min) width[k] = col[k].min;
        else width[k] = col[k].min + (col[k].max - col[k].min) * (room - sum_min) / (sum_max - sum_min);
      }
      if (tables.n == tables.cap) {
        int cap = tables.cap ? tables.cap * 2 : 16;
        tables.plans = fz_realloc_array(ctx, tables.plans, cap, orv_table_plan);
        tables.cap = cap;
      }
      offset[0] = 0;
      for (int k = 0; k < ncol; ++k) offset[k + 1] = offset[k] + width[k];
      orv_table_plan *plan = &tables.plans[tables.n];
      plan->columns = ncol;
      plan->offset = offset;
      offset = NULL;
      tables.n++;
      fitted = 1;
      const float total = plan->offset[ncol];
      char style[160];
      fz_snprintf(style, sizeof style, "width:%gpt", total);
      add_style(ctx, table, style);
      for (int r = 0; r < nrows; ++r) {
        fz_snprintf(style, sizeof style, "border-left:1px solid #%02x%02x%02x", ORV_ROW_RED, (number >> 8) & 255,
                    number & 255);
        add_style(ctx, rows[r], style);
        int k = 0;
        for (fz_xml *c = fz_dom_first_child(ctx, rows[r]); c; c = fz_dom_next(ctx, c)) {
          if (!is_cell(c)) continue;
          if (too_wide) break_cell_anywhere(ctx, dom, c);
          /* The content moves into a block at its own column, padded inside. MuPDF sets a block
             in a cell from the row's left edge, whichever column the cell is. */
          fz_xml *block = fz_dom_create_element(ctx, dom, "div");
          fz_snprintf(style, sizeof style, "margin-left:%gpt;width:%gpt;padding:%gpt %gpt",
                      plan->offset[k] + (k > 0 ? ORV_RULE : 0),
                      fmaxf(width[k] - 2 * pad_x - ORV_RULE, 1.0f), ORV_CELL_PAD_Y, pad_x);
          fz_dom_add_attribute(ctx, block, "style", style);
          fz_xml *child = fz_dom_first_child(ctx, c);
          while (child) {
            fz_xml *next = fz_dom_next(ctx, child);
            fz_dom_remove(ctx, child);
            fz_dom_append_child(ctx, block, child);
            child = next;
          }
          fz_dom_append_child(ctx, c, block);
          k++;
        }
      }
    }
  }
  fz_always(ctx) {
    fz_free(ctx, offset);
    fz_free(ctx, width);
    fz_free(ctx, col);
    fz_free(ctx, rows);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return fitted;
}

void orv_pdf_fit_tables(fz_context *ctx, fz_story *story) {
  fz_xml *dom = fz_story_document(ctx, story);
  fz_xml *body = dom ? fz_dom_body(ctx, dom) : NULL;
  if (!body) return;
  if (!tables.regular) tables.regular = fz_new_base14_font(ctx, "Helvetica");
  if (!tables.bold) tables.bold = fz_new_base14_font(ctx, "Helvetica-Bold");
  if (!tables.mono) tables.mono = fz_new_base14_font(ctx, "Courier");
  for (fz_xml *node = next_in(ctx, body, body, 1); node;) {
    /* Tables inside a table are left to MuPDF. */
    if (tag_is(node, "table") && tables.n < 65536) {
      fit_table(ctx, dom, node, tables.n);
      node = next_in(ctx, body, node, 0);
    } else {
      node = next_in(ctx, body, node, 1);
    }
  }
}

/* A row's left rule, drawn in its table's colour: the rules between the columns drawn from the
 * row's top to its bottom instead. 1 when `path` was such a rule. */
int orv_pdf_table_rule(fz_context *ctx, fz_device *dev, orv_pdf_fill_path_fn *fill, const fz_path *path,
                       fz_matrix ctm, fz_colorspace *cs, const float *color) {
  if (cs != fz_device_rgb(ctx) || !color || (int)lrintf(color[0] * 255) != ORV_ROW_RED) return 0;
  int number = (int)lrintf(color[1] * 255) << 8 | (int)lrintf(color[2] * 255);
  if (number >= tables.n) return 0;
  const orv_table_plan *plan = &tables.plans[number];
  fz_rect r = fz_bound_path(ctx, path, NULL, ctm);
  static const float rule[3] = {0xd0 / 255.0f, 0xd7 / 255.0f, 0xde / 255.0f};
  if (plan->columns < 2) return 1;
  fz_path *lines = fz_new_path(ctx);
  fz_try(ctx) {
    for (int k = 1; k < plan->columns; ++k) {
      float x = r.x1 + plan->offset[k];
      fz_rectto(ctx, lines, x, r.y0, x + ORV_RULE, r.y1);
    }
    fill(ctx, dev, lines, 0, fz_identity, fz_device_rgb(ctx), rule, 1, fz_default_color_params);
  }
  fz_always(ctx) fz_drop_path(ctx, lines);
  fz_catch(ctx) fz_rethrow(ctx);
  return 1;
}
