/* Page operations: delete, move, rotate, crop, insert blank or from a file, and written copies of
 * the whole document or of chosen pages. Each change is one journal operation. */
#include "orv_pdf.h"
#include "internal.h"

#include <stdlib.h>
#include <string.h>

/* Changes the page list of an open PDF and writes changed copies of it. The public page operations
   pack their arguments into a page_edit and hand a static edit function to orv_pdf_run_edit; that
   function checks its input before it begins the journal operation. Inserting from a file runs its
   own operation: source links are detached, pages grafted, form fields and annotations merged, and
   links rebuilt last, all through one graft map. Written copies go through a snapshot that is
   reopened and changed, so extraction leaves the open document's pages as they are. Page removal
   is shared by deletion and extraction, and also clears links, outline targets and form fields
   that led to the removed pages. */
static void check_page_list(fz_context *ctx, pdf_document *pdf, const int *pages, int count) {
  if (count <= 0) fz_throw(ctx, FZ_ERROR_GENERIC, "no pages given");
  int n = pdf_count_pages(ctx, pdf);
  for (int i = 0; i < count; ++i) {
    int p = pages[i];
    /* Strictly ascending order also rules out duplicates: {1, 3} passes and {2, 2} does not.
       Deleting from the back, comparing the count with the page total and the matching walk in
       keep_pages_hook all depend on this. */
    if (p < 0 || p >= n || (i > 0 && p <= pages[i - 1]))
      fz_throw(ctx, FZ_ERROR_GENERIC, "page %d is out of order or range", p);
  }
}

/* Compares instead of subtracting, because a difference of two ints could overflow. qsort and
   bsearch must share this order. */
static int compare_ints(const void *a, const void *b) {
  int x = *(const int *)a, y = *(const int *)b;
  return x < y ? -1 : x > y;
}

/* The set must already be sorted with compare_ints. The test of n keeps bsearch away from a NULL
   set, which is what orv_pdf_remove_pages holds when the removed pages have no annotations with
   object numbers. */
static int sorted_has(const int *set, int n, int value) {
  return n > 0 && bsearch(&value, set, (size_t)n, sizeof *set, compare_ints) != NULL;
}

/* The destination array an annotation or outline item names, resolving named destinations. */
static pdf_obj *resolve_dest(fz_context *ctx, pdf_document *doc, pdf_obj *dest) {
  /* The name is looked up first because the result may itself be a dictionary that wraps the array
     in D, which the next step unwraps. The result is borrowed, so callers do not drop it. */
  if (pdf_is_name(ctx, dest) || pdf_is_string(ctx, dest)) dest = pdf_lookup_dest(ctx, doc, dest);
  if (pdf_is_dict(ctx, dest)) dest = pdf_dict_get(ctx, dest, PDF_NAME(D));
  return pdf_is_array(ctx, dest) ? dest : NULL;
}

/* Serves link annotations and outline items alike, since both carry Dest or A. A direct Dest wins;
   an action counts only when it is a GoTo, so a link to a web address gives NULL. */
static pdf_obj *link_dest(fz_context *ctx, pdf_document *doc, pdf_obj *obj) {
  pdf_obj *dest = pdf_dict_get(ctx, obj, PDF_NAME(Dest));
  if (!dest) {
    pdf_obj *action = pdf_dict_get(ctx, obj, PDF_NAME(A));
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo)))
      dest = pdf_dict_get(ctx, action, PDF_NAME(D));
  }
  return resolve_dest(ctx, doc, dest);
}

/* The first element of a destination array is the page. A destination that holds a page number
   there instead of a page dictionary gives NULL. */
pdf_obj *orv_pdf_link_target_page(fz_context *ctx, pdf_document *doc, pdf_obj *obj) {
  pdf_obj *dest = link_dest(ctx, doc, obj);
  pdf_obj *page = pdf_array_get(ctx, dest, 0);
  return pdf_is_dict(ctx, page) ? page : NULL;
}

/* Compares object numbers, not page positions: positions shift once pages are deleted, while the
   number of a page object stays the same. removed must be sorted. */
static int targets_removed(fz_context *ctx, pdf_document *doc, pdf_obj *obj, const int *removed, int n) {
  pdf_obj *page = orv_pdf_link_target_page(ctx, doc, obj);
  return page && pdf_is_indirect(ctx, page) && sorted_has(removed, n, pdf_to_num(ctx, page));
}

/* Walks siblings in the loop and children by recursion. The seen set ends the walk when Next or
   First leads back to an item already visited. */
static void prune_outline(fz_context *ctx, pdf_document *doc, pdf_obj *item, const int *removed, int n,
                          orv_pdf_seen *seen) {
  for (; item && !orv_pdf_seen_mark(ctx, seen, item); item = pdf_dict_get(ctx, item, PDF_NAME(Next))) {
    if (targets_removed(ctx, doc, item, removed, n)) {
      /* The item itself stays, with its title and children, and merely loses its target. Unlinking
         it would mean mending the sibling chain and the counts. */
      pdf_dict_del(ctx, item, PDF_NAME(Dest));
      pdf_dict_del(ctx, item, PDF_NAME(A));
    }
    prune_outline(ctx, doc, pdf_dict_get(ctx, item, PDF_NAME(First)), removed, n, seen);
  }
}

/* Whether a field stays once the listed pages and their annotations are gone. */
static int keep_field(fz_context *ctx, pdf_obj *field, const int *pages, int np, const int *annots, int na,
                      orv_pdf_seen *seen) {
  /* A field met a second time is reported as kept, so a loop in Kids ends here and does not cause
     a deletion. */
  if (orv_pdf_seen_mark(ctx, seen, field)) return 1;
  pdf_obj *kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
  if (kids) {
    /* Goes backwards because deleting entry i moves the later ones down. A parent stays as long as
       one kid is left: with two widgets of which one lay on a removed page, the field lives on
       with the other. */
    for (int i = pdf_array_len(ctx, kids) - 1; i >= 0; --i)
      if (!keep_field(ctx, pdf_array_get(ctx, kids, i), pages, np, annots, na, seen)) pdf_array_delete(ctx, kids, i);
    return pdf_array_len(ctx, kids) > 0;
  }
  /* A field without kids that is not a widget has no place on a page, so removing pages cannot
     take it away. */
  if (!pdf_name_eq(ctx, pdf_dict_get(ctx, field, PDF_NAME(Subtype)), PDF_NAME(Widget))) return 1;
  if (pdf_is_indirect(ctx, field) && sorted_has(annots, na, pdf_to_num(ctx, field))) return 0;
  pdf_obj *p = pdf_dict_get(ctx, field, PDF_NAME(P));
  /* P catches a widget that names a removed page but was not listed in that page's Annots. */
  return !(pdf_is_indirect(ctx, p) && sorted_has(pages, np, pdf_to_num(ctx, p)));
}

/* list holds ascending 0-based positions. Inside, pages and annots hold object numbers instead,
   gathered while the positions are still valid and used for the clean-up after the pages have left
   the tree. The function opens no journal operation, so a caller working on a journalled document
   must have begun one. */
void orv_pdf_remove_pages(fz_context *ctx, pdf_document *doc, const int *list, int count) {
  int *pages = NULL, *annots = NULL;
  int na = 0, cap = 0;
  orv_pdf_seen seen;
  orv_pdf_seen_init(ctx, &seen);
  /* Both pointers are assigned inside fz_try and freed in fz_always, so they need fz_var to keep
     their values across the longjmp of a throw. */
  fz_var(pages);
  fz_var(annots);
  fz_try(ctx) {
    pages = fz_malloc_array(ctx, count, int);
    for (int i = 0; i < count; ++i) {
      pdf_obj *page = pdf_lookup_page_obj(ctx, doc, list[i]);
      pages[i] = pdf_to_num(ctx, page);
      pdf_obj *list_annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
      int n = pdf_array_len(ctx, list_annots);
      for (int k = 0; k < n; ++k) {
        pdf_obj *a = pdf_array_get(ctx, list_annots, k);
        /* A direct annotation has no object number to be recognised by later, so it is left out of
           the set. */
        if (!pdf_is_indirect(ctx, a)) continue;
        if (na == cap) {
          cap = cap ? 2 * cap : 16;
          annots = fz_realloc_array(ctx, annots, cap, int);
        }
        annots[na++] = pdf_to_num(ctx, a);
      }
    }
    /* sorted_has searches by bisection, and object numbers need not follow page order, so both
       sets are sorted before their first use. */
    qsort(pages, (size_t)count, sizeof *pages, compare_ints);
    if (na) qsort(annots, (size_t)na, sizeof *annots, compare_ints);

    /* From the last to the first, so that the positions still to come stay right: with {1, 3},
       deleting 1 first would turn old page 3 into page 2. */
    for (int i = count - 1; i >= 0; --i) pdf_delete_page(ctx, doc, list[i]);

    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    prune_outline(ctx, doc, pdf_dict_getp(ctx, root, "Outlines/First"), pages, count, &seen);

    int left = pdf_count_pages(ctx, doc);
    /* Links on the remaining pages that lead to a removed page are deleted whole, unlike outline
       items, which stay without a target. */
    for (int i = 0; i < left; ++i) {
      pdf_obj *list_annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, i), PDF_NAME(Annots));
      for (int k = pdf_array_len(ctx, list_annots) - 1; k >= 0; --k) {
        pdf_obj *a = pdf_array_get(ctx, list_annots, k);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, a, PDF_NAME(Subtype)), PDF_NAME(Link)) &&
            targets_removed(ctx, doc, a, pages, count))
          pdf_array_delete(ctx, list_annots, k);
      }
    }

    /* The set is used again for the form fields and dropped once more in fz_always, so
       orv_pdf_seen_drop must leave it empty and ready for use. */
    orv_pdf_seen_drop(ctx, &seen);
    pdf_obj *fields = pdf_dict_getp(ctx, root, "AcroForm/Fields");
    for (int i = pdf_array_len(ctx, fields) - 1; i >= 0; --i)
      if (!keep_field(ctx, pdf_array_get(ctx, fields, i), pages, count, annots, na, &seen))
        pdf_array_delete(ctx, fields, i);
  }
  fz_always(ctx) {
    orv_pdf_seen_drop(ctx, &seen);
    fz_free(ctx, pages);
    fz_free(ctx, annots);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Arguments of one page operation, passed through the void pointer of orv_pdf_run_edit. Each entry
   point sets what its edit function reads and the rest stays zero. The pointers are borrowed from
   the caller and need to live only for the call. */
typedef struct {
  const int *pages;
  int count;
  int place, angle;
  const float *margins;
  float width, height;
} page_edit;

static void delete_pages(fz_context *ctx, orv_pdf_edit *e, void *arg) {
  const page_edit *a = arg;
  check_page_list(ctx, e->pdf, a->pages, a->count);
  /* The list has no duplicates, so a count equal to the page total means every page is named. */
  if (a->count == pdf_count_pages(ctx, e->pdf)) fz_throw(ctx, FZ_ERROR_GENERIC, "a PDF keeps at least one page");
  orv_pdf_edit_begin(ctx, e, "Delete pages");
  orv_pdf_remove_pages(ctx, e->pdf, a->pages, a->count);
}

int orv_pdf_delete_pages(fz_context *ctx, fz_document *doc, const int *pages, int count) {
  page_edit a = {.pages = pages, .count = count};
  return orv_pdf_run_edit(ctx, doc, delete_pages, &a);
}

/* place is a gap in the numbering before the move, from 0 (in front of the first page) to the page
   count (after the last). */
static void move_pages(fz_context *ctx, orv_pdf_edit *e, void *arg) {
  const page_edit *a = arg;
  pdf_document *pdf = e->pdf;
  check_page_list(ctx, pdf, a->pages, a->count);
  if (a->place < 0 || a->place > pdf_count_pages(ctx, pdf))
    fz_throw(ctx, FZ_ERROR_GENERIC, "no place %d to move to", a->place);
  /* The pages are held in an array of the record's object while they are out of the tree. */
  e->obj = pdf_new_array(ctx, pdf, a->count);
  for (int i = 0; i < a->count; ++i) pdf_array_push(ctx, e->obj, pdf_lookup_page_obj(ctx, pdf, a->pages[i]));
  orv_pdf_edit_begin(ctx, e, "Move pages");
  for (int i = a->count - 1; i >= 0; --i) pdf_delete_page(ctx, pdf, a->pages[i]);
  /* Pages taken out from before the gap shift it down. Moving {1, 4} to place 3 in a document of
     five pages gives below 1 and d 2: pages 0 2 3 remain, and inserting at 2 and 3 gives 0 2 1 4
     3. */
  int below = 0;
  for (int i = 0; i < a->count; ++i) below += a->pages[i] < a->place;
  int d = a->place - below;
  for (int i = 0; i < a->count; ++i) pdf_insert_page(ctx, pdf, d + i, pdf_array_get(ctx, e->obj, i));
}

int orv_pdf_move_pages(fz_context *ctx, fz_document *doc, const int *pages, int count, int place) {
  page_edit a = {.pages = pages, .count = count, .place = place};
  return orv_pdf_run_edit(ctx, doc, move_pages, &a);
}

static void rotate_pages(fz_context *ctx, orv_pdf_edit *e, void *arg) {
  const page_edit *a = arg;
  check_page_list(ctx, e->pdf, a->pages, a->count);
  if (a->angle % 90 != 0) fz_throw(ctx, FZ_ERROR_GENERIC, "a turn of %d degrees", a->angle);
  orv_pdf_edit_begin(ctx, e, "Rotate pages");
  for (int i = 0; i < a->count; ++i) {
    pdf_obj *page = pdf_lookup_page_obj(ctx, e->pdf, a->pages[i]);
    /* The present angle may come from a parent node of the page tree. The new one is written on
       the page itself, so other pages under that node are not turned with it. */
    int r = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
    /* Both remainders in 64 bits: r and angle may each be near the int limits. */
    long long turned = (((long long)r % 360 + (long long)a->angle % 360) % 360 + 360) % 360;
    /* The result lies in 0 to 359 even for negative input: 270 turned by 180 gives 90, and 0
       turned by -90 gives 270. */
    pdf_dict_put_int(ctx, page, PDF_NAME(Rotate), turned);
  }
}

int orv_pdf_rotate_pages(fz_context *ctx, fz_document *doc, const int *pages, int count, int angle) {
  page_edit a = {.pages = pages, .count = count, .angle = angle};
  return orv_pdf_run_edit(ctx, doc, rotate_pages, &a);
}

static void crop_pages(fz_context *ctx, orv_pdf_edit *e, void *arg) {
  /* Maps margins of the displayed page (top, right, bottom, left) to sides of the unrotated page
     in the same order, one row for each quarter turn. With Rotate 90 the top margin goes to slot
     3, the left side, because the left edge of the page is shown at the top. */
  static const int slot_of[4][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 3, 0, 1}, {1, 2, 3, 0}};
  const page_edit *a = arg;
  const float *margins = a->margins;
  check_page_list(ctx, e->pdf, a->pages, a->count);
  int uncrop = margins[0] == 0 && margins[1] == 0 && margins[2] == 0 && margins[3] == 0;
  orv_pdf_edit_begin(ctx, e, "Crop pages");
  for (int i = 0; i < a->count; ++i) {
    pdf_obj *page = pdf_lookup_page_obj(ctx, e->pdf, a->pages[i]);
    if (uncrop) {
      pdf_dict_del(ctx, page, PDF_NAME(CropBox));
      continue;
    }
    /* Margins are measured from the MediaBox, not from an existing CropBox, so cropping again
       replaces the earlier crop and does not add to it. */
    fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
    int rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
    float unit = pdf_dict_get_real(ctx, page, PDF_NAME(UserUnit));
    /* A missing UserUnit reads as 0 and means 1. Margins come in points and boxes are in user
       units, so with a UserUnit of 2 a margin of 20 points becomes 10 units. */
    if (!(unit > 0)) unit = 1;
    int k = ((rotate % 360) + 360) % 360 / 90;
    float sl[4];
    for (int m = 0; m < 4; ++m) sl[slot_of[k][m]] = margins[m] / unit;
    fz_rect crop = fz_make_rect(media.x0 + sl[3], media.y0 + sl[2], media.x1 - sl[1], media.y1 - sl[0]);
    /* Written as negated comparisons so that a NaN margin is refused too; less than one unit in
       either direction counts as nothing left. */
    if (!(crop.x1 - crop.x0 >= 1) || !(crop.y1 - crop.y0 >= 1))
      fz_throw(ctx, FZ_ERROR_GENERIC, "the margins leave nothing of page %d", a->pages[i] + 1);
    pdf_dict_put_rect(ctx, page, PDF_NAME(CropBox), crop);
  }
}

int orv_pdf_crop_pages(fz_context *ctx, fz_document *doc, const int *pages, int count, const float margins[4]) {
  page_edit a = {.pages = pages, .count = count, .margins = margins};
  return orv_pdf_run_edit(ctx, doc, crop_pages, &a);
}

static void insert_blank_page(fz_context *ctx, orv_pdf_edit *e, void *arg) {
  const page_edit *a = arg;
  pdf_document *pdf = e->pdf;
  /* The negated size tests also refuse NaN. A place equal to the page count appends the page. */
  if (a->place < 0 || a->place > pdf_count_pages(ctx, pdf) || !(a->width >= 1) || !(a->height >= 1))
    fz_throw(ctx, FZ_ERROR_GENERIC, "a blank page at %d of %g by %g", a->place, a->width, a->height);
  orv_pdf_edit_begin(ctx, e, "Insert a blank page");
  pdf_obj *resources = pdf_new_dict(ctx, pdf, 0);
  /* The new page goes into the edit record, which holds it until it is in the tree. The page keeps
     its own reference to resources, so the local one is dropped whether or not the call succeeds. */
  fz_try(ctx) e->obj = pdf_add_page(ctx, pdf, fz_make_rect(0, 0, a->width, a->height), 0, resources, NULL);
  fz_always(ctx) pdf_drop_obj(ctx, resources);
  fz_catch(ctx) fz_rethrow(ctx);
  pdf_insert_page(ctx, pdf, a->place, e->obj);
}

int orv_pdf_insert_blank_page(fz_context *ctx, fz_document *doc, int place, float width, float height) {
  page_edit a = {.place = place, .width = width, .height = height};
  return orv_pdf_run_edit(ctx, doc, insert_blank_page, &a);
}

/* Inserting pages: the links of the inserted file that point inside it. */
typedef struct {
  /* A kept reference to the annotation in the source file; grafting it again through the same map
     finds its copy in the target. */
  pdf_obj *annot;
  /* 0-based page in the source; in the target it becomes place + page. */
  int page;
  /* The destination without its first element, that is the view part such as the fit mode and
     coordinates. Owned by the record. */
  pdf_obj *rest;
} link_record;

/* State shared by the steps that merge the inserted file's form. map must be the one the pages
   were grafted with, so that shared objects are copied once. renames maps a source font name to
   its name in the target and holds only fonts that had to change. da and q are grafted form
   defaults, NULL when the source has none. */
typedef struct {
  pdf_document *target;
  pdf_document *source;
  pdf_graft_map *map;
  pdf_obj *renames;
  pdf_obj *da;
  pdf_obj *q;
  int place;
} form_merge;

/* Ends a name inside a DA string. strchr also matches the terminating zero, so a zero byte counts
   as a delimiter. */
static int is_name_delimiter(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || strchr("/[]()<>{}%", c) != NULL;
}

static int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* Gives fonts in a default appearance the names merge_dr_fonts chose for them. With Helv renamed
   to Helv_2, "/Helv 12 Tf 0 g" becomes "/Helv_2 12 Tf 0 g". It must run once per field, since a
   second pass could rename a name that was already changed. */
static void rewrite_da_fonts(fz_context *ctx, form_merge *m, pdf_obj *field) {
  const char *da = pdf_dict_get_text_string(ctx, field, PDF_NAME(DA));
  if (!da[0] || pdf_dict_len(ctx, m->renames) == 0) return;
  fz_buffer *out = fz_new_buffer(ctx, strlen(da) + 16);
  fz_buffer *name = NULL;
  fz_var(name);
  fz_try(ctx) {
    name = fz_new_buffer(ctx, 32);
    const unsigned char *s = (const unsigned char *)da;
    while (*s) {
      if (*s != '/') {
        fz_append_byte(ctx, out, *s++);
        continue;
      }
      const unsigned char *start = ++s;
      fz_clear_buffer(ctx, name);
      while (*s && !is_name_delimiter(*s)) {
        int hi, lo;
        /* Escapes are decoded because the keys of renames are plain names: "#41" is looked up as
           "A". hex_value gives -1 for the terminator, so a "#" near the end of the string never
           makes this read past it. */
        if (*s == '#' && (hi = hex_value(s[1])) >= 0 && (lo = hex_value(s[2])) >= 0) {
          fz_append_byte(ctx, name, hi * 16 + lo);
          s += 3;
        } else {
          fz_append_byte(ctx, name, *s++);
        }
      }
      pdf_obj *renamed = pdf_dict_gets(ctx, m->renames, fz_string_from_buffer(ctx, name));
      fz_append_byte(ctx, out, '/');
      if (pdf_is_name(ctx, renamed)) {
        for (const unsigned char *r = (const unsigned char *)pdf_to_name(ctx, renamed); *r; ++r) {
          /* The reverse of the decoding above: a space in the new name is written as #20, since it
             would otherwise end the name. */
          if (*r < '!' || *r > '~' || strchr("#/[]()<>{}%", *r))
            fz_append_printf(ctx, out, "#%02X", *r);
          else
            fz_append_byte(ctx, out, *r);
        }
      } else {
        /* A name that was not renamed is copied from its source bytes, escapes included. */
        fz_append_data(ctx, out, start, (size_t)(s - start));
      }
    }
    pdf_dict_put_text_string(ctx, field, PDF_NAME(DA), fz_string_from_buffer(ctx, out));
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, name);
    fz_drop_buffer(ctx, out);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Only the top field receives the source form's defaults, because its kids inherit them. They are
   filled in before the fonts are rewritten, so a default DA gets the new font names as well. The
   rewrite replaces the field's entry and leaves the shared m->da alone. */
static void walk_merged_field(fz_context *ctx, form_merge *m, pdf_obj *field, int top, orv_pdf_seen *seen) {
  if (orv_pdf_seen_mark(ctx, seen, field)) return;
  if (top) {
    if (!pdf_dict_get(ctx, field, PDF_NAME(DA)) && m->da) pdf_dict_put(ctx, field, PDF_NAME(DA), m->da);
    if (!pdf_dict_get(ctx, field, PDF_NAME(Q)) && m->q) pdf_dict_put(ctx, field, PDF_NAME(Q), m->q);
  }
  rewrite_da_fonts(ctx, m, field);
  pdf_obj *kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
  for (int i = 0; i < pdf_array_len(ctx, kids); ++i) walk_merged_field(ctx, m, pdf_array_get(ctx, kids, i), 0, seen);
}

/* Looks at top-level fields only; names further down are qualified by their parents. */
static int field_name_taken(fz_context *ctx, pdf_obj *fields, const char *name) {
  for (int i = 0; i < pdf_array_len(ctx, fields); ++i)
    if (!strcmp(pdf_dict_get_text_string(ctx, pdf_array_get(ctx, fields, i), PDF_NAME(T)), name)) return 1;
  return 0;
}

static void merge_acroform_field(fz_context *ctx, form_merge *m, pdf_obj *field) {
  pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, m->target), PDF_NAME(Root));
  pdf_obj *fields = pdf_dict_getp(ctx, root, "AcroForm/Fields");
  if (!fields) {
    fields = pdf_new_array(ctx, m->target, 1);
    pdf_dict_putp_drop(ctx, root, "AcroForm/Fields", fields);
  }
  /* Several widgets can climb to the same top field. The first one merges it and the others stop
     here; otherwise the field would clash with its own name, be listed twice and have its fonts
     rewritten again. */
  for (int i = 0; i < pdf_array_len(ctx, fields); ++i)
    if (pdf_objcmp(ctx, pdf_array_get(ctx, fields, i), field) == 0) return;
  const char *given = pdf_dict_get_text_string(ctx, field, PDF_NAME(T));
  /* Room for the space, the digits of an int and the terminator. */
  size_t size = strlen(given) + 16;
  char *name = fz_malloc(ctx, size);
  orv_pdf_seen seen;
  orv_pdf_seen_init(ctx, &seen);
  fz_try(ctx) {
    fz_strlcpy(name, given, size);
    /* Tries "Name", then "Name 2", "Name 3" and so on. Fields of equal full name count as one
       field in a PDF, so without this an inserted form would share its values with the one already
       there. */
    for (int k = 2; field_name_taken(ctx, fields, name); ++k) fz_snprintf(name, size, "%s%s%d", given, " ", k);
    if (strcmp(name, given)) pdf_dict_put_text_string(ctx, field, PDF_NAME(T), name);
    walk_merged_field(ctx, m, field, 1, &seen);
    pdf_array_push(ctx, fields, field);
  }
  fz_always(ctx) {
    orv_pdf_seen_drop(ctx, &seen);
    fz_free(ctx, name);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

static void merge_dr_fonts(fz_context *ctx, form_merge *m) {
  pdf_obj *src_fonts = pdf_dict_getp(ctx, pdf_trailer(ctx, m->source), "Root/AcroForm/DR/Font");
  if (!pdf_is_dict(ctx, src_fonts)) return;
  pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, m->target), PDF_NAME(Root));
  pdf_obj *fonts = pdf_dict_getp(ctx, root, "AcroForm/DR/Font");
  if (!pdf_is_dict(ctx, fonts)) {
    fonts = pdf_new_dict(ctx, m->target, 4);
    pdf_dict_putp_drop(ctx, root, "AcroForm/DR/Font", fonts);
  }
  for (int i = 0; i < pdf_dict_len(ctx, src_fonts); ++i) {
    const char *name = pdf_to_name(ctx, pdf_dict_get_key(ctx, src_fonts, i));
    pdf_obj *grafted = pdf_graft_mapped_object(ctx, m->map, pdf_dict_get_val(ctx, src_fonts, i));
    fz_try(ctx) {
      char chosen[256];
      fz_strlcpy(chosen, name, sizeof chosen);
      /* Looks for a free name, or one that already stands for this very object. If the target has
         another font as F1, the source's F1 becomes F1_2, and F1 to F1_2 goes into renames. */
      for (int k = 2;; ++k) {
        pdf_obj *there = pdf_dict_gets(ctx, fonts, chosen);
        if (!there) {
          pdf_dict_puts(ctx, fonts, chosen, grafted);
          break;
        }
        if (pdf_is_indirect(ctx, there) && pdf_is_indirect(ctx, grafted) &&
            pdf_to_num(ctx, there) == pdf_to_num(ctx, grafted))
          break;
        fz_snprintf(chosen, sizeof chosen, "%s%s%d", name, "_", k);
      }
      if (strcmp(chosen, name)) pdf_dict_puts_drop(ctx, m->renames, name, pdf_new_name(ctx, chosen));
    }
    fz_always(ctx) pdf_drop_obj(ctx, grafted);
    fz_catch(ctx) fz_rethrow(ctx);
  }
}

/* Runs after the pages are grafted, as it looks them up at place + i. Defaults and fonts come
   first because merging a field reads da, q and renames. */
static void merge_acroform_defaults(fz_context *ctx, form_merge *m, int count) {
  pdf_obj *src_form = pdf_dict_getp(ctx, pdf_trailer(ctx, m->source), "Root/AcroForm");
  pdf_obj *da = pdf_dict_get(ctx, src_form, PDF_NAME(DA));
  pdf_obj *q = pdf_dict_get(ctx, src_form, PDF_NAME(Q));
  if (da) m->da = pdf_graft_mapped_object(ctx, m->map, da);
  if (q) m->q = pdf_graft_mapped_object(ctx, m->map, q);
  merge_dr_fonts(ctx, m);
  for (int i = 0; i < count; ++i) {
    pdf_obj *src_annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, m->source, i), PDF_NAME(Annots));
    if (!src_annots) continue;
    pdf_obj *page = pdf_lookup_page_obj(ctx, m->target, m->place + i);
    /* pdf_graft_mapped_page does not carry annotations over, so they are grafted here and attached
       to the new page. */
    pdf_obj *annots = pdf_graft_mapped_object(ctx, m->map, src_annots);
    pdf_dict_put_drop(ctx, page, PDF_NAME(Annots), annots);
    for (int k = 0; k < pdf_array_len(ctx, annots); ++k) {
      pdf_obj *annot = pdf_array_get(ctx, annots, k);
      /* P was removed in the source before grafting; it now names the page in the target. */
      pdf_dict_put(ctx, annot, PDF_NAME(P), page);
      if (!pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Widget))) continue;
      pdf_obj *top = annot;
      orv_pdf_seen seen;
      orv_pdf_seen_init(ctx, &seen);
      fz_try(ctx) {
        orv_pdf_seen_mark(ctx, &seen, top);
        /* Climbs to the top of the field tree, as AcroForm lists only root fields. The seen set
           ends a loop of Parent references, leaving the last new field as top. */
        for (pdf_obj *up; (up = pdf_dict_get(ctx, top, PDF_NAME(Parent))) && !orv_pdf_seen_mark(ctx, &seen, up);)
          top = up;
      }
      fz_always(ctx) orv_pdf_seen_drop(ctx, &seen);
      fz_catch(ctx) fz_rethrow(ctx);
      merge_acroform_field(ctx, m, top);
    }
  }
}

int orv_pdf_insert_pages(fz_context *ctx, fz_document *doc, int place, const char *path, int *inserted) {
  pdf_document *pdf = NULL, *src = NULL;
  link_record *links = NULL;
  int nlinks = 0, began = 0;
  form_merge m = {0};
  fz_var(pdf);
  fz_var(src);
  fz_var(links);
  fz_var(nlinks);
  fz_var(m);
  fz_var(began);
  fz_try(ctx) {
    pdf = orv_pdf_pdf_of(ctx, doc);
    if (place < 0 || place > pdf_count_pages(ctx, pdf)) fz_throw(ctx, FZ_ERROR_GENERIC, "no place %d to insert at", place);
    src = pdf_open_document(ctx, path);
    if (pdf_needs_password(ctx, src)) fz_throw(ctx, FZ_ERROR_GENERIC, "the file to insert is locked");
    int n = pdf_count_pages(ctx, src);

    int cap = 0;
    for (int i = 0; i < n; ++i) {
      pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, src, i), PDF_NAME(Annots));
      for (int k = 0; k < pdf_array_len(ctx, annots); ++k) {
        pdf_obj *annot = pdf_array_get(ctx, annots, k);
        pdf_obj *target = orv_pdf_link_target_page(ctx, src, annot);
        /* Grafting follows references, so a P left in place would pull the source page in a second
           time as a stray copy. The source is changed only in memory and is dropped without being
           saved. */
        pdf_dict_del(ctx, annot, PDF_NAME(P));
        int to = target ? pdf_lookup_page_number(ctx, src, target) : -1;
        if (to < 0) continue;
        if (nlinks == cap) {
          cap = cap ? 2 * cap : 8;
          links = fz_realloc_array(ctx, links, cap, link_record);
        }
        /* A copy, because several links may share one destination array through a name, and
           removing the page from the original would spoil it for the next. */
        pdf_obj *rest = pdf_copy_array(ctx, link_dest(ctx, src, annot));
        pdf_array_delete(ctx, rest, 0);
        links[nlinks].annot = pdf_keep_obj(ctx, annot);
        links[nlinks].page = to;
        links[nlinks].rest = rest;
        ++nlinks;
        /* The target is now held in the record. Both entries go so that the graft does not follow
           them into the source's pages; Dest is rebuilt further down. */
        pdf_dict_del(ctx, annot, PDF_NAME(Dest));
        pdf_dict_del(ctx, annot, PDF_NAME(A));
      }
    }

    m.target = pdf;
    m.source = src;
    m.place = place;
    m.map = pdf_new_graft_map(ctx, pdf);
    m.renames = pdf_new_dict(ctx, pdf, 4);
    began = orv_pdf_begin_edit(ctx, pdf, "Insert pages");
    for (int i = 0; i < n; ++i) pdf_graft_mapped_page(ctx, m.map, place + i, src, i);
    merge_acroform_defaults(ctx, &m, n);
    /* Comes after all pages are in, since a link may point forward to a later page. With place 3,
       a link to source page 2 gets page 5 of the target, both counted from 0. */
    for (int i = 0; i < nlinks; ++i) {
      pdf_obj *copy = pdf_graft_mapped_object(ctx, m.map, links[i].annot);
      fz_try(ctx) {
        pdf_obj *dest = pdf_new_array(ctx, pdf, 1 + pdf_array_len(ctx, links[i].rest));
        /* The annotation takes over the reference to the array, which is then filled in place. */
        pdf_dict_put_drop(ctx, copy, PDF_NAME(Dest), dest);
        pdf_array_push(ctx, dest, pdf_lookup_page_obj(ctx, pdf, place + links[i].page));
        for (int k = 0; k < pdf_array_len(ctx, links[i].rest); ++k) {
          pdf_obj *part = pdf_graft_mapped_object(ctx, m.map, pdf_array_get(ctx, links[i].rest, k));
          pdf_array_push_drop(ctx, dest, part);
        }
      }
      fz_always(ctx) pdf_drop_obj(ctx, copy);
      fz_catch(ctx) fz_rethrow(ctx);
    }
    pdf_end_operation(ctx, pdf);
    /* The operation is closed, so there is none left for the failure path to roll back. */
    began = 0;
    *inserted = n;
  }
  fz_always(ctx) {
    for (int i = 0; i < nlinks; ++i) {
      pdf_drop_obj(ctx, links[i].annot);
      pdf_drop_obj(ctx, links[i].rest);
    }
    fz_free(ctx, links);
    pdf_drop_obj(ctx, m.da);
    pdf_drop_obj(ctx, m.q);
    pdf_drop_obj(ctx, m.renames);
    pdf_drop_graft_map(ctx, m.map);
    pdf_drop_document(ctx, src);
  }
  fz_catch(ctx) return orv_pdf_rollback(ctx, pdf, began);
  return 0;
}

/* Saves the document as it stands to scratch, reopens that file and makes the changes there, so
   hook never touches the open document. opts may be NULL for the default options, and hook may be
   NULL for a plain copy. The scratch file is left for the caller to remove. */
void orv_pdf_write_checked_copy(fz_context *ctx, pdf_document *doc, const char *scratch, const char *output,
                                const char *password, const pdf_write_options *opts, orv_pdf_copy_hook *hook,
                                void *arg) {
  pdf_write_options options = opts ? *opts : pdf_default_write_options;
  pdf_document *copy = NULL;
  fz_var(copy);
  pdf_save_snapshot(ctx, doc, scratch);
  fz_try(ctx) {
    copy = pdf_open_document(ctx, scratch);
    /* The snapshot of an encrypted document is encrypted as well, so it has to be unlocked again
       before it can be read. */
    if (pdf_needs_password(ctx, copy) && !pdf_authenticate_password(ctx, copy, password ? password : ""))
      fz_throw(ctx, FZ_ERROR_GENERIC, "the written copy refused its password");
    if (hook) hook(ctx, copy, arg);
    orv_pdf_strip_signatures_of(ctx, copy);
    /* Set whatever the caller's options say: objects that nothing refers to any more, such as
       pages the hook removed, are left out of the output and the rest is renumbered. */
    options.do_garbage = 2;
    pdf_save_document(ctx, copy, output, &options);
  }
  fz_always(ctx) pdf_drop_document(ctx, copy);
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_save_copy(fz_context *ctx, fz_document *doc, const char *scratch, const char *output, const char *password) {
  fz_try(ctx) orv_pdf_write_checked_copy(ctx, orv_pdf_pdf_of(ctx, doc), scratch, output, password, NULL, NULL, NULL);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}

typedef struct {
  const int *pages;
  int count;
} kept_pages;

/* Turns the pages to keep into the pages to drop by walking both ascending sequences together: of
   five pages, keeping {1, 3} drops {0, 2, 4}. An unsorted list would leave k stuck and drop pages
   that were meant to stay. */
static void keep_pages_hook(fz_context *ctx, pdf_document *copy, void *arg) {
  const kept_pages *keep = arg;
  int n = pdf_count_pages(ctx, copy);
  int *drop = fz_malloc_array(ctx, n > 0 ? n : 1, int);
  int ndrop = 0;
  for (int p = 0, k = 0; p < n; ++p) {
    if (k < keep->count && keep->pages[k] == p)
      ++k;
    else
      drop[ndrop++] = p;
  }
  fz_try(ctx) {
    if (ndrop) orv_pdf_remove_pages(ctx, copy, drop, ndrop);
  }
  fz_always(ctx) fz_free(ctx, drop);
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_extract_pages(fz_context *ctx, fz_document *doc, const int *pages, int count, const char *scratch,
                          const char *output, const char *password) {
  fz_try(ctx) {
    pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
    /* Checked against the open document before anything is written; the snapshot has the same page
       numbering, so the list holds for the copy too. */
    check_page_list(ctx, pdf, pages, count);
    kept_pages keep = {pages, count};
    orv_pdf_write_checked_copy(ctx, pdf, scratch, output, password, NULL, keep_pages_hook, &keep);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}
