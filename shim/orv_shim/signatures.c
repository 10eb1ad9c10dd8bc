/* Signature fields: counting the signed ones and taking their signatures out, listing them with
 * the checks of every signature, and signing one into a signed copy. */
#include "orv_pdf.h"
#include "internal.h"

#include <string.h>

/* One field and its kids; `path` holds the fields above it, so that a Kids loop ends. */
static int signature_field_walk(fz_context *ctx, pdf_obj *field, int strip, pdf_cycle_list *up) {
  /* Each call puts its own link on the stack and points it at the caller's, so the chain is the
     path from the root field down to this one. A field met again on its own path counts as 0. */
  pdf_cycle_list here;
  if (pdf_cycle(ctx, &here, up, field)) return 0;
  /* The type may come from a field above, but V must stand on this very field. A signed field with
     two widget kids therefore counts once and not three times. */
  int signed_here = pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, field, PDF_NAME(FT)), PDF_NAME(Sig)) &&
                    pdf_is_dict(ctx, pdf_dict_get(ctx, field, PDF_NAME(V)));
  int count = signed_here;
  pdf_obj *kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
  for (int i = 0; i < pdf_array_len(ctx, kids); ++i) count += signature_field_walk(ctx, pdf_array_get(ctx, kids, i), strip, &here);
  /* The kids were walked first, while this field still had its entries. The appearance showing the
     signature goes too, whether it sits on the field or on its kids, and the field can then be
     signed anew. */
  if (strip && signed_here) {
    pdf_dict_del(ctx, field, PDF_NAME(V));
    pdf_dict_del(ctx, field, PDF_NAME(AP));
    int ff = pdf_dict_get_int(ctx, field, PDF_NAME(Ff));
    /* Bit 1 of Ff is ReadOnly, which signing may have set: 3 becomes 2, and the other flags stay. */
    if (ff & 1) pdf_dict_put_int(ctx, field, PDF_NAME(Ff), ff & ~1);
    for (int i = 0; i < pdf_array_len(ctx, kids); ++i) pdf_dict_del(ctx, pdf_array_get(ctx, kids, i), PDF_NAME(AP));
  }
  return count;
}

/* Walks the form from its top fields. A document without a form gives null objects, which MuPDF
   reads as empty, so the count is 0. */
static int signatures_in_form(fz_context *ctx, pdf_document *doc, int strip) {
  pdf_obj *form = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm");
  pdf_obj *fields = pdf_dict_get(ctx, form, PDF_NAME(Fields));
  int count = 0;
  for (int i = 0; i < pdf_array_len(ctx, fields); ++i)
    count += signature_field_walk(ctx, pdf_array_get(ctx, fields, i), strip, NULL);
  if (strip && count > 0) {
    int flags = pdf_dict_get_int(ctx, form, PDF_NAME(SigFlags));
    /* Bit 2 of SigFlags asks for the file to be changed by appending only, which no longer applies
       once the signatures are out. Flags 3 become 1, and the bit saying that signature fields
       exist stays. */
    if (flags & 2) pdf_dict_put_int(ctx, form, PDF_NAME(SigFlags), flags & ~2);
  }
  return count;
}

/* For callers already inside an fz_try: errors pass through as exceptions, where the functions
   below turn them into a result. */
int orv_pdf_strip_signatures_of(fz_context *ctx, pdf_document *doc) { return signatures_in_form(ctx, doc, 1); }

int orv_pdf_count_signatures(fz_context *ctx, fz_document *doc) {
  int n = 0;
  fz_try(ctx) n = signatures_in_form(ctx, orv_pdf_pdf_of(ctx, doc), 0);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return n;
}

/* Changes the open document and does not save it. Returns how many signatures were taken out, so 0
   means that nothing was changed. */
int orv_pdf_strip_signatures(fz_context *ctx, fz_document *doc) {
  int n = 0;
  fz_try(ctx) n = signatures_in_form(ctx, orv_pdf_pdf_of(ctx, doc), 1);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return n;
}

/* Listing the signature fields with their checks. */

typedef struct {
  /* Made once by signatures_writer and shared by the checks of every field in the list. */
  pdf_pkcs7_verifier *verifier;
  /* 1 until the first field is written; decides whether a comma goes before the next one. */
  int first;
} signature_list;

/* A digest that does not match means the signed bytes were altered. Error codes without a word of
   their own read as "unreadable", so a code added later cannot pass for "ok". */
static const char *digest_word(pdf_signature_error e) {
  switch (e) {
    case PDF_SIGNATURE_ERROR_OKAY: return "ok";
    case PDF_SIGNATURE_ERROR_NO_CERTIFICATE: return "no_certificate";
    case PDF_SIGNATURE_ERROR_DIGEST_FAILURE: return "changed";
    default: return "unreadable";
  }
}

/* A self-signed certificate and one from an unknown issuer share a word: both were read but lead
   to no trusted root. */
static const char *certificate_word(pdf_signature_error e) {
  switch (e) {
    case PDF_SIGNATURE_ERROR_OKAY: return "ok";
    case PDF_SIGNATURE_ERROR_SELF_SIGNED:
    case PDF_SIGNATURE_ERROR_SELF_SIGNED_IN_CHAIN:
    case PDF_SIGNATURE_ERROR_NOT_TRUSTED: return "untrusted";
    default: return "unreadable";
  }
}

/* Begins with a comma, so it can only follow another member of the object. The key is written as
   it is and must need no escaping; a missing or non-string value becomes an empty string. */
static void write_text_entry(fz_context *ctx, fz_output *out, pdf_obj *value, const char *key) {
  fz_write_printf(ctx, out, ",\"%s\":", key);
  orv_pdf_json_escape(ctx, out, pdf_is_string(ctx, value) ? pdf_to_text_string(ctx, value) : "");
}

/* The widget's page, from its P or else from the page whose Annots hold it; -1 when none. */
static int widget_page(fz_context *ctx, pdf_document *pdf, pdf_obj *widget) {
  pdf_obj *p = pdf_dict_get(ctx, widget, PDF_NAME(P));
  if (p) {
    int n = -1;
    /* P may point to an object that is no longer in the page tree. The lookup can throw then, and
       the search below takes over instead of failing the list. */
    fz_try(ctx) n = pdf_lookup_page_number(ctx, pdf, p);
    fz_catch(ctx) n = -1;
    if (n >= 0) return n;
  }
  /* Pages refer to their widgets by reference, so equal object numbers mean the same widget. */
  int pages = pdf_count_pages(ctx, pdf), num = pdf_to_num(ctx, widget);
  for (int i = 0; i < pages; ++i) {
    pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, pdf, i), PDF_NAME(Annots));
    for (int k = 0; k < pdf_array_len(ctx, annots); ++k)
      if (pdf_to_num(ctx, pdf_array_get(ctx, annots, k)) == num) return i;
  }
  return -1;
}

/* MuPDF's count of versions since the first change the signature forbids, 0 when none. */
static int broken_versions(fz_context *ctx, pdf_document *pdf, int page, pdf_obj *widget) {
  /* pdf_validate_signature needs a loaded widget, and a field without a page has none, so it
     reports 0. */
  if (page < 0) return 0;
  pdf_page *p = pdf_load_page(ctx, pdf, page);
  int broken = 0;
  fz_try(ctx) {
    /* Finds the widget among the page's own, by pointer or by object number, since the loaded page
       may reach it through a different pdf_obj. */
    for (pdf_annot *w = pdf_first_widget(ctx, p); w; w = pdf_next_widget(ctx, w))
      if (pdf_annot_obj(ctx, w) == widget || pdf_to_num(ctx, pdf_annot_obj(ctx, w)) == pdf_to_num(ctx, widget)) {
        broken = pdf_validate_signature(ctx, w);
        break;
      }
  }
  fz_always(ctx) fz_drop_page(ctx, (fz_page *)p);
  fz_catch(ctx) fz_rethrow(ctx);
  return broken < 0 ? 0 : broken;
}

/* Writes the members that a signed field has beyond the common ones. It may throw halfway through
   a member, so the caller gives it a separate buffer as `out`. */
static void signature_checks(fz_context *ctx, pdf_document *pdf, pdf_obj *field, pdf_obj *widget, int page,
                             pdf_pkcs7_verifier *verifier, fz_output *out) {
  pdf_obj *v = pdf_dict_get_inheritable(ctx, field, PDF_NAME(V));
  pdf_pkcs7_distinguished_name *dn = NULL;
  char *signer = NULL, *contents = NULL;
  fz_var(dn);
  fz_var(signer);
  fz_var(contents);
  fz_try(ctx) {
    /* The names are allocated here and freed in fz_always. A signature without a readable signer
       leaves both null, and the entries below become empty strings. */
    dn = pdf_signature_get_signatory(ctx, verifier, pdf, field);
    if (dn) signer = pdf_signature_format_distinguished_name(ctx, dn);
    pdf_signature_error digest = pdf_check_digest(ctx, verifier, pdf, field);
    pdf_signature_error cert = pdf_check_certificate(ctx, verifier, pdf, field);
    fz_write_printf(ctx, out, ",\"digest\":\"%s\",\"certificate\":\"%s\",\"later\":%d,\"broken\":%d,\"signer\":",
                    digest_word(digest), certificate_word(cert),
                    pdf_signature_incremental_change_since_signing(ctx, pdf, field) ? 1 : 0,
                    broken_versions(ctx, pdf, page, widget));
    orv_pdf_json_escape(ctx, out, signer ? signer : "");
    fz_write_string(ctx, out, ",\"common\":");
    orv_pdf_json_escape(ctx, out, dn && dn->cn ? dn->cn : "");
    write_text_entry(ctx, out, pdf_dict_get(ctx, v, PDF_NAME(M)), "date");
    write_text_entry(ctx, out, pdf_dict_get(ctx, v, PDF_NAME(Reason)), "reason");
    write_text_entry(ctx, out, pdf_dict_get(ctx, v, PDF_NAME(Location)), "location");
    fz_write_string(ctx, out, ",\"certs\":");
    /* Fetches the raw signature bytes, whose certificates are written as the last member; they are
       a copy to be freed here. */
    size_t n = pdf_signature_contents(ctx, pdf, field, &contents);
    orv_pdf_write_signature_certs(ctx, out, contents, n);
  }
  fz_always(ctx) {
    fz_free(ctx, contents);
    fz_free(ctx, signer);
    pdf_signature_drop_distinguished_name(ctx, dn);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Writes one field as an object. The first part goes straight to `out`, so the closing brace must
   be reached even when the checks fail. */
static void signature_field_json(fz_context *ctx, pdf_document *pdf, pdf_obj *field, signature_list *list,
                                 fz_output *out) {
  pdf_obj *widget = field;
  /* A field with one widget is often merged with it into one dictionary. Otherwise the first kid
     stands for the field's place, and a field with no kids is listed with page -1. */
  if (!pdf_name_eq(ctx, pdf_dict_get(ctx, field, PDF_NAME(Subtype)), PDF_NAME(Widget)))
    widget = pdf_array_get(ctx, pdf_dict_get(ctx, field, PDF_NAME(Kids)), 0);
  int page = widget ? widget_page(ctx, pdf, widget) : -1;
  fz_rect rect = fz_empty_rect;
  if (page >= 0) {
    fz_matrix ctm;
    /* Rect is in PDF space, with y upwards; this matrix brings it to the space MuPDF draws the
       page in, with y downwards from the top. */
    pdf_page_obj_transform(ctx, pdf_lookup_page_obj(ctx, pdf, page), NULL, &ctm);
    rect = fz_transform_rect(pdf_dict_get_rect(ctx, widget, PDF_NAME(Rect)), ctm);
  }
  int is_signed = pdf_signature_is_signed(ctx, pdf, field);
  fz_write_printf(ctx, out, "%s{\"page\":%d,\"object\":%d,\"rect\":[%g,%g,%g,%g],\"signed\":%s,\"name\":",
                  list->first ? "" : ",", page, pdf_to_num(ctx, field), rect.x0, rect.y0, rect.x1, rect.y1,
                  is_signed ? "true" : "false");
  list->first = 0;
  char *name = pdf_field_name(ctx, field);
  fz_try(ctx) orv_pdf_json_escape(ctx, out, name);
  fz_always(ctx) fz_free(ctx, name);
  fz_catch(ctx) fz_rethrow(ctx);
  if (is_signed) {
    /* The checks are gathered apart and copied over once complete. Written directly, a failure in
       the middle would leave broken JSON in the list. */
    fz_buffer *buf = fz_new_buffer(ctx, 256);
    fz_output *checks = NULL;
    fz_var(checks);
    fz_try(ctx) {
      checks = fz_new_output_with_buffer(ctx, buf);
      signature_checks(ctx, pdf, field, widget, page, list->verifier, checks);
      /* Must come before the storage is read, as bytes could still wait in the output. */
      fz_close_output(ctx, checks);
      unsigned char *data = NULL;
      size_t n = fz_buffer_storage(ctx, buf, &data);
      fz_write_data(ctx, out, data, n);
    }
    fz_always(ctx) {
      fz_drop_output(ctx, checks);
      fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
      char message[256];
      /* The message is copied because the calls that follow may use the context's error text
         again. The field then carries "unreadable" and the reason, and the list goes on with the
         next field. */
      fz_strlcpy(message, fz_caught_message(ctx), sizeof message);
      fz_write_string(ctx, out, ",\"digest\":\"unreadable\",\"error\":");
      orv_pdf_json_escape(ctx, out, message);
    }
  }
  fz_write_string(ctx, out, "}");
}

/* Finds the fields at the ends of the tree and writes those that are signature fields. `up` ends a
   Kids loop as in signature_field_walk. */
static void signature_tree_json(fz_context *ctx, pdf_document *pdf, pdf_obj *field, signature_list *list,
                                fz_output *out, pdf_cycle_list *up) {
  pdf_cycle_list here;
  if (pdf_cycle(ctx, &here, up, field)) return;
  pdf_obj *kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
  int named_kids = 0;
  /* Kids with a T are fields of their own, and kids without one are just widgets of this field. A
     field "a" with a named kid "b" leads on to "b", while a field with two unnamed widgets is
     written once. */
  for (int i = 0; i < pdf_array_len(ctx, kids); ++i) named_kids |= pdf_dict_get(ctx, pdf_array_get(ctx, kids, i), PDF_NAME(T)) != NULL;
  if (named_kids) {
    for (int i = 0; i < pdf_array_len(ctx, kids); ++i) signature_tree_json(ctx, pdf, pdf_array_get(ctx, kids, i), list, out, &here);
  } else if (pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, field, PDF_NAME(FT)), PDF_NAME(Sig))) {
    signature_field_json(ctx, pdf, field, list, out);
  }
}

/* Runs as the callback of orv_pdf_write_json. A document without signature fields gives "[]". */
static void signatures_writer(fz_context *ctx, fz_document *doc, fz_output *out, void *arg) {
  (void)arg;
  pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
  signature_list list = {orv_pdf_new_verifier(ctx), 1};
  fz_try(ctx) {
    fz_write_string(ctx, out, "[");
    pdf_obj *fields = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/AcroForm/Fields");
    for (int i = 0; i < pdf_array_len(ctx, fields); ++i)
      signature_tree_json(ctx, pdf, pdf_array_get(ctx, fields, i), &list, out, NULL);
    fz_write_string(ctx, out, "]");
  }
  fz_always(ctx) pdf_drop_verifier(ctx, list.verifier);
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_signatures(fz_context *ctx, fz_document *doc, unsigned char **json, size_t *length) {
  return orv_pdf_write_json(ctx, doc, signatures_writer, NULL, json, length);
}

/* Signing into a copy. */

static pdf_annot *signature_widget(fz_context *ctx, pdf_document *pdf, pdf_page *page, int field, fz_rect rect,
                                   const char *name) {
  /* A negative number asks for a new field at `rect`. With an existing field, `rect` and `name`
     are not used. */
  if (field < 0) {
    pdf_obj *fields = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/AcroForm/Fields");
    /* Dots separate the levels of a full field name, so one inside a name would make the field
       impossible to find by it. A name in use is refused as well. */
    if (!name || !*name || strchr(name, '.') || (fields && pdf_lookup_field(ctx, fields, name)))
      fz_throw(ctx, FZ_ERROR_GENERIC, "a signature field needs a new name without dots");
    pdf_annot *widget = pdf_create_signature_widget(ctx, page, (char *)name);
    pdf_set_annot_rect(ctx, widget, rect);
    return widget;
  }
  pdf_annot *widget = pdf_first_widget(ctx, page);
  while (widget && pdf_to_num(ctx, pdf_annot_obj(ctx, widget)) != field) widget = pdf_next_widget(ctx, widget);
  if (!widget) fz_throw(ctx, FZ_ERROR_GENERIC, "no %s %d on the page", "field", field);
  if (pdf_widget_type(ctx, widget) != PDF_WIDGET_TYPE_SIGNATURE)
    fz_throw(ctx, FZ_ERROR_GENERIC, "field %d is not a signature field", field);
  if (pdf_signature_is_signed(ctx, pdf, pdf_annot_obj(ctx, widget)))
    fz_throw(ctx, FZ_ERROR_GENERIC, "field %d is signed already", field);
  /* The widget found belongs to the page, while a created one comes with a reference for the
     caller. Keeping it here lets the caller drop the result in both cases. */
  return pdf_keep_annot(ctx, widget);
}

/* 1.21 draws the reason and the place into the appearance only, though the signature dictionary
 * is where readers look for them. A change made while a signature waits to be written would go
 * into a later version, which the signature does not cover: the signature stops waiting while
 * they are added. */
static void add_reason_and_location(fz_context *ctx, pdf_document *pdf, pdf_obj *field, pdf_pkcs7_signer *signer,
                                    const char *reason, const char *location) {
  /* Null and empty text both count as not given, and with neither given the waiting signature is
     left alone. */
  int has_reason = reason && *reason, has_location = location && *location;
  if (!has_reason && !has_location) return;
  pdf_obj *value = pdf_dict_get(ctx, field, PDF_NAME(V));
  pdf_xref_remove_unsaved_signature(ctx, pdf, field);
  fz_try(ctx) {
    if (has_reason) pdf_dict_put_text_string(ctx, value, PDF_NAME(Reason), reason);
    if (has_location) pdf_dict_put_text_string(ctx, value, PDF_NAME(Location), location);
  }
  /* Runs on failure too, so the signature is waiting again either way. Without it the save would
     not fill in the signature's value. */
  fz_always(ctx) pdf_xref_store_unsaved_signature(ctx, pdf, field, signer);
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Signs in a copy: the document is saved to `output`, opened from there, signed, saved again by
   appending, then opened once more to check the result. The open document itself gets no
   signature. */
int orv_pdf_sign_field(fz_context *ctx, fz_document *doc, const char *output, const char *password,
                       const char *certificate, const char *certificate_password, int page, int field,
                       const float rect[4], const char *name, const char *reason, const char *location) {
  pdf_pkcs7_signer *signer = NULL;
  pdf_pkcs7_verifier *verifier = NULL;
  pdf_document *copy = NULL, *signed_copy = NULL;
  pdf_page *p = NULL;
  pdf_annot *widget = NULL;
  pdf_obj *ref = NULL;
  fz_var(signer);
  fz_var(verifier);
  fz_var(copy);
  fz_var(signed_copy);
  fz_var(p);
  fz_var(widget);
  fz_var(ref);
  fz_try(ctx) {
    pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
    /* Read before anything is written, so a wrong certificate password leaves `output` untouched. */
    signer = orv_pdf_read_pkcs12(ctx, certificate, certificate_password);
    pdf_save_snapshot(ctx, pdf, output);
    copy = pdf_open_document(ctx, output);
    if (pdf_needs_password(ctx, copy) && !pdf_authenticate_password(ctx, copy, password ? password : ""))
      fz_throw(ctx, FZ_ERROR_GENERIC, "the copy refused its password");
    p = pdf_load_page(ctx, copy, page);
    widget = signature_widget(ctx, copy, p, field, fz_make_rect(rect[0], rect[1], rect[2], rect[3]), name);
    /* The widget belongs to `copy`, and the object number is what finds the same field in the file
       opened again below. */
    int number = pdf_to_num(ctx, pdf_annot_obj(ctx, widget));
    pdf_sign_signature(ctx, widget, signer,
                       PDF_SIGNATURE_SHOW_LABELS | PDF_SIGNATURE_SHOW_DATE | PDF_SIGNATURE_SHOW_TEXT_NAME, NULL, reason,
                       location);
    add_reason_and_location(ctx, copy, pdf_annot_obj(ctx, widget), signer, reason, location);
    pdf_write_options options = pdf_default_write_options;
    /* Appending leaves the earlier bytes as they are, so signatures already in the file still
       match what they cover. */
    options.do_incremental = 1;
    pdf_save_document(ctx, copy, output, &options);

    /* Opened from disk, so that the check covers the bytes really written and not the state in
       memory. */
    signed_copy = pdf_open_document(ctx, output);
    if (pdf_needs_password(ctx, signed_copy) && !pdf_authenticate_password(ctx, signed_copy, password ? password : ""))
      fz_throw(ctx, FZ_ERROR_GENERIC, "the signed copy refused its password");
    verifier = orv_pdf_new_verifier(ctx);
    ref = pdf_new_indirect(ctx, signed_copy, number, 0);
    /* Tests the digest and not the certificate, so signing with a self-signed certificate
       succeeds. */
    if (pdf_check_digest(ctx, verifier, signed_copy, ref) != PDF_SIGNATURE_ERROR_OKAY)
      fz_throw(ctx, FZ_ERROR_SYNTAX, "the new signature does not check");
  }
  fz_always(ctx) {
    /* Goes from the inside out: the widget and the page belong to `copy` and are let go before it.
       Whatever was not reached is still null, which these drops accept. */
    pdf_drop_obj(ctx, ref);
    pdf_drop_annot(ctx, widget);
    fz_drop_page(ctx, (fz_page *)p);
    pdf_drop_document(ctx, signed_copy);
    pdf_drop_document(ctx, copy);
    pdf_drop_verifier(ctx, verifier);
    pdf_drop_signer(ctx, signer);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}
