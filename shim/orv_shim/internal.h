/* Helpers shared by the layer's own files (not for the worker). */
#ifndef ORV_PDF_INTERNAL_H
#define ORV_PDF_INTERNAL_H

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

int orv_pdf_fail(fz_context *ctx);
void orv_pdf_append_error(fz_context *ctx, const char *word);
pdf_document *orv_pdf_pdf_of(fz_context *ctx, fz_document *doc);
int orv_pdf_rollback(fz_context *ctx, pdf_document *doc, int began);
void orv_pdf_forget_resource_tables(fz_context *ctx, pdf_document *doc);
void orv_pdf_json_escape(fz_context *ctx, fz_output *out, const char *text);
/* Records a layer message of its own as the last error; returns -1. */
int orv_pdf_fail_with(const char *message);

/* An archive over a folder that refuses names climbing out of it. */
fz_archive *orv_pdf_open_folder_archive(fz_context *ctx, const char *folder);

#endif
