/* HTML page to PDF: a story laid out on A4 pages. Strict: any warning fails the page. */
#include "orv_pdf.h"
#include "internal.h"

#include <math.h>
#include <limits.h>
#include <string.h>

/* More blank pages in a row than any real page asks for, so a stuck layout ends quickly. */
#define ORV_PDF_EMPTY_PAGE_RUN 32

/* Counts what a page paints while the page's own device writes it: the writer's device keeps
   its callbacks, each paint callback first counted here. Clips and groups alone leave a page
   blank. The layer is single-threaded, so one tap serves the page being drawn. */
static struct {
  int marks;
  void (*fill_path)(fz_context *, fz_device *, const fz_path *, int, fz_matrix, fz_colorspace *, const float *,
                    float, fz_color_params);
  void (*stroke_path)(fz_context *, fz_device *, const fz_path *, const fz_stroke_state *, fz_matrix,
                      fz_colorspace *, const float *, float, fz_color_params);
  void (*fill_text)(fz_context *, fz_device *, const fz_text *, fz_matrix, fz_colorspace *, const float *, float,
                    fz_color_params);
  void (*stroke_text)(fz_context *, fz_device *, const fz_text *, const fz_stroke_state *, fz_matrix,
                      fz_colorspace *, const float *, float, fz_color_params);
  void (*fill_shade)(fz_context *, fz_device *, fz_shade *, fz_matrix, float, fz_color_params);
  void (*fill_image)(fz_context *, fz_device *, fz_image *, fz_matrix, float, fz_color_params);
  void (*fill_image_mask)(fz_context *, fz_device *, fz_image *, fz_matrix, fz_colorspace *, const float *, float,
                          fz_color_params);
} ink;

/* A background that begins above the page's text area, first of what the page paints: either
   a box carried over from the page before, painted again under its content here, or a part of
   a box MuPDF paints once more though its content all went on earlier pages (a strip along the
   top). It waits for the next paint: kept when that paint lies inside it, its content, and
   dropped when that paint lies outside it or the page ends first. */
static struct {
  fz_path *path; /* kept; NULL when none waits */
  int even_odd;
  fz_matrix ctm;
  fz_colorspace *cs; /* kept */
  float color[FZ_MAX_COLORS];
  float alpha;
  fz_color_params cp;
  fz_rect area;
} held;

static void drop_held(fz_context *c) {
  fz_drop_path(c, held.path);
  fz_drop_colorspace(c, held.cs);
  held.path = NULL;
  held.cs = NULL;
}

/* Paints or drops the waiting background before a paint over `area`. */
static void settle_held(fz_context *c, fz_device *d, fz_rect area) {
  if (!held.path) return;
  if (area.y0 >= held.area.y0 - 0.5f && area.y1 <= held.area.y1 + 0.5f) {
    ink.marks++;
    if (!orv_pdf_table_rule(c, d, ink.fill_path, held.path, held.ctm, held.cs, held.color))
      ink.fill_path(c, d, held.path, held.even_odd, held.ctm, held.cs, held.color, held.alpha, held.cp);
  }
  drop_held(c);
}

static void ink_fill_path(fz_context *c, fz_device *d, const fz_path *p, int eo, fz_matrix m, fz_colorspace *cs,
                          const float *col, float a, fz_color_params cp) {
  const fz_rect area = fz_bound_path(c, p, NULL, m);
  /* MuPDF paints such a strip more than once; the same box again proves nothing. */
  if (held.path && fabsf(area.x0 - held.area.x0) < 0.01f && fabsf(area.y0 - held.area.y0) < 0.01f &&
      fabsf(area.x1 - held.area.x1) < 0.01f && fabsf(area.y1 - held.area.y1) < 0.01f)
    return;
  settle_held(c, d, area);
  if (ink.marks == 0 && area.y0 < ORV_PDF_MARGIN - 0.5f && area.y1 > ORV_PDF_MARGIN && cs) {
    held.path = fz_keep_path(c, (fz_path *)p);
    held.even_odd = eo;
    held.ctm = m;
    held.cs = fz_keep_colorspace(c, cs);
    memcpy(held.color, col, sizeof(float) * (size_t)fz_colorspace_n(c, cs));
    held.alpha = a;
    held.cp = cp;
    held.area = area;
    return;
  }
  ink.marks++;
  if (!orv_pdf_table_rule(c, d, ink.fill_path, p, m, cs, col)) ink.fill_path(c, d, p, eo, m, cs, col, a, cp);
}
static void ink_stroke_path(fz_context *c, fz_device *d, const fz_path *p, const fz_stroke_state *st, fz_matrix m,
                            fz_colorspace *cs, const float *col, float a, fz_color_params cp) {
  settle_held(c, d, fz_bound_path(c, p, st, m));
  ink.marks++;
  ink.stroke_path(c, d, p, st, m, cs, col, a, cp);
}
static void ink_fill_text(fz_context *c, fz_device *d, const fz_text *t, fz_matrix m, fz_colorspace *cs,
                          const float *col, float a, fz_color_params cp) {
  settle_held(c, d, fz_bound_text(c, t, NULL, m));
  ink.marks++;
  orv_pdf_decorate_text(c, d, ink.fill_text, ink.fill_path, t, m, cs, col, a, cp);
}
static void ink_stroke_text(fz_context *c, fz_device *d, const fz_text *t, const fz_stroke_state *st, fz_matrix m,
                            fz_colorspace *cs, const float *col, float a, fz_color_params cp) {
  settle_held(c, d, fz_bound_text(c, t, st, m));
  ink.marks++;
  ink.stroke_text(c, d, t, st, m, cs, col, a, cp);
}
static void ink_fill_shade(fz_context *c, fz_device *d, fz_shade *sh, fz_matrix m, float a, fz_color_params cp) {
  settle_held(c, d, fz_bound_shade(c, sh, m));
  ink.marks++;
  ink.fill_shade(c, d, sh, m, a, cp);
}
static void ink_fill_image(fz_context *c, fz_device *d, fz_image *i, fz_matrix m, float a, fz_color_params cp) {
  settle_held(c, d, fz_transform_rect(fz_unit_rect, m));
  ink.marks++;
  ink.fill_image(c, d, i, m, a, cp);
}
static void ink_fill_image_mask(fz_context *c, fz_device *d, fz_image *i, fz_matrix m, fz_colorspace *cs,
                                const float *col, float a, fz_color_params cp) {
  settle_held(c, d, fz_transform_rect(fz_unit_rect, m));
  ink.marks++;
  ink.fill_image_mask(c, d, i, m, cs, col, a, cp);
}

/* A callback the device lacks stays absent: MuPDF skips it, and it paints nothing. */
#define ORV_PDF_TAP(name)          \
  do {                             \
    ink.name = dev->name;          \
    if (dev->name) dev->name = ink_##name; \
  } while (0)

static void orv_pdf_tap_ink(fz_device *dev) {
  ink.marks = 0;
  ORV_PDF_TAP(fill_path);
  ORV_PDF_TAP(stroke_path);
  ORV_PDF_TAP(fill_text);
  ORV_PDF_TAP(stroke_text);
  ORV_PDF_TAP(fill_shade);
  ORV_PDF_TAP(fill_image);
  ORV_PDF_TAP(fill_image_mask);
}

/* An element's attribute. MuPDF 1.21's own lookup never moves past an element's first
   attribute, so an element whose first attribute is another one stalls it for good. */
const char *orv_pdf_attribute(fz_context *ctx, fz_xml *node, const char *name) {
  const char *att = NULL;
  for (int i = 0;; ++i) {
    const char *value = fz_dom_get_attribute(ctx, node, i, &att);
    if (!att) return NULL;
    if (strcmp(att, name) == 0) return value;
  }
}

/* MuPDF reads a page's language only from the body and below, and lays Han letters without one
   out with the Japanese character collection, which lacks many simplified characters. The body
   takes the root element's language, else simplified Chinese, the editor's CJK language. */
static void orv_pdf_default_language(fz_context *ctx, fz_story *story) {
  fz_xml *dom = fz_story_document(ctx, story);
  fz_xml *body = fz_dom_body(ctx, dom);
  if (!body || orv_pdf_attribute(ctx, body, "lang")) return;
  fz_xml *root = fz_dom_document_element(ctx, dom);
  const char *lang = root ? orv_pdf_attribute(ctx, root, "lang") : NULL;
  fz_dom_add_attribute(ctx, body, "lang", lang && *lang ? lang : "zh-Hans");
}

/* The length of a reference to '&' at `s` ("&amp;", "&#38;" or "&#x26;"), or 0. */
static size_t ampersand_reference(const unsigned char *s, size_t n) {
  if (n >= 5 && memcmp(s, "&amp;", 5) == 0) return 5;
  if (n >= 5 && memcmp(s, "&#38;", 5) == 0) return 5;
  if (n >= 6 && (memcmp(s, "&#x26;", 6) == 0 || memcmp(s, "&#X26;", 6) == 0)) return 6;
  return 0;
}

/* MuPDF's HTML reader reads the references of a page's text twice over: "&amp;ouml;" came out
   as "ö", and the text after "&amp;#;" was dropped. Each '&' the text holds is written as
   "&amp;amp;", which the two readings leave as one '&'. Tags are copied as they are. */
static fz_buffer *orv_pdf_text_ampersands(fz_context *ctx, fz_buffer *html) {
  unsigned char *data = NULL;
  const size_t len = fz_buffer_storage(ctx, html, &data);
  fz_buffer *out = fz_new_buffer(ctx, len + len / 16 + 16);
  fz_try(ctx) {
    int in_tag = 0;
    unsigned char quote = 0;
    for (size_t i = 0; i < len; ++i) {
      const unsigned char c = data[i];
      if (in_tag) {
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          in_tag = 0;
        }
      } else if (c == '<') {
        in_tag = 1;
      } else if (c == '&') {
        const size_t ref = ampersand_reference(data + i, len - i);
        if (ref) {
          fz_append_string(ctx, out, "&amp;amp;");
          i += ref - 1;
          continue;
        }
      }
      fz_append_byte(ctx, out, c);
    }
  }
  fz_catch(ctx) {
    fz_drop_buffer(ctx, out);
    fz_rethrow(ctx);
  }
  return out;
}

/* A page is cut into pieces of about this many bytes of its body (html_pieces.c says why). */
#define ORV_PDF_PIECE_BYTES (48u << 10)

/* What a piece drops of the body's own box where it meets its neighbours, so that the pieces
   stack as the blocks of one body would. */
static const char piece_after_css[] = "body{margin-top:0!important;padding-top:0!important;border-top-width:0!important}";
static const char piece_before_css[] =
    "body{margin-bottom:0!important;padding-bottom:0!important;border-bottom-width:0!important}";
static const char piece_between_css[] =
    "body{margin-top:0!important;padding-top:0!important;border-top-width:0!important;"
    "margin-bottom:0!important;padding-bottom:0!important;border-bottom-width:0!important}";

/* The ids the first and the last block of a piece get when they have none, so that MuPDF says
   where it set them (no page of ours links to them). */
static const char *const piece_ids[2] = {"orv-piece-first", "orv-piece-last"};

static void name_piece_ends(fz_context *ctx, fz_story *story) {
  fz_xml *dom = fz_story_document(ctx, story);
  fz_xml *body = dom ? fz_dom_body(ctx, dom) : NULL;
  fz_xml *first = NULL, *last = NULL;
  for (fz_xml *node = body ? fz_dom_first_child(ctx, body) : NULL; node; node = fz_dom_next(ctx, node))
    if (fz_xml_tag(node)) {
      if (!first) first = node;
      last = node;
    }
  if (first && !orv_pdf_attribute(ctx, first, "id")) fz_dom_add_attribute(ctx, first, "id", piece_ids[0]);
  if (last && !orv_pdf_attribute(ctx, last, "id")) fz_dom_add_attribute(ctx, last, "id", piece_ids[1]);
}

/* Where MuPDF set a piece's blocks in its latest rectangle: the top of its first block and the
   bottom of its last, border edges, for the blocks at the top of the body. */
typedef struct {
  int depth;     /* of the body's children; INT_MAX until one is seen */
  int first_rn;  /* the rectangle the first block opened in, 0 for none */
  float first_top;
  int last_rn;   /* the rectangle the last block closed in, 0 for none */
  float last_bottom;
} orv_piece_ends;

static void piece_end_seen(fz_context *ctx, void *arg, const fz_story_element_position *p) {
  (void)ctx;
  orv_piece_ends *e = arg;
  if (p->depth < e->depth) {
    e->depth = p->depth;
    e->first_rn = e->last_rn = 0;
  }
  if (p->depth != e->depth) return;
  if ((p->open_close & 1) && e->first_rn == 0) {
    e->first_rn = p->rectangle_num;
    e->first_top = p->rect.y0;
  }
  if (p->open_close & 2) {
    e->last_rn = p->rectangle_num;
    e->last_bottom = p->rect.y1;
  }
}

static orv_piece_ends piece_ends(fz_context *ctx, fz_story *story) {
  orv_piece_ends e = {INT_MAX, 0, 0, 0, 0};
  fz_story_positions(ctx, story, piece_end_seen, &e);
  return e;
}

/* The text of piece `k` of the page, a page of its own, into `*text` (kept by the caller). */
static fz_story *new_piece(fz_context *ctx, fz_buffer *html, const orv_html_pieces *pieces, int k, fz_archive *archive,
                           fz_buffer **text) {
  const char *css = NULL;
  if (pieces->n == 0) {
    *text = fz_keep_buffer(ctx, html);
  } else {
    unsigned char *data = NULL;
    const size_t len = fz_buffer_storage(ctx, html, &data);
    const size_t from = k == 0 ? pieces->body_start : pieces->cuts[k - 1];
    const size_t to = k == pieces->n ? pieces->body_end : pieces->cuts[k];
    *text = fz_new_buffer(ctx, pieces->body_start + (to - from) + (len - pieces->body_end));
    fz_append_data(ctx, *text, data, pieces->body_start);
    fz_append_data(ctx, *text, data + from, to - from);
    fz_append_data(ctx, *text, data + pieces->body_end, len - pieces->body_end);
    css = k == 0 ? piece_before_css : k == pieces->n ? piece_after_css : piece_between_css;
  }
  fz_story *story = fz_new_story(ctx, *text, css, ORV_PDF_HTML_EM, archive);
  fz_try(ctx) {
    orv_pdf_default_language(ctx, story);
    orv_pdf_mark_decorations(ctx, story);
    orv_pdf_fit_tables(ctx, story);
    if (pieces->n > 0) name_piece_ends(ctx, story);
  }
  fz_catch(ctx) {
    fz_drop_story(ctx, story);
    fz_rethrow(ctx);
  }
  return story;
}

int orv_pdf_html_to_pdf(fz_context *ctx, const char *folder, const char *entry, const char *output) {
  const fz_rect media = {0, 0, ORV_PDF_PAGE_WIDTH, ORV_PDF_PAGE_HEIGHT};
  const fz_rect content = {ORV_PDF_MARGIN, ORV_PDF_MARGIN, ORV_PDF_PAGE_WIDTH - ORV_PDF_MARGIN,
                           ORV_PDF_PAGE_HEIGHT - ORV_PDF_MARGIN};
  fz_archive *archive = NULL;
  fz_buffer *html = NULL;
  fz_buffer *text = NULL;
  fz_story *story = NULL;
  orv_html_pieces *pieces = NULL;
  pdf_document *pdf = NULL;
  fz_device *dev = NULL;
  pdf_obj *resources = NULL;
  fz_buffer *contents = NULL;
  pdf_obj *page = NULL;
  char *story_warnings = NULL;
  fz_var(archive);
  fz_var(html);
  fz_var(text);
  fz_var(story);
  fz_var(pieces);
  fz_var(pdf);
  fz_var(dev);
  fz_var(resources);
  fz_var(contents);
  fz_var(page);
  fz_var(story_warnings);
  orv_pdf_catch_warnings(ctx);
  orv_pdf_subset_reset(ctx);
  orv_pdf_tables_reset(ctx);
  orv_pdf_share_fallback_faces(ctx, 1);
  fz_try(ctx) {
    archive = orv_pdf_open_folder_archive(ctx, folder);
    fz_buffer *read = fz_read_archive_entry(ctx, archive, entry);
    fz_try(ctx) html = orv_pdf_text_ampersands(ctx, read);
    fz_always(ctx) fz_drop_buffer(ctx, read);
    fz_catch(ctx) fz_rethrow(ctx);
    pieces = fz_malloc_struct(ctx, orv_html_pieces);
    {
      unsigned char *data = NULL;
      const size_t len = fz_buffer_storage(ctx, html, &data);
      orv_pdf_html_pieces(data, len, ORV_PDF_PIECE_BYTES, pieces);
    }
    int piece = 0;
    story = new_piece(ctx, html, pieces, piece, archive, &text);
    int fresh = 1;      /* the piece is not placed yet */
    /* The pages are written as MuPDF's PDF writer writes them, into a document of the layer's
       own, so that the faces can be cut down to what the pages use before it is saved. */
    pdf = pdf_create_document(ctx);
    pdf_obj *pages = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
    pdf_obj *kids = pdf_dict_get(ctx, pages, PDF_NAME(Kids));
    if (!pdf_is_array(ctx, kids)) fz_throw(ctx, FZ_ERROR_GENERIC, "a new document has no page list");
    int more;
    int empty_run = 0;
    do {
      dev = pdf_page_write(ctx, pdf, media, &resources, &contents);
      orv_pdf_join_runs(dev);
      orv_pdf_tap_ink(dev);
      fz_rect where = content;
      /* Where the piece before ended on this page: the bottom of its last block and of its
         margin below; none at the page's top. */
      int joined = 0;
      float above = 0, above_margin = 0;
      for (;;) {
        fz_rect filled = fz_empty_rect;
        more = fz_place_story(ctx, story, where, &filled);
        if (fresh && piece > 0) {
          /* A piece begins here: its first block goes where it would in one story. MuPDF sets
             a block that begins a page at the page's top, and a block after another a margin
             below it, the larger of the two blocks' margins between them; a story of its own
             always begins with its first block's margin. Placed again, moved by the difference. */
          const orv_piece_ends e = piece_ends(ctx, story);
          /* Nothing of it fits below the piece before: it begins the next page. MuPDF draws
             nothing of a placement that placed nothing, and loses the next one's page. */
          if (e.first_rn != 1 && joined) break;
          const float margin = e.first_top - where.y0;
          const float top = joined ? above + fz_max(margin, above_margin) : content.y0;
          if (e.first_rn == 1 && fabsf(top - e.first_top) > 0.001f) {
            where.y0 += top - e.first_top;
            more = fz_place_story(ctx, story, where, &filled);
          }
        }
        /* MuPDF says where the blocks went only before they are drawn. */
        const orv_piece_ends e = !more && piece < pieces->n ? piece_ends(ctx, story) : (orv_piece_ends){0, 0, 0, 0, 0};
        fz_draw_story(ctx, story, dev, fz_identity);
        fresh = 0;
        if (more || piece == pieces->n) break;
        /* This piece ended on the page: the next one goes on below it. */
        const char *said = fz_story_warnings(ctx, story);
        if (said && *said && !story_warnings) story_warnings = fz_strdup(ctx, said);
        fz_drop_story(ctx, story);
        story = NULL;
        fz_drop_buffer(ctx, text);
        text = NULL;
        story = new_piece(ctx, html, pieces, ++piece, archive, &text);
        fresh = 1;
        more = 1;
        if (e.last_rn == 0 || fz_is_empty_rect(filled)) break;
        joined = 1;
        above = e.last_bottom;
        above_margin = filled.y1 - e.last_bottom;
        where.y0 = filled.y1;
        if (where.y0 >= where.y1) break;
      }
      orv_pdf_decorations_end_page(ctx, dev, ink.fill_path);
      drop_held(ctx);
      int marks = ink.marks;
      fz_close_device(ctx, dev);
      fz_drop_device(ctx, dev);
      dev = NULL;
      page = pdf_add_page(ctx, pdf, media, 0, resources, contents);
      /* Appended to the one level of pages a new document has, as pdf_insert_page would, but
         without its walk to the last page: that walk made a long page cost the square. */
      pdf_dict_put(ctx, page, PDF_NAME(Parent), pages);
      pdf_array_push(ctx, kids, page);
      pdf_dict_put_int(ctx, pages, PDF_NAME(Count), pdf_array_len(ctx, kids));
      pdf_drop_obj(ctx, page);
      page = NULL;
      pdf_drop_obj(ctx, resources);
      resources = NULL;
      fz_drop_buffer(ctx, contents);
      contents = NULL;
      /* A page break the layout never gets past yields empty pages for ever. */
      empty_run = marks == 0 ? empty_run + 1 : 0;
      if (more && empty_run >= ORV_PDF_EMPTY_PAGE_RUN)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page does not move on: %d empty pages in a row", empty_run);
    } while (more);
    orv_pdf_subset_fonts(ctx, pdf);
    /* Content streams, faces and pictures deflated: uncompressed pages are ten times the size. */
    pdf_write_options opts = pdf_default_write_options;
    opts.do_compress = 1;
    opts.do_compress_images = 1;
    opts.do_compress_fonts = 1;
    pdf_save_document(ctx, pdf, output, &opts);
    const char *said = fz_story_warnings(ctx, story);
    if (said && *said && !story_warnings) story_warnings = fz_strdup(ctx, said);
    if (story_warnings) fz_throw(ctx, FZ_ERROR_SYNTAX, "the page did not set whole: %s", story_warnings);
    if (orv_pdf_release_warnings(ctx))
      fz_throw(ctx, FZ_ERROR_SYNTAX, "the page did not set whole: %s", orv_pdf_warnings());
  }
  fz_always(ctx) {
    orv_pdf_release_warnings(ctx);
    orv_pdf_subset_reset(ctx);
    orv_pdf_tables_reset(ctx);
    orv_pdf_share_fallback_faces(ctx, 0);
    drop_held(ctx);
    fz_drop_device(ctx, dev);
    pdf_drop_obj(ctx, page);
    pdf_drop_obj(ctx, resources);
    fz_drop_buffer(ctx, contents);
    pdf_drop_document(ctx, pdf);
    fz_drop_story(ctx, story);
    fz_drop_buffer(ctx, text);
    fz_free(ctx, pieces);
    fz_free(ctx, story_warnings);
    fz_drop_buffer(ctx, html);
    fz_drop_archive(ctx, archive);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}
