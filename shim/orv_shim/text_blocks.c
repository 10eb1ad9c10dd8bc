/* The text blocks of a page, each told editable when every one of its glyphs is found, by place
 * and character, in the page's own content streams (not in forms, annotations or generated text). */
#include "orv_pdf.h"
#include "internal.h"

#include <math.h>
#include <string.h>

typedef struct {
  int c;
  fz_point origin; /* PDF user space */
  int block;
  int matched;
} glyph_target;

typedef struct {
  glyph_target *targets;
  int count, cap;
  int blocks;
  int *found;     /* per block */
  int *last_seen; /* per block: the serial of the glyph that last counted for it */
  int serial;
} glyph_look;

static const char *const ligatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};

static int line_is_horizontal(const fz_stext_line *line) { return line->wmode == 0 && fabsf(line->dir.x - 1) <= 0.01f; }

static void add_target(fz_context *ctx, glyph_look *look, int c, fz_point origin, int block) {
  if (look->count == look->cap) {
    look->cap = 2 * look->cap + 64;
    look->targets = fz_realloc_array(ctx, look->targets, look->cap, glyph_target);
  }
  glyph_target *t = &look->targets[look->count++];
  t->c = c;
  t->origin = origin;
  t->block = block;
  t->matched = 0;
}

static int match_glyph(fz_context *ctx, void *opaque, int *ucs, int len, fz_matrix trm, fz_matrix ctm, fz_rect bbox) {
  (void)bbox;
  glyph_look *look = opaque;
  if (len > 256) fz_throw(ctx, FZ_ERROR_GENERIC, "a glyph with %d characters", len);
  int serial = look->serial++;
  fz_point origin = fz_transform_point(fz_transform_point(fz_make_point(0, 0), trm), ctm);
  int chars[768], n = 0;
  for (int i = 0; i < len; ++i) {
    if (ucs[i] >= 0xFB00 && ucs[i] <= 0xFB06) {
      for (const char *s = ligatures[ucs[i] - 0xFB00]; *s; ++s) chars[n++] = *s;
    } else {
      chars[n++] = ucs[i];
    }
  }
  int removed = 0;
  for (int i = 0; i < look->count; ++i) {
    glyph_target *t = &look->targets[i];
    if (fabsf(t->origin.x - origin.x) > 0.5f || fabsf(t->origin.y - origin.y) > 0.5f) continue;
    int at = -1;
    for (int k = 0; k < n && at < 0; ++k)
      if (t->c == 0xFFFD || t->c == chars[k]) at = k;
    if (at < 0) continue;
    removed = 1;
    if (look->last_seen[t->block] == serial) continue;
    look->last_seen[t->block] = serial;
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

/* Runs the page's own content through the filter with the glyph look, then takes back whatever
 * the filter wrote: the look changes nothing but the journal's redo steps, which it replaces. */
static void look_at_text(fz_context *ctx, pdf_document *pdf, pdf_page *page, glyph_look *look) {
  pdf_filter_options options = {0};
  options.opaque = look;
  options.text_filter = match_glyph;
  options.sanitize = 1;
  int began = orv_pdf_begin_edit(ctx, pdf, "Look at text");
  char failure[256] = "";
  fz_try(ctx) pdf_filter_page_contents(ctx, pdf, page, &options);
  fz_catch(ctx) fz_strlcpy(failure, fz_caught_message(ctx), sizeof failure);
  orv_pdf_abandon_edit(ctx, pdf, began);
  if (*failure) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", failure);
}

static void text_blocks_writer(fz_context *ctx, fz_document *doc, fz_output *out, void *arg) {
  int number = *(const int *)arg;
  pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
  fz_stext_page *text = NULL;
  pdf_page *page = NULL;
  fz_buffer *buf = NULL;
  glyph_look look = {0};
  int *horizontal = NULL;
  fz_var(text);
  fz_var(page);
  fz_var(buf);
  fz_var(horizontal);
  fz_try(ctx) {
    text = fz_new_stext_page_from_page_number(ctx, doc, number, NULL);
    page = pdf_load_page(ctx, pdf, number);
    fz_matrix back = orv_pdf_inverse_page_transform(ctx, page);
    for (fz_stext_block *b = text->first_block; b; b = b->next) look.blocks += b->type == FZ_STEXT_BLOCK_TEXT;
    int blocks = look.blocks > 0 ? look.blocks : 1;
    look.found = fz_calloc(ctx, blocks, sizeof(int));
    look.last_seen = fz_malloc_array(ctx, blocks, int);
    horizontal = fz_malloc_array(ctx, blocks, int);
    int index = 0;
    for (fz_stext_block *b = text->first_block; b; b = b->next) {
      if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
      look.last_seen[index] = -1;
      horizontal[index] = 1;
      for (fz_stext_line *l = b->u.t.first_line; l; l = l->next) {
        horizontal[index] &= line_is_horizontal(l);
        for (fz_stext_char *c = l->first_char; c; c = c->next)
          add_target(ctx, &look, c->c, fz_transform_point(c->origin, back), index);
      }
      ++index;
    }
    if (look.count) look_at_text(ctx, pdf, page, &look);

    buf = fz_new_buffer(ctx, 256);
    fz_write_string(ctx, out, "[");
    index = 0;
    for (fz_stext_block *b = text->first_block; b; b = b->next) {
      if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
      fz_clear_buffer(ctx, buf);
      fz_stext_char *first = NULL;
      for (fz_stext_line *l = b->u.t.first_line; l; l = l->next) {
        if (l != b->u.t.first_line) fz_append_byte(ctx, buf, '\n');
        for (fz_stext_char *c = l->first_char; c; c = c->next) {
          if (!first) first = c;
          fz_append_rune(ctx, buf, c->c);
        }
      }
      fz_terminate_buffer(ctx, buf);
      /* 1.21 cannot tell the spaces it adds itself: a space that matches no glyph counts as one. */
      int targets = 0, found = look.found[index];
      for (int i = 0; i < look.count; ++i)
        if (look.targets[i].block == index && !(look.targets[i].c == ' ' && !look.targets[i].matched)) ++targets;
      int editable = horizontal[index] && targets > 0 && found == targets;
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
    fz_free(ctx, horizontal);
    fz_free(ctx, look.targets);
    fz_free(ctx, look.found);
    fz_free(ctx, look.last_seen);
    fz_drop_buffer(ctx, buf);
    fz_drop_page(ctx, (fz_page *)page);
    fz_drop_stext_page(ctx, text);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_text_blocks(fz_context *ctx, fz_document *doc, int page, unsigned char **json, size_t *length) {
  return orv_pdf_write_json(ctx, doc, text_blocks_writer, &page, json, length);
}
