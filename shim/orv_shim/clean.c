/* Cleaning: copies without metadata, annotations, attached files or hidden content and scripts,
 * read back to prove the chosen parts are gone, and a report of what cleaning would remove. */
#include "orv_pdf.h"
#include "internal.h"

#include <string.h>

/* Strips chosen kinds of content from a PDF and counts what it strips. One routine does both jobs:
   run on a copy being written it cleans, and run in memory on a saved file, with all choices on,
   its counts tell what that file still holds. It goes first through the document-wide entries,
   then through the objects of the xref table, then page by page through content and annotations.
   Page content is rewritten by MuPDF's filter with its operators wrapped; the wrappers find their
   state through active_filter, which must be set while a filter runs and put back afterwards. */
enum { CLEAN_META = 1, CLEAN_ANNOTS = 2, CLEAN_FILES = 4, CLEAN_HIDDEN = 8 };

/* The report's numbers, in mixed units: hidden counts pages that lost invisible content, meta
   counts Info keys together with Metadata and PieceInfo entries, and files counts dictionaries
   with an EF entry. */
typedef struct {
  int meta, annots, files, hidden, scripts, hidden_annots;
} clean_counts;

/* Scripts. */

static int is_script_action(fz_context *ctx, pdf_obj *action) {
  /* An action with a JS entry counts as a script whatever its S says. */
  return pdf_is_dict(ctx, action) && (pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(JavaScript)) ||
                                      pdf_dict_get(ctx, action, PDF_NAME(JS)));
}

/* The value with its script actions left out (a kept reference, or NULL for nothing). */
static pdf_obj *strip_script_actions(fz_context *ctx, pdf_document *pdf, pdf_obj *value, int *count,
                                     orv_pdf_seen *seen) {
  /* A script is replaced by what follows it in its Next chain, so the other actions of the chain
     survive. A script whose Next is [GoTo, script] comes back as [GoTo], with two added to count. */
  if (is_script_action(ctx, value)) {
    if (orv_pdf_seen_mark(ctx, seen, value)) return NULL;
    *count += 1;
    pdf_obj *next = pdf_dict_get(ctx, value, PDF_NAME(Next));
    return next ? strip_script_actions(ctx, pdf, next, count, seen) : NULL;
  }
  if (!pdf_is_array(ctx, value)) return pdf_keep_obj(ctx, value);
  /* The seen set stops a chain or list that leads back to itself from recursing for ever. */
  if (orv_pdf_seen_mark(ctx, seen, value)) return NULL;
  pdf_obj *list = pdf_new_array(ctx, pdf, pdf_array_len(ctx, value));
  fz_try(ctx) {
    for (int i = 0; i < pdf_array_len(ctx, value); ++i) {
      pdf_obj *kept = strip_script_actions(ctx, pdf, pdf_array_get(ctx, value, i), count, seen);
      if (!kept) continue;
      fz_try(ctx) {
        /* A script inside a list may be replaced by the list from its own Next. Its elements are
           spliced in one by one, so the result stays a flat list of actions. */
        if (pdf_is_array(ctx, kept))
          for (int k = 0; k < pdf_array_len(ctx, kept); ++k) pdf_array_push(ctx, list, pdf_array_get(ctx, kept, k));
        else
          pdf_array_push(ctx, list, kept);
      }
      fz_always(ctx) pdf_drop_obj(ctx, kept);
      fz_catch(ctx) fz_rethrow(ctx);
    }
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, list);
    fz_rethrow(ctx);
  }
  return list;
}

/* Replaces dict[key] by its stripped value; the number of script actions removed. */
static int strip_action_entry(fz_context *ctx, pdf_document *pdf, pdf_obj *dict, pdf_obj *key) {
  pdf_obj *value = pdf_dict_get(ctx, dict, key);
  if (!value) return 0;
  int removed = 0;
  orv_pdf_seen seen;
  orv_pdf_seen_init(ctx, &seen);
  pdf_obj *stripped = NULL;
  fz_var(stripped);
  fz_try(ctx) {
    stripped = strip_script_actions(ctx, pdf, value, &removed, &seen);
    /* The entry is written only when a script went. A value without scripts stays exactly as it
       was, which matters because keys such as A can hold things other than actions. */
    if (removed) {
      if (!stripped || (pdf_is_array(ctx, stripped) && pdf_array_len(ctx, stripped) == 0))
        pdf_dict_del(ctx, dict, key);
      else
        pdf_dict_put(ctx, dict, key, stripped);
    }
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, stripped);
    orv_pdf_seen_drop(ctx, &seen);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return removed;
}

/* Every object of the file. */

static void clean_dict(fz_context *ctx, pdf_document *pdf, pdf_obj *dict, int choices, clean_counts *n) {
  /* Counting comes before deleting, since the deletes do not tell whether the key was there. */
  if (choices & CLEAN_META) {
    n->meta += pdf_dict_get(ctx, dict, PDF_NAME(Metadata)) != NULL;
    n->meta += pdf_dict_gets(ctx, dict, "PieceInfo") != NULL;
    pdf_dict_del(ctx, dict, PDF_NAME(Metadata));
    pdf_dict_dels(ctx, dict, "PieceInfo");
  }
  /* EF holds the embedded streams, and one file specification with EF counts as one file. RF and
     AF are removed without being counted. */
  if (choices & CLEAN_FILES) {
    n->files += pdf_dict_get(ctx, dict, PDF_NAME(EF)) != NULL;
    pdf_dict_del(ctx, dict, PDF_NAME(EF));
    pdf_dict_dels(ctx, dict, "RF");
    pdf_dict_dels(ctx, dict, "AF");
  }
  if (choices & CLEAN_HIDDEN) {
    n->scripts += strip_action_entry(ctx, pdf, dict, PDF_NAME(A));
    if (pdf_dict_gets(ctx, dict, "OpenAction")) {
      pdf_obj *key = pdf_new_name(ctx, "OpenAction");
      fz_try(ctx) n->scripts += strip_action_entry(ctx, pdf, dict, key);
      fz_always(ctx) pdf_drop_obj(ctx, key);
      fz_catch(ctx) fz_rethrow(ctx);
    }
    /* Next is stripped here as well because strip_script_actions keeps a non-script action whole:
       a script that follows a GoTo is reached when the GoTo's own dictionary is cleaned. */
    n->scripts += strip_action_entry(ctx, pdf, dict, PDF_NAME(Next));
    pdf_obj *aa = pdf_dict_get(ctx, dict, PDF_NAME(AA));
    if (pdf_is_dict(ctx, aa)) {
      /* Runs backwards because stripping may delete the entry at i; the entries still to be
         visited keep their positions. */
      for (int i = pdf_dict_len(ctx, aa) - 1; i >= 0; --i)
        n->scripts += strip_action_entry(ctx, pdf, aa, pdf_dict_get_key(ctx, aa, i));
      if (pdf_dict_len(ctx, aa) == 0) pdf_dict_del(ctx, dict, PDF_NAME(AA));
    }
  }
}

/* Cleans a dictionary before descending, so nothing is spent on values just removed. Indirect
   values are left alone: clean_all_objects reaches them by their own numbers, and following them
   here would repeat work and could loop through cycles such as a page and its Parent. */
static void clean_value(fz_context *ctx, pdf_document *pdf, pdf_obj *obj, int choices, clean_counts *n) {
  if (pdf_is_dict(ctx, obj)) {
    clean_dict(ctx, pdf, obj, choices, n);
    for (int i = 0; i < pdf_dict_len(ctx, obj); ++i) {
      pdf_obj *value = pdf_dict_get_val(ctx, obj, i);
      if (!pdf_is_indirect(ctx, value)) clean_value(ctx, pdf, value, choices, n);
    }
  } else if (pdf_is_array(ctx, obj)) {
    for (int i = 0; i < pdf_array_len(ctx, obj); ++i) {
      pdf_obj *value = pdf_array_get(ctx, obj, i);
      if (!pdf_is_indirect(ctx, value)) clean_value(ctx, pdf, value, choices, n);
    }
  }
}

/* Walks the xref table instead of the tree from the root, so objects that nothing refers to any
   longer are cleaned and counted too. Number 0 is skipped because it heads the free list and is
   never a real object. */
static void clean_all_objects(fz_context *ctx, pdf_document *pdf, int choices, clean_counts *n) {
  int len = pdf_xref_len(ctx, pdf);
  for (int i = 1; i < len; ++i) {
    pdf_obj *ref = pdf_new_indirect(ctx, pdf, i, 0);
    fz_try(ctx) clean_value(ctx, pdf, pdf_resolve_indirect(ctx, ref), choices, n);
    fz_always(ctx) pdf_drop_obj(ctx, ref);
    fz_catch(ctx) fz_rethrow(ctx);
  }
}

/* Invisible page content. The filter's text callback knows nothing of the graphics state, so the
 * filter's own operators are wrapped to follow the render mode, the opacities and hidden optional
 * content, and to drop whatever is drawn inside hidden content. */

enum { STATE_DEPTH = 64, MARK_DEPTH = 256 };

/* The part of the graphics state that decides whether text can be seen: the render mode and the
   fill and stroke opacities. It is saved by q and restored by Q. */
typedef struct {
  int render;
  float fill, stroke;
} text_state;

/* The state of one run of the filter, over a page or over one form. Runs nest as forms draw forms,
   and parent links each to the one that draws it. */
typedef struct hidden_filter {
  pdf_processor saved;  /* the filter's own operators */
  pdf_document *doc;
  pdf_obj *resources;
  pdf_obj *form; /* the form whose content this is, NULL for a page */
  struct hidden_filter *parent;
  text_state state[STATE_DEPTH];
  int depth;
  unsigned char marks[MARK_DEPTH];
  /* hidden_marks is the number of open marks that hide their content. A plain mark opened inside a
     hidden one adds 0, so closing it leaves the count above zero until the hidden mark itself
     closes. */
  int mark_depth, hidden_marks;
  int removed;
  /* Forms drawn here that lost hidden content: drawn from cleaned copies under the same names. */
  char **swap_names;
  pdf_obj **swap_forms;
  int swaps, swap_cap;
} hidden_filter;

static hidden_filter *active_filter; /* the hooks get only the filter processor */

static text_state *current(void) { return &active_filter->state[active_filter->depth]; }
static int in_hidden(void) { return active_filter->hidden_marks > 0; }

/* Tells the filter whether to drop a piece of text. Modes 3 and 7 paint nothing, so their text
   goes in any case. The others go when inside hidden content or when each paint they use is fully
   transparent: mode 2 with fill opacity 0 and stroke opacity 0.5 is kept, because its outline
   still shows. */
static int hidden_text(fz_context *ctx, void *opaque, int *ucs, int len, fz_matrix trm, fz_matrix ctm, fz_rect bbox) {
  (void)ctx, (void)opaque, (void)ucs, (void)len, (void)trm, (void)ctm, (void)bbox;
  text_state *s = current();
  int hidden = in_hidden(), remove;
  switch (s->render) {
    case 3: case 7: remove = 1; break;
    case 0: case 4: remove = hidden || s->fill == 0; break;
    case 2: case 6: remove = hidden || (s->fill == 0 && s->stroke == 0); break;
    case 1: case 5: remove = hidden || s->stroke == 0; break;
    default: remove = hidden; break;
  }
  active_filter->removed |= remove;
  return remove;
}

static void hook_q(fz_context *ctx, pdf_processor *proc) {
  if (active_filter->depth + 1 < STATE_DEPTH) {
    active_filter->state[active_filter->depth + 1] = *current();
    active_filter->depth += 1;
  }
  active_filter->saved.op_q(ctx, proc);
}

static void hook_Q(fz_context *ctx, pdf_processor *proc) {
  /* A Q without a matching q leaves the bottom state in place instead of running below the array. */
  if (active_filter->depth > 0) active_filter->depth -= 1;
  active_filter->saved.op_Q(ctx, proc);
}

static void hook_Tr(fz_context *ctx, pdf_processor *proc, int render) {
  current()->render = render;
  active_filter->saved.op_Tr(ctx, proc, render);
}

static void hook_ca(fz_context *ctx, pdf_processor *proc, float alpha) {
  current()->fill = alpha;
  active_filter->saved.op_gs_ca(ctx, proc, alpha);
}

static void hook_CA(fz_context *ctx, pdf_processor *proc, float alpha) {
  current()->stroke = alpha;
  active_filter->saved.op_gs_CA(ctx, proc, alpha);
}

static void push_mark(int hidden) {
  hidden_filter *f = active_filter;
  if (f->mark_depth < MARK_DEPTH) f->marks[f->mark_depth] = (unsigned char)hidden;
  f->mark_depth += 1;
  f->hidden_marks += hidden;
}

static void hook_BMC(fz_context *ctx, pdf_processor *proc, const char *tag) {
  push_mark(0);
  active_filter->saved.op_BMC(ctx, proc, tag);
}

static void hook_BDC(fz_context *ctx, pdf_processor *proc, const char *tag, pdf_obj *raw, pdf_obj *cooked) {
  /* Only the OC tag ties marked content to optional content. Whether the group is hidden is asked
     for viewing, with the property list already looked up in cooked. */
  int hidden = !strcmp(tag, "OC") && pdf_is_ocg_hidden(ctx, active_filter->doc, active_filter->resources, "View", cooked);
  push_mark(hidden);
  /* The mark itself is passed on even when hidden, as is its EMC, so the pairs in the rewritten
     content stay balanced. */
  active_filter->saved.op_BDC(ctx, proc, tag, raw, cooked);
}

static void hook_EMC(fz_context *ctx, pdf_processor *proc) {
  hidden_filter *f = active_filter;
  if (f->mark_depth > 0) {
    f->mark_depth -= 1;
    if (f->mark_depth < MARK_DEPTH) f->hidden_marks -= f->marks[f->mark_depth];
  }
  f->saved.op_EMC(ctx, proc);
}

/* Painting operators: inside hidden content nothing is painted. */
#define PAINT_HOOK(op)                                          \
  static void hook_##op(fz_context *ctx, pdf_processor *proc) { \
    if (in_hidden())                                             \
      active_filter->removed = 1;                                \
    else                                                         \
      active_filter->saved.op_##op(ctx, proc);                   \
  }
/* The painting operator that ends a hidden path is what sets removed; the path construction hooks
   below drop their segments without reporting it. */
PAINT_HOOK(S)
PAINT_HOOK(s)
PAINT_HOOK(F)
PAINT_HOOK(f)
PAINT_HOOK(fstar)
PAINT_HOOK(B)
PAINT_HOOK(Bstar)
PAINT_HOOK(b)
PAINT_HOOK(bstar)

/* Path construction inside hidden content goes too, so nothing of the drawing is left. */
static void hook_m(fz_context *ctx, pdf_processor *proc, float x, float y) {
  if (!in_hidden()) active_filter->saved.op_m(ctx, proc, x, y);
}
static void hook_l(fz_context *ctx, pdf_processor *proc, float x, float y) {
  if (!in_hidden()) active_filter->saved.op_l(ctx, proc, x, y);
}
static void hook_c(fz_context *ctx, pdf_processor *proc, float x1, float y1, float x2, float y2, float x3, float y3) {
  if (!in_hidden()) active_filter->saved.op_c(ctx, proc, x1, y1, x2, y2, x3, y3);
}
static void hook_v(fz_context *ctx, pdf_processor *proc, float x2, float y2, float x3, float y3) {
  if (!in_hidden()) active_filter->saved.op_v(ctx, proc, x2, y2, x3, y3);
}
static void hook_y(fz_context *ctx, pdf_processor *proc, float x1, float y1, float x3, float y3) {
  if (!in_hidden()) active_filter->saved.op_y(ctx, proc, x1, y1, x3, y3);
}
static void hook_re(fz_context *ctx, pdf_processor *proc, float x, float y, float w, float h) {
  if (!in_hidden()) active_filter->saved.op_re(ctx, proc, x, y, w, h);
}
static void hook_h(fz_context *ctx, pdf_processor *proc) {
  if (!in_hidden()) active_filter->saved.op_h(ctx, proc);
}

/* A clip made inside hidden content would cut what follows with a path that is no longer there. */
static void hook_W(fz_context *ctx, pdf_processor *proc) {
  if (!in_hidden()) active_filter->saved.op_W(ctx, proc);
}
static void hook_Wstar(fz_context *ctx, pdf_processor *proc) {
  if (!in_hidden()) active_filter->saved.op_Wstar(ctx, proc);
}

static void hook_sh(fz_context *ctx, pdf_processor *proc, const char *name, fz_shade *shade) {
  if (in_hidden()) active_filter->removed = 1;
  else active_filter->saved.op_sh(ctx, proc, name, shade);
}

static void hook_BI(fz_context *ctx, pdf_processor *proc, fz_image *image, const char *cs) {
  if (in_hidden()) active_filter->removed = 1;
  else active_filter->saved.op_BI(ctx, proc, image, cs);
}

static void hook_Do_image(fz_context *ctx, pdf_processor *proc, const char *name, fz_image *image) {
  if (in_hidden()) active_filter->removed = 1;
  else active_filter->saved.op_Do_image(ctx, proc, name, image);
}

static pdf_obj *cleaned_form(fz_context *ctx, pdf_obj *form, pdf_obj *resources);

/* Cleans a form before it is drawn, in the state that holds at this point. The operator goes out
   with the old name and form; the swap takes effect later, when put_swaps points that name at the
   copy in the finished resources. */
static void hook_Do_form(fz_context *ctx, pdf_processor *proc, const char *name, pdf_obj *form, pdf_obj *res) {
  hidden_filter *f = active_filter;
  if (in_hidden()) {
    f->removed = 1;
    return;
  }
  /* A form drawn again under the same name is drawn from the copy made for its first use. */
  int known = 0;
  for (int i = 0; i < f->swaps && !known; ++i) known = !strcmp(f->swap_names[i], name);
  pdf_obj *clean = known ? NULL : cleaned_form(ctx, form, res);
  if (clean) {
    fz_try(ctx) {
      /* The capacity grows 0, 8, 24, 56. swap_cap is raised only after both arrays have grown, so
         a failed allocation leaves it no larger than either array. */
      if (f->swaps == f->swap_cap) {
        int cap = 2 * f->swap_cap + 8;
        f->swap_names = fz_realloc_array(ctx, f->swap_names, cap, char *);
        f->swap_forms = fz_realloc_array(ctx, f->swap_forms, cap, pdf_obj *);
        f->swap_cap = cap;
      }
      f->swap_names[f->swaps] = fz_strdup(ctx, name);
      /* swaps rises only once both the name and the form are stored, so put_swaps never frees a
         half-filled entry. From here the filter owns the reference to clean. */
      f->swap_forms[f->swaps++] = clean;
    }
    fz_catch(ctx) {
      pdf_drop_obj(ctx, clean);
      fz_rethrow(ctx);
    }
  }
  f->saved.op_Do_form(ctx, proc, name, form, res);
}

/* The copy in saved must be taken before any operator is replaced, for the hooks pass their work
   on through it. Hooking the same processor twice with the same f would put the hooks into saved,
   and they would call themselves without end. */
static void hook_filter(pdf_processor *proc, hidden_filter *f) {
  f->saved = *proc;
  proc->op_q = hook_q;
  proc->op_Q = hook_Q;
  proc->op_Tr = hook_Tr;
  proc->op_gs_ca = hook_ca;
  proc->op_gs_CA = hook_CA;
  proc->op_BMC = hook_BMC;
  proc->op_BDC = hook_BDC;
  proc->op_EMC = hook_EMC;
  proc->op_m = hook_m;
  proc->op_l = hook_l;
  proc->op_c = hook_c;
  proc->op_v = hook_v;
  proc->op_y = hook_y;
  proc->op_re = hook_re;
  proc->op_h = hook_h;
  proc->op_W = hook_W;
  proc->op_Wstar = hook_Wstar;
  proc->op_S = hook_S;
  proc->op_s = hook_s;
  proc->op_F = hook_F;
  proc->op_f = hook_f;
  proc->op_fstar = hook_fstar;
  proc->op_B = hook_B;
  proc->op_Bstar = hook_Bstar;
  proc->op_b = hook_b;
  proc->op_bstar = hook_bstar;
  proc->op_sh = hook_sh;
  proc->op_BI = hook_BI;
  proc->op_Do_image = hook_Do_image;
  proc->op_Do_form = hook_Do_form;
}

static void install_hooks(fz_context *ctx, pdf_processor *proc, void *arg) {
  (void)ctx;
  hook_filter(proc, arg);
}

static void init_hidden_filter(hidden_filter *f, pdf_document *pdf, pdf_obj *resources, hidden_filter *parent) {
  memset(f, 0, sizeof *f);
  f->doc = pdf;
  f->resources = resources;
  f->parent = parent;
  f->state[0].fill = f->state[0].stroke = 1;
  /* A form starts with the state at the point where it is drawn. current() reads the active
     filter, so this must run before filter_hidden makes f the active one. Hidden marks need no
     inheriting, because hook_Do_form does not clean forms inside hidden content. */
  if (parent) f->state[0] = *current();
}

/* Runs content through the filter with the hidden-content hooks, the filter `f` active. */
static void filter_hidden(fz_context *ctx, hidden_filter *f, pdf_page *page, pdf_obj *contents, fz_buffer **buffer,
                          pdf_obj **resources) {
  pdf_filter_options options = {0};
  options.opaque = f;
  options.text_filter = hidden_text;
  options.sanitize = 1;
  /* The outer run is remembered and put back in the always block, even after a throw; otherwise
     the hooks of the drawing page would go on with the state of a form that is about to be freed. */
  hidden_filter *outer = active_filter;
  active_filter = f;
  fz_try(ctx) {
    if (page)
      orv_pdf_filter_page(ctx, f->doc, page, &options, install_hooks, f);
    else
      orv_pdf_filter_content(ctx, f->doc, f->resources, contents, -1, &options, install_hooks, f, buffer,
                             resources);
  }
  fz_always(ctx) active_filter = outer;
  fz_catch(ctx) fz_rethrow(ctx);
}

/* The drawn forms that lost content now name their cleaned copies; the swaps are dropped. */
static void put_swaps(fz_context *ctx, hidden_filter *f, pdf_obj *resources) {
  /* Callers run this twice: once with the resources to change, and once with NULL in their always
     block. After a normal run the second call finds no swaps, as the first one reset the fields;
     after a filter that threw, it just frees what was gathered. */
  fz_try(ctx) {
    for (int i = 0; i < f->swaps; ++i) {
      pdf_obj *xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
      if (pdf_is_dict(ctx, xobjects)) pdf_dict_puts(ctx, xobjects, f->swap_names[i], f->swap_forms[i]);
    }
  }
  fz_always(ctx) {
    for (int i = 0; i < f->swaps; ++i) {
      fz_free(ctx, f->swap_names[i]);
      pdf_drop_obj(ctx, f->swap_forms[i]);
    }
    fz_free(ctx, f->swap_names);
    fz_free(ctx, f->swap_forms);
    f->swap_names = NULL;
    f->swap_forms = NULL;
    f->swaps = f->swap_cap = 0;
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

/* A copy of the form without its hidden content, drawn with the state it is drawn in here, or
 * NULL when nothing of it is hidden. The form itself stays: other places may draw it visibly. */
static pdf_obj *cleaned_form(fz_context *ctx, pdf_obj *form, pdf_obj *res) {
  hidden_filter *outer = active_filter;
  for (hidden_filter *up = outer; up; up = up->parent)
    if (up->form && !pdf_objcmp(ctx, up->form, form)) return NULL; /* a form that draws itself */
  /* A form without Resources of its own uses those of the content that draws it. */
  pdf_obj *resources = pdf_dict_get(ctx, form, PDF_NAME(Resources));
  hidden_filter *f = fz_malloc_struct(ctx, hidden_filter);
  init_hidden_filter(f, outer->doc, resources ? resources : res, outer);
  f->form = form;
  fz_buffer *buffer = NULL;
  pdf_obj *kept = NULL, *dict = NULL, *copy = NULL;
  fz_var(buffer);
  fz_var(kept);
  fz_var(dict);
  fz_var(copy);
  fz_try(ctx) {
    filter_hidden(ctx, f, NULL, form, &buffer, &kept);
    /* The swaps found inside this form must go into its new resources before the copy takes them.
       Innermost forms are finished first, so each copy already names the cleaned copies below it. */
    put_swaps(ctx, f, kept);
    if (f->removed) {
      /* Passed up so that a page whose only hidden content lies inside a form still counts as
         changed. */
      outer->removed = 1;
      dict = pdf_copy_dict(ctx, form);
      /* The filtered buffer is plain, uncompressed content, so the old stream's Filter and
         DecodeParms would make readers decode it wrongly. They are deleted from a copy of the
         dictionary, which leaves the original form untouched. */
      pdf_dict_del(ctx, dict, PDF_NAME(Filter));
      pdf_dict_del(ctx, dict, PDF_NAME(DecodeParms));
      pdf_dict_put(ctx, dict, PDF_NAME(Resources), kept);
      copy = pdf_add_stream(ctx, outer->doc, buffer, dict, 0);
    }
  }
  fz_always(ctx) {
    put_swaps(ctx, f, NULL);
    pdf_drop_obj(ctx, dict);
    pdf_drop_obj(ctx, kept);
    fz_drop_buffer(ctx, buffer);
    fz_free(ctx, f);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return copy;
}

/* Rewrites the page's content, forms included, without what cannot be seen; 1 when anything
 * went. */
static int remove_hidden_content(fz_context *ctx, pdf_document *pdf, pdf_page *page) {
  hidden_filter *f = fz_malloc_struct(ctx, hidden_filter);
  int removed = 0;
  fz_try(ctx) {
    init_hidden_filter(f, pdf, pdf_page_resources(ctx, page), NULL);
    filter_hidden(ctx, f, page, NULL, NULL, NULL);
    /* The resources are looked up again after the filter has run, since the filter may have given
       the page a new dictionary. */
    put_swaps(ctx, f, pdf_dict_get(ctx, page->obj, PDF_NAME(Resources)));
    removed = f->removed;
  }
  fz_always(ctx) {
    put_swaps(ctx, f, NULL);
    fz_free(ctx, f);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return removed;
}

/* Annotations. */

static int is_hidden(fz_context *ctx, pdf_annot *annot) {
  /* Either flag alone is enough to count as hidden. */
  return (pdf_annot_flags(ctx, annot) & (PDF_ANNOT_IS_INVISIBLE | PDF_ANNOT_IS_HIDDEN)) != 0;
}

/* Deletes the first annotation the choices drop, counting it; 0 when none is left. */
static int drop_one_annotation(fz_context *ctx, pdf_page *page, int choices, clean_counts *n) {
  /* Returns after one deletion because the list cannot be walked on from a deleted annotation; the
     caller repeats the call until it gives 0. */
  for (pdf_annot *a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a)) {
    int file = pdf_annot_type(ctx, a) == PDF_ANNOT_FILE_ATTACHMENT, hidden = is_hidden(ctx, a);
    int drop = 0;
    if (choices & CLEAN_ANNOTS) {
      /* File attachments follow the files choice, not the annotations choice: with CLEAN_ANNOTS
         alone a visible attachment stays while a note beside it goes. Attachments are not counted
         here, since clean_dict counts files by their EF entries. */
      drop = file ? (choices & CLEAN_FILES) || (hidden && (choices & CLEAN_HIDDEN)) : 1;
      if (drop && !file) *(hidden ? &n->hidden_annots : &n->annots) += 1;
    } else if (choices & CLEAN_FILES) {
      drop = file || (hidden && (choices & CLEAN_HIDDEN));
      if (drop && !file) n->hidden_annots += 1;
    } else if (choices & CLEAN_HIDDEN) {
      drop = hidden;
      if (drop && !file) n->hidden_annots += 1;
    }
    if (drop) {
      pdf_delete_annot(ctx, page, a);
      return 1;
    }
  }
  return 0;
}

static int drop_one_hidden_widget(fz_context *ctx, pdf_document *pdf, pdf_page *page) {
  for (pdf_annot *w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w)) {
    if (!is_hidden(ctx, w)) continue;
    /* The object is kept because deleting the widget may release the last reference to it, and it
       is still needed to unlink the form field. */
    pdf_obj *obj = pdf_keep_obj(ctx, pdf_annot_obj(ctx, w));
    fz_try(ctx) {
      pdf_delete_annot(ctx, page, w);
      orv_pdf_unlink_field(ctx, pdf, obj);
    }
    fz_always(ctx) pdf_drop_obj(ctx, obj);
    fz_catch(ctx) fz_rethrow(ctx);
    return 1;
  }
  return 0;
}

/* Links are searched for in the Annots array itself because MuPDF's annotation list leaves them
   out. The array is walked backwards: deleting entry 1 of three moves entry 2 down to a place that
   has already been checked. */
static int drop_hidden_links(fz_context *ctx, pdf_page *page) {
  pdf_obj *annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
  int n = 0;
  for (int i = pdf_array_len(ctx, annots) - 1; i >= 0; --i) {
    pdf_obj *a = pdf_array_get(ctx, annots, i);
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, a, PDF_NAME(Subtype)), PDF_NAME(Link)) &&
        (pdf_dict_get_int(ctx, a, PDF_NAME(F)) & (PDF_ANNOT_IS_INVISIBLE | PDF_ANNOT_IS_HIDDEN))) {
      pdf_array_delete(ctx, annots, i);
      n += 1;
    }
  }
  return n;
}

/* Cleans an open document in place and sets the counts from zero, so callers need not clear them.
   The caller decides whether the changed document is ever written. */
static void clean_document(fz_context *ctx, pdf_document *pdf, int choices, clean_counts *n) {
  memset(n, 0, sizeof *n);
  pdf_obj *trailer = pdf_trailer(ctx, pdf);
  pdf_obj *root = pdf_dict_get(ctx, trailer, PDF_NAME(Root));
  pdf_obj *names = pdf_dict_get(ctx, root, PDF_NAME(Names));
  if (choices & CLEAN_META) {
    /* Counts the keys of Info, so a document with just a title and an author there gives 2. */
    n->meta += pdf_dict_len(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Info)));
    pdf_dict_del(ctx, trailer, PDF_NAME(Info));
  }
  if ((choices & CLEAN_FILES) && names) pdf_dict_del(ctx, names, PDF_NAME(EmbeddedFiles));
  if (choices & CLEAN_HIDDEN) {
    /* The name tree is loaded only to count its scripts, one per name; deleting the JavaScript
       entry then removes them all. */
    pdf_obj *scripts = pdf_load_name_tree(ctx, pdf, PDF_NAME(JavaScript));
    n->scripts += pdf_dict_len(ctx, scripts);
    pdf_drop_obj(ctx, scripts);
    if (names) pdf_dict_del(ctx, names, PDF_NAME(JavaScript));
  }
  clean_all_objects(ctx, pdf, choices, n);
  int pages = pdf_count_pages(ctx, pdf);
  for (int p = 0; p < pages; ++p) {
    pdf_page *page = pdf_load_page(ctx, pdf, p);
    fz_try(ctx) {
      if ((choices & CLEAN_HIDDEN) && remove_hidden_content(ctx, pdf, page)) {
        /* Runs after the content has been rewritten, so the structure tree is pruned against what
           is left on the page. */
        orv_pdf_prune_structure_tree(ctx, pdf, page);
        n->hidden += 1;
      }
      while (drop_one_annotation(ctx, page, choices, n)) {
      }
      if (choices & CLEAN_HIDDEN) {
        while (drop_one_hidden_widget(ctx, pdf, page)) n->hidden_annots += 1;
        n->hidden_annots += drop_hidden_links(ctx, page);
      }
    }
    fz_always(ctx) fz_drop_page(ctx, (fz_page *)page);
    fz_catch(ctx) fz_rethrow(ctx);
  }
}

/* Runs on the copy while orv_pdf_write_checked_copy makes it. The counts are thrown away here,
   because orv_pdf_clean takes its counts from the written file. */
static void clean_hook(fz_context *ctx, pdf_document *copy, void *arg) {
  clean_counts n;
  clean_document(ctx, copy, *(const int *)arg, &n);
}

static void write_report(fz_context *ctx, fz_buffer *buf, const clean_counts *n) {
  fz_append_printf(ctx, buf, "{\"meta\":%d,\"annots\":%d,\"files\":%d,\"hidden\":%d,\"scripts\":%d,\"hidden_annots\":%d}",
                   n->meta, n->annots, n->files, n->hidden, n->scripts, n->hidden_annots);
}

/* What cleaning everything would remove from a document opened at path, changed in memory only. */
static void count_in_file(fz_context *ctx, const char *path, const char *password, const char *refusal,
                          clean_counts *n) {
  pdf_document *doc = pdf_open_document(ctx, path);
  fz_try(ctx) {
    if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password ? password : ""))
      fz_throw(ctx, FZ_ERROR_GENERIC, "%s", refusal);
    clean_document(ctx, doc, CLEAN_META | CLEAN_ANNOTS | CLEAN_FILES | CLEAN_HIDDEN, n);
  }
  fz_always(ctx) pdf_drop_document(ctx, doc);
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Turns the counts into JSON and gives the bytes to the caller, who must free them. The data
   leaves the buffer before the buffer is dropped, and the out parameters are set only on success. */
static int hand_over(fz_context *ctx, const clean_counts *n, unsigned char **bytes, size_t *length) {
  fz_buffer *buf = NULL;
  unsigned char *data = NULL;
  size_t size = 0;
  fz_var(buf);
  fz_try(ctx) {
    buf = fz_new_buffer(ctx, 128);
    write_report(ctx, buf, n);
    size = fz_buffer_extract(ctx, buf, &data);
  }
  fz_always(ctx) fz_drop_buffer(ctx, buf);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  *bytes = data;
  *length = size;
  return 0;
}

/* Counts on a snapshot saved at scratch, so the trial cleaning never touches the document the
   client has open. */
int orv_pdf_clean_report(fz_context *ctx, fz_document *doc, const char *scratch, const char *password,
                         unsigned char **bytes, size_t *length) {
  clean_counts n;
  fz_try(ctx) {
    pdf_save_snapshot(ctx, orv_pdf_pdf_of(ctx, doc), scratch);
    count_in_file(ctx, scratch, password, "the copy refused its password", &n);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return hand_over(ctx, &n, bytes, length);
}

int orv_pdf_clean(fz_context *ctx, fz_document *doc, int choices, const char *scratch, const char *output,
                  const char *password, unsigned char **bytes, size_t *length) {
  /* The choices are a sum of the four flags, hence 1 to 15. */
  if (choices < 1 || choices > 15) return orv_pdf_fail_with("nothing chosen to clean");
  clean_counts n;
  fz_try(ctx) {
    orv_pdf_write_checked_copy(ctx, orv_pdf_pdf_of(ctx, doc), scratch, output, password, NULL, clean_hook, &choices);
    /* The written file is opened afresh and cleaned in memory with all choices, so the counts
       handed back tell what is left in the output, not what was taken out. */
    count_in_file(ctx, output, password, "the written file refused its password", &n);
    /* Only the chosen kinds must be zero. With choices 5, metadata and files, three remaining
       annotations are fine and merely reported, while one remaining metadata entry fails the call. */
    if (((choices & CLEAN_META) && n.meta) || ((choices & CLEAN_ANNOTS) && n.annots) ||
        ((choices & CLEAN_FILES) && n.files) ||
        ((choices & CLEAN_HIDDEN) && (n.hidden || n.scripts || n.hidden_annots)))
      fz_throw(ctx, FZ_ERROR_SYNTAX, "the written file still holds what was cleaned");
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return hand_over(ctx, &n, bytes, length);
}
