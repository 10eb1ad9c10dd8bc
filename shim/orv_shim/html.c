/* HTML page to PDF: a story laid out on A4 pages. Strict: any warning fails the page. */
#include "orv_pdf.h"
#include "internal.h"

#include <string.h>

/* More blank pages in a row than any real page asks for, so a stuck layout ends quickly. */
#define ORV_PDF_EMPTY_PAGE_RUN 32

/* Counts what a page paints; clips and groups alone leave a page blank. */
typedef struct {
  fz_device super;
  int marks;
} orv_pdf_ink_device;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define ORV_PDF_INK(d) (((orv_pdf_ink_device *)(d))->marks++)
static void ink_fill_path(fz_context *c, fz_device *d, const fz_path *p, int eo, fz_matrix m, fz_colorspace *cs,
                          const float *col, float a, fz_color_params cp) { ORV_PDF_INK(d); }
static void ink_stroke_path(fz_context *c, fz_device *d, const fz_path *p, const fz_stroke_state *st, fz_matrix m,
                            fz_colorspace *cs, const float *col, float a, fz_color_params cp) { ORV_PDF_INK(d); }
static void ink_fill_text(fz_context *c, fz_device *d, const fz_text *t, fz_matrix m, fz_colorspace *cs,
                          const float *col, float a, fz_color_params cp) { ORV_PDF_INK(d); }
static void ink_stroke_text(fz_context *c, fz_device *d, const fz_text *t, const fz_stroke_state *st, fz_matrix m,
                            fz_colorspace *cs, const float *col, float a, fz_color_params cp) { ORV_PDF_INK(d); }
static void ink_fill_shade(fz_context *c, fz_device *d, fz_shade *sh, fz_matrix m, float a, fz_color_params cp) {
  ORV_PDF_INK(d);
}
static void ink_fill_image(fz_context *c, fz_device *d, fz_image *i, fz_matrix m, float a, fz_color_params cp) {
  ORV_PDF_INK(d);
}
static void ink_fill_image_mask(fz_context *c, fz_device *d, fz_image *i, fz_matrix m, fz_colorspace *cs,
                                const float *col, float a, fz_color_params cp) { ORV_PDF_INK(d); }
#pragma GCC diagnostic pop

static int orv_pdf_page_marks(fz_context *ctx, fz_display_list *list) {
  orv_pdf_ink_device *ink = fz_new_derived_device(ctx, orv_pdf_ink_device);
  ink->super.fill_path = ink_fill_path;
  ink->super.stroke_path = ink_stroke_path;
  ink->super.fill_text = ink_fill_text;
  ink->super.stroke_text = ink_stroke_text;
  ink->super.fill_shade = ink_fill_shade;
  ink->super.fill_image = ink_fill_image;
  ink->super.fill_image_mask = ink_fill_image_mask;
  int marks = 0;
  fz_try(ctx) {
    fz_run_display_list(ctx, list, &ink->super, fz_identity, fz_infinite_rect, NULL);
    fz_close_device(ctx, &ink->super);
    marks = ink->marks;
  }
  fz_always(ctx) fz_drop_device(ctx, &ink->super);
  fz_catch(ctx) fz_rethrow(ctx);
  return marks;
}

/* MuPDF reads a page's language only from the body and below, and lays Han letters without one
   out with the Japanese character collection, which lacks many simplified characters. The body
   takes the root element's language, else simplified Chinese, the editor's CJK language. */
static void orv_pdf_default_language(fz_context *ctx, fz_story *story) {
  fz_xml *dom = fz_story_document(ctx, story);
  fz_xml *body = fz_dom_body(ctx, dom);
  if (!body || fz_dom_attribute(ctx, body, "lang")) return;
  fz_xml *root = fz_dom_document_element(ctx, dom);
  const char *lang = root ? fz_dom_attribute(ctx, root, "lang") : NULL;
  fz_dom_add_attribute(ctx, body, "lang", lang && *lang ? lang : "zh-Hans");
}

int orv_pdf_html_to_pdf(fz_context *ctx, const char *folder, const char *entry, const char *output) {
  const fz_rect media = {0, 0, ORV_PDF_PAGE_WIDTH, ORV_PDF_PAGE_HEIGHT};
  const fz_rect content = {ORV_PDF_MARGIN, ORV_PDF_MARGIN, ORV_PDF_PAGE_WIDTH - ORV_PDF_MARGIN,
                           ORV_PDF_PAGE_HEIGHT - ORV_PDF_MARGIN};
  fz_archive *archive = NULL;
  fz_buffer *html = NULL;
  fz_story *story = NULL;
  fz_document_writer *writer = NULL;
  fz_display_list *list = NULL;
  fz_device *list_dev = NULL;
  fz_var(archive);
  fz_var(list);
  fz_var(list_dev);
  fz_var(html);
  fz_var(story);
  fz_var(writer);
  orv_pdf_catch_warnings(ctx);
  fz_try(ctx) {
    archive = orv_pdf_open_folder_archive(ctx, folder);
    html = fz_read_archive_entry(ctx, archive, entry);
    story = fz_new_story(ctx, html, NULL, ORV_PDF_HTML_EM, archive);
    orv_pdf_default_language(ctx, story);
    writer = fz_new_pdf_writer(ctx, output, "");
    int more;
    int empty_run = 0;
    do {
      more = fz_place_story(ctx, story, content, NULL);
      list = fz_new_display_list(ctx, media);
      list_dev = fz_new_list_device(ctx, list);
      fz_draw_story(ctx, story, list_dev, fz_identity);
      fz_close_device(ctx, list_dev);
      fz_drop_device(ctx, list_dev);
      list_dev = NULL;
      /* A page break the layout never gets past yields empty pages for ever. */
      empty_run = orv_pdf_page_marks(ctx, list) == 0 ? empty_run + 1 : 0;
      if (more && empty_run >= ORV_PDF_EMPTY_PAGE_RUN)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page does not move on: %d empty pages in a row", empty_run);
      fz_device *dev = fz_begin_page(ctx, writer, media);
      fz_run_display_list(ctx, list, dev, fz_identity, fz_infinite_rect, NULL);
      fz_end_page(ctx, writer);
      fz_drop_display_list(ctx, list);
      list = NULL;
    } while (more);
    fz_close_document_writer(ctx, writer);
    const char *story_warnings = fz_story_warnings(ctx, story);
    if (story_warnings && *story_warnings) fz_throw(ctx, FZ_ERROR_SYNTAX, "the page did not set whole: %s", story_warnings);
    if (orv_pdf_release_warnings(ctx))
      fz_throw(ctx, FZ_ERROR_SYNTAX, "the page did not set whole: %s", orv_pdf_warnings());
  }
  fz_always(ctx) {
    orv_pdf_release_warnings(ctx);
    fz_drop_device(ctx, list_dev);
    fz_drop_display_list(ctx, list);
    fz_drop_document_writer(ctx, writer);
    fz_drop_story(ctx, story);
    fz_drop_buffer(ctx, html);
    fz_drop_archive(ctx, archive);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}
