/* Protected and unprotected copies of a document. */
#include "orv_pdf.h"
#include "internal.h"

#include <string.h>

/* The PDF permission value for the layer's bits; bits 1 and 2 stay clear, accessibility is granted. */
static int pdf_permission_value(int bits) {
  /* With bits 1 the result is 0xFFFFFAC4, or -1340; with all six bits, 63, it is 0xFFFFFFFC, or
     -4. The value is signed because a PDF stores P as a signed 32-bit number. */
  unsigned p = 0xFFFFF2C0u;
  if (bits & 1) p |= 4u | 2048u;
  if (bits & 2) p |= 16u;
  if (bits & 4) p |= 8u;
  if (bits & 8) p |= 32u;
  if (bits & 16) p |= 256u;
  if (bits & 32) p |= 1024u;
  return (int)p;
}

int orv_pdf_protect(fz_context *ctx, fz_document *doc, const char *scratch, const char *output, const char *password,
                    int protect, const char *open_password, const char *owner_password, int bits) {
  pdf_write_options options = pdf_default_write_options;
  if (protect) {
    const char *user = open_password ? open_password : "";
    const char *owner = owner_password ? owner_password : "";
    /* Only the owner password is required. An empty open password is allowed: the copy then opens
       without asking, while the permissions are still recorded. */
    if (!*owner) return orv_pdf_fail_with("an owner password is needed");
    if (!strcmp(user, owner)) return orv_pdf_fail_with("the owner password equals the open password");
    /* Has to come before the strcpy calls, since the option arrays hold 127 bytes and the
       terminator. */
    if (strlen(user) > 127 || strlen(owner) > 127) return orv_pdf_fail_with("a password longer than 127 bytes");
    options.do_encrypt = PDF_ENCRYPT_AES_256;
    strcpy(options.upwd_utf8, user);
    strcpy(options.opwd_utf8, owner);
    options.permissions = pdf_permission_value(bits);
  } else {
    options.do_encrypt = PDF_ENCRYPT_NONE;
  }
  fz_try(ctx) orv_pdf_write_checked_copy(ctx, orv_pdf_pdf_of(ctx, doc), scratch, output, password, &options, NULL, NULL);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}
