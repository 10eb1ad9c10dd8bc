/* Drawn objects: the images and forms a page's content draws with Do, listed with their place,
 * deleted, moved or replaced by a picture through a rewrite of the page's content, and pictures
 * added in a box. Each change is one journal operation. */
#include "orv_pdf.h"
#include "internal.h"

#include <string.h>

/* The transform is the content matrix in force at the Do, before the page's own transform, while
   rect is already in page space. Entries keep the order of the Do operators, and that position is
   the index by which an object is later changed. */
typedef struct {
  int kind; /* 0 image, 1 form */
  fz_matrix transform;
  fz_rect rect;
} drawn_entry;

/* The current matrix lives in ctm and only saved ones go on the stack. Both arrays grow on demand
   and belong to the lister until list_drawn_objects takes the list out. */
typedef struct {
  pdf_processor super;
  fz_matrix ctm;
  fz_matrix *stack;
  int depth, room;
  fz_matrix page_ctm;
  drawn_entry *list;
  int count, cap;
} drawn_lister;

static void list_q(fz_context *ctx, pdf_processor *proc) {
  drawn_lister *l = (drawn_lister *)proc;
  if (l->depth == l->room) {
    /* Room grows 0, 8, 24, 56. It is updated only after the reallocation succeeds, so it never
       claims more than is there. */
    int grown = 2 * l->room + 8;
    l->stack = fz_realloc_array(ctx, l->stack, grown, fz_matrix);
    l->room = grown;
  }
  l->stack[l->depth++] = l->ctm;
}

static void list_Q(fz_context *ctx, pdf_processor *proc) {
  (void)ctx;
  drawn_lister *l = (drawn_lister *)proc;
  if (l->depth > 0) l->ctm = l->stack[--l->depth];
}

static void list_cm(fz_context *ctx, pdf_processor *proc, float a, float b, float c, float d, float e, float f) {
  (void)ctx;
  drawn_lister *l = (drawn_lister *)proc;
  l->ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), l->ctm);
}

static void record(fz_context *ctx, drawn_lister *l, int kind, fz_rect box) {
  if (l->count == l->cap) {
    l->cap = 2 * l->cap + 8;
    l->list = fz_realloc_array(ctx, l->list, l->cap, drawn_entry);
  }
  drawn_entry *e = &l->list[l->count++];
  e->kind = kind;
  e->transform = l->ctm;
  /* The result is an upright bounding box, so a tilted object gets a larger rect than its own
     outline. An image under 200 0 0 100 50 600 covers y 600 to 700 in content space, which on an
     unrotated page 792 points high, with its origin at zero, becomes y 92 to 192. */
  e->rect = fz_transform_rect(fz_transform_rect(box, l->ctm), l->page_ctm);
}

static void list_Do_image(fz_context *ctx, pdf_processor *proc, const char *name, fz_image *image) {
  (void)name, (void)image;
  record(ctx, (drawn_lister *)proc, 0, fz_unit_rect);
}

/* A form's own Matrix applies before the matrix in force, so its BBox goes through that first. The
   form is recorded as a single object and what it draws inside is not listed. */
static void list_Do_form(fz_context *ctx, pdf_processor *proc, const char *name, pdf_obj *form, pdf_obj *res) {
  (void)name, (void)res;
  fz_rect box = fz_transform_rect(pdf_xobject_bbox(ctx, form), pdf_xobject_matrix(ctx, form));
  record(ctx, (drawn_lister *)proc, 1, box);
}

/* Called through pdf_drop_processor, so both arrays are freed also when processing the page
   throws. */
static void drop_lister(fz_context *ctx, pdf_processor *proc) {
  drawn_lister *l = (drawn_lister *)proc;
  fz_free(ctx, l->stack);
  fz_free(ctx, l->list);
}

/* The page's drawn objects; the caller frees the list. */
static drawn_entry *list_drawn_objects(fz_context *ctx, pdf_document *pdf, pdf_page *page, int *count) {
  drawn_lister *l = pdf_new_processor(ctx, sizeof *l);
  l->super.drop_processor = drop_lister;
  l->super.op_q = list_q;
  l->super.op_Q = list_Q;
  l->super.op_cm = list_cm;
  l->super.op_Do_image = list_Do_image;
  l->super.op_Do_form = list_Do_form;
  l->ctm = fz_identity;
  pdf_page_transform(ctx, page, NULL, &l->page_ctm);
  drawn_entry *list = NULL;
  fz_try(ctx) {
    pdf_process_contents(ctx, &l->super, pdf, pdf_page_resources(ctx, page), pdf_page_contents(ctx, page), NULL);
    pdf_close_processor(ctx, &l->super);
    list = l->list;
    *count = l->count;
    /* Ownership passes to the caller here. Without clearing the pointer, drop_lister would free
       the list that is about to be returned. */
    l->list = NULL;
  }
  fz_always(ctx) pdf_drop_processor(ctx, &l->super);
  fz_catch(ctx) fz_rethrow(ctx);
  return list;
}

/* Writes an array such as [{"kind":"image","rect":[50,92,250,192]}], or [] for a page that draws
   nothing. The place in the array is the index orv_pdf_change_object expects. */
static void drawn_writer(fz_context *ctx, fz_document *doc, fz_output *out, void *arg) {
  pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
  pdf_page *page = pdf_load_page(ctx, pdf, *(const int *)arg);
  drawn_entry *list = NULL;
  fz_var(list);
  fz_try(ctx) {
    int n = 0;
    list = list_drawn_objects(ctx, pdf, page, &n);
    fz_write_string(ctx, out, "[");
    for (int i = 0; i < n; ++i)
      fz_write_printf(ctx, out, "%s{\"kind\":\"%s\",\"rect\":[%g,%g,%g,%g]}", i ? "," : "", list[i].kind ? "form" : "image",
                      list[i].rect.x0, list[i].rect.y0, list[i].rect.x1, list[i].rect.y1);
    fz_write_string(ctx, out, "]");
  }
  fz_always(ctx) {
    fz_free(ctx, list);
    fz_drop_page(ctx, (fz_page *)page);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_drawn_objects(fz_context *ctx, fz_document *doc, int page, unsigned char **json, size_t *length) {
  return orv_pdf_write_json(ctx, doc, drawn_writer, &page, json, length);
}

/* Rewriting the content with one Do changed. */

typedef struct {
  /* The target is an index from the listing, and seen counts the Do operators met so far. The two
     agree because both passes run the same content and count images and forms alike. */
  int target, seen, remove;
  fz_matrix matrix;
  const char *replacement;
  pdf_processor *out;
  /* The writer's own handlers, kept so that the edit handlers put in their place can still have
     the Do written. */
  void (*Do_image)(fz_context *, pdf_processor *, const char *, fz_image *);
  void (*Do_form)(fz_context *, pdf_processor *, const char *, pdf_obj *, pdf_obj *);
} object_edit;

static object_edit *active_edit; /* the writer's Do handlers get only the processor */

/* 1 when this Do is the target and is handled here. */
static int edit_target(fz_context *ctx, pdf_processor *proc, const char **name) {
  object_edit *e = active_edit;
  /* The count advances on every Do, the target included: for target 2 the third Do finds seen at 2
     and leaves it at 3. */
  if (e->seen++ != e->target) return 0;
  if (e->remove) return 1;
  /* The q opened here confines the added cm to this one object. The matching Q comes from the
     calling handler once the Do is written. */
  proc->op_q(ctx, proc);
  fz_matrix m = e->matrix;
  proc->op_cm(ctx, proc, m.a, m.b, m.c, m.d, m.e, m.f);
  if (e->replacement) *name = e->replacement;
  return 0;
}

static void edit_Do_image(fz_context *ctx, pdf_processor *proc, const char *name, fz_image *image) {
  object_edit *e = active_edit;
  /* Must be read before edit_target, which advances seen; afterwards the comparison would miss the
     target and the Q would be left out. */
  int at = e->seen == e->target;
  if (edit_target(ctx, proc, &name)) return;
  e->Do_image(ctx, proc, name, image);
  if (at) proc->op_Q(ctx, proc);
}

static void edit_Do_form(fz_context *ctx, pdf_processor *proc, const char *name, pdf_obj *form, pdf_obj *res) {
  object_edit *e = active_edit;
  int at = e->seen == e->target;
  if (edit_target(ctx, proc, &name)) return;
  e->Do_form(ctx, proc, name, form, res);
  if (at) proc->op_Q(ctx, proc);
}

/* Runs the page's content through a writer that puts it back out as operators, with the two Do
   handlers swapped for the editing ones. The result becomes the page's single content stream. */
static void rewrite_drawn_object(fz_context *ctx, pdf_document *pdf, pdf_page *page, object_edit *e) {
  fz_buffer *buf = fz_new_buffer(ctx, 1024);
  pdf_processor *out = NULL;
  pdf_obj *stream = NULL;
  object_edit *before = active_edit;
  fz_var(out);
  fz_var(stream);
  fz_try(ctx) {
    out = pdf_new_buffer_processor(ctx, buf, 0);
    e->Do_image = out->op_Do_image;
    e->Do_form = out->op_Do_form;
    out->op_Do_image = edit_Do_image;
    out->op_Do_form = edit_Do_form;
    active_edit = e;
    pdf_process_contents(ctx, out, pdf, pdf_page_resources(ctx, page), pdf_page_contents(ctx, page), NULL);
    pdf_close_processor(ctx, out);
    /* A target of 2 needs seen to have reached 3. The test comes before Contents is replaced, so a
       missing object leaves the page's content as it was. */
    if (e->seen <= e->target) fz_throw(ctx, FZ_ERROR_GENERIC, "no drawn object %d", e->target);
    stream = pdf_add_stream(ctx, pdf, buf, NULL, 0);
    pdf_dict_put(ctx, page->obj, PDF_NAME(Contents), stream);
  }
  fz_always(ctx) {
    /* The edit lives on the caller's stack, so the global must not keep pointing to it, also after
       a throw. */
    active_edit = before;
    pdf_drop_obj(ctx, stream);
    pdf_drop_processor(ctx, out);
    fz_drop_buffer(ctx, buf);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Adds a picture to the document under a fresh "OrvIm<n>" name of the page. */
static void register_image(fz_context *ctx, pdf_document *pdf, pdf_page *page, fz_image *image, char name[32]) {
  pdf_obj *ref = pdf_add_image(ctx, pdf, image);
  fz_try(ctx) orv_pdf_unique_resource_name(ctx, page->obj, "XObject", "OrvIm", ref, name);
  fz_always(ctx) pdf_drop_obj(ctx, ref);
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Deleting takes precedence over a picture, and a picture over the matrix. The matrix is in page
   space, like the listed rects, and its six values are read in every case, so it must be valid
   even for a deletion. */
int orv_pdf_change_object(fz_context *ctx, fz_document *doc, int number, int index, const float matrix[6], int remove,
                          const char *picture) {
  pdf_document *pdf = NULL;
  pdf_page *page = NULL;
  drawn_entry *list = NULL;
  fz_image *image = NULL;
  int began = 0;
  fz_var(pdf);
  fz_var(page);
  fz_var(list);
  fz_var(image);
  fz_var(began);
  fz_try(ctx) {
    pdf = orv_pdf_pdf_of(ctx, doc);
    page = pdf_load_page(ctx, pdf, number);
    began = orv_pdf_begin_edit(ctx, pdf, remove ? "Delete an object" : picture ? "Replace an image" : "Move an object");
    int n = 0;
    list = list_drawn_objects(ctx, pdf, page, &n);
    if (index < 0 || index >= n) fz_throw(ctx, FZ_ERROR_GENERIC, "no drawn object %d", index);
    fz_matrix page_ctm;
    pdf_page_transform(ctx, page, NULL, &page_ctm);
    fz_matrix full = fz_concat(list[index].transform, page_ctm);
    fz_rect r = list[index].rect;
    object_edit edit = {index, 0, remove, fz_identity, NULL, NULL, NULL, NULL};
    char name[32];
    fz_matrix m = fz_make_matrix(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
    if (picture && !remove) {
      image = fz_new_image_from_file(ctx, picture);
      /* Fits the picture centred into the old box without distorting it, in place of the caller's
         matrix. For a box of 200 by 100, b is 2; a square picture has p = 1, so sx is 0.5 and sy
         stays 1, giving 100 by 100. */
      float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
      float b = (r.x1 - r.x0) / (r.y1 - r.y0), p = (float)image->w / (float)image->h;
      float sx = p / b < 1 ? p / b : 1, sy = b / p < 1 ? b / p : 1;
      m = fz_concat(fz_concat(fz_translate(-cx, -cy), fz_scale(sx, sy)), fz_translate(cx, cy));
      register_image(ctx, pdf, page, image, name);
      edit.replacement = name;
    }
    if (!remove && fz_matrix_expansion(m) < 0.001f) fz_throw(ctx, FZ_ERROR_GENERIC, "a change that leaves nothing");
    /* The new cm acts inside the object's existing matrix, so the page-space change has to be
       carried back there: this matrix followed by full equals full followed by m. Moving an image
       200 points wide and upright by 20 to the right gives a cm that shifts x by 20 / 200 = 0.1. */
    edit.matrix = fz_concat(fz_concat(full, m), fz_invert_matrix(full));
    rewrite_drawn_object(ctx, pdf, page, &edit);
    pdf_end_operation(ctx, pdf);
    /* Tells the catch branch whether an operation is still open, so it is cleared as soon as the
       operation has ended. */
    began = 0;
  }
  fz_always(ctx) {
    fz_drop_image(ctx, image);
    fz_free(ctx, list);
    fz_drop_page(ctx, (fz_page *)page);
  }
  fz_catch(ctx) return orv_pdf_rollback(ctx, pdf, began);
  return 0;
}

int orv_pdf_add_image(fz_context *ctx, fz_document *doc, int number, const char *picture, const float box[4]) {
  pdf_document *pdf = NULL;
  pdf_page *page = NULL;
  fz_image *image = NULL;
  fz_buffer *buf = NULL;
  pdf_obj *stream = NULL;
  int began = 0;
  fz_var(pdf);
  fz_var(page);
  fz_var(image);
  fz_var(buf);
  fz_var(stream);
  fz_var(began);
  fz_try(ctx) {
    pdf = orv_pdf_pdf_of(ctx, doc);
    /* The box is left, top, right, bottom in page space and at least 1 by 1. Written as negated
       comparisons, the test also refuses NaN. */
    if (!(box[2] - box[0] >= 1) || !(box[3] - box[1] >= 1)) fz_throw(ctx, FZ_ERROR_GENERIC, "an image box of nothing");
    page = pdf_load_page(ctx, pdf, number);
    /* Loaded before the edit begins, so an unreadable picture fails with no operation open. */
    image = fz_new_image_from_file(ctx, picture);
    began = orv_pdf_begin_edit(ctx, pdf, "Add an image");
    char name[32];
    register_image(ctx, pdf, page, image, name);
    /* An image fills the unit square with y upwards, so its origin goes to the box's lower left
       corner and the height is negative in page space. A box of 100, 50, 300, 150 gives 200 0 0
       -100 100 150, and the inverse page transform turns that into 200 0 0 100 100 642 on an
       unrotated page 792 high. */
    fz_matrix m = fz_concat(fz_make_matrix(box[2] - box[0], 0, 0, box[1] - box[3], box[0], box[3]),
                            orv_pdf_inverse_page_transform(ctx, page));
    buf = fz_new_buffer(ctx, 128);
    fz_append_printf(ctx, buf, "q %g %g %g %g %g %g cm /%s Do Q\n", m.a, m.b, m.c, m.d, m.e, m.f, name);
    stream = orv_pdf_wrap_page_content(ctx, pdf, page->obj, buf);
    pdf_end_operation(ctx, pdf);
    began = 0;
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, stream);
    fz_drop_buffer(ctx, buf);
    fz_drop_image(ctx, image);
    fz_drop_page(ctx, (fz_page *)page);
  }
  fz_catch(ctx) return orv_pdf_rollback(ctx, pdf, began);
  return 0;
}
