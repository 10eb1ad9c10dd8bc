/* HTML page to PDF: a story laid out on A4 pages. Strict: any warning fails the page. */
#include "orv_pdf.h"
#include "internal.h"

#include <string.h>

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
  fz_var(archive);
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
    do {
      fz_device *dev = fz_begin_page(ctx, writer, media);
      more = fz_place_story(ctx, story, content, NULL);
      fz_draw_story(ctx, story, dev, fz_identity);
      fz_end_page(ctx, writer);
    } while (more);
    fz_close_document_writer(ctx, writer);
    const char *story_warnings = fz_story_warnings(ctx, story);
    if (story_warnings && *story_warnings) fz_throw(ctx, FZ_ERROR_SYNTAX, "the page did not set whole: %s", story_warnings);
    if (orv_pdf_release_warnings(ctx))
      fz_throw(ctx, FZ_ERROR_SYNTAX, "the page did not set whole: %s", orv_pdf_warnings());
  }
  fz_always(ctx) {
    orv_pdf_release_warnings(ctx);
    fz_drop_document_writer(ctx, writer);
    fz_drop_story(ctx, story);
    fz_drop_buffer(ctx, html);
    fz_drop_archive(ctx, archive);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}
