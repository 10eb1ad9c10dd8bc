/* Redaction: a copy with what lies under marked regions removed, read back and checked. */
#include "orv_pdf.h"
#include "internal.h"

#include <math.h>
#include <string.h>

typedef struct {
  /* Counted from 0. */
  int page;
  /* In the space of a page run under the identity matrix, where one unit is one pixel in the
     checks below. */
  fz_rect rect;
} region;

typedef struct {
  region *list;
  /* Entries filled so far; read_regions raises it after an entry is complete. */
  int count;
} region_list;

/* Rectangles that only touch do not overlap: one ending at x = 100 and one starting there have an
   intersection of zero width, which counts as empty. */
static int overlaps(fz_rect a, fz_rect b) { return !fz_is_empty_rect(fz_intersect_rect(a, b)); }

static void read_regions(fz_context *ctx, pdf_document *pdf, const char *request, region_list *regions) {
  orv_pdf_json *json = orv_pdf_parse_request(ctx, request);
  fz_try(ctx) {
    const orv_pdf_json_node *list = orv_pdf_json_root(json);
    int n = orv_pdf_json_size(list);
    if (orv_pdf_json_type(list) != ORV_JSON_ARRAY || n == 0) fz_throw(ctx, FZ_ERROR_GENERIC, "nothing marked to remove");
    int pages = pdf_count_pages(ctx, pdf);
    /* The array goes straight into the caller's struct, so orv_pdf_redact frees it even when a
       later entry throws. */
    regions->list = fz_malloc_array(ctx, n, region);
    for (int i = 0; i < n; ++i) {
      const orv_pdf_json_node *e = orv_pdf_json_at(list, i);
      const orv_pdf_json_node *page = orv_pdf_json_get(e, "page");
      double p = orv_pdf_json_number(page);
      /* Written as a negated range so that a NaN is refused too. In a document of 3 pages the
         values from 0 up to but not including 3 pass, and the cast below cuts off a fraction, so
         1.5 means page 1. */
      if (orv_pdf_json_type(page) != ORV_JSON_NUMBER || !(p >= 0 && p < pages) || !orv_pdf_json_get(e, "rect"))
        fz_throw(ctx, FZ_ERROR_GENERIC, "a region off the pages");
      regions->list[i].page = (int)p;
      regions->list[i].rect = orv_pdf_read_json_rect(ctx, orv_pdf_json_get(e, "rect"), 1);
      regions->count = i + 1;
    }
  }
  fz_always(ctx) orv_pdf_json_drop(json);
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Deletes the annotations, then the widgets with their fields, that overlap the region. */
static void remove_annotations_in_region(fz_context *ctx, pdf_document *pdf, pdf_page *page, fz_rect rect) {
  /* MuPDF keeps widgets in a list apart from the other annotations, hence the two passes. */
  for (int widgets = 0; widgets < 2; ++widgets) {
    int again = 1;
    /* Deleting an annotation makes a unusable for stepping on, so the search restarts from the
       head of the list after a deletion. It ends because a restart happens only after one entry
       has gone. */
    while (again) {
      again = 0;
      pdf_annot *a = widgets ? pdf_first_widget(ctx, page) : pdf_first_annot(ctx, page);
      for (; a; a = widgets ? pdf_next_widget(ctx, a) : pdf_next_annot(ctx, a)) {
        if (!overlaps(pdf_bound_annot(ctx, a), rect)) continue;
        /* The extra reference keeps the object alive past pdf_delete_annot, because
           orv_pdf_unlink_field still needs it to find the field. */
        pdf_obj *obj = pdf_keep_obj(ctx, pdf_annot_obj(ctx, a));
        fz_try(ctx) {
          pdf_delete_annot(ctx, page, a);
          if (widgets) orv_pdf_unlink_field(ctx, pdf, obj);
        }
        fz_always(ctx) pdf_drop_obj(ctx, obj);
        fz_catch(ctx) fz_rethrow(ctx);
        again = 1;
        break;
      }
    }
  }
}

/* Passed to orv_pdf_write_checked_copy, which supplies the copy to change. Pages without a region
   are skipped. On a marked page the order matters: text is normalised, old annotations are
   removed, and only then are the redaction marks created. Marks created earlier would overlap
   their own regions and be deleted by remove_annotations_in_region. */
static void redact_hook(fz_context *ctx, pdf_document *copy, void *arg) {
  const region_list *regions = arg;
  int pages = pdf_count_pages(ctx, copy);
  for (int p = 0; p < pages; ++p) {
    int marked = 0;
    for (int i = 0; i < regions->count; ++i) marked |= regions->list[i].page == p;
    if (!marked) continue;
    pdf_page *page = pdf_load_page(ctx, copy, p);
    fz_try(ctx) {
      /* 1.21's redaction starts the text object after one it emptied where that one ended, which
         moves its text off its place; our own filter pass first gives each its place outright. */
      pdf_filter_options normalise = {0};
      normalise.sanitize = 1;
      orv_pdf_filter_page(ctx, copy, page, &normalise, NULL, NULL);
      for (int i = 0; i < regions->count; ++i)
        if (regions->list[i].page == p) remove_annotations_in_region(ctx, copy, page, regions->list[i].rect);
      for (int i = 0; i < regions->count; ++i) {
        if (regions->list[i].page != p) continue;
        pdf_annot *annot = pdf_create_annot(ctx, page, PDF_ANNOT_REDACT);
        pdf_set_annot_rect(ctx, annot, regions->list[i].rect);
        /* Gives up only the reference returned by the creation; the page still holds the mark for
           pdf_redact_page. */
        pdf_drop_annot(ctx, annot);
      }
      /* The first field asks for black boxes over the regions, which count_light_pixels later
         relies on. The second clears only the covered pixels of an image and does not drop the
         whole image. */
      pdf_redact_options options = {1, PDF_REDACT_IMAGE_PIXELS};
      pdf_redact_page(ctx, copy, page, &options);
      /* The structure tree can repeat page text in its own entries, and a thumbnail can still show
         the page as it was, so both are dealt with after the content. */
      orv_pdf_prune_structure_tree(ctx, copy, page);
      pdf_dict_dels(ctx, page->obj, "Thumb");
    }
    fz_always(ctx) fz_drop_page(ctx, (fz_page *)page);
    fz_catch(ctx) fz_rethrow(ctx);
  }
}

/* Verification on the written file. */

static int count_chars_in_region(fz_context *ctx, fz_document *doc, int page, fz_rect rect) {
  fz_stext_page *text = fz_new_stext_page_from_page_number(ctx, doc, page, NULL);
  int n = 0;
  for (fz_stext_block *b = text->first_block; b; b = b->next) {
    if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line *l = b->u.t.first_line; l; l = l->next)
      for (fz_stext_char *c = l->first_char; c; c = c->next) {
        fz_rect box = fz_rect_from_quad(c->quad);
        /* A tenth is taken off each side, so a box from 0 to 10 is tested as 1 to 9. A
           neighbouring character whose box merely grazes the region, say one starting at 9.5, is
           then not counted as left over. */
        float dx = (box.x1 - box.x0) / 10, dy = (box.y1 - box.y0) / 10;
        box.x0 += dx, box.x1 -= dx, box.y0 += dy, box.y1 -= dy;
        n += overlaps(box, rect);
      }
  }
  fz_drop_stext_page(ctx, text);
  return n;
}

static int count_light_pixels(fz_context *ctx, fz_page *page, fz_rect rect) {
  fz_irect box = fz_round_rect(fz_intersect_rect(rect, fz_bound_page(ctx, page)));
  /* The outermost pixels are dropped because antialiasing blends them with what lies beside the
     region. A region less than 3 pixels wide or high has nothing left inside and gives 0. */
  if (!(box.x0 + 1 < box.x1 - 1 && box.y0 + 1 < box.y1 - 1)) return 0;
  box.x0 += 1, box.y0 += 1, box.x1 -= 1, box.y1 -= 1;
  fz_pixmap *pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, NULL, 0);
  fz_device *dev = NULL;
  int n = 0;
  fz_var(dev);
  fz_try(ctx) {
    /* Starting from white means that a spot where no black box was painted counts as light. */
    fz_clear_pixmap_with_value(ctx, pix, 255);
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    fz_run_page(ctx, page, dev, fz_identity, NULL);
    fz_close_device(ctx, dev);
    const unsigned char *s = pix->samples;
    /* The pixmap has no alpha, hence 3 bytes a pixel. A pixel passes as black only with all three
       at 40 or less: 40, 40, 40 is not counted, 41, 40, 40 is. Rows advance by stride, which need
       not equal the pixel bytes. */
    for (int y = 0; y < pix->h; ++y, s += pix->stride)
      for (int x = 0; x < pix->w; ++x) n += !(s[3 * x] <= 40 && s[3 * x + 1] <= 40 && s[3 * x + 2] <= 40);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return n;
}

typedef struct {
  /* Must stay first, since the callbacks cast the fz_device pointer to counting_device. */
  fz_device super;
  const region_list *regions;
  int page;
  int count;
} counting_device;

static int on_any_region(counting_device *d, fz_rect bounds) {
  for (int i = 0; i < d->regions->count; ++i)
    if (d->regions->list[i].page == d->page && overlaps(bounds, d->regions->list[i].rect)) return 1;
  return 0;
}

static int is_black(fz_context *ctx, fz_colorspace *cs, const float *color, fz_color_params params) {
  /* Without a colour space there is no colour to judge, so the drawing is treated as not black and
     gets counted. */
  if (!cs) return 0;
  float rgb[3];
  fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, NULL, params);
  return rgb[0] <= 0.02f && rgb[1] <= 0.02f && rgb[2] <= 0.02f;
}

static void count_fill_path(fz_context *ctx, fz_device *dev, const fz_path *path, int even_odd, fz_matrix ctm,
                            fz_colorspace *cs, const float *color, float alpha, fz_color_params params) {
  (void)even_odd, (void)alpha;
  counting_device *d = (counting_device *)dev;
  fz_rect bounds = fz_bound_path(ctx, path, NULL, ctm);
  if (!on_any_region(d, bounds)) return;
  if (is_black(ctx, cs, color, params)) {
    /* The redaction's own black box. */
    for (int i = 0; i < d->regions->count; ++i) {
      /* A black fill is excused only if all four of its edges lie within 1 unit of one region. For
         a region from x = 100 to 200, a fill from 100.4 to 199.8 passes, while one from 100 to 150
         is counted although it is black. */
      fz_rect r = d->regions->list[i].rect;
      if (d->regions->list[i].page == d->page && fabsf(r.x0 - bounds.x0) < 1 && fabsf(r.y0 - bounds.y0) < 1 &&
          fabsf(r.x1 - bounds.x1) < 1 && fabsf(r.y1 - bounds.y1) < 1)
        return;
    }
  }
  d->count += 1;
}

static void count_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke,
                              fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha,
                              fz_color_params params) {
  (void)cs, (void)color, (void)alpha, (void)params;
  counting_device *d = (counting_device *)dev;
  /* Passing the stroke widens the bounds by the line width, so a thick line running just outside a
     region still counts. Black strokes get no exception, as the redaction's boxes are fills. */
  d->count += on_any_region(d, fz_bound_path(ctx, path, stroke, ctm));
}

static void count_fill_shade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm, float alpha,
                             fz_color_params params) {
  (void)alpha, (void)params;
  counting_device *d = (counting_device *)dev;
  d->count += on_any_region(d, fz_bound_shade(ctx, shade, ctm));
}

static void count_fill_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                                  const float *color, float alpha, fz_color_params params) {
  (void)image, (void)alpha;
  counting_device *d = (counting_device *)dev;
  /* Images and masks are drawn on the unit square, so its transform gives their bounds on the
     page. */
  if (on_any_region(d, fz_transform_rect(fz_unit_rect, ctm)) && !is_black(ctx, cs, color, params)) d->count += 1;
}

/* Visible picture pixels under one region: opaque, neither near white nor near black. */
static int count_image_pixels(fz_context *ctx, fz_image *image, fz_matrix ctm, fz_rect rect) {
  fz_irect box = fz_round_rect(fz_intersect_rect(fz_transform_rect(fz_unit_rect, ctm), rect));
  if (fz_is_empty_irect(box)) return 0;
  /* The border pixels are left out as in count_light_pixels, but a box of 2 pixels or less in
     either direction is kept whole, so a thin overlap is still examined. */
  if (box.x1 - box.x0 > 2 && box.y1 - box.y0 > 2) box.x0 += 1, box.y0 += 1, box.x1 -= 1, box.y1 -= 1;
  fz_pixmap *pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, NULL, 1);
  fz_device *dev = NULL;
  int n = 0;
  fz_var(dev);
  fz_try(ctx) {
    /* Cleared to transparent, so pixels that the image does not paint keep an alpha of 0 and are
       not counted. */
    fz_clear_pixmap(ctx, pix);
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    fz_fill_image(ctx, dev, image, ctm, 1, fz_default_color_params);
    fz_close_device(ctx, dev);
    const unsigned char *s = pix->samples;
    for (int y = 0; y < pix->h; ++y, s += pix->stride)
      for (int x = 0; x < pix->w; ++x) {
        const unsigned char *p = s + 4 * x;
        /* A pixel of 200, 100, 50 at full alpha counts. 220, 220, 220 is taken as white and 30,
           30, 30 as black, so neither does. */
        int white = p[0] >= 216 && p[1] >= 216 && p[2] >= 216, black = p[0] <= 39 && p[1] <= 39 && p[2] <= 39;
        n += p[3] > 200 && !white && !black;
      }
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return n;
}

static void count_fill_image(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha,
                             fz_color_params params) {
  (void)alpha, (void)params;
  counting_device *d = (counting_device *)dev;
  for (int i = 0; i < d->regions->count; ++i)
    if (d->regions->list[i].page == d->page) d->count += count_image_pixels(ctx, image, ctm, d->regions->list[i].rect);
}

static int count_drawings(fz_context *ctx, fz_page *page, const region_list *regions, int number) {
  /* Callbacks left unset are skipped by MuPDF. Text is thus not counted here but in
     count_chars_in_region, and clips are ignored, so a shape that a clip would hide still counts. */
  counting_device *d = fz_new_derived_device(ctx, counting_device);
  d->super.fill_path = count_fill_path;
  d->super.stroke_path = count_stroke_path;
  d->super.fill_shade = count_fill_shade;
  d->super.fill_image = count_fill_image;
  d->super.fill_image_mask = count_fill_image_mask;
  d->regions = regions;
  d->page = number;
  int n = 0;
  fz_try(ctx) {
    fz_run_page(ctx, page, &d->super, fz_identity, NULL);
    fz_close_device(ctx, &d->super);
    n = d->count;
  }
  fz_always(ctx) fz_drop_device(ctx, &d->super);
  fz_catch(ctx) fz_rethrow(ctx);
  return n;
}

/* Opens the written file anew, so the checks see what a reader would get and not the objects in
   memory. The totals only have to be zero; a character under two overlapping regions is counted
   twice, which does not change the outcome. */
static void verify_redaction(fz_context *ctx, const char *output, const char *password, const region_list *regions,
                             fz_buffer *report) {
  fz_document *doc = fz_open_document(ctx, output);
  fz_page *page = NULL;
  fz_var(page);
  fz_try(ctx) {
    if (fz_needs_password(ctx, doc) && !fz_authenticate_password(ctx, doc, password ? password : ""))
      fz_throw(ctx, FZ_ERROR_GENERIC, "the written file refused its password");
    pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
    int text = 0, light = 0, objects = 0;
    for (int i = 0; i < regions->count; ++i) {
      text += count_chars_in_region(ctx, doc, regions->list[i].page, regions->list[i].rect);
      page = fz_load_page(ctx, doc, regions->list[i].page);
      light += count_light_pixels(ctx, page, regions->list[i].rect);
      objects += pdf_dict_gets(ctx, ((pdf_page *)page)->obj, "Thumb") != NULL;
      fz_drop_page(ctx, page);
      /* Reset after the drop, because the fz_always block drops page again; it ignores NULL. */
      page = NULL;
    }
    int pages = fz_count_pages(ctx, doc);
    for (int p = 0; p < pages; ++p) {
      page = fz_load_page(ctx, doc, p);
      objects += count_drawings(ctx, page, regions, p);
      fz_drop_page(ctx, page);
      page = NULL;
    }
    /* A file with more than one version would still carry its earlier content, so exactly 1 is
       required even if the other counts are zero. */
    int versions = pdf_count_versions(ctx, pdf);
    /* Filled before the test, but it reaches the caller only on success. Two clean regions give
       {"regions":2,"text":0,"light":0,"objects":0,"versions":1}. */
    fz_append_printf(ctx, report, "{\"regions\":%d,\"text\":%d,\"light\":%d,\"objects\":%d,\"versions\":%d}",
                     regions->count, text, light, objects, versions);
    if (text || light || objects || versions != 1)
      fz_throw(ctx, FZ_ERROR_SYNTAX,
               "the written file still holds what was removed: %d characters, %d light pixels, %d drawings, %d "
               "versions",
               text, light, objects, versions);
  }
  fz_always(ctx) {
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_redact(fz_context *ctx, fz_document *doc, const char *request, const char *scratch, const char *output,
                   const char *password, unsigned char **bytes, size_t *length) {
  region_list regions = {NULL, 0};
  fz_buffer *report = NULL;
  unsigned char *data = NULL;
  size_t n = 0;
  fz_var(report);
  fz_try(ctx) {
    pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
    read_regions(ctx, pdf, request, &regions);
    /* The checked copy is written whole, renumbered, as one version: earlier versions go. */
    orv_pdf_write_checked_copy(ctx, pdf, scratch, output, password, NULL, redact_hook, &regions);
    report = fz_new_buffer(ctx, 128);
    verify_redaction(ctx, output, password, &regions, report);
    /* Extraction moves the bytes out of the buffer, so dropping report below does not free them
       and the caller owns them. On failure neither bytes nor length is written. */
    n = fz_buffer_extract(ctx, report, &data);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, report);
    fz_free(ctx, regions.list);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  *bytes = data;
  *length = n;
  return 0;
}
