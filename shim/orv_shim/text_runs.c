/* The words of a line written as one run. MuPDF's HTML layout hands each line over as one text, but
 * with every word and every space in a span of its own, since the spaces carry no language, and the
 * PDF device writes each span with a text matrix of its own: most of a page's content, and of the
 * time spent writing, deflating and holding it. Neighbouring spans that differ in nothing the
 * device writes are joined, each glyph kept at its place (the device writes any gap as kerning
 * inside one TJ). */
#include "internal.h"

static void (*real_fill_text)(fz_context *, fz_device *, const fz_text *, fz_matrix, fz_colorspace *, const float *,
                              float, fz_color_params);

/* Spans the device writes alike but for their language: the same face, size and direction. */
static int joins(const fz_text_span *a, const fz_text_span *b) {
  return a->font == b->font && a->wmode == 0 && b->wmode == 0 && a->bidi_level == 0 && b->bidi_level == 0 &&
         a->markup_dir == b->markup_dir && a->trm.a == b->trm.a && a->trm.b == b->trm.b && a->trm.c == b->trm.c &&
         a->trm.d == b->trm.d;
}

static void joined_fill_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                             const float *color, float alpha, fz_color_params cp) {
  int any = 0;
  for (const fz_text_span *s = text->head; s && s->next && !any; s = s->next) any = joins(s, s->next);
  if (!any) {
    real_fill_text(ctx, dev, text, ctm, cs, color, alpha, cp);
    return;
  }
  fz_text *copy = fz_new_text(ctx);
  fz_try(ctx) {
    const fz_text_span *first = NULL; /* of the spans being joined, whose language they all take */
    for (const fz_text_span *s = text->head; s; s = s->next) {
      if (!first || !joins(first, s)) first = s;
      for (int i = 0; i < s->len; ++i) {
        const fz_text_item *it = &s->items[i];
        fz_matrix trm = s->trm;
        trm.e = it->x;
        trm.f = it->y;
        fz_show_glyph(ctx, copy, s->font, trm, it->gid, it->ucs, s->wmode, s->bidi_level,
                      (fz_bidi_direction)s->markup_dir, (fz_text_language)first->language);
      }
    }
    real_fill_text(ctx, dev, copy, ctm, cs, color, alpha, cp);
  }
  fz_always(ctx) fz_drop_text(ctx, copy);
  fz_catch(ctx) fz_rethrow(ctx);
}

void orv_pdf_join_runs(fz_device *dev) {
  real_fill_text = dev->fill_text;
  if (dev->fill_text) dev->fill_text = joined_fill_text;
}
