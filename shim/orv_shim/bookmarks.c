/* Changing the bookmarks of a document and the links of a page, each one journal operation.
 * Changes that name an existing item carry what the client saw there, and are refused when the
 * document no longer holds it. */
#include "orv_pdf.h"
#include "internal.h"

#include <string.h>

/* Turns a JSON request into an edit of a PDF's outline or of one page's links. Both entry points
   check the operation name and the target before they open a journal operation. An item to edit or
   delete is found by its position and then compared with the text the client expects there, so a
   stale position is refused instead of changing a neighbour. began is set while the operation is
   open, and the catch blocks pass it to orv_pdf_rollback. Page targets go through one shared
   reader, whose URI string the caller must free. */
char *orv_pdf_read_link_target(fz_context *ctx, pdf_document *pdf, const orv_pdf_json_node *request) {
  const orv_pdf_json_node *page = orv_pdf_json_get(request, "page");
  const orv_pdf_json_node *y = orv_pdf_json_member(ctx, request, "y", ORV_JSON_NUMBER);
  double number = orv_pdf_json_type(page) == ORV_JSON_NUMBER ? orv_pdf_json_number(page) : -1;
  /* The test is a negated range so that NaN fails it too, as does the -1 that stands for a missing
     or non-numeric page. In a document of three pages 0 to 2 pass; 2.5 also passes and is cut to
     page 2 by the cast below. */
  if (!(number >= 0 && number < pdf_count_pages(ctx, pdf))) fz_throw(ctx, FZ_ERROR_GENERIC, "a target with no page");
  fz_link_dest dest = fz_make_link_dest_xyz(0, (int)number, 0, y ? (float)orv_pdf_json_number(y) : 0, 0);
  return fz_format_link_uri(ctx, &pdf->super, dest);
}

/* Holds what the always block must release, whichever step of the change threw. */
typedef struct {
  orv_pdf_json *json;
  char *target;
  fz_outline_iterator *iter;
} bookmark_change;

/* Moves the iterator along a path of zero-based sibling positions, one per level. The path [2, 0]
   steps over two top-level items, goes down into the third, and stops at its first child. The
   iterator must be fresh, since the steps count from where it stands. */
static void walk_to(fz_context *ctx, fz_outline_iterator *iter, const orv_pdf_json_node *path) {
  int levels = orv_pdf_json_size(path);
  if (levels == 0) fz_throw(ctx, FZ_ERROR_GENERIC, "an empty bookmark path");
  for (int level = 0; level < levels; ++level) {
    double index = orv_pdf_json_list_number(ctx, path, level);
    /* Each step needs an item to step over, so the last index may equal the number of siblings.
       The iterator then rests past the last one, with no current item, and an insert there
       appends. */
    for (int k = 0; k < (int)index; ++k)
      if (!fz_outline_iterator_item(ctx, iter) || fz_outline_iterator_next(ctx, iter) < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "no bookmark at that path");
    if (level + 1 < levels &&
        (!fz_outline_iterator_item(ctx, iter) || fz_outline_iterator_down(ctx, iter) < 0))
      fz_throw(ctx, FZ_ERROR_GENERIC, "no bookmark at that path");
  }
}

int orv_pdf_change_bookmarks(fz_context *ctx, fz_document *doc, const char *request) {
  pdf_document *pdf = NULL;
  bookmark_change c = {0};
  int began = 0;
  /* These locals change inside fz_try and are read after a possible longjmp, so without fz_var
     their values in the always and catch blocks would be undefined. */
  fz_var(pdf);
  fz_var(c);
  fz_var(began);
  fz_try(ctx) {
    pdf = orv_pdf_pdf_of(ctx, doc);
    c.json = orv_pdf_parse_request(ctx, request);
    const orv_pdf_json_node *root = orv_pdf_json_root(c.json);
    const char *op = orv_pdf_json_string(orv_pdf_json_get(root, "op"));
    const orv_pdf_json_node *path = orv_pdf_json_get(root, "path");
    if (!op || orv_pdf_json_type(path) != ORV_JSON_ARRAY) fz_throw(ctx, FZ_ERROR_GENERIC, "a bad bookmark change");
    const orv_pdf_json_node *title_node = orv_pdf_json_member(ctx, root, "title", ORV_JSON_STRING);
    const orv_pdf_json_node *expect_node = orv_pdf_json_member(ctx, root, "expect", ORV_JSON_STRING);
    const char *title = orv_pdf_json_string(title_node);
    const char *expect = orv_pdf_json_string(expect_node);
    int add = !strcmp(op, "add"), edit = !strcmp(op, "edit"), del = !strcmp(op, "delete");
    if (add) {
      if (!title) fz_throw(ctx, FZ_ERROR_GENERIC, "a new bookmark with no title");
      if (!*title) fz_throw(ctx, FZ_ERROR_GENERIC, "a bookmark with no title");
    } else if (edit || del) {
      /* For an edit a missing title means that the old one stays, while a title that is present
         but empty is refused. */
      if (title && !*title) fz_throw(ctx, FZ_ERROR_GENERIC, "a bookmark with no title");
      if (!expect) fz_throw(ctx, FZ_ERROR_GENERIC, "a change that does not name its bookmark");
    } else {
      fz_throw(ctx, FZ_ERROR_GENERIC, "a bad bookmark change");
    }
    /* Without a page the target stays NULL, which an edit reads below as keeping the old
       destination; an add has nothing to keep and is refused. */
    if (orv_pdf_json_get(root, "page"))
      c.target = orv_pdf_read_link_target(ctx, pdf, root);
    else if (add)
      fz_throw(ctx, FZ_ERROR_GENERIC, "a new bookmark with no target");

    began = orv_pdf_begin_edit(ctx, pdf, "Change bookmarks");
    c.iter = fz_new_outline_iterator(ctx, doc);
    walk_to(ctx, c.iter, path);
    fz_outline_item *item = fz_outline_iterator_item(ctx, c.iter);
    if (add) {
      fz_outline_item fresh = {(char *)title, c.target, 0};
      fz_outline_iterator_insert(ctx, c.iter, &fresh);
    } else {
      /* No current item means the path ended past the last sibling, which suits an insert but
         names nothing to edit or delete. The throw happens inside the open operation, so the catch
         block rolls it back. */
      if (!item || strcmp(item->title ? item->title : "", expect))
        fz_throw(ctx, FZ_ERROR_GENERIC, "the bookmark changed meanwhile");
      if (del) {
        fz_outline_iterator_delete(ctx, c.iter);
      } else {
        /* Starts from a copy of the whole item, so fields the request does not mention, such as
           the open state, are written back as they were. */
        fz_outline_item changed = *item;
        if (title) changed.title = (char *)title;
        if (c.target) changed.uri = c.target;
        fz_outline_iterator_update(ctx, c.iter, &changed);
      }
    }
    /* began is cleared only after the operation has ended; if ending it throws, the catch block
       still asks for a rollback. */
    pdf_end_operation(ctx, pdf);
    began = 0;
  }
  fz_always(ctx) {
    fz_drop_outline_iterator(ctx, c.iter);
    fz_free(ctx, c.target);
    orv_pdf_json_drop(c.json);
  }
  fz_catch(ctx) return orv_pdf_rollback(ctx, pdf, began);
  return 0;
}

static int accepted_address(const char *uri) {
  static const char *const prefixes[] = {"https://", "http://", "mailto:"};
  for (size_t i = 0; i < sizeof prefixes / sizeof *prefixes; ++i)
    if (!strncmp(uri, prefixes[i], strlen(prefixes[i]))) return 1;
  return 0;
}

/* The annotation behind the index-th link MuPDF lists: links without a target are not listed. */
static pdf_obj *link_object(fz_context *ctx, pdf_document *pdf, pdf_page *page, int number, int index) {
  pdf_obj *annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
  for (int i = 0; i < pdf_array_len(ctx, annots); ++i) {
    pdf_obj *obj = pdf_array_get(ctx, annots, i);
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Link))) continue;
    pdf_obj *dest = pdf_dict_get(ctx, obj, PDF_NAME(Dest));
    pdf_obj *action = pdf_dict_get(ctx, obj, PDF_NAME(A));
    /* Dest is tried before A, and the parsed URI is wanted only to learn whether this link has a
       target. If the page holds a link without a target, a widget and two links with targets,
       index 1 gives the last of them. */
    char *uri = dest ? pdf_parse_link_dest(ctx, pdf, dest) : action ? pdf_parse_link_action(ctx, pdf, action, number) : NULL;
    if (!uri) continue;
    fz_free(ctx, uri);
    if (index-- == 0) return obj;
  }
  fz_throw(ctx, FZ_ERROR_GENERIC, "the link changed meanwhile");
}

int orv_pdf_change_links(fz_context *ctx, fz_document *doc, int number, const char *request) {
  pdf_document *pdf = NULL;
  pdf_page *page = NULL;
  orv_pdf_json *json = NULL;
  char *target = NULL;
  fz_link *links = NULL;
  int began = 0;
  fz_var(pdf);
  fz_var(page);
  fz_var(links);
  fz_var(json);
  fz_var(target);
  fz_var(began);
  fz_try(ctx) {
    pdf = orv_pdf_pdf_of(ctx, doc);
    page = pdf_load_page(ctx, pdf, number);
    json = orv_pdf_parse_request(ctx, request);
    const orv_pdf_json_node *root = orv_pdf_json_root(json);
    const char *op = orv_pdf_json_string(orv_pdf_json_get(root, "op"));
    int add = op && !strcmp(op, "add"), edit = op && !strcmp(op, "edit"), del = op && !strcmp(op, "delete");
    if (!add && !edit && !del) fz_throw(ctx, FZ_ERROR_GENERIC, "a bad link change");
    const char *uri = orv_pdf_json_string(orv_pdf_json_member(ctx, root, "uri", ORV_JSON_STRING));
    /* A uri takes precedence over a page when the request has both. A delete may come with
       neither. */
    if (uri) {
      if (!accepted_address(uri)) fz_throw(ctx, FZ_ERROR_GENERIC, "only web and mail addresses: %s", uri);
      target = fz_strdup(ctx, uri);
    } else if (orv_pdf_json_get(root, "page")) {
      target = orv_pdf_read_link_target(ctx, pdf, root);
    } else if (!del) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "a link with no target");
    }
    fz_link *link = NULL;
    if (edit || del) {
      const orv_pdf_json_node *index = orv_pdf_json_member(ctx, root, "index", ORV_JSON_NUMBER);
      const char *expect = orv_pdf_json_string(orv_pdf_json_member(ctx, root, "expect", ORV_JSON_STRING));
      if (!index || !expect) fz_throw(ctx, FZ_ERROR_GENERIC, "a change that does not name its link");
      /* links keeps the head of the list for the always block to drop, while link walks along it.
         The list must outlive the delete below, which is handed one of its nodes. */
      link = links = fz_load_links(ctx, &page->super);
      double k = orv_pdf_json_number(index);
      /* The negated test catches NaN as well as negative numbers. An index past the end runs link
         to NULL, so both cases end in the same refusal below. */
      if (!(k >= 0)) link = NULL;
      for (int i = 0; link && i < (int)k; ++i) link = link->next;
      if (!link || strcmp(link->uri ? link->uri : "", expect))
        fz_throw(ctx, FZ_ERROR_GENERIC, "the link changed meanwhile");
    }
    /* The rectangle matters to an add alone and is read before the operation opens. */
    fz_rect rect = add ? orv_pdf_read_json_rect(ctx, orv_pdf_json_get(root, "rect"), 2) : fz_empty_rect;
    began = orv_pdf_begin_edit(ctx, pdf, "Change links");
    if (edit) {
      /* A destination would win over the new action, so the link keeps only the action. */
      pdf_obj *obj = link_object(ctx, pdf, page, number, (int)orv_pdf_json_number(orv_pdf_json_get(root, "index")));
      pdf_dict_del(ctx, obj, PDF_NAME(Dest));
      pdf_dict_put_drop(ctx, obj, PDF_NAME(A), pdf_new_action_from_link(ctx, pdf, target));
    }
    else if (del)
      pdf_delete_link(ctx, page, link);
    else
      fz_drop_link(ctx, pdf_create_link(ctx, page, rect, target));
    pdf_end_operation(ctx, pdf);
    began = 0;
  }
  fz_always(ctx) {
    fz_drop_link(ctx, links);
    fz_free(ctx, target);
    orv_pdf_json_drop(json);
    fz_drop_page(ctx, (fz_page *)page);
  }
  fz_catch(ctx) return orv_pdf_rollback(ctx, pdf, began);
  return 0;
}
