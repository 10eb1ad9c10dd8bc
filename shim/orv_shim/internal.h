/* Helpers shared by the layer's own files (not for the worker). */
#ifndef ORV_PDF_INTERNAL_H
#define ORV_PDF_INTERNAL_H

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

int orv_pdf_fail(fz_context *ctx);
/* Notes data the builtin font lookup handed out, so that a face made of it gets its advances from
 * the build's table (builtin_advances.c). */
void orv_pdf_note_builtin_face(const unsigned char *data, int len);
/* Gives a font that holds exactly this builtin data a digest of its place, so that it is never
 * read whole; any other font is left to MuPDF's own digest. */
void orv_pdf_name_builtin_font(fz_context *ctx, fz_font *font, const unsigned char *data, int size, int subfont);
void orv_pdf_append_error(fz_context *ctx, const char *word);

/* An element's attribute, or NULL (html.c); MuPDF's fz_dom_attribute stalls past the first. */
const char *orv_pdf_attribute(fz_context *ctx, fz_xml *node, const char *name);
/* Struck, underlined and marked text of an HTML story (decorations.c): the elements are marked
 * in the story's document before it is placed, and each text call of a page being drawn goes
 * through orv_pdf_decorate_text, which draws with the device's own callbacks given here. */
typedef void(orv_pdf_fill_text_fn)(fz_context *, fz_device *, const fz_text *, fz_matrix, fz_colorspace *,
                                   const float *, float, fz_color_params);
typedef void(orv_pdf_fill_path_fn)(fz_context *, fz_device *, const fz_path *, int, fz_matrix, fz_colorspace *,
                                   const float *, float, fz_color_params);
void orv_pdf_mark_decorations(fz_context *ctx, fz_story *story);
void orv_pdf_decorate_text(fz_context *ctx, fz_device *dev, orv_pdf_fill_text_fn *fill_text,
                           orv_pdf_fill_path_fn *fill_path, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                           const float *color, float alpha, fz_color_params cp);
/* The TrueType and OpenType faces of a story's PDF as subsets (font_subset.c): every real text
 * call of a page is noted, and the noted faces are cut down before the document is saved. */
/* Notes the glyphs of a text call; gives the text to draw, which is `text` itself or a copy made
 * for a face MuPDF cannot write (then also in `made`, for the caller to drop). */
const fz_text *orv_pdf_subset_text(fz_context *ctx, const fz_text *text, fz_text **made);
void orv_pdf_subset_fonts(fz_context *ctx, pdf_document *doc);
void orv_pdf_subset_reset(fz_context *ctx);
/* The words of a line joined into one run of the page's device (text_runs.c), installed on the
 * device before anything else taps it. */
void orv_pdf_join_runs(fz_device *dev);
/* While on, a builtin face MuPDF falls back on is loaded once and handed to every script and
 * language it serves (core.c); turning it off or on again drops what it holds. */
void orv_pdf_share_fallback_faces(fz_context *ctx, int on);
/* Tables of a story set out by their content (tables.c): measured and given their columns
 * before the story is placed; a row's marked left rule, met while a page is drawn, becomes the
 * rules between its columns (1 when `path` was one). The tables of every piece of one page are
 * numbered on from the last: reset before the first piece and after the page. */
void orv_pdf_fit_tables(fz_context *ctx, fz_story *story);
int orv_pdf_table_rule(fz_context *ctx, fz_device *dev, orv_pdf_fill_path_fn *fill, const fz_path *path,
                       fz_matrix ctm, fz_colorspace *cs, const float *color);
void orv_pdf_tables_reset(fz_context *ctx);
/* Draws the lines still waiting at the end of a page; the decorations stay open for the next. */
void orv_pdf_decorations_end_page(fz_context *ctx, fz_device *dev, orv_pdf_fill_path_fn *fill_path);
/* The places a long HTML page may be cut into pieces laid out one after another (html_pieces.c):
 * piece k is the page's text up to body_start, then [cuts[k-1], cuts[k]) of its body (body_start
 * and body_end at the ends), then its text from body_end on. Gives the count of pieces, 1 for a
 * page kept whole (then nothing else is set); a piece is at least `piece` bytes but the last. */
#define ORV_HTML_PIECES_MAX 4096
typedef struct {
  size_t body_start; /* just past the body's start tag */
  size_t body_end;   /* at the body's end tag */
  int n;             /* cuts */
  size_t cuts[ORV_HTML_PIECES_MAX];
} orv_html_pieces;
int orv_pdf_html_pieces(const unsigned char *html, size_t len, size_t piece, orv_html_pieces *out);
pdf_document *orv_pdf_pdf_of(fz_context *ctx, fz_document *doc);
/* Begins the journal operation `name` and gives the token its rollback needs (never 0). */
int orv_pdf_begin_edit(fz_context *ctx, pdf_document *doc, const char *name);
/* Ends the operation begun with `began` and takes back whatever it changed; throws on failure. */
void orv_pdf_abandon_edit(fz_context *ctx, pdf_document *doc, int began);
/* The catch part of an edit: records the failure and, when `began` holds a token, takes back
 * whatever the operation changed. Returns -1. */
int orv_pdf_rollback(fz_context *ctx, pdf_document *doc, int began);
void orv_pdf_forget_resource_tables(fz_context *ctx, pdf_document *doc);

/* An edit of a document as one journal operation. The work checks the whole request, calls
 * orv_pdf_edit_begin with the operation's name, and then changes the document; the runner ends
 * the operation, or rolls back whatever began when anything fails, and drops what the work left
 * in the record. */
typedef struct orv_pdf_json orv_pdf_json;
typedef struct {
  pdf_document *pdf;
  pdf_page *page;     /* dropped by the runner */
  orv_pdf_json *json; /* dropped by the runner */
  pdf_obj *obj;       /* dropped by the runner */
  int began;
} orv_pdf_edit;
typedef void(orv_pdf_edit_work)(fz_context *ctx, orv_pdf_edit *edit, void *arg);
int orv_pdf_run_edit(fz_context *ctx, fz_document *doc, orv_pdf_edit_work *work, void *arg);
void orv_pdf_edit_begin(fz_context *ctx, orv_pdf_edit *edit, const char *name);
void orv_pdf_json_escape(fz_context *ctx, fz_output *out, const char *text);
/* Records a layer message of its own as the last error; returns -1. */
int orv_pdf_fail_with(const char *message);

/* Object numbers already met on a walk over object links, so that a malformed file whose links
 * loop back ends the walk instead of hanging the worker. Direct objects cannot loop. */
typedef struct {
  unsigned char *bits;
  int count;
} orv_pdf_seen;
void orv_pdf_seen_init(fz_context *ctx, orv_pdf_seen *seen);
/* 1 when obj is an indirect object met before (it is then left alone), else 0 (now marked). */
int orv_pdf_seen_mark(fz_context *ctx, orv_pdf_seen *seen, pdf_obj *obj);
void orv_pdf_seen_drop(fz_context *ctx, orv_pdf_seen *seen);

/* Page operations shared with the copy writers. */
typedef void(orv_pdf_copy_hook)(fz_context *ctx, pdf_document *copy, void *arg);
void orv_pdf_write_checked_copy(fz_context *ctx, pdf_document *doc, const char *scratch, const char *output,
                                const char *password, const pdf_write_options *opts, orv_pdf_copy_hook *hook,
                                void *arg);
pdf_obj *orv_pdf_link_target_page(fz_context *ctx, pdf_document *doc, pdf_obj *obj);
void orv_pdf_remove_pages(fz_context *ctx, pdf_document *doc, const int *pages, int count);
int orv_pdf_strip_signatures_of(fz_context *ctx, pdf_document *doc);

/* Signing and verifying over OpenSSL: a signer from a PKCS #12 file, a verifier against the
 * system's trust store, and the certificates of a signature as a JSON list of DER hex texts. */
pdf_pkcs7_signer *orv_pdf_read_pkcs12(fz_context *ctx, const char *path, const char *password);
pdf_pkcs7_verifier *orv_pdf_new_verifier(fz_context *ctx);
void orv_pdf_write_signature_certs(fz_context *ctx, fz_output *out, const char *contents, size_t len);

/* The page tree's soundness: the check warns, the mend drops looping kids and corrects counts. */
void orv_pdf_check_page_tree(fz_context *ctx, pdf_document *doc);
void orv_pdf_mend_page_tree(fz_context *ctx, pdf_document *doc);

/* Adding content to a page. The resource goes under the first free "<prefix><n>" of the page's
 * `kind` dictionary; the stream is appended after the page's own content, wrapped once in q/Q,
 * and returned kept. */
fz_matrix orv_pdf_inverse_page_transform(fz_context *ctx, pdf_page *page);
void orv_pdf_unique_resource_name(fz_context *ctx, pdf_obj *page, const char *kind, const char *prefix, pdf_obj *obj,
                                  char name[32]);
pdf_obj *orv_pdf_wrap_page_content(fz_context *ctx, pdf_document *doc, pdf_obj *page, fz_buffer *content);

/* Content streams through 1.21's filter processor: `hook` may replace the filter's operators
 * before the content runs. The page form puts the filtered content and the resources it uses on
 * the page; the general form hands them over (kept) for a form or any other stream. */
typedef void(orv_pdf_filter_hook)(fz_context *ctx, pdf_processor *filter, void *arg);
void orv_pdf_filter_page(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_filter_options *options,
                         orv_pdf_filter_hook *hook, void *arg);
void orv_pdf_filter_content(fz_context *ctx, pdf_document *doc, pdf_obj *resources, pdf_obj *contents,
                            int struct_parents, pdf_filter_options *options, orv_pdf_filter_hook *hook, void *arg,
                            fz_buffer **filtered, pdf_obj **new_resources);
/* The filter's own operators, for a hook to pass an operator on. */
const pdf_processor *orv_pdf_filter_saved(fz_context *ctx, pdf_processor *proc);

/* Takes out of a page what would repeat words removed from it: ActualText, Alt and E of its
 * marked content (forms included) and of the structure elements that belong to it (with T). */
void orv_pdf_prune_structure_tree(fz_context *ctx, pdf_document *doc, pdf_page *page);

/* Glyph targets of text blocks: every character of a block with its origin in PDF user space,
 * and the look that finds them, by place and character, in the page's own content streams. */
typedef struct {
  int c;
  fz_point origin;
  int block;
  int matched;
} orv_pdf_glyph_target;

typedef struct {
  orv_pdf_glyph_target *targets;
  int count, cap;
  int blocks;
  int *found;     /* per block */
  int *last_seen; /* per block: the serial of the glyph that last counted for it */
  int serial;
  int *chars; /* the expanded characters of the glyph being matched */
} orv_pdf_glyph_look;

/* The block's targets that must be found: a space no glyph matched is one the text reader added. */
int orv_pdf_block_targets(const orv_pdf_glyph_look *look, int block);

/* A text block named by an edit, found in the page's own content, with its first character's
 * font (kept), origin (page space), size and colour, its box and its line spacing. */
typedef struct {
  orv_pdf_glyph_look look;
  fz_font *font;
  fz_point origin;
  float size;
  int color;
  fz_rect box;
  int baselines;
  float spacing;
} orv_pdf_located_block;

/* Throws "no text block %d", "the text changed since it was read" or "this text is not in the
 * page's own content". */
void orv_pdf_locate_text_block(fz_context *ctx, fz_document *doc, int page, int index, const char *text,
                               orv_pdf_located_block *block);
/* Takes the block's glyphs out of the page's content; throws when not every one was found. */
void orv_pdf_remove_block_glyphs(fz_context *ctx, pdf_document *pdf, pdf_page *page, orv_pdf_located_block *block);
void orv_pdf_drop_located_block(fz_context *ctx, orv_pdf_located_block *block);

/* Request readers and lookups shared by the edit entries. */
#include "json_reader.h"
orv_pdf_json *orv_pdf_parse_request(fz_context *ctx, const char *text); /* throws on a text that is no JSON */
/* The member, or NULL when absent; a member of another kind throws "a bad <key>". */
const orv_pdf_json_node *orv_pdf_json_member(fz_context *ctx, const orv_pdf_json_node *object, const char *key,
                                             int kind);
float orv_pdf_json_list_number(fz_context *ctx, const orv_pdf_json_node *array, int index);
fz_rect orv_pdf_read_json_rect(fz_context *ctx, const orv_pdf_json_node *value, float minimum);
pdf_annot *orv_pdf_find_annotation_or_field(fz_context *ctx, pdf_page *page, int num, int field);
/* The link URI of the target a request names with "page" and "y"; the caller frees it. */
char *orv_pdf_read_link_target(fz_context *ctx, pdf_document *pdf, const orv_pdf_json_node *request);
/* The field that names a widget: the widget or the first of its parents with a T. */
pdf_obj *orv_pdf_named_field(fz_context *ctx, pdf_obj *widget);
void orv_pdf_unlink_field(fz_context *ctx, pdf_document *doc, pdf_obj *field);

/* Runs a writer into a growing buffer and hands its bytes over; 0, or -1 with the last error. */
typedef void(orv_pdf_json_writer)(fz_context *ctx, fz_document *doc, fz_output *out, void *arg);
int orv_pdf_write_json(fz_context *ctx, fz_document *doc, orv_pdf_json_writer *writer, void *arg,
                       unsigned char **bytes, size_t *length);

/* An archive over a folder that refuses names climbing out of it. */
fz_archive *orv_pdf_open_folder_archive(fz_context *ctx, const char *folder);

#endif
