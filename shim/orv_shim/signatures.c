/* Counting the signed signature fields of a form, and taking their signatures out. */
#include "orv_pdf.h"
#include "internal.h"

/* One field and its kids; `path` holds the fields above it, so that a Kids loop ends. */
static int signature_field_walk(fz_context *ctx, pdf_obj *field, int strip, pdf_cycle_list *up) {
  pdf_cycle_list here;
  if (pdf_cycle(ctx, &here, up, field)) return 0;
  int signed_here = pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, field, PDF_NAME(FT)), PDF_NAME(Sig)) &&
                    pdf_is_dict(ctx, pdf_dict_get(ctx, field, PDF_NAME(V)));
  int count = signed_here;
  pdf_obj *kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
  for (int i = 0; i < pdf_array_len(ctx, kids); ++i) count += signature_field_walk(ctx, pdf_array_get(ctx, kids, i), strip, &here);
  if (strip && signed_here) {
    pdf_dict_del(ctx, field, PDF_NAME(V));
    pdf_dict_del(ctx, field, PDF_NAME(AP));
    int ff = pdf_dict_get_int(ctx, field, PDF_NAME(Ff));
    if (ff & 1) pdf_dict_put_int(ctx, field, PDF_NAME(Ff), ff & ~1);
    for (int i = 0; i < pdf_array_len(ctx, kids); ++i) pdf_dict_del(ctx, pdf_array_get(ctx, kids, i), PDF_NAME(AP));
  }
  return count;
}

static int signatures_in_form(fz_context *ctx, pdf_document *doc, int strip) {
  pdf_obj *form = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm");
  pdf_obj *fields = pdf_dict_get(ctx, form, PDF_NAME(Fields));
  int count = 0;
  for (int i = 0; i < pdf_array_len(ctx, fields); ++i)
    count += signature_field_walk(ctx, pdf_array_get(ctx, fields, i), strip, NULL);
  if (strip && count > 0) {
    int flags = pdf_dict_get_int(ctx, form, PDF_NAME(SigFlags));
    if (flags & 2) pdf_dict_put_int(ctx, form, PDF_NAME(SigFlags), flags & ~2);
  }
  return count;
}

int orv_pdf_strip_signatures_of(fz_context *ctx, pdf_document *doc) { return signatures_in_form(ctx, doc, 1); }

int orv_pdf_count_signatures(fz_context *ctx, fz_document *doc) {
  int n = 0;
  fz_try(ctx) n = signatures_in_form(ctx, orv_pdf_pdf_of(ctx, doc), 0);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return n;
}

int orv_pdf_strip_signatures(fz_context *ctx, fz_document *doc) {
  int n = 0;
  fz_try(ctx) n = signatures_in_form(ctx, orv_pdf_pdf_of(ctx, doc), 1);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return n;
}
