/* The permission flags of a document, as the worker's checks read them. */
#include "orv_pdf.h"
#include "internal.h"

int orv_pdf_permissions(fz_context *ctx, fz_document *doc) {
  int bits = 0;
  fz_try(ctx) {
    pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
    /* 1.21 asks only four of the flags by name; form filling and assembly are read from P. */
    int p = pdf_document_permissions(ctx, pdf);
    int edit = pdf_has_permission(ctx, pdf, FZ_PERMISSION_EDIT);
    int annotate = pdf_has_permission(ctx, pdf, FZ_PERMISSION_ANNOTATE);
    int form = !pdf->crypt || (p & 256);
    int assemble = !pdf->crypt || (p & 1024);
    bits = (pdf_has_permission(ctx, pdf, FZ_PERMISSION_PRINT) ? 1 : 0) |
           (pdf_has_permission(ctx, pdf, FZ_PERMISSION_COPY) ? 2 : 0) | (edit ? 4 : 0) | (annotate ? 8 : 0) |
           (annotate || form ? 16 : 0) | (edit || assemble ? 32 : 0);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return bits;
}
