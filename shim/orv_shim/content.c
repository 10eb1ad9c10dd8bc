/* Adding content to a page: resources under fresh names, streams appended after the page's own
 * content, and the matrix from page space back to PDF user space. */
#include "orv_pdf.h"
#include "internal.h"

#include <string.h>

fz_matrix orv_pdf_inverse_page_transform(fz_context *ctx, pdf_page *page) {
  fz_matrix ctm;
  pdf_page_transform(ctx, page, NULL, &ctm);
  return fz_invert_matrix(ctm);
}

void orv_pdf_unique_resource_name(fz_context *ctx, pdf_obj *page, const char *kind, const char *prefix, pdf_obj *obj,
                                  char name[32]) {
  pdf_document *doc = pdf_get_bound_document(ctx, page);
  pdf_obj *resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
  if (!pdf_is_dict(ctx, resources)) resources = pdf_dict_put_dict(ctx, page, PDF_NAME(Resources), 2);
  pdf_obj *dict = pdf_dict_gets(ctx, resources, kind);
  if (!pdf_is_dict(ctx, dict)) {
    dict = pdf_new_dict(ctx, doc, 2);
    pdf_dict_puts_drop(ctx, resources, kind, dict);
  }
  for (int i = 1;; ++i) {
    fz_snprintf(name, 32, "%s%d", prefix, i);
    if (!pdf_dict_gets(ctx, dict, name)) break;
  }
  pdf_dict_puts(ctx, dict, name, obj);
}

static pdf_obj *new_stream(fz_context *ctx, pdf_document *doc, const char *text) {
  fz_buffer *buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)text, strlen(text));
  pdf_obj *stream = NULL;
  fz_try(ctx) stream = pdf_add_stream(ctx, doc, buf, NULL, 0);
  fz_always(ctx) fz_drop_buffer(ctx, buf);
  fz_catch(ctx) fz_rethrow(ctx);
  return stream;
}

static int wrapped_before(fz_context *ctx, pdf_obj *contents) {
  if (!pdf_is_array(ctx, contents)) return 0;
  pdf_obj *first = pdf_array_get(ctx, contents, 0);
  if (!pdf_is_stream(ctx, first)) return 0;
  fz_buffer *buf = pdf_load_stream(ctx, first);
  unsigned char *data = NULL;
  size_t n = fz_buffer_storage(ctx, buf, &data);
  int wrapped = n == 7 && !memcmp(data, "q\n%Orv\n", 7);
  fz_drop_buffer(ctx, buf);
  return wrapped;
}

pdf_obj *orv_pdf_wrap_page_content(fz_context *ctx, pdf_document *doc, pdf_obj *page, fz_buffer *content) {
  pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
  pdf_obj *added = pdf_add_stream(ctx, doc, content, NULL, 0);
  pdf_obj *list = NULL;
  fz_var(list);
  fz_try(ctx) {
    if (wrapped_before(ctx, contents)) {
      pdf_array_push(ctx, contents, added);
    } else {
      list = pdf_new_array(ctx, doc, 4);
      pdf_array_push_drop(ctx, list, new_stream(ctx, doc, "q\n%Orv\n"));
      if (pdf_is_array(ctx, contents))
        for (int i = 0; i < pdf_array_len(ctx, contents); ++i) pdf_array_push(ctx, list, pdf_array_get(ctx, contents, i));
      else if (contents)
        pdf_array_push(ctx, list, contents);
      pdf_array_push_drop(ctx, list, new_stream(ctx, doc, "Q\n"));
      pdf_array_push(ctx, list, added);
      pdf_dict_put(ctx, page, PDF_NAME(Contents), list);
    }
  }
  fz_always(ctx) pdf_drop_obj(ctx, list);
  fz_catch(ctx) {
    pdf_drop_obj(ctx, added);
    fz_rethrow(ctx);
  }
  return added;
}
