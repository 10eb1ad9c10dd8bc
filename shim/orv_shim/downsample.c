/* Copies with images above a resolution drawn anew at a lower one. MuPDF 1.21 has no image
 * rewriter, so the effective resolution of each image comes from its drawing matrices on the
 * pages, and an image above the threshold is redrawn at the target through MuPDF's own scaler
 * and stored losslessly in place of the old samples. */
#include "orv_pdf.h"
#include "internal.h"

#include <math.h>
#include <string.h>

enum { deepest_save = 256 };

typedef struct {
  int number;
  float dpi; /* the lowest of its uses: the largest it is shown */
} image_use;

/* The handlers receive a plain pdf_processor and cast it back to this type, so super has to stay
   the first member. The matrix in force is stack[depth], and uses collects the images of all pages
   with one entry per object number. */
typedef struct {
  pdf_processor super;
  pdf_obj *resources;
  fz_matrix stack[deepest_save];
  int depth;
  image_use *uses;
  int count, cap;
} image_walk;

static void walk_q(fz_context *ctx, pdf_processor *proc) {
  (void)ctx;
  image_walk *w = (image_walk *)proc;
  if (w->depth + 1 < deepest_save) {
    w->stack[w->depth + 1] = w->stack[w->depth];
    w->depth++;
  }
}

/* Dropping the top entry brings back the matrix that was in force at the matching q. A Q without
   its q finds depth 0 and changes nothing. */
static void walk_Q(fz_context *ctx, pdf_processor *proc) {
  (void)ctx;
  image_walk *w = (image_walk *)proc;
  if (w->depth > 0) w->depth--;
}

/* The new matrix goes on the left, so it applies before the one in force. Under a scale of 0.5, a
   cm of 612 0 0 792 0 0 leaves a = 306, and an image drawn then is 306 points wide. */
static void walk_cm(fz_context *ctx, pdf_processor *proc, float a, float b, float c, float d, float e, float f) {
  (void)ctx;
  image_walk *w = (image_walk *)proc;
  w->stack[w->depth] = fz_concat(fz_make_matrix(a, b, c, d, e, f), w->stack[w->depth]);
}

/* The handler is given only a name, so the page's resources are asked for the object behind it. An
   image that is not an indirect object has no number to rewrite it by later and is passed over. A
   repeated number only lowers the stored dpi, which keeps enough samples for the largest showing. */
static void walk_Do_image(fz_context *ctx, pdf_processor *proc, const char *name, fz_image *image) {
  image_walk *w = (image_walk *)proc;
  pdf_obj *obj = pdf_dict_gets(ctx, pdf_dict_get(ctx, w->resources, PDF_NAME(XObject)), name);
  if (!pdf_is_indirect(ctx, obj) || !image || image->w <= 0) return;
  fz_matrix m = w->stack[w->depth];
  /* Taking the length of (a, b) makes the measure independent of rotation: a quarter turn with a =
     0 and b = 612 still gives 612 points. At 2550 samples across, that is 2550 * 72 / 612 = 300
     dpi. */
  float shown = sqrtf(m.a * m.a + m.b * m.b); /* points across the image's width */
  float dpi = shown > 0 ? image->w * 72 / shown : 0;
  int num = pdf_to_num(ctx, obj);
  for (int i = 0; i < w->count; ++i) {
    if (w->uses[i].number == num) {
      if (dpi < w->uses[i].dpi) w->uses[i].dpi = dpi;
      return;
    }
  }
  if (w->count == w->cap) {
    w->cap = w->cap ? 2 * w->cap : 16;
    w->uses = fz_realloc_array(ctx, w->uses, w->cap, image_use);
  }
  w->uses[w->count].number = num;
  w->uses[w->count].dpi = dpi;
  w->count++;
}

/* Draws the image at the new size and stores those samples in its own object. */
static void redraw_image(fz_context *ctx, pdf_document *doc, int number, int width, int height) {
  pdf_obj *ref = pdf_new_indirect(ctx, doc, number, 0);
  fz_image *image = NULL, *smaller = NULL;
  fz_pixmap *pix = NULL;
  fz_device *dev = NULL;
  pdf_obj *added = NULL;
  fz_buffer *samples = NULL;
  /* MuPDF's fz_try is built on setjmp, so locals assigned inside it and read in fz_always need
     fz_var to hold their current values after a throw. */
  fz_var(image);
  fz_var(smaller);
  fz_var(pix);
  fz_var(dev);
  fz_var(added);
  fz_var(samples);
  fz_try(ctx) {
    image = pdf_load_image(ctx, doc, ref);
    fz_colorspace *cs = image->n == 1 ? fz_device_gray(ctx) : fz_device_rgb(ctx);
    pix = fz_new_pixmap(ctx, cs, width, height, NULL, 0);
    /* The pixmap has no alpha channel, so it starts out white and transparent parts of the image
       blend into white. */
    fz_clear_pixmap_with_value(ctx, pix, 255);
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    fz_fill_image(ctx, dev, image, fz_scale((float)width, (float)height), 1, fz_default_color_params);
    fz_close_device(ctx, dev);
    smaller = fz_new_image_from_pixmap(ctx, pix, NULL);
    added = pdf_add_image(ctx, doc, smaller);
    /* The raw stream is still encoded, so the Filter and DecodeParms of the added object must move
       over with the bytes. A key the added object lacks is deleted below, or the old value would
       describe the new samples. */
    samples = pdf_load_raw_stream(ctx, added);
    static const char *const replaced[] = {"Width", "Height", "BitsPerComponent", "ColorSpace", "Filter", "DecodeParms"};
    for (size_t i = 0; i < sizeof replaced / sizeof *replaced; ++i) {
      pdf_obj *value = pdf_dict_gets(ctx, added, replaced[i]);
      if (value)
        pdf_dict_puts(ctx, ref, replaced[i], value);
      else
        pdf_dict_dels(ctx, ref, replaced[i]);
    }
    /* The old decoding hints describe the old samples. */
    pdf_dict_del(ctx, ref, PDF_NAME(Decode));
    pdf_dict_del(ctx, ref, PDF_NAME(Mask));
    /* The final 1 says the bytes are already encoded, which keeps the Filter just copied. The
       object keeps its number, so whatever refers to it needs no change. */
    pdf_update_stream(ctx, doc, ref, samples, 1);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, samples);
    pdf_drop_obj(ctx, added);
    fz_drop_image(ctx, smaller);
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
    fz_drop_image(ctx, image);
    pdf_drop_obj(ctx, ref);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

typedef struct {
  int from, to;
} resolutions;

/* Runs in two passes: the content of each page is walked first, and images are redrawn only
   afterwards. An image may be shared between pages, so its lowest dpi is known only after the last
   page. */
static void downsample_hook(fz_context *ctx, pdf_document *copy, void *arg) {
  const resolutions *r = arg;
  if (r->to == 0) return;
  image_walk *walk = pdf_new_processor(ctx, sizeof *walk);
  walk->super.op_q = walk_q;
  walk->super.op_Q = walk_Q;
  walk->super.op_cm = walk_cm;
  walk->super.op_Do_image = walk_Do_image;
  fz_try(ctx) {
    int n = pdf_count_pages(ctx, copy);
    for (int i = 0; i < n; ++i) {
      pdf_obj *page = pdf_lookup_page_obj(ctx, copy, i);
      walk->resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
      /* Starting over at depth 0 with the identity keeps an unbalanced q on one page from carrying
         its matrix into the next. */
      walk->depth = 0;
      walk->stack[0] = fz_identity;
      pdf_process_contents(ctx, &walk->super, copy, walk->resources, pdf_dict_get(ctx, page, PDF_NAME(Contents)), NULL);
    }
    pdf_close_processor(ctx, &walk->super);
    for (int i = 0; i < walk->count; ++i) {
      image_use use = walk->uses[i];
      /* The threshold itself is still allowed: with from at 225, an image at exactly 225 dpi stays
         as it is. */
      if (!(use.dpi > r->from)) continue;
      pdf_obj *ref = pdf_new_indirect(ctx, copy, use.number, 0);
      int width = pdf_dict_get_int(ctx, ref, PDF_NAME(Width));
      int height = pdf_dict_get_int(ctx, ref, PDF_NAME(Height));
      int stencil = pdf_dict_get_bool(ctx, ref, PDF_NAME(ImageMask));
      pdf_drop_obj(ctx, ref);
      /* A stencil mask paints with the fill colour; redrawn as samples it would not. */
      if (stencil || width <= 0 || height <= 0) continue;
      /* At 300 dpi and a target of 150 the factor is 0.5, so 2551 samples across become
         ceil(1275.5) = 1276. As to is below from and from below the dpi, the factor stays under 1
         and nothing is enlarged. */
      double factor = r->to / use.dpi;
      int w = (int)ceil(width * factor), h = (int)ceil(height * factor);
      if (w < 1) w = 1;
      if (h < 1) h = 1;
      redraw_image(ctx, copy, use.number, w, h);
    }
  }
  fz_always(ctx) {
    /* The walk sets no drop handler, so its table has to be freed here, before the drop releases
       the struct that points to it. */
    fz_free(ctx, walk->uses);
    pdf_drop_processor(ctx, &walk->super);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_downsample_images(fz_context *ctx, fz_document *doc, const char *scratch, const char *output,
                              const char *password, int compress, int from, int to) {
  /* A target of 0 turns downsampling off, and the copy is then written with its images unchanged
     by the hook. Any other target must be at least 36 and below the threshold, so 150 from 225
     passes and 150 from 150 is refused. */
  if (to != 0 && (to < 36 || to >= from)) {
    char message[96];
    fz_snprintf(message, sizeof message, "a downsampling from %d to %d dpi", from, to);
    return orv_pdf_fail_with(message);
  }
  resolutions r = {from, to};
  fz_try(ctx) {
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = compress;
    options.do_compress_images = compress;
    options.do_compress_fonts = compress;
    orv_pdf_write_checked_copy(ctx, orv_pdf_pdf_of(ctx, doc), scratch, output, password, &options, downsample_hook, &r);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}
