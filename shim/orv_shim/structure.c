/* Text alternatives of a page: what marked content and structure elements say the page reads,
 * which would repeat words that redaction or cleaning took off it. */
#include "orv_pdf.h"
#include "internal.h"

/* Deeper structure trees are cut off rather than walked on the worker's stack. */
enum { MAX_DEPTH = 512 };

static void drop_alternatives(fz_context *ctx, pdf_obj *dict) {
  if (!pdf_is_dict(ctx, dict)) return;
  pdf_dict_del(ctx, dict, PDF_NAME(ActualText));
  pdf_dict_del(ctx, dict, PDF_NAME(Alt));
  pdf_dict_del(ctx, dict, PDF_NAME(E));
}

static void prune_marked_content(fz_context *ctx, pdf_processor *proc, const char *tag, pdf_obj *raw, pdf_obj *cooked) {
  drop_alternatives(ctx, raw);
  drop_alternatives(ctx, cooked);
  orv_pdf_filter_saved(ctx, proc)->op_BDC(ctx, proc, tag, raw, cooked);
}

typedef struct {
  pdf_document *doc;
  orv_pdf_seen forms; /* rewritten already, or on the way */
} pruning;

static void prune_form(fz_context *ctx, pruning *p, pdf_obj *form, pdf_obj *res);

static void prune_form_use(fz_context *ctx, pdf_processor *proc, const char *name, pdf_obj *form, pdf_obj *res);

static pruning *active; /* the hooks get only the filter processor */

static void install_hooks(fz_context *ctx, pdf_processor *proc, void *arg) {
  (void)ctx, (void)arg;
  proc->op_BDC = prune_marked_content;
  proc->op_Do_form = prune_form_use;
}

static void prune_form_use(fz_context *ctx, pdf_processor *proc, const char *name, pdf_obj *form, pdf_obj *res) {
  prune_form(ctx, active, form, res);
  orv_pdf_filter_saved(ctx, proc)->op_Do_form(ctx, proc, name, form, res);
}

/* A form drawn by the page loses its alternatives in place: they would repeat the same words
 * wherever it is drawn. */
static void prune_form(fz_context *ctx, pruning *p, pdf_obj *form, pdf_obj *res) {
  if (!pdf_is_stream(ctx, form) || orv_pdf_seen_mark(ctx, &p->forms, form)) return;
  pdf_obj *resources = pdf_dict_get(ctx, form, PDF_NAME(Resources));
  pdf_filter_options options = {0};
  fz_buffer *buffer = NULL;
  pdf_obj *kept = NULL;
  fz_var(buffer);
  fz_var(kept);
  fz_try(ctx) {
    orv_pdf_filter_content(ctx, p->doc, resources ? resources : res, form, -1, &options, install_hooks, NULL, &buffer,
                           &kept);
    pdf_dict_del(ctx, form, PDF_NAME(Filter));
    pdf_dict_del(ctx, form, PDF_NAME(DecodeParms));
    pdf_update_stream(ctx, p->doc, form, buffer, 0);
    pdf_dict_put(ctx, form, PDF_NAME(Resources), kept);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, kept);
    fz_drop_buffer(ctx, buffer);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

/* 1 when the element or one below it belongs to the page; those lose their alternatives. */
static int prune_element(fz_context *ctx, pdf_obj *element, int page, pdf_obj *inherited, pdf_cycle_list *up,
                         int depth) {
  pdf_cycle_list here;
  if (!pdf_is_dict(ctx, element) || depth > MAX_DEPTH || pdf_cycle(ctx, &here, up, element)) return 0;
  pdf_obj *pg = pdf_dict_gets(ctx, element, "Pg");
  if (!pg) pg = inherited;
  int hit = pg && pdf_to_num(ctx, pg) == page;
  pdf_obj *kids = pdf_dict_get(ctx, element, PDF_NAME(K));
  if (pdf_is_array(ctx, kids)) {
    for (int i = 0; i < pdf_array_len(ctx, kids); ++i)
      hit |= prune_element(ctx, pdf_array_get(ctx, kids, i), page, pg, &here, depth + 1);
  } else {
    hit |= prune_element(ctx, kids, page, pg, &here, depth + 1);
  }
  if (hit) {
    drop_alternatives(ctx, element);
    pdf_dict_del(ctx, element, PDF_NAME(T));
  }
  return hit;
}

void orv_pdf_prune_structure_tree(fz_context *ctx, pdf_document *doc, pdf_page *page) {
  pruning p = {doc, {NULL, 0}};
  pruning *outer = active;
  pdf_filter_options options = {0};
  active = &p;
  fz_try(ctx) {
    orv_pdf_filter_page(ctx, doc, page, &options, install_hooks, NULL);
    pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/StructTreeRoot");
    pdf_obj *kids = pdf_dict_get(ctx, root, PDF_NAME(K));
    int number = pdf_to_num(ctx, page->obj);
    if (pdf_is_array(ctx, kids))
      for (int i = 0; i < pdf_array_len(ctx, kids); ++i)
        prune_element(ctx, pdf_array_get(ctx, kids, i), number, NULL, NULL, 0);
    else
      prune_element(ctx, kids, number, NULL, NULL, 0);
  }
  fz_always(ctx) {
    active = outer;
    orv_pdf_seen_drop(ctx, &p.forms);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}
