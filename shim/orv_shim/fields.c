/* Adding form fields to a page and renaming or re-optioning them, each one journal operation. */
#include "orv_pdf.h"
#include "internal.h"

#include <string.h>

/* Checks the list and hands nothing back. Both callers run it before they begin their journal
   operation, so a bad list stops the request early, and later code can take each option as a
   non-empty string. Duplicates pass. */
static void read_choice_options(fz_context *ctx, const orv_pdf_json_node *options) {
  int n = orv_pdf_json_size(options);
  if (orv_pdf_json_type(options) != ORV_JSON_ARRAY || n == 0) fz_throw(ctx, FZ_ERROR_GENERIC, "a choice with no options");
  for (int i = 0; i < n; ++i) {
    const char *option = orv_pdf_json_string(orv_pdf_json_at(options, i));
    if (!option || !*option) fz_throw(ctx, FZ_ERROR_GENERIC, "a bad option");
  }
}

/* The full name of the field's parent and a full stop, or "" for a top-level field. */
static char *field_name_prefix(fz_context *ctx, pdf_obj *field) {
  /* The caller frees the result. A parent whose full name is "form.address" gives "form.address.",
     while a parent with an empty name gives "", so the prefix is never a lone full stop. */
  pdf_obj *parent = pdf_dict_get(ctx, field, PDF_NAME(Parent));
  char *name = parent ? pdf_field_name(ctx, parent) : NULL;
  char *prefix = fz_asprintf(ctx, "%s%s", name ? name : "", name && *name ? "." : "");
  fz_free(ctx, name);
  return prefix;
}

/* Checks a new name; gives the radio group a new radio button joins, else NULL. */
static pdf_obj *check_new_field_name(fz_context *ctx, pdf_obj *fields, const char *prefix, const char *name,
                                     const char *kind, pdf_obj *renamed) {
  /* A full stop separates the levels of a full field name, so one inside a single level's name
     would read as two levels. */
  if (!*name || strchr(name, '.')) fz_throw(ctx, FZ_ERROR_GENERIC, "a bad field name");
  char *full = fz_asprintf(ctx, "%s%s", prefix, name);
  pdf_obj *found = NULL;
  fz_try(ctx) found = fields ? pdf_lookup_field(ctx, fields, full) : NULL;
  fz_always(ctx) fz_free(ctx, full);
  fz_catch(ctx) fz_rethrow(ctx);
  /* A field renamed to the name it already has finds itself, which is no clash. */
  if (!found || (renamed && !pdf_objcmp(ctx, found, renamed))) return NULL;
  /* Only a radio field that holds its buttons in Kids can be joined; any other field of that name
     is a clash. A rename passes "" as the kind, so it can never join a group. */
  if (!strcmp(kind, "radio") && pdf_field_type(ctx, found) == PDF_WIDGET_TYPE_RADIOBUTTON &&
      pdf_dict_get(ctx, found, PDF_NAME(Kids)))
    return found;
  fz_throw(ctx, FZ_ERROR_GENERIC, "a field named %s%s exists", prefix, name);
}

/* NULL when the document has no form yet, which the name check takes as no name being in use. */
static pdf_obj *form_fields(fz_context *ctx, pdf_document *pdf) {
  return pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/AcroForm/Fields");
}

/* The caller owns the array; both callers pass it on with pdf_dict_put_drop. */
static pdf_obj *option_array(fz_context *ctx, pdf_document *pdf, const orv_pdf_json_node *options) {
  pdf_obj *list = pdf_new_array(ctx, pdf, orv_pdf_json_size(options));
  for (int i = 0; i < orv_pdf_json_size(options); ++i)
    pdf_array_push_text_string(ctx, list, orv_pdf_json_string(orv_pdf_json_at(options, i)));
  return list;
}

/* The first "Choice<n>" from the group's kid count + 1 that no kid uses as its on-state. */
static pdf_obj *free_radio_state(fz_context *ctx, pdf_obj *kids) {
  /* With kids Choice1 and Choice3 the search starts at Choice3, finds it used and gives Choice4.
     It ends because the kids can use up only as many names as there are kids. */
  for (int n = pdf_array_len(ctx, kids) + 1;; ++n) {
    char state[32];
    fz_snprintf(state, sizeof state, "Choice%d", n);
    int used = 0;
    for (int i = 0; i < pdf_array_len(ctx, kids) && !used; ++i)
      used = !strcmp(pdf_to_name(ctx, pdf_button_field_on_state(ctx, pdf_array_get(ctx, kids, i))), state);
    if (!used) return pdf_new_name(ctx, state);
  }
}

int orv_pdf_add_field(fz_context *ctx, fz_document *doc, int number, const char *request) {
  pdf_document *pdf = NULL;
  pdf_page *page = NULL;
  orv_pdf_json *json = NULL;
  pdf_annot *widget = NULL;
  pdf_obj *state = NULL, *group = NULL;
  /* Set while the journal operation is open, so that the catch block can tell orv_pdf_rollback
     whether there is one to undo. */
  int began = 0;
  /* Variables changed inside fz_try and read in fz_always or fz_catch need fz_var, or a throw
     could leave them with stale values. */
  fz_var(pdf);
  fz_var(page);
  fz_var(json);
  fz_var(widget);
  fz_var(state);
  fz_var(group);
  fz_var(began);
  fz_try(ctx) {
    pdf = orv_pdf_pdf_of(ctx, doc);
    page = pdf_load_page(ctx, pdf, number);
    json = orv_pdf_parse_request(ctx, request);
    const orv_pdf_json_node *root = orv_pdf_json_root(json);
    const char *kind = orv_pdf_json_string(orv_pdf_json_get(root, "kind"));
    const char *name = orv_pdf_json_string(orv_pdf_json_get(root, "name"));
    if (!kind || !name) fz_throw(ctx, FZ_ERROR_GENERIC, "a field with no kind or name");
    const orv_pdf_json_node *options = orv_pdf_json_member(ctx, root, "options", ORV_JSON_ARRAY);
    int text = !strcmp(kind, "text"), box = !strcmp(kind, "checkbox"), radio = !strcmp(kind, "radio"),
        choice = !strcmp(kind, "choice");
    if (!text && !box && !radio && !choice) fz_throw(ctx, FZ_ERROR_GENERIC, "no field kind %s", kind);
    if (choice) read_choice_options(ctx, options);
    fz_rect rect = orv_pdf_read_json_rect(ctx, orv_pdf_json_get(root, "rect"), 4);
    /* Kept because the cleanup drops group whether it was found here or made below. The prefix is
       "" as a new field goes at the top level. */
    group = pdf_keep_obj(ctx, check_new_field_name(ctx, form_fields(ctx, pdf), "", name, kind, NULL));

    /* The request has been checked by now; the form is changed only from here on, inside the
       operation. */
    began = orv_pdf_begin_edit(ctx, pdf, "Add a field");
    pdf_obj *catalog = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
    pdf_obj *form = pdf_dict_get(ctx, catalog, PDF_NAME(AcroForm));
    if (!pdf_is_dict(ctx, form)) {
      form = pdf_new_dict(ctx, pdf, 2);
      /* The catalog now holds the reference, and form stays usable through it. */
      pdf_dict_put_drop(ctx, catalog, PDF_NAME(AcroForm), form);
    }
    pdf_obj *fields = pdf_dict_get(ctx, form, PDF_NAME(Fields));
    if (!pdf_is_array(ctx, fields)) fields = pdf_dict_put_array(ctx, form, PDF_NAME(Fields), 1);

    widget = pdf_create_annot_raw(ctx, page, PDF_ANNOT_WIDGET);
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    pdf_dict_put(ctx, obj, PDF_NAME(P), page->obj);
    pdf_dict_put_int(ctx, obj, PDF_NAME(F), 4);
    /* Rect is stored in the page's own PDF coordinates, so the requested rectangle goes through
       the inverse of the page transform. */
    pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), fz_transform_rect(rect, orv_pdf_inverse_page_transform(ctx, page)));
    pdf_dict_put_text_string(ctx, obj, PDF_NAME(DA), "/Helv 0 Tf 0 g");
    pdf_obj *mk = pdf_dict_put_dict(ctx, obj, PDF_NAME(MK), 1);
    pdf_array_push_int(ctx, pdf_dict_put_array(ctx, mk, PDF_NAME(BC), 1), 0);

    /* Outside radio groups one dictionary is both field and widget, so it carries the name and is
       listed in Fields itself. A radio button is reached through its group's Kids, and the group
       holds the name, type and value. */
    if (!radio) {
      pdf_dict_put_text_string(ctx, obj, PDF_NAME(T), name);
      pdf_array_push(ctx, fields, obj);
    } else {
      /* The first button of a name makes the group, and a later one with the same name joins it. */
      if (!group) {
        group = pdf_add_new_dict(ctx, pdf, 5);
        pdf_dict_put(ctx, group, PDF_NAME(FT), PDF_NAME(Btn));
        pdf_dict_put_int(ctx, group, PDF_NAME(Ff), 49152);
        pdf_dict_put_text_string(ctx, group, PDF_NAME(T), name);
        pdf_dict_put(ctx, group, PDF_NAME(V), PDF_NAME(Off));
        pdf_dict_put_array(ctx, group, PDF_NAME(Kids), 2);
        pdf_array_push(ctx, fields, group);
      }
      pdf_obj *kids = pdf_dict_get(ctx, group, PDF_NAME(Kids));
      /* Chosen before the new button joins the kids, so an empty group gives Choice1 and the next
         button gets Choice2. */
      state = free_radio_state(ctx, kids);
      pdf_dict_put(ctx, obj, PDF_NAME(Parent), group);
      pdf_array_push(ctx, kids, obj);
    }
    if (text) {
      pdf_dict_put(ctx, obj, PDF_NAME(FT), PDF_NAME(Tx));
    } else if (choice) {
      pdf_dict_put(ctx, obj, PDF_NAME(FT), PDF_NAME(Ch));
      pdf_dict_put_int(ctx, obj, PDF_NAME(Ff), 131072);
      pdf_dict_put_drop(ctx, obj, PDF_NAME(Opt), option_array(ctx, pdf, options));
    } else if (box) {
      pdf_dict_put(ctx, obj, PDF_NAME(FT), PDF_NAME(Btn));
      pdf_dict_put(ctx, obj, PDF_NAME(V), PDF_NAME(Off));
      state = pdf_new_name(ctx, "Yes");
    }
    if (state) {
      /* The appearance is made for the state the widget shows; the new button starts unchecked. */
      pdf_dict_put(ctx, obj, PDF_NAME(AS), state);
      pdf_annot_request_resynthesis(ctx, widget);
      pdf_update_annot(ctx, widget);
      pdf_dict_put(ctx, obj, PDF_NAME(AS), PDF_NAME(Off));
    }
    /* For text and choice fields this is the only pass. For a checkbox or radio button it is the
       second, made after AS has gone back to Off. */
    pdf_annot_request_resynthesis(ctx, widget);
    pdf_update_annot(ctx, widget);
    pdf_end_operation(ctx, pdf);
    /* Cleared only after the operation has ended, so a throw from ending it still counts as open. */
    began = 0;
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, group);
    pdf_drop_obj(ctx, state);
    pdf_drop_annot(ctx, widget);
    orv_pdf_json_drop(json);
    fz_drop_page(ctx, (fz_page *)page);
  }
  /* The cleanup above has already run, so the page and widget are released before the rollback. */
  fz_catch(ctx) return orv_pdf_rollback(ctx, pdf, began);
  return 0;
}

int orv_pdf_change_field(fz_context *ctx, fz_document *doc, int number, int num, const char *request) {
  pdf_document *pdf = NULL;
  pdf_page *page = NULL;
  orv_pdf_json *json = NULL;
  char *prefix = NULL, *value = NULL;
  int began = 0;
  fz_var(pdf);
  fz_var(page);
  fz_var(json);
  fz_var(prefix);
  fz_var(value);
  fz_var(began);
  fz_try(ctx) {
    pdf = orv_pdf_pdf_of(ctx, doc);
    page = pdf_load_page(ctx, pdf, number);
    pdf_annot *widget = orv_pdf_find_annotation_or_field(ctx, page, num, 1);
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    /* The dictionary that takes the new name and options; it can differ from the widget's own. */
    pdf_obj *named = orv_pdf_named_field(ctx, obj);

    json = orv_pdf_parse_request(ctx, request);
    const orv_pdf_json_node *root = orv_pdf_json_root(json);
    const char *name = orv_pdf_json_string(orv_pdf_json_member(ctx, root, "name", ORV_JSON_STRING));
    const orv_pdf_json_node *options = orv_pdf_json_member(ctx, root, "options", ORV_JSON_ARRAY);
    if (!name && !options) fz_throw(ctx, FZ_ERROR_GENERIC, "no change");
    if (name) {
      prefix = field_name_prefix(ctx, named);
      /* The result is not needed: with no kind given, the check either passes or throws. For
         prefix "address." and name "city" it looks up "address.city", but only "city" is stored in
         T. */
      check_new_field_name(ctx, form_fields(ctx, pdf), prefix, name, "", named);
    }
    if (options) {
      enum pdf_widget_type type = pdf_widget_type(ctx, widget);
      if (type != PDF_WIDGET_TYPE_COMBOBOX && type != PDF_WIDGET_TYPE_LISTBOX)
        fz_throw(ctx, FZ_ERROR_GENERIC, "only a choice has options");
      read_choice_options(ctx, options);
    }

    began = orv_pdf_begin_edit(ctx, pdf, "Change a field");
    if (name) pdf_dict_put_text_string(ctx, named, PDF_NAME(T), name);
    if (options) {
      /* V may sit on a parent, hence the inherited lookup. A missing or non-string value reads as
         "", which matches no option since empty ones were refused. */
      value = fz_strdup(ctx, pdf_to_text_string(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(V))));
      /* An Opt left on the widget would hide the new one, because an inherited lookup starts at
         the widget. */
      if (obj != named) pdf_dict_del(ctx, obj, PDF_NAME(Opt));
      pdf_dict_put_drop(ctx, named, PDF_NAME(Opt), option_array(ctx, pdf, options));
      int kept = 0;
      for (int i = 0; i < orv_pdf_json_size(options); ++i) kept |= !strcmp(orv_pdf_json_string(orv_pdf_json_at(options, i)), value);
      /* A value "Red" survives the options Red and Blue, but is removed when they become Green and
         Blue, so the field does not keep a choice it no longer offers. */
      if (!kept) pdf_dict_del(ctx, named, PDF_NAME(V));
    }
    pdf_annot_request_resynthesis(ctx, widget);
    pdf_update_annot(ctx, widget);
    pdf_end_operation(ctx, pdf);
    began = 0;
  }
  fz_always(ctx) {
    fz_free(ctx, value);
    fz_free(ctx, prefix);
    orv_pdf_json_drop(json);
    fz_drop_page(ctx, (fz_page *)page);
  }
  fz_catch(ctx) return orv_pdf_rollback(ctx, pdf, began);
  return 0;
}
