/* Struck, underlined and marked text on the pages of an HTML story. MuPDF's HTML layout reads no
 * text-decoration and paints no background behind inline text, so the story's <del>, <s>,
 * <strike>, <u>, <ins> and <mark> come out plain. Before the layout each such element gets a
 * word joiner of a colour of its own at its start and its end: zero wide and no break, so the
 * lines set as before, and the colour change makes the story hand each over in a text call of
 * its own. While a page is drawn the text between the two is measured glyph by glyph; the
 * highlight is filled behind it before it is drawn, the lines go over it, and the joiners never
 * reach the page. */
#include "internal.h"

#include <math.h>
#include <string.h>

/* The joiners' colours: red 254, green 7, blue this base plus the kind (opening) or the close
 * base plus the kind (closing); no colour a page's own sheet is likely to name. */
#define ORV_DECO_RED 254
#define ORV_DECO_GREEN 7
#define ORV_DECO_OPEN 0x60
#define ORV_DECO_CLOSE 0x70
#define ORV_DECO_JOINER 0x2060
/* Nested decorations deeper than this draw as the outer ones; a page nests two or three. */
#define ORV_DECO_DEPTH 16

enum { DECO_STRIKE, DECO_UNDER, DECO_MARK, DECO_KINDS };

static const struct {
  const char *tag;
  int kind;
} deco_tags[] = {{"del", DECO_STRIKE}, {"s", DECO_STRIKE}, {"strike", DECO_STRIKE},
                 {"u", DECO_UNDER},    {"ins", DECO_UNDER}, {"mark", DECO_MARK}};

/* One open decoration: the stretch of its current line not drawn yet. */
typedef struct {
  int kind;
  int has_line;           /* a stretch is waiting */
  float baseline, x0, x1; /* page space */
  float size;             /* the largest glyph size on it */
  float color[3];         /* the text's colour, for the lines */
} orv_deco;

static struct {
  orv_deco open[ORV_DECO_DEPTH];
  int depth;         /* open decorations, also beyond ORV_DECO_DEPTH */
} decos;

static int deco_kind_of(fz_xml *node) {
  const char *tag = fz_xml_tag(node);
  if (!tag) return -1;
  for (size_t i = 0; i < sizeof deco_tags / sizeof deco_tags[0]; ++i)
    if (fz_strcasecmp(tag, deco_tags[i].tag) == 0) return deco_tags[i].kind;
  return -1;
}

static fz_xml *deco_joiner(fz_context *ctx, fz_xml *dom, int code) {
  char style[48];
  fz_snprintf(style, sizeof style, "color:#%02x%02x%02x", ORV_DECO_RED, ORV_DECO_GREEN, code);
  fz_xml *span = fz_dom_create_element(ctx, dom, "span");
  fz_dom_add_attribute(ctx, span, "style", style);
  fz_dom_append_child(ctx, span, fz_dom_create_text_node(ctx, dom, "\xE2\x81\xA0"));
  return span;
}

void orv_pdf_mark_decorations(fz_context *ctx, fz_story *story) {
  memset(&decos, 0, sizeof decos);
  fz_xml *dom = fz_story_document(ctx, story);
  fz_xml *body = dom ? fz_dom_body(ctx, dom) : NULL;
  if (!body) return;
  /* A walk in document order without recursion: down first, then along, then back up. */
  fz_xml *node = fz_dom_first_child(ctx, body);
  while (node) {
    /* A text node has no children, and MuPDF's child call does not say so for it. */
    const int text = fz_xml_text(node) != NULL;
    int kind = text ? -1 : deco_kind_of(node);
    fz_xml *first = text ? NULL : fz_dom_first_child(ctx, node);
    if (kind >= 0 && first) {
      fz_dom_insert_before(ctx, first, deco_joiner(ctx, dom, ORV_DECO_OPEN + kind));
      fz_dom_append_child(ctx, node, deco_joiner(ctx, dom, ORV_DECO_CLOSE + kind));
      first = fz_dom_first_child(ctx, node);
    }
    /* The joiners themselves are spans without decoration: walking into them does no harm. */
    if (first) {
      node = first;
      continue;
    }
    while (node && node != body && !fz_dom_next(ctx, node)) node = fz_dom_parent(ctx, node);
    node = node && node != body ? fz_dom_next(ctx, node) : NULL;
  }
}

static int deco_byte(float c) { return (int)lrintf(c * 255.0f); }

/* The joiner code a text call's colour names, or -1 for real text. */
static int deco_code(fz_context *ctx, fz_colorspace *cs, const float *color) {
  if (cs != fz_device_rgb(ctx) || !color) return -1;
  if (deco_byte(color[0]) != ORV_DECO_RED || deco_byte(color[1]) != ORV_DECO_GREEN) return -1;
  int code = deco_byte(color[2]);
  if (code >= ORV_DECO_OPEN && code < ORV_DECO_OPEN + DECO_KINDS) return code;
  if (code >= ORV_DECO_CLOSE && code < ORV_DECO_CLOSE + DECO_KINDS) return code;
  return -1;
}

static void deco_fill_rect(fz_context *ctx, fz_device *dev, orv_pdf_fill_path_fn *fill, fz_rect r,
                           const float *color) {
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
  fz_path *path = fz_new_path(ctx);
  fz_try(ctx) {
    fz_rectto(ctx, path, r.x0, r.y0, r.x1, r.y1);
    fill(ctx, dev, path, 0, fz_identity, fz_device_rgb(ctx), color, 1, fz_default_color_params);
  }
  fz_always(ctx) fz_drop_path(ctx, path);
  fz_catch(ctx) fz_rethrow(ctx);
}

/* The waiting stretch of a strike or underline, drawn over the text. */
static void deco_flush(fz_context *ctx, fz_device *dev, orv_pdf_fill_path_fn *fill, orv_deco *d) {
  if (!d->has_line) return;
  d->has_line = 0;
  if (d->kind == DECO_MARK) return;
  float thick = fmaxf(d->size / 16.0f, 0.5f);
  /* Through the middle of the small letters, or just under the baseline. */
  float middle = d->kind == DECO_STRIKE ? d->baseline - d->size * 0.3f : d->baseline + d->size * 0.12f;
  fz_rect r = {d->x0, middle - thick / 2, d->x1, middle + thick / 2};
  deco_fill_rect(ctx, dev, fill, r, d->color);
}

/* Measures one real text call into every open decoration: each glyph from its pen position to
 * its advance, on its own baseline; a highlight is filled at once, before the text is drawn,
 * from where the last call on that line ended. */
static void deco_measure(fz_context *ctx, fz_device *dev, orv_pdf_fill_path_fn *fill, const fz_text *text,
                         fz_matrix ctm, const float *color) {
  int open = decos.depth < ORV_DECO_DEPTH ? decos.depth : ORV_DECO_DEPTH;
  for (int k = 0; k < open; ++k) {
    orv_deco *d = &decos.open[k];
    for (const fz_text_span *span = text->head; span; span = span->next) {
      fz_matrix trm = fz_concat(span->trm, ctm);
      float size = fz_matrix_expansion(trm);
      float asc = fz_font_ascender(ctx, span->font), desc = fz_font_descender(ctx, span->font);
      int run_start = -1;
      float run_x0 = 0, run_x1 = 0, run_base = 0;
      for (int i = 0; i <= span->len; ++i) {
        fz_point p = {0, 0};
        float adv = 0;
        if (i < span->len) {
          const fz_text_item *it = &span->items[i];
          p = fz_transform_point_xy(it->x, it->y, ctm);
          if (it->gid >= 0) adv = fz_advance_glyph(ctx, span->font, it->gid, span->wmode) * size;
        }
        int same_line = run_start >= 0 && i < span->len && fabsf(p.y - run_base) < 0.01f;
        if (run_start >= 0 && !same_line) {
          /* A stretch of this call ends: joined to what the decoration holds on that line. */
          if (d->has_line && fabsf(d->baseline - run_base) < 0.01f && run_x0 >= d->x1 - 0.01f) {
            if (d->kind == DECO_MARK) run_x0 = d->x1;
            else run_x0 = d->x0;
          } else if (d->has_line) {
            deco_flush(ctx, dev, fill, d);
          }
          if (d->kind == DECO_MARK) {
            static const float yellow[3] = {1, 1, 0};
            fz_rect r = {run_x0, run_base - asc * size, run_x1, run_base - desc * size};
            deco_fill_rect(ctx, dev, fill, r, yellow);
          }
          if (!d->has_line) {
            d->size = 0;
            memcpy(d->color, color, sizeof d->color);
          }
          d->has_line = 1;
          d->baseline = run_base;
          d->x0 = run_x0;
          d->x1 = run_x1;
          d->size = fmaxf(d->size, size);
          run_start = -1;
        }
        if (i == span->len) break;
        if (run_start < 0) {
          run_start = i;
          run_base = p.y;
          run_x0 = p.x;
          run_x1 = p.x + adv;
        } else {
          run_x0 = fminf(run_x0, p.x);
          run_x1 = fmaxf(run_x1, p.x + adv);
        }
      }
    }
  }
}

/* A joiner call: opens or closes a decoration. Nothing of it reaches the page: besides the
 * joiner it holds at most the space before it, which draws nothing. */
static void deco_joiner_call(fz_context *ctx, fz_device *dev, orv_pdf_fill_path_fn *fill, int code) {
  if (code >= ORV_DECO_CLOSE) {
    if (decos.depth > 0) {
      decos.depth--;
      if (decos.depth < ORV_DECO_DEPTH) deco_flush(ctx, dev, fill, &decos.open[decos.depth]);
    }
    return;
  }
  if (decos.depth < ORV_DECO_DEPTH) {
    orv_deco *d = &decos.open[decos.depth];
    memset(d, 0, sizeof *d);
    d->kind = code - ORV_DECO_OPEN;
  }
  decos.depth++;
}

void orv_pdf_decorate_text(fz_context *ctx, fz_device *dev, orv_pdf_fill_text_fn *fill_text,
                           orv_pdf_fill_path_fn *fill_path, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                           const float *color, float alpha, fz_color_params cp) {
  int code = deco_code(ctx, cs, color);
  if (code >= 0) {
    if (fill_path) deco_joiner_call(ctx, dev, fill_path, code);
    return;
  }
  if (decos.depth > 0 && fill_path && cs && fz_colorspace_n(ctx, cs) == 3) deco_measure(ctx, dev, fill_path, text, ctm, color);
  fz_text *made = NULL;
  const fz_text *drawn = orv_pdf_subset_text(ctx, text, &made);
  fz_try(ctx) fill_text(ctx, dev, drawn, ctm, cs, color, alpha, cp);
  fz_always(ctx) fz_drop_text(ctx, made);
  fz_catch(ctx) fz_rethrow(ctx);
}

void orv_pdf_decorations_end_page(fz_context *ctx, fz_device *dev, orv_pdf_fill_path_fn *fill_path) {
  int open = decos.depth < ORV_DECO_DEPTH ? decos.depth : ORV_DECO_DEPTH;
  if (!fill_path) return;
  for (int k = 0; k < open; ++k) deco_flush(ctx, dev, fill_path, &decos.open[k]);
}
