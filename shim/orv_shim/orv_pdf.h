/* The PDF layer over MuPDF: plain C functions for the PDF worker.
 *
 * Every entry takes the context first and returns -1 on failure (the message is then in
 * orv_pdf_last_error()) and otherwise 0 or the value it names. Results are written through
 * out-parameters only on success; returned byte buffers belong to the caller, who frees them
 * with orv_pdf_free. The layer is single-threaded: nothing here may be called from two threads. */
#ifndef ORV_PDF_H
#define ORV_PDF_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;

/* Layout of an HTML page set as PDF, in points: A4, 20 mm margins, base size 11. */
#define ORV_PDF_PAGE_WIDTH 595.28f
#define ORV_PDF_PAGE_HEIGHT 841.89f
#define ORV_PDF_MARGIN 56.69f
#define ORV_PDF_HTML_EM 11.0f

/* Context, errors and warnings. */
fz_context *orv_pdf_new_context(void);
const char *orv_pdf_last_error(void);  /* 512-byte buffer, valid until the next failure */
const char *orv_pdf_warnings(void);    /* 4096-byte buffer, one warning a line */
int orv_pdf_catch_warnings(fz_context *ctx);
int orv_pdf_release_warnings(fz_context *ctx); /* 1 when a warning was gathered, else 0 */
void orv_pdf_set_script_font(const unsigned char *bytes, size_t length);
const unsigned char *orv_pdf_script_font(size_t *length);
void orv_pdf_free(fz_context *ctx, void *ptr);

/* Opening and checks. */
int orv_pdf_open(fz_context *ctx, const char *path, fz_document **out);
/* The check of every object at open, bounded: it stops after `seconds`, after `failures` objects
 * that did not read, and decodes no more than `decoded` bytes out of streams in all. */
typedef struct {
  double seconds;
  size_t decoded;
  int failures;
} orv_pdf_probe_bound;
typedef struct {
  int objects;    /* the last object number visited */
  size_t decoded; /* bytes decoded out of streams */
  int failures;   /* objects that did not read */
  int complete;   /* 0 when the bound stopped the walk or a stream's decoding */
} orv_pdf_probe_report;
/* 1 when anything warned, else 0; the report, when given, says how far it went. */
int orv_pdf_probe_objects(fz_context *ctx, fz_document *doc, const orv_pdf_probe_bound *bound,
                          orv_pdf_probe_report *report);
int orv_pdf_drop_document(fz_context *ctx, fz_document *doc);
int orv_pdf_is_pdf(fz_context *ctx, fz_document *doc); /* 1 for a PDF, 0 for another format */
int orv_pdf_needs_password(fz_context *ctx, fz_document *doc);
int orv_pdf_authenticate(fz_context *ctx, fz_document *doc, const char *password);
int orv_pdf_count_pages(fz_context *ctx, fz_document *doc, int *count);
int orv_pdf_page_box(fz_context *ctx, fz_document *doc, int page, float box[4]);

/* Reading: character records (24 bytes each), hit records, the outline as JSON. */
int orv_pdf_page_text(fz_context *ctx, fz_document *doc, int page, unsigned char **bytes, size_t *length);
int orv_pdf_search(fz_context *ctx, fz_document *doc, int page, const char *needle, unsigned char **bytes,
                   size_t *length);
int orv_pdf_outline(fz_context *ctx, fz_document *doc, unsigned char **json, size_t *length);

/* Journal (PDF only). */
int orv_pdf_enable_journal(fz_context *ctx, fz_document *doc);
int orv_pdf_undo_redo(fz_context *ctx, fz_document *doc, int redo);
int orv_pdf_journal_state(fz_context *ctx, fz_document *doc, int *position, int *steps);

/* Page operations (PDF only), each one journal operation. Page lists are ascending 0-based pages. */
int orv_pdf_delete_pages(fz_context *ctx, fz_document *doc, const int *pages, int count);
int orv_pdf_move_pages(fz_context *ctx, fz_document *doc, const int *pages, int count, int place);
int orv_pdf_rotate_pages(fz_context *ctx, fz_document *doc, const int *pages, int count, int angle);
/* margins: top, right, bottom, left in points of the displayed page; all 0 removes the crop. */
int orv_pdf_crop_pages(fz_context *ctx, fz_document *doc, const int *pages, int count, const float margins[4]);
int orv_pdf_insert_blank_page(fz_context *ctx, fz_document *doc, int place, float width, float height);
int orv_pdf_insert_pages(fz_context *ctx, fz_document *doc, int place, const char *path, int *inserted);

/* Written copies: a snapshot at scratch is read back and the final file written at output. */
int orv_pdf_save_copy(fz_context *ctx, fz_document *doc, const char *scratch, const char *output, const char *password);
int orv_pdf_extract_pages(fz_context *ctx, fz_document *doc, const int *pages, int count, const char *scratch,
                          const char *output, const char *password);
/* to 0 only compresses; otherwise images shown above `from` dpi are redrawn at `to` dpi. */
int orv_pdf_downsample_images(fz_context *ctx, fz_document *doc, const char *scratch, const char *output,
                              const char *password, int compress, int from, int to);
int orv_pdf_write_flattened(fz_context *ctx, fz_document *doc, const char *scratch, const char *output,
                            const char *password);

/* Rendering: a tile of width x height x 4 bytes (blue, green, red, 255), a page as PNG, all text. */
int orv_pdf_render_tile(fz_context *ctx, fz_document *doc, int page, int rotation, int x, int y, int width, int height,
                        unsigned char *out, float scale);
/* The page image answers 1 when MuPDF warned while drawing it (the warnings stay in
 * orv_pdf_warnings()); only a page that could not be drawn fails. */
int orv_pdf_render_page(fz_context *ctx, fz_document *doc, int page, const char *path, float dpi);
int orv_pdf_write_text(fz_context *ctx, fz_document *doc, const char *path);

/* Repair and checks. The repaired copy is written through a descriptor the caller created. */
int orv_pdf_was_repaired(fz_context *ctx, fz_document *doc);
int orv_pdf_save_repaired(fz_context *ctx, fz_document *doc, int fd);
/* Opens the repaired copy written through fd, which it takes: the document closes it when
 * dropped, and a failure closes it at once. */
int orv_pdf_open_repaired(fz_context *ctx, int fd, fz_document **out);
int orv_pdf_check_pictures(fz_context *ctx, fz_document *doc);

/* Signed signature fields, and the permission bits print 1, copy 2, edit 4, annotate 8, fill 16,
 * assemble 32. */
int orv_pdf_count_signatures(fz_context *ctx, fz_document *doc);
int orv_pdf_strip_signatures(fz_context *ctx, fz_document *doc);
int orv_pdf_permissions(fz_context *ctx, fz_document *doc);

/* Signatures: the signature fields with the checks of each signature as JSON, and a signed copy of
 * the document at output (a new field when field is negative, else that unsigned field's widget),
 * signed with a PKCS #12 certificate and checked once written. */
int orv_pdf_signatures(fz_context *ctx, fz_document *doc, unsigned char **json, size_t *length);
int orv_pdf_sign_field(fz_context *ctx, fz_document *doc, const char *output, const char *password,
                       const char *certificate, const char *certificate_password, int page, int field,
                       const float rect[4], const char *name, const char *reason, const char *location);

/* Protection: a copy encrypted with AES-256 (protect set) or without encryption. Bits as above. */
int orv_pdf_protect(fz_context *ctx, fz_document *doc, const char *scratch, const char *output, const char *password,
                    int protect, const char *open_password, const char *owner_password, int bits);

/* Document parts. Lists come back as JSON; changes are one journal operation each (PDF only).
 * Attachment keys: "n:<name>" for a document-level file, "a:<page>:<object>" for an annotation's. */
int orv_pdf_info(fz_context *ctx, fz_document *doc, unsigned char **json, size_t *length);
int orv_pdf_set_info(fz_context *ctx, fz_document *doc, const char *request);
int orv_pdf_attachments(fz_context *ctx, fz_document *doc, unsigned char **json, size_t *length);
int orv_pdf_read_attachment(fz_context *ctx, fz_document *doc, const char *key, unsigned char **bytes,
                            size_t *length);
int orv_pdf_attach_file(fz_context *ctx, fz_document *doc, const char *name, const char *path);
int orv_pdf_remove_attachment(fz_context *ctx, fz_document *doc, const char *key);
int orv_pdf_links(fz_context *ctx, fz_document *doc, int page, unsigned char **json, size_t *length);
/* Bookmark and link changes: {"op":"add"|"edit"|"delete", ...} with the text the client saw. */
int orv_pdf_change_bookmarks(fz_context *ctx, fz_document *doc, const char *request);
int orv_pdf_change_links(fz_context *ctx, fz_document *doc, int page, const char *request);

/* Annotations and form fields of a page (PDF only). Lists come back as JSON; changes are one
 * journal operation each. Annotations and widgets are named by their object numbers. */
int orv_pdf_annotations(fz_context *ctx, fz_document *doc, int page, unsigned char **json, size_t *length);
int orv_pdf_add_annotations(fz_context *ctx, fz_document *doc, const char *request);
int orv_pdf_change_annotation(fz_context *ctx, fz_document *doc, int page, int number, const char *request);
int orv_pdf_delete_annotation(fz_context *ctx, fz_document *doc, int page, int number, int field);
int orv_pdf_fill_field(fz_context *ctx, fz_document *doc, int page, int number, const char *value);
int orv_pdf_fields(fz_context *ctx, fz_document *doc, unsigned char **json, size_t *length);
/* {"kind":"text"|"checkbox"|"radio"|"choice","name":..,"rect":[..],"options":[..]}; a radio named
 * like an existing group joins it. Changes: {"name":..} and/or {"options":[..]} of a choice. */
int orv_pdf_add_field(fz_context *ctx, fz_document *doc, int page, const char *request);
int orv_pdf_change_field(fz_context *ctx, fz_document *doc, int page, int number, const char *request);

/* Redaction: a copy at output with everything under the regions (JSON) removed, read back and
 * checked; the report comes back as JSON. */
int orv_pdf_redact(fz_context *ctx, fz_document *doc, const char *request, const char *scratch, const char *output,
                   const char *password, unsigned char **bytes, size_t *length);

/* Text blocks of a page: [{"rect":..,"text":..,"font":..,"size":..,"color":..,"editable":..}];
 * editable when every glyph lies in the page's own content. The look runs as a journal operation
 * that is taken back, so the steps that could be redone are gone afterwards. */
int orv_pdf_text_blocks(fz_context *ctx, fz_document *doc, int page, unsigned char **json, size_t *length);

/* Replacing the text of block `block` of a page (read by the caller as `old_text`), or adding
 * new text with its top-left corner at position x, y (block -1), lines broken at position[2].
 * Fonts: "script", "original", "helvetica", "times", "courier", "cjk-sc", "cjk-tc", "cjk-jp",
 * "cjk-kr". With a preview scale above 0 nothing changes: the pixels (blue, green, red, 255) of
 * the changed area drawn on a copy come back, and moved tells whether the text leaves the
 * block's place. Returns 0 done, 2 when the font cannot show a character (its code point in
 * status), 3 when the block's own font cannot write text, 4 when the preview's pixels would pass
 * preview_cap bytes (width and height set, nothing drawn), -1 on failure. */
int orv_pdf_edit_text(fz_context *ctx, fz_document *doc, int page, int block, const char *old_text,
                      const char *new_text, float size, float preview_scale, const char *font, int color,
                      const float position[3], const char *password, size_t preview_cap, int *status, int *moved,
                      unsigned char **pixels, int *width, int *height);

/* Drawn objects: the images and forms a page's content draws, as [{"kind":"image"|"form",
 * "rect":[..]}] in drawing order; one deleted, moved by a page-space matrix, or replaced by a
 * picture fitted into its place; a picture added stretched into a box. */
int orv_pdf_drawn_objects(fz_context *ctx, fz_document *doc, int page, unsigned char **json, size_t *length);
int orv_pdf_change_object(fz_context *ctx, fz_document *doc, int page, int index, const float matrix[6], int remove,
                          const char *picture);
int orv_pdf_add_image(fz_context *ctx, fz_document *doc, int page, const char *picture, const float box[4]);

/* Recognised text: the lines the OCR engine reads on a page rendered at 72 to 600 dpi, as
 * [{"rect":[..],"text":".."}], and an invisible text layer of such lines, [{"page":n,"lines":[..]}],
 * one journal operation; with replace set, earlier layers of the named pages go first. */
int orv_pdf_ocr_page(fz_context *ctx, fz_document *doc, int page, const char *language, const char *folder, float dpi,
                     unsigned char **bytes, size_t *length);
int orv_pdf_add_text_layer(fz_context *ctx, fz_document *doc, const char *request, int replace);

/* Cleaning choices: metadata 1, annotations 2, attached files 4, hidden content and scripts 8. The
 * report counts what a document still holds: {"meta":..,"annots":..,"files":..,"hidden":..,
 * "scripts":..,"hidden_annots":..}. The report on the open document goes through a snapshot at
 * scratch; a cleaned copy is read back and refused when a chosen part is still there. */
int orv_pdf_clean_report(fz_context *ctx, fz_document *doc, const char *scratch, const char *password,
                         unsigned char **bytes, size_t *length);
int orv_pdf_clean(fz_context *ctx, fz_document *doc, int choices, const char *scratch, const char *output,
                  const char *password, unsigned char **bytes, size_t *length);

/* HTML page to PDF: lays folder/entry out on A4 pages and writes a new PDF at output.
 * The page and its pictures are read only from inside the folder. */
int orv_pdf_html_to_pdf(fz_context *ctx, const char *folder, const char *entry, const char *output);

#ifdef __cplusplus
}
#endif

#endif
