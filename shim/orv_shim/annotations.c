/* Annotations and form fields of a page: listing, adding, changing, deleting and filling. */
#include "orv_pdf.h"
#include "internal.h"
#include "json_reader.h"

#include <math.h>
#include <string.h>

/* Request readers. */

const orv_pdf_json_node *orv_pdf_json_member(fz_context *ctx, const orv_pdf_json_node *object, const char *key,
                                             int kind) {
  /* A missing member is no error: the caller gets NULL and treats it as optional. Only a member
     that is there with another type throws. */
  const orv_pdf_json_node *value = orv_pdf_json_get(object, key);
  if (value && orv_pdf_json_type(value) != kind) fz_throw(ctx, FZ_ERROR_GENERIC, "a bad %s", key);
  return value;
}

/* Serves both as reader and as check: check_annotation calls it and drops the result, just to have
   a wrong element throw before the document is touched. */
float orv_pdf_json_list_number(fz_context *ctx, const orv_pdf_json_node *array, int index) {
  const orv_pdf_json_node *value = orv_pdf_json_at(array, index);
  if (orv_pdf_json_type(value) != ORV_JSON_NUMBER) fz_throw(ctx, FZ_ERROR_GENERIC, "a bad number list");
  return (float)orv_pdf_json_number(value);
}

fz_rect orv_pdf_read_json_rect(fz_context *ctx, const orv_pdf_json_node *value, float minimum) {
  if (orv_pdf_json_type(value) != ORV_JSON_ARRAY || orv_pdf_json_size(value) != 4)
    fz_throw(ctx, FZ_ERROR_GENERIC, "a bad rectangle");
  /* The order is x0, y0, x1, y1, with the first corner the smaller one on both axes. */
  fz_rect r;
  r.x0 = orv_pdf_json_list_number(ctx, value, 0);
  r.y0 = orv_pdf_json_list_number(ctx, value, 1);
  r.x1 = orv_pdf_json_list_number(ctx, value, 2);
  r.y1 = orv_pdf_json_list_number(ctx, value, 3);
  /* Swapped corners give a negative side and are refused too. With a minimum of 2, [10,10,11,40]
     fails because its width is 1. The negated comparison also catches a NaN, which a plain "less
     than" would let through. */
  if (!(minimum <= r.x1 - r.x0) || !(minimum <= r.y1 - r.y0)) fz_throw(ctx, FZ_ERROR_GENERIC, "a rectangle too small");
  return r;
}

orv_pdf_json *orv_pdf_parse_request(fz_context *ctx, const char *text) {
  /* The parsed tree belongs to the caller, who must drop it. Nodes and strings read from it point
     into the tree, so it has to outlive their use. */
  orv_pdf_json *json = orv_pdf_json_parse(text);
  if (!json) fz_throw(ctx, FZ_ERROR_SYNTAX, "the request is no JSON");
  return json;
}

/* MuPDF's field calls climb Parent links without a guard, so a widget whose parents loop is refused
 * before any of them runs. */
static void check_parent_chain(fz_context *ctx, pdf_obj *widget) {
  orv_pdf_seen seen;
  orv_pdf_seen_init(ctx, &seen);
  int looped = 0;
  fz_try(ctx) {
    /* Marking gives true for an object met before, which ends the walk on a loop; a sound chain
       ends where Parent is missing. */
    for (pdf_obj *o = widget; o && !looped; o = pdf_dict_get(ctx, o, PDF_NAME(Parent))) looped = orv_pdf_seen_mark(ctx, &seen, o);
  }
  fz_always(ctx) orv_pdf_seen_drop(ctx, &seen);
  fz_catch(ctx) fz_rethrow(ctx);
  /* Thrown only after the seen set has been dropped, outside the try block. */
  if (looped) fz_throw(ctx, FZ_ERROR_GENERIC, "a field whose parents loop");
}

/* Looks for the object number among this page's annotations or, with field set, its widgets, which
   MuPDF keeps in a separate list. The result is never NULL, as a miss throws. It is borrowed from
   the page: callers don't drop it and must keep the page loaded while they use it. */
pdf_annot *orv_pdf_find_annotation_or_field(fz_context *ctx, pdf_page *page, int num, int field) {
  pdf_annot *a = field ? pdf_first_widget(ctx, page) : pdf_first_annot(ctx, page);
  for (; a; a = field ? pdf_next_widget(ctx, a) : pdf_next_annot(ctx, a)) {
    if (pdf_to_num(ctx, pdf_annot_obj(ctx, a)) != num) continue;
    if (field) check_parent_chain(ctx, pdf_annot_obj(ctx, a));
    return a;
  }
  fz_throw(ctx, FZ_ERROR_GENERIC, "no %s %d on the page", field ? "field" : "annotation", num);
}

/* Removes a field dictionary from the form's tree, with parents left empty by it. */
void orv_pdf_unlink_field(fz_context *ctx, pdf_document *doc, pdf_obj *field) {
  orv_pdf_seen seen;
  orv_pdf_seen_init(ctx, &seen);
  fz_try(ctx) {
    pdf_obj *parent;
    /* Climbs while each removal leaves the parent without kids. If a field is the only kid of P,
       it leaves P's Kids, P becomes the field to remove, and P is then taken from the form's top
       list. If P still has another kid, the climb stops there and P stays. */
    while ((parent = pdf_dict_get(ctx, field, PDF_NAME(Parent))) != NULL) {
      if (orv_pdf_seen_mark(ctx, &seen, parent)) break;
      pdf_obj *kids = pdf_dict_get(ctx, parent, PDF_NAME(Kids));
      int at = pdf_array_find(ctx, kids, field);
      if (at >= 0) pdf_array_delete(ctx, kids, at);
      if (pdf_array_len(ctx, kids) > 0) break;
      field = parent;
    }
    /* Only a node without a Parent can stand in the top-level Fields. After an early break field
       still has its Parent, so the list is left alone. */
    if (!pdf_dict_get(ctx, field, PDF_NAME(Parent))) {
      pdf_obj *fields = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm/Fields");
      int at = pdf_array_find(ctx, fields, field);
      if (at >= 0) pdf_array_delete(ctx, fields, at);
    }
  }
  fz_always(ctx) orv_pdf_seen_drop(ctx, &seen);
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Listing. */

static int color_value(fz_context *ctx, pdf_annot *annot) {
  /* Gives the colour as one number, red in the high byte, or -1 when the annotation has none. The
     components 1, 0.5, 0 become 255, 128, 0 and so 16744448, the same form that set_color takes
     apart. */
  int n = 0;
  float c[4];
  pdf_annot_color(ctx, annot, &n, c);
  float rgb[3];
  if (n == 1) {
    rgb[0] = rgb[1] = rgb[2] = c[0];
  } else if (n == 3) {
    memcpy(rgb, c, sizeof rgb);
  } else if (n == 4) {
    /* CMYK to RGB: each ink and the black both darken the channel. Cyan 0.2 with black 0.5 gives
       red 0.8 * 0.5 = 0.4, stored as 102. */
    for (int i = 0; i < 3; ++i) rgb[i] = (1 - c[i]) * (1 - c[3]);
  } else {
    return -1;
  }
  int v = 0;
  for (int i = 0; i < 3; ++i) v = v << 8 | ((int)(rgb[i] * 255 + 0.5f) & 255);
  return v;
}

/* The words for "kind" in the listing. Push buttons and types MuPDF doesn't know share the
   default, "button". */
static const char *widget_word(enum pdf_widget_type type) {
  switch (type) {
    case PDF_WIDGET_TYPE_CHECKBOX: return "checkbox";
    case PDF_WIDGET_TYPE_COMBOBOX: return "choice";
    case PDF_WIDGET_TYPE_LISTBOX: return "list";
    case PDF_WIDGET_TYPE_RADIOBUTTON: return "radio";
    case PDF_WIDGET_TYPE_SIGNATURE: return "signature";
    case PDF_WIDGET_TYPE_TEXT: return "text";
    default: return "button";
  }
}

/* A field's value can be a name (the state of a button), a stream (long text) or a string, and
   each needs its own way to UTF-8 before it is escaped. */
static void field_value_json(fz_context *ctx, fz_output *out, pdf_obj *value) {
  if (pdf_is_name(ctx, value)) {
    orv_pdf_json_escape(ctx, out, pdf_to_name(ctx, value));
  } else if (pdf_is_stream(ctx, value)) {
    fz_buffer *buf = pdf_load_stream(ctx, value);
    char *text = NULL;
    /* text is set inside the try and freed in the always block, so fz_var must keep its value over
       the longjmp of a throw. buf isn't changed in there and needs none. */
    fz_var(text);
    fz_try(ctx) {
      unsigned char *data = NULL;
      size_t n = fz_buffer_storage(ctx, buf, &data);
      text = pdf_new_utf8_from_pdf_string(ctx, (const char *)data, n);
      orv_pdf_json_escape(ctx, out, text);
    }
    fz_always(ctx) {
      fz_free(ctx, text);
      fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) fz_rethrow(ctx);
  } else {
    orv_pdf_json_escape(ctx, out, pdf_to_text_string(ctx, value));
  }
}

/* Writes one JSON object per widget, not per field: a radio group with three buttons on the page
   gives three entries. The caller writes the brackets around them. */
static void field_json(fz_context *ctx, fz_output *out, pdf_page *page) {
  int first = 1;
  for (pdf_annot *w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w)) {
    pdf_obj *obj = pdf_annot_obj(ctx, w);
    enum pdf_widget_type type = pdf_widget_type(ctx, w);
    int button = type == PDF_WIDGET_TYPE_CHECKBOX || type == PDF_WIDGET_TYPE_RADIOBUTTON;
    fz_rect r = pdf_bound_widget(ctx, w);
    /* The full name is allocated for the caller, hence the small try block that frees it even if
       writing throws. */
    char *name = pdf_field_name(ctx, obj);
    fz_try(ctx) {
      fz_write_printf(ctx, out, "%s{\"id\":%d,\"kind\":\"%s\",\"name\":", first ? "" : ",", pdf_to_num(ctx, obj),
                      widget_word(type));
      orv_pdf_json_escape(ctx, out, name ? name : "");
    }
    fz_always(ctx) fz_free(ctx, name);
    fz_catch(ctx) fz_rethrow(ctx);
    fz_write_printf(ctx, out, ",\"rect\":[%g,%g,%g,%g],\"value\":", r.x0, r.y0, r.x1, r.y1);
    /* V is looked up through the parents because a widget may be just a kid of the field that
       holds the value. */
    field_value_json(ctx, out, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(V)));
    fz_write_string(ctx, out, ",\"on\":");
    /* "on" is the state name that fill_field accepts, besides Off, to switch this button on. It is
       empty for other kinds. */
    orv_pdf_json_escape(ctx, out, button ? pdf_to_name(ctx, pdf_button_field_on_state(ctx, obj)) : "");
    pdf_obj *as = pdf_dict_get(ctx, obj, PDF_NAME(AS));
    /* Read from the widget's own AS, not from V: the buttons of a group share V, while AS tells
       which one is shown as on. A missing AS counts as unchecked. */
    int checked = button && pdf_is_name(ctx, as) && !pdf_name_eq(ctx, as, PDF_NAME(Off));
    /* The lowest bit of Ff is the read-only flag, which can be inherited. fill_field makes the
       same test, so a field listed as read-only is one it refuses. */
    int readonly = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Ff))) & 1;
    fz_write_printf(ctx, out, ",\"checked\":%s,\"readonly\":%s", checked ? "true" : "false",
                    readonly ? "true" : "false");
    int options = type == PDF_WIDGET_TYPE_COMBOBOX || type == PDF_WIDGET_TYPE_LISTBOX
                      ? pdf_choice_field_option_count(ctx, obj)
                      : 0;
    /* Two passes over the same options, first their export values, then the labels shown to the
       user. Both arrays have the same length and order, so options[i] belongs to labels[i]; kinds
       without choices get two empty arrays. */
    for (int exported = 1; exported >= 0; --exported) {
      fz_write_string(ctx, out, exported ? ",\"options\":[" : ",\"labels\":[");
      for (int i = 0; i < options; ++i) {
        if (i) fz_write_byte(ctx, out, ',');
        const char *text = pdf_choice_field_option(ctx, obj, exported, i);
        orv_pdf_json_escape(ctx, out, text ? text : "");
      }
      fz_write_byte(ctx, out, ']');
    }
    fz_write_byte(ctx, out, '}');
    first = 0;
  }
}

static void annotations_writer(fz_context *ctx, fz_document *doc, fz_output *out, void *arg) {
  /* arg points to the page number. The page is loaded before the try, so a failed load leaves
     nothing for the always block to drop. */
  pdf_page *page = pdf_load_page(ctx, orv_pdf_pdf_of(ctx, doc), *(const int *)arg);
  fz_try(ctx) {
    fz_write_string(ctx, out, "{\"annots\":[");
    for (pdf_annot *a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a)) {
      fz_rect r = pdf_bound_annot(ctx, a);
      /* The id is the object number, which the change and delete calls take as num. The first
         annotation alone goes without a comma. */
      fz_write_printf(ctx, out, "%s{\"id\":%d,\"kind\":", a == pdf_first_annot(ctx, page) ? "" : ",",
                      pdf_to_num(ctx, pdf_annot_obj(ctx, a)));
      orv_pdf_json_escape(ctx, out, pdf_string_from_annot_type(ctx, pdf_annot_type(ctx, a)));
      fz_write_printf(ctx, out, ",\"rect\":[%g,%g,%g,%g],\"color\":%d,\"contents\":", r.x0, r.y0, r.x1, r.y1,
                      color_value(ctx, a));
      orv_pdf_json_escape(ctx, out, pdf_annot_contents(ctx, a));
      fz_write_string(ctx, out, ",\"author\":");
      /* MuPDF throws when asked for an author or an icon on a subtype that can't have one, so the
         has-test must come first; otherwise one such annotation would end the whole listing. */
      orv_pdf_json_escape(ctx, out, pdf_annot_has_author(ctx, a) ? pdf_annot_author(ctx, a) : "");
      fz_write_string(ctx, out, ",\"icon\":");
      orv_pdf_json_escape(ctx, out, pdf_annot_has_icon_name(ctx, a) ? pdf_annot_icon_name(ctx, a) : "");
      fz_write_byte(ctx, out, '}');
    }
    fz_write_string(ctx, out, "],\"fields\":[");
    field_json(ctx, out, page);
    fz_write_string(ctx, out, "]}");
  }
  fz_always(ctx) fz_drop_page(ctx, (fz_page *)page);
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_annotations(fz_context *ctx, fz_document *doc, int number, unsigned char **json, size_t *length) {
  /* number is a parameter of this function, so its address is good only until the call returns. */
  return orv_pdf_write_json(ctx, doc, annotations_writer, &number, json, length);
}

/* Adding. */

static const char *const stamp_names[] = {"Approved", "AsIs", "Confidential", "Departmental", "Draft",
                                          "Experimental", "Expired", "Final", "ForComment", "ForPublicRelease",
                                          "NotApproved", "NotForPublicRelease", "Sold", "TopSecret"};

/* Pairs a request's "kind" word with MuPDF's subtype. A subtype left out of the table below can't
   be added. */
typedef struct {
  const char *word;
  enum pdf_annot_type type;
} annot_kind;

static const annot_kind annot_kinds[] = {
    {"highlight", PDF_ANNOT_HIGHLIGHT}, {"underline", PDF_ANNOT_UNDERLINE}, {"strikeout", PDF_ANNOT_STRIKE_OUT},
    {"note", PDF_ANNOT_TEXT},           {"square", PDF_ANNOT_SQUARE},       {"circle", PDF_ANNOT_CIRCLE},
    {"line", PDF_ANNOT_LINE},           {"ink", PDF_ANNOT_INK},             {"stamp", PDF_ANNOT_STAMP},
};

/* Marks lie over text and take a list of "rects", where the other shapes have a single rectangle,
   two ends or strokes. */
static int is_mark(enum pdf_annot_type t) {
  return t == PDF_ANNOT_HIGHLIGHT || t == PDF_ANNOT_UNDERLINE || t == PDF_ANNOT_STRIKE_OUT;
}

/* Only checks: a missing color is fine, and one that is there must be a number from 0 to 16777215
   (0xFFFFFF). It changes nothing, so it can run before an edit begins. */
static void read_color(fz_context *ctx, const orv_pdf_json_node *e) {
  const orv_pdf_json_node *color = orv_pdf_json_get(e, "color");
  if (!color) return;
  double v = orv_pdf_json_number(color);
  if (orv_pdf_json_type(color) != ORV_JSON_NUMBER || !(v >= 0 && v <= 16777215))
    fz_throw(ctx, FZ_ERROR_GENERIC, "a bad color");
}

/* Relies on read_color having passed the same element; the cast to int and the unmasked red shift
   need its range. 16744448 splits into 255, 128 and 0, each divided by 255. Without a color the
   annotation keeps what it has. */
static void set_color(fz_context *ctx, pdf_annot *annot, const orv_pdf_json_node *e) {
  const orv_pdf_json_node *color = orv_pdf_json_get(e, "color");
  if (!color) return;
  int v = (int)orv_pdf_json_number(color);
  float rgb[3] = {(v >> 16) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f};
  pdf_set_annot_color(ctx, annot, 3, rgb);
}

/* Checks one element of an add request and gives its subtype. */
static enum pdf_annot_type check_annotation(fz_context *ctx, const orv_pdf_json_node *e, int pages) {
  const orv_pdf_json_node *page = orv_pdf_json_get(e, "page");
  const char *word = orv_pdf_json_string(orv_pdf_json_get(e, "kind"));
  double p = orv_pdf_json_number(page);
  /* Page numbers start at 0, so with 3 pages 0 to 2 are good. A fraction such as 1.5 passes and is
     cut to 1 when the page is loaded. */
  if (orv_pdf_json_type(page) != ORV_JSON_NUMBER || !(p >= 0 && p < pages) || !word)
    fz_throw(ctx, FZ_ERROR_GENERIC, "an annotation with no page or kind");
  enum pdf_annot_type type = PDF_ANNOT_UNKNOWN;
  for (size_t i = 0; i < sizeof annot_kinds / sizeof *annot_kinds; ++i)
    if (!strcmp(word, annot_kinds[i].word)) type = annot_kinds[i].type;
  if (type == PDF_ANNOT_UNKNOWN) fz_throw(ctx, FZ_ERROR_GENERIC, "no annotation kind %s", word);
  read_color(ctx, e);
  /* Both texts are optional; the calls are made only so that a value of another type throws. */
  orv_pdf_json_member(ctx, e, "contents", ORV_JSON_STRING);
  orv_pdf_json_member(ctx, e, "author", ORV_JSON_STRING);
  if (type == PDF_ANNOT_TEXT) {
    const orv_pdf_json_node *at = orv_pdf_json_get(e, "at");
    if (orv_pdf_json_type(at) != ORV_JSON_ARRAY || orv_pdf_json_size(at) != 2)
      fz_throw(ctx, FZ_ERROR_GENERIC, "a note with no place");
    orv_pdf_json_list_number(ctx, at, 0);
    orv_pdf_json_list_number(ctx, at, 1);
  } else if (type == PDF_ANNOT_LINE) {
    const orv_pdf_json_node *line = orv_pdf_json_get(e, "line");
    if (orv_pdf_json_type(line) != ORV_JSON_ARRAY || orv_pdf_json_size(line) != 4)
      fz_throw(ctx, FZ_ERROR_GENERIC, "a line with no ends");
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = orv_pdf_json_list_number(ctx, line, i);
    /* The length is taken as the sum of both distances: (0,0) to (1,1) gives 2 and passes, (0,0)
       to (1,0.5) gives 1.5 and is refused. */
    if (!(fabsf(v[2] - v[0]) + fabsf(v[3] - v[1]) >= 2)) fz_throw(ctx, FZ_ERROR_GENERIC, "a line too short");
  } else if (is_mark(type)) {
    const orv_pdf_json_node *rects = orv_pdf_json_get(e, "rects");
    if (orv_pdf_json_type(rects) != ORV_JSON_ARRAY || orv_pdf_json_size(rects) == 0)
      fz_throw(ctx, FZ_ERROR_GENERIC, "a mark over nothing");
    /* Each side of a mark's rectangle may be as small as 0.1, where stamps, squares and circles
       need 2. place_annotation reads them with the same minimum and must stay in step. */
    for (int i = 0; i < orv_pdf_json_size(rects); ++i) orv_pdf_read_json_rect(ctx, orv_pdf_json_at(rects, i), 0.1f);
  } else if (type == PDF_ANNOT_STAMP) {
    const char *icon = orv_pdf_json_string(orv_pdf_json_get(e, "icon"));
    int known = 0;
    /* Names must match exactly, case included. Without an icon the loop doesn't run and known
       stays 0, so the stamp is refused. */
    for (size_t i = 0; icon && i < sizeof stamp_names / sizeof *stamp_names; ++i) known |= !strcmp(icon, stamp_names[i]);
    if (!known) fz_throw(ctx, FZ_ERROR_GENERIC, "no such stamp");
    orv_pdf_read_json_rect(ctx, orv_pdf_json_get(e, "rect"), 2);
  } else if (type == PDF_ANNOT_INK) {
    const orv_pdf_json_node *strokes = orv_pdf_json_get(e, "strokes");
    if (orv_pdf_json_type(strokes) != ORV_JSON_ARRAY || orv_pdf_json_size(strokes) == 0)
      fz_throw(ctx, FZ_ERROR_GENERIC, "ink with no strokes");
    for (int i = 0; i < orv_pdf_json_size(strokes); ++i) {
      const orv_pdf_json_node *stroke = orv_pdf_json_at(strokes, i);
      int n = orv_pdf_json_size(stroke);
      /* A stroke is a flat list x, y, x, y, so its count must be even and cover at least two
         points: 4 numbers pass, while 2 or 5 don't. */
      if (orv_pdf_json_type(stroke) != ORV_JSON_ARRAY || n % 2 || n <= 3)
        fz_throw(ctx, FZ_ERROR_GENERIC, "a bad stroke");
      for (int k = 0; k < n; ++k) orv_pdf_json_list_number(ctx, stroke, k);
    }
  } else {
    orv_pdf_read_json_rect(ctx, orv_pdf_json_get(e, "rect"), 2);
  }
  return type;
}

/* Puts the geometry on a new annotation, reading the members again that check_annotation has
   accepted; it has no checks of its own for missing ones. */
static void place_annotation(fz_context *ctx, pdf_annot *annot, enum pdf_annot_type type,
                             const orv_pdf_json_node *e) {
  if (type == PDF_ANNOT_TEXT) {
    const orv_pdf_json_node *at = orv_pdf_json_get(e, "at");
    float x = orv_pdf_json_list_number(ctx, at, 0), y = orv_pdf_json_list_number(ctx, at, 1);
    /* The given point becomes the corner of a 16 by 16 icon, with a 200 by 100 popup beside it. A
       note at (50,60) covers 50 to 66 across and 60 to 76 down, and its popup starts at x 70. */
    pdf_set_annot_rect(ctx, annot, fz_make_rect(x, y, x + 16, y + 16));
    pdf_set_annot_popup(ctx, annot, fz_make_rect(x + 20, y, x + 220, y + 100));
  } else if (type == PDF_ANNOT_LINE) {
    const orv_pdf_json_node *line = orv_pdf_json_get(e, "line");
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = orv_pdf_json_list_number(ctx, line, i);
    pdf_set_annot_line(ctx, annot, fz_make_point(v[0], v[1]), fz_make_point(v[2], v[3]));
  } else if (is_mark(type)) {
    /* All rectangles go into one annotation as quads, so a mark over several lines of text is
       listed, changed and deleted as one. */
    const orv_pdf_json_node *rects = orv_pdf_json_get(e, "rects");
    for (int i = 0; i < orv_pdf_json_size(rects); ++i)
      pdf_add_annot_quad_point(ctx, annot, fz_quad_from_rect(orv_pdf_read_json_rect(ctx, orv_pdf_json_at(rects, i), 0.1f)));
  } else if (type == PDF_ANNOT_INK) {
    const orv_pdf_json_node *strokes = orv_pdf_json_get(e, "strokes");
    for (int i = 0; i < orv_pdf_json_size(strokes); ++i) {
      const orv_pdf_json_node *stroke = orv_pdf_json_at(strokes, i);
      /* Opens a new stroke first, since MuPDF adds each vertex to the last one; without this call
         all strokes would join into a single line. */
      pdf_add_annot_ink_list_stroke(ctx, annot);
      for (int k = 0; k + 1 < orv_pdf_json_size(stroke); k += 2)
        pdf_add_annot_ink_list_stroke_vertex(
            ctx, annot, fz_make_point(orv_pdf_json_list_number(ctx, stroke, k), orv_pdf_json_list_number(ctx, stroke, k + 1)));
    }
  } else {
    if (type == PDF_ANNOT_STAMP) pdf_set_annot_icon_name(ctx, annot, orv_pdf_json_string(orv_pdf_json_get(e, "icon")));
    pdf_set_annot_rect(ctx, annot, orv_pdf_read_json_rect(ctx, orv_pdf_json_get(e, "rect"), 2));
  }
}

int orv_pdf_add_annotations(fz_context *ctx, fz_document *doc, const char *request) {
  pdf_document *pdf = NULL;
  orv_pdf_json *json = NULL;
  pdf_page *page = NULL;
  pdf_annot *annot = NULL;
  int began = 0;
  /* These are changed inside the try and read after a throw, so each needs fz_var; otherwise the
     cleanup could see old values. */
  fz_var(pdf);
  fz_var(json);
  fz_var(page);
  fz_var(annot);
  fz_var(began);
  fz_try(ctx) {
    pdf = orv_pdf_pdf_of(ctx, doc);
    json = orv_pdf_parse_request(ctx, request);
    int pages = pdf_count_pages(ctx, pdf);
    const orv_pdf_json_node *list = orv_pdf_json_root(json);
    int n = orv_pdf_json_size(list);
    if (orv_pdf_json_type(list) != ORV_JSON_ARRAY || n == 0) fz_throw(ctx, FZ_ERROR_GENERIC, "no annotations to add");
    /* The whole list is checked before the operation begins, so a fault in the last element is
       found before the first one is added. */
    for (int i = 0; i < n; ++i) check_annotation(ctx, orv_pdf_json_at(list, i), pages);
    began = orv_pdf_begin_edit(ctx, pdf, "Annotate");
    for (int i = 0; i < n; ++i) {
      const orv_pdf_json_node *e = orv_pdf_json_at(list, i);
      /* Runs a second time just to get the subtype back; the first loop didn't keep it. */
      enum pdf_annot_type type = check_annotation(ctx, e, pages);
      page = pdf_load_page(ctx, pdf, (int)orv_pdf_json_number(orv_pdf_json_get(e, "page")));
      annot = pdf_create_annot(ctx, page, type);
      place_annotation(ctx, annot, type, e);
      set_color(ctx, annot, e);
      const char *contents = orv_pdf_json_string(orv_pdf_json_get(e, "contents"));
      if (contents) pdf_set_annot_contents(ctx, annot, contents);
      const char *author = orv_pdf_json_string(orv_pdf_json_get(e, "author"));
      if (author) pdf_set_annot_author(ctx, annot, author);
      /* Comes after every property is set, so that the appearance is made from the final values. */
      pdf_update_annot(ctx, annot);
      pdf_drop_annot(ctx, annot);
      /* Cleared after the drop, as page is below, because the always block drops both again and a
         throw in a later round would otherwise release them twice. */
      annot = NULL;
      fz_drop_page(ctx, (fz_page *)page);
      page = NULL;
    }
    pdf_end_operation(ctx, pdf);
    /* Reset once the operation is ended, so that the rollback below would not take it for one
       still open. */
    began = 0;
  }
  fz_always(ctx) {
    pdf_drop_annot(ctx, annot);
    fz_drop_page(ctx, (fz_page *)page);
    orv_pdf_json_drop(json);
  }
  fz_catch(ctx) return orv_pdf_rollback(ctx, pdf, began);
  return 0;
}

/* Changing, deleting and filling. */

typedef struct {
  /* num is an object number on the page. field chooses widgets (1) or other annotations (0), and
     text is a JSON request or a field value, borrowed from the caller and NULL for a deletion. */
  int page, num, field;
  const char *text;
} annotation_edit;

static void change_annotation(fz_context *ctx, orv_pdf_edit *e, void *arg) {
  const annotation_edit *a = arg;
  /* The page and the parsed request are kept in the edit, not in locals: a throw leaves this
     function at once, and it has no cleanup block of its own. */
  e->page = pdf_load_page(ctx, e->pdf, a->page);
  pdf_annot *annot = orv_pdf_find_annotation_or_field(ctx, e->page, a->num, 0);
  e->json = orv_pdf_parse_request(ctx, a->text);
  const orv_pdf_json_node *root = orv_pdf_json_root(e->json);
  read_color(ctx, root);
  const char *contents = orv_pdf_json_string(orv_pdf_json_get(root, "contents"));
  /* An empty change is refused before the edit begins, as are a missing annotation and a bad
     color, so none of them opens an operation. */
  if (!orv_pdf_json_get(root, "color") && !contents) fz_throw(ctx, FZ_ERROR_GENERIC, "no change");
  orv_pdf_edit_begin(ctx, e, "Change an annotation");
  set_color(ctx, annot, root);
  if (contents) pdf_set_annot_contents(ctx, annot, contents);
  pdf_update_annot(ctx, annot);
}

int orv_pdf_change_annotation(fz_context *ctx, fz_document *doc, int number, int num, const char *request) {
  annotation_edit a = {number, num, 0, request};
  return orv_pdf_run_edit(ctx, doc, change_annotation, &a);
}

static void delete_annotation(fz_context *ctx, orv_pdf_edit *e, void *arg) {
  const annotation_edit *a = arg;
  e->page = pdf_load_page(ctx, e->pdf, a->page);
  pdf_annot *annot = orv_pdf_find_annotation_or_field(ctx, e->page, a->num, a->field);
  /* Keeps a reference because pdf_delete_annot gives up the annotation, while the unlinking below
     still reads the dictionary's Parent. */
  e->obj = pdf_keep_obj(ctx, pdf_annot_obj(ctx, annot));
  orv_pdf_edit_begin(ctx, e, a->field ? "Delete a field" : "Delete an annotation");
  pdf_delete_annot(ctx, e->page, annot);
  /* Deleting the widget takes it off the page; the form's tree is a second place that refers to it
     and has to be cleared as well. */
  if (a->field) orv_pdf_unlink_field(ctx, e->pdf, e->obj);
}

int orv_pdf_delete_annotation(fz_context *ctx, fz_document *doc, int number, int num, int field) {
  annotation_edit a = {number, num, field, NULL};
  return orv_pdf_run_edit(ctx, doc, delete_annotation, &a);
}

/* Climbs to the nearest dictionary with a T, which is the field that a nameless widget, such as
   one button of a radio group, belongs to. If none has a T, or the parents loop, the node where
   the climb stopped is returned. */
pdf_obj *orv_pdf_named_field(fz_context *ctx, pdf_obj *widget) {
  orv_pdf_seen seen;
  orv_pdf_seen_init(ctx, &seen);
  pdf_obj *named = widget;
  fz_try(ctx) {
    while (!pdf_dict_get(ctx, named, PDF_NAME(T)) && pdf_dict_get(ctx, named, PDF_NAME(Parent)) &&
           !orv_pdf_seen_mark(ctx, &seen, named))
      named = pdf_dict_get(ctx, named, PDF_NAME(Parent));
  }
  fz_always(ctx) orv_pdf_seen_drop(ctx, &seen);
  fz_catch(ctx) fz_rethrow(ctx);
  return named;
}

/* Sets AS of every terminal widget below a button field to the state it has an appearance for. */
static void set_button_states(fz_context *ctx, pdf_obj *field, pdf_obj *state, orv_pdf_seen *seen) {
  /* The set is shared over the whole recursion: a loop in Kids ends here, and a kid reached twice
     is handled once. */
  if (orv_pdf_seen_mark(ctx, seen, field)) return;
  pdf_obj *kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
  if (kids) {
    for (int i = 0; i < pdf_array_len(ctx, kids); ++i) set_button_states(ctx, pdf_array_get(ctx, kids, i), state, seen);
    return;
  }
  /* For state A, a widget with an appearance named A gets A and one that has only B gets Off. So a
     single call switches one radio button on and its neighbours off. */
  pdf_obj *normal = pdf_dict_getp(ctx, field, "AP/N");
  pdf_dict_put(ctx, field, PDF_NAME(AS), pdf_dict_get(ctx, normal, state) ? state : PDF_NAME(Off));
}

static void fill_field(fz_context *ctx, orv_pdf_edit *e, void *arg) {
  const annotation_edit *a = arg;
  e->page = pdf_load_page(ctx, e->pdf, a->page);
  pdf_annot *widget = orv_pdf_find_annotation_or_field(ctx, e->page, a->num, 1);
  pdf_obj *obj = pdf_annot_obj(ctx, widget);
  if (pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Ff))) & 1)
    fz_throw(ctx, FZ_ERROR_GENERIC, "the field is read only");
  enum pdf_widget_type type = pdf_widget_type(ctx, widget);
  if (type == PDF_WIDGET_TYPE_CHECKBOX || type == PDF_WIDGET_TYPE_RADIOBUTTON) {
    e->obj = pdf_new_name(ctx, a->text);
    /* A button takes only Off or its own on-state. The test stands before the edit begins, so a
       wrong name changes nothing. */
    if (!pdf_name_eq(ctx, e->obj, PDF_NAME(Off)) && !pdf_name_eq(ctx, e->obj, pdf_button_field_on_state(ctx, obj)))
      fz_throw(ctx, FZ_ERROR_GENERIC, "the button has no state %s", a->text);
    orv_pdf_edit_begin(ctx, e, "Fill a field");
    pdf_obj *named = orv_pdf_named_field(ctx, obj);
    orv_pdf_seen seen;
    orv_pdf_seen_init(ctx, &seen);
    fz_try(ctx) {
      /* V goes on the named field and AS on each widget below it. Both must change together, or
         the listing's value and checked would disagree. */
      pdf_dict_put(ctx, named, PDF_NAME(V), e->obj);
      set_button_states(ctx, named, e->obj, &seen);
    }
    fz_always(ctx) orv_pdf_seen_drop(ctx, &seen);
    fz_catch(ctx) fz_rethrow(ctx);
  } else if (type == PDF_WIDGET_TYPE_TEXT || type == PDF_WIDGET_TYPE_COMBOBOX || type == PDF_WIDGET_TYPE_LISTBOX) {
    orv_pdf_edit_begin(ctx, e, "Fill a field");
    /* The final 1 tells MuPDF to ignore the field's trigger events. A refusal shows only here,
       after the edit has begun, so the throw has to reach orv_pdf_run_edit. */
    if (!pdf_set_field_value(ctx, e->pdf, obj, a->text, 1)) fz_throw(ctx, FZ_ERROR_GENERIC, "the field refused the value");
  } else {
    fz_throw(ctx, FZ_ERROR_GENERIC, "a %s field cannot be filled", type == PDF_WIDGET_TYPE_SIGNATURE ? "signature" : "button");
  }
  /* Reached by both kinds of fill, once the new value or state is in the dictionary that the
     appearance depends on. */
  pdf_update_annot(ctx, widget);
}

int orv_pdf_fill_field(fz_context *ctx, fz_document *doc, int number, int num, const char *value) {
  annotation_edit a = {number, num, 1, value};
  return orv_pdf_run_edit(ctx, doc, fill_field, &a);
}

/* The full names of every field that has a T, parents before their kids. A field reached twice
 * (a malformed tree that shares or loops) is named once, so the walk stays linear. */
static void walk_field_tree(fz_context *ctx, fz_output *out, pdf_obj *fields, const char *prefix, int depth,
                            int *first, orv_pdf_seen *seen) {
  /* The top list is depth 0, so 32 levels below it are allowed. Nodes without a name count as
     well, which bounds the C recursion. */
  if (depth > 32) fz_throw(ctx, FZ_ERROR_SYNTAX, "a field tree too deep");
  for (int i = 0; i < pdf_array_len(ctx, fields); ++i) {
    pdf_obj *field = pdf_array_get(ctx, fields, i);
    if (orv_pdf_seen_mark(ctx, seen, field)) continue;
    pdf_obj *t = pdf_dict_get(ctx, field, PDF_NAME(T));
    /* A node without a T adds nothing to the name: it isn't written, and its kids are walked with
       the same prefix. */
    if (!t) {
      walk_field_tree(ctx, out, pdf_dict_get(ctx, field, PDF_NAME(Kids)), prefix, depth + 1, first, seen);
      continue;
    }
    /* Under the prefix "address" a T of "city" gives "address.city"; at the top the prefix is
       empty and no dot is put before the name. */
    char *name = *prefix ? fz_asprintf(ctx, "%s.%s", prefix, pdf_to_text_string(ctx, t))
                         : fz_strdup(ctx, pdf_to_text_string(ctx, t));
    fz_try(ctx) {
      /* first is shared by all levels through the pointer, so commas fall right between a parent
         and its kids too. */
      if (!*first) fz_write_byte(ctx, out, ',');
      *first = 0;
      orv_pdf_json_escape(ctx, out, name);
      /* name is the prefix for the kids, so it can be freed only after the recursion has returned. */
      walk_field_tree(ctx, out, pdf_dict_get(ctx, field, PDF_NAME(Kids)), name, depth + 1, first, seen);
    }
    fz_always(ctx) fz_free(ctx, name);
    fz_catch(ctx) fz_rethrow(ctx);
  }
}

static void fields_writer(fz_context *ctx, fz_document *doc, fz_output *out, void *arg) {
  (void)arg;
  pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
  orv_pdf_seen seen;
  orv_pdf_seen_init(ctx, &seen);
  fz_try(ctx) {
    fz_write_byte(ctx, out, '[');
    int first = 1;
    /* One seen set and one first flag serve the whole tree. A document without a form has no
       Fields array to walk, and the result is an empty list. */
    walk_field_tree(ctx, out, pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/AcroForm/Fields"), "", 0, &first, &seen);
    fz_write_byte(ctx, out, ']');
  }
  fz_always(ctx) orv_pdf_seen_drop(ctx, &seen);
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_fields(fz_context *ctx, fz_document *doc, unsigned char **json, size_t *length) {
  return orv_pdf_write_json(ctx, doc, fields_writer, NULL, json, length);
}
