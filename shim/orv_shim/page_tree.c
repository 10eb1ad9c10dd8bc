/* The page tree as the file holds it: a declared count that its leaves do not bear out, Kids
 * that loop or are no pages, or a tree deeper than any real one make MuPDF's page lookups
 * slow beyond use or endless. The probe reports such a tree as damage; the repaired copy is
 * written from a mended one. */
#include "internal.h"

enum { deepest_tree = 64 };

/* The number of pages under node; with `mend`, bad kids are dropped and counts made true. */
static int walk(fz_context *ctx, pdf_obj *node, int depth, int mend, int *faults, orv_pdf_seen *seen) {
  pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
  if (!pdf_is_array(ctx, kids)) return 1;
  int count = 0;
  for (int i = pdf_array_len(ctx, kids) - 1; i >= 0; --i) {
    pdf_obj *kid = pdf_array_get(ctx, kids, i);
    if (!pdf_is_dict(ctx, kid) || orv_pdf_seen_mark(ctx, seen, kid) || depth >= deepest_tree) {
      ++*faults;
      if (mend) pdf_array_delete(ctx, kids, i);
      continue;
    }
    count += walk(ctx, kid, depth + 1, mend, faults, seen);
  }
  if (pdf_dict_get_int(ctx, node, PDF_NAME(Count)) != count || !pdf_is_int(ctx, pdf_dict_get(ctx, node, PDF_NAME(Count)))) {
    ++*faults;
    if (mend) pdf_dict_put_int(ctx, node, PDF_NAME(Count), count);
  }
  return count;
}

static int page_tree_faults(fz_context *ctx, pdf_document *doc, int mend) {
  pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
  if (!pdf_is_dict(ctx, root)) return 0;
  int faults = 0;
  orv_pdf_seen seen;
  orv_pdf_seen_init(ctx, &seen);
  fz_try(ctx) {
    orv_pdf_seen_mark(ctx, &seen, root);
    walk(ctx, root, 0, mend, &faults, &seen);
  }
  fz_always(ctx) orv_pdf_seen_drop(ctx, &seen);
  fz_catch(ctx) fz_rethrow(ctx);
  return faults;
}

void orv_pdf_check_page_tree(fz_context *ctx, pdf_document *doc) {
  int faults = page_tree_faults(ctx, doc, 0);
  if (faults) fz_warn(ctx, "the page tree is unsound in %d places", faults);
}

void orv_pdf_mend_page_tree(fz_context *ctx, pdf_document *doc) {
  if (page_tree_faults(ctx, doc, 0) == 0) return;
  /* A journalled document changes only inside an operation; the mended original is dropped
     once its repaired copy stands in. */
  pdf_begin_operation(ctx, doc, "Mend the page tree");
  fz_try(ctx) page_tree_faults(ctx, doc, 1);
  fz_always(ctx) pdf_end_operation(ctx, doc);
  fz_catch(ctx) fz_rethrow(ctx);
}
