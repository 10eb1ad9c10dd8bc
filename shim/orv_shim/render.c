/* Rendering and written copies: tiles, page images, the text of all pages, flattened copies,
 * repaired copies and the picture check. */
#include "orv_pdf.h"
#include "internal.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

/* Draws the part of the turned and scaled page that starts at pixel (x, y) into `out`, which must
   hold width * height * 4 bytes. An empty tile still loads the page, so a bad page number fails,
   but `out` stays untouched. */
int orv_pdf_render_tile(fz_context *ctx, fz_document *doc, int page, int rotation, int x, int y, int width, int height,
                        unsigned char *out, float scale) {
  fz_page *p = NULL;
  fz_pixmap *pix = NULL;
  fz_device *dev = NULL;
  /* The sums are made in 64 bits because the int sums further down would overflow: x = 2147483000
     with width 1000 gives 2147484000, above INT_MAX. */
  if ((long long)x + width > INT_MAX || (long long)y + height > INT_MAX)
    return orv_pdf_fail_with("a tile beyond the pixel range");
  /* These are set inside fz_try and read after a possible long jump, so without fz_var the cleanup
     could see stale values. */
  fz_var(p);
  fz_var(pix);
  fz_var(dev);
  fz_try(ctx) {
    p = fz_load_page(ctx, doc, page);
    fz_rect bounds = fz_bound_page(ctx, p);
    /* Turning about the origin can move the page to negative coordinates, so its box is measured
       after turning and shifted back to (0, 0). A 100 by 200 page at the origin, turned by 90 at
       scale 2, spans x from -400 to 0 and y from 0 to 200, and the shift is (400, 0). */
    fz_matrix ctm = fz_concat(fz_rotate((float)rotation), fz_scale(scale, scale));
    fz_rect turned = fz_transform_rect(bounds, ctm);
    ctm = fz_concat(ctm, fz_translate(-turned.x0, -turned.y0));
    if (width > 0 && height > 0) {
      pix = fz_new_pixmap_with_bbox(ctx, fz_device_bgr(ctx), fz_make_irect(x, y, x + width, y + height), NULL, 0);
      /* The pixmap has no alpha, so white here is the paper colour, and also what a tile shows
         where it reaches past the page. */
      fz_clear_pixmap_with_value(ctx, pix, 255);
      dev = fz_new_draw_device(ctx, fz_identity, pix);
      fz_run_page(ctx, p, dev, ctm, NULL);
      /* Closing finishes the drawing and has to come before the samples are read; the drop in
         fz_always only frees the device. */
      fz_close_device(ctx, dev);
      const unsigned char *samples = fz_pixmap_samples(ctx, pix);
      ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
      /* Widens three bytes a pixel (blue, green, red) to four, with an opaque last byte. Source
         rows step by the pixmap's stride, while rows in `out` are packed at width * 4. */
      for (int i = 0; i < height; ++i) {
        const unsigned char *row = samples + i * stride;
        unsigned char *dst = out + (size_t)i * (size_t)width * 4;
        for (int j = 0; j < width; ++j) {
          dst[4 * j + 0] = row[3 * j + 0];
          dst[4 * j + 1] = row[3 * j + 1];
          dst[4 * j + 2] = row[3 * j + 2];
          dst[4 * j + 3] = 255;
        }
      }
    }
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, p);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}

/* The gathered warnings without the line feed after the last. */
static const char *warning_text(char *copy, size_t size) {
  /* Longer text is cut to size - 1 bytes. The result points into the caller's buffer and lives as
     long as that does. */
  fz_strlcpy(copy, orv_pdf_warnings(), size);
  size_t n = strlen(copy);
  while (n > 0 && copy[n - 1] == '\n') copy[--n] = 0;
  return copy;
}

/* The most a page image may hold, in bytes of pixels: an A3 page at the highest resolution fits,
 * while a page box of a kilometre asks for more memory than any machine has. */
#define ORV_PAGE_IMAGE_CAP ((int64_t)1 << 30)

/* Draws one whole page to a PNG at `path`. Returns 0 when nothing warned, the nonzero result of
   orv_pdf_release_warnings when the page was drawn with warnings, and orv_pdf_fail's value when
   there is no image. */
int orv_pdf_render_page(fz_context *ctx, fz_document *doc, int page, const char *path, float dpi) {
  /* Written as a negated range so that NaN, which fails both comparisons, is refused too. The
     return comes before warnings are caught, so there is nothing to release. */
  if (!(dpi >= 18 && dpi <= 1200)) return orv_pdf_fail_with("a resolution outside 18 to 1200 dpi");
  fz_page *p = NULL;
  fz_pixmap *pix = NULL;
  int warned = 0;
  fz_var(p);
  fz_var(pix);
  fz_var(warned);
  orv_pdf_catch_warnings(ctx);
  fz_try(ctx) {
    /* Page units are 1/72 inch, so 144 dpi gives a scale of 2. */
    fz_matrix ctm = fz_scale(dpi / 72, dpi / 72);
    p = fz_load_page(ctx, doc, page);
    fz_irect area = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, p), ctm));
    /* The size is worked out before any pixels are allocated, and in 64 bits, as 100000 by 100000
       pixels already need 30 billion bytes. An A3 page at 1200 dpi is about 14033 by 19850 pixels,
       or 836 million bytes, and stays under the cap. */
    int64_t bytes = (int64_t)(area.x1 - (int64_t)area.x0) * (area.y1 - (int64_t)area.y0) * 3;
    if (bytes > ORV_PAGE_IMAGE_CAP)
      fz_throw(ctx, FZ_ERROR_GENERIC, "page %d is too large to draw at %g dpi", page + 1, dpi);
    pix = fz_new_pixmap_from_page(ctx, p, ctm, fz_device_rgb(ctx), 0);
    /* The file says the resolution it was drawn at; MuPDF's pixmaps otherwise say 96. */
    fz_set_pixmap_resolution(ctx, pix, (int)lroundf(dpi), (int)lroundf(dpi));
    /* A page that warned was still drawn, as the tiles draw it: the caller notes the warnings. */
    warned = orv_pdf_release_warnings(ctx);
    fz_save_pixmap_as_png(ctx, pix, path);
  }
  fz_always(ctx) {
    /* Repeats the release for the path where drawing threw before the one above. The result is
       ignored here, because `warned` already holds the one that counts. */
    orv_pdf_release_warnings(ctx);
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, p);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return warned;
}

/* Writes the text of the pages in order to `path`. Unlike orv_pdf_render_page, it treats a warning
   as a failure, since a warning may mean that text is missing. */
int orv_pdf_write_text(fz_context *ctx, fz_document *doc, const char *path) {
  fz_output *out = NULL;
  fz_stext_page *text = NULL;
  fz_buffer *buf = NULL;
  fz_var(out);
  fz_var(text);
  fz_var(buf);
  orv_pdf_catch_warnings(ctx);
  fz_try(ctx) {
    out = fz_new_output_with_path(ctx, path, 0);
    int n = fz_count_pages(ctx, doc);
    for (int i = 0; i < n; ++i) {
      /* A form feed stands between pages and not after the last, so three pages give two of them
         and an empty page still keeps its place. */
      if (i > 0) fz_write_byte(ctx, out, 12);
      text = fz_new_stext_page_from_page_number(ctx, doc, i, NULL);
      buf = fz_new_buffer_from_stext_page(ctx, text);
      fz_write_buffer(ctx, out, buf);
      fz_drop_buffer(ctx, buf);
      /* Cleared after the drop, as is `text` below: if the next page throws, fz_always would
         otherwise drop the same object twice. */
      buf = NULL;
      fz_drop_stext_page(ctx, text);
      text = NULL;
    }
    if (orv_pdf_release_warnings(ctx)) {
      char copy[4096];
      fz_throw(ctx, FZ_ERROR_GENERIC, "the text did not read whole: %s", warning_text(copy, sizeof copy));
    }
    /* Flushes what is still buffered, and a write error shows up here. Dropping the output without
       closing it would not write the rest. */
    fz_close_output(ctx, out);
  }
  fz_always(ctx) {
    orv_pdf_release_warnings(ctx);
    fz_drop_buffer(ctx, buf);
    fz_drop_stext_page(ctx, text);
    fz_drop_output(ctx, out);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}

/* Save and restore operators of a page's content that find no partner. */
typedef struct {
  /* Must stay the first member: the callbacks get a pdf_processor pointer and cast it back to
     q_balance. */
  pdf_processor super;
  /* Saves open at this point of the content; at its end, the saves that were never restored. */
  int depth;
  /* Restores met while nothing was open. They are counted apart, so a later save cannot cancel
     them. */
  int unmatched_restores;
} q_balance;

static void count_q(fz_context *ctx, pdf_processor *proc) {
  (void)ctx;
  ((q_balance *)proc)->depth++;
}

/* For the content "Q q q Q" the first Q has no partner and counts as unmatched, and the last
   closes one of the two saves: the end is one unmatched restore and a depth of 1. */
static void count_Q(fz_context *ctx, pdf_processor *proc) {
  (void)ctx;
  q_balance *b = (q_balance *)proc;
  if (b->depth > 0)
    b->depth--;
  else
    b->unmatched_restores++;
}

/* Runs the page's content through a processor that draws nothing. Only q and Q have handlers; the
   other operators are parsed and passed over. */
static void count_q_balance(fz_context *ctx, pdf_document *doc, pdf_obj *page, int *restores, int *saves) {
  q_balance *proc = pdf_new_processor(ctx, sizeof *proc);
  proc->super.op_q = count_q;
  proc->super.op_Q = count_Q;
  fz_try(ctx) {
    pdf_obj *res = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    pdf_process_contents(ctx, &proc->super, doc, res, pdf_dict_get(ctx, page, PDF_NAME(Contents)), NULL);
    pdf_close_processor(ctx, &proc->super);
    *restores = proc->unmatched_restores;
    *saves = proc->depth;
  }
  fz_always(ctx) pdf_drop_processor(ctx, &proc->super);
  fz_catch(ctx) fz_rethrow(ctx);
}

/* The low three flag bits are Invisible (1), Hidden (2) and Print (4), and Print must be set alone
   among them. Flags 4 pass, and so do 68, as 68 & 7 is 4; flags 6 (printed but hidden) and 0 do
   not. */
static int printable_only(fz_context *ctx, pdf_annot *annot) {
  return (pdf_annot_flags(ctx, annot) & 7) == PDF_ANNOT_IS_PRINT;
}

/* Adds one annotation's appearance to the page's XObjects and appends to `buf` the operators that
   draw it. What would not print, links and popups add nothing. */
static void flatten_annotation(fz_context *ctx, pdf_annot *annot, int page_index, pdf_obj *xobjects, fz_buffer *buf) {
  if (!printable_only(ctx, annot)) return;
  enum pdf_annot_type type = pdf_annot_type(ctx, annot);
  if (type == PDF_ANNOT_LINK || type == PDF_ANNOT_POPUP) return;
  pdf_obj *obj = pdf_annot_obj(ctx, annot);
  /* flatten_hook has already asked for missing appearances to be made, so one still missing here
     cannot be drawn. The whole copy fails rather than silently losing the annotation. */
  if (!pdf_dict_getp(ctx, obj, "AP/N"))
    fz_throw(ctx, FZ_ERROR_SYNTAX, "a %s annotation on page %d cannot be drawn",
             pdf_to_name(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype))), page_index + 1);
  pdf_obj *ap = pdf_annot_ap(ctx, annot);
  /* An appearance can exist without a stream for the present state, as with an unticked check box
     that has only a drawing for its ticked state. There is nothing to draw then, and it is no
     error. */
  if (!ap) return;
  char name[32];
  /* Takes the first free name. Resources can be shared between pages, so names given for an
     earlier page may be there already: with OrvAnnot0 and OrvAnnot1 taken, this one becomes
     OrvAnnot2. */
  for (int i = 0;; ++i) {
    fz_snprintf(name, sizeof name, "OrvAnnot%d", i);
    if (!pdf_dict_gets(ctx, xobjects, name)) break;
  }
  pdf_dict_puts(ctx, xobjects, name, ap);
  /* The Do operator goes by Subtype to tell a form from an image, and an appearance stream may
     lack these entries. */
  pdf_dict_put(ctx, ap, PDF_NAME(Type), PDF_NAME(XObject));
  pdf_dict_put(ctx, ap, PDF_NAME(Subtype), PDF_NAME(Form));
  /* This matrix fits the appearance's box into the annotation's Rect. The q and Q around it keep
     it from reaching the next annotation. */
  fz_matrix m = pdf_annot_transform(ctx, annot);
  fz_append_printf(ctx, buf, "q %g %g %g %g %g %g cm /%s Do Q\n", m.a, m.b, m.c, m.d, m.e, m.f, name);
}

/* Turns the annotations of one page into page content. The old content is enclosed between a front
   stream of saves and a back stream that restores them and then draws the appearances. Appearances
   must have been brought up to date before. */
static void flatten_page(fz_context *ctx, pdf_document *doc, pdf_page *page, int page_index) {
  pdf_obj *obj = page->obj;
  pdf_obj *annots = pdf_dict_get(ctx, obj, PDF_NAME(Annots));
  if (pdf_array_len(ctx, annots) == 0) return;
  fz_buffer *front = NULL, *back = NULL;
  pdf_obj *kept = NULL;
  fz_var(front);
  fz_var(back);
  fz_var(kept);
  fz_try(ctx) {
    pdf_obj *res = pdf_dict_get(ctx, obj, PDF_NAME(Resources));
    /* An inherited Resources is entered on the page itself, and a page without any gets an empty
       one, so the XObject names have a place to go. */
    if (!res) {
      res = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources));
      if (res)
        pdf_dict_put(ctx, obj, PDF_NAME(Resources), res);
      else
        res = pdf_dict_put_dict(ctx, obj, PDF_NAME(Resources), 2);
    }
    pdf_obj *xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    if (!xobjects) xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 4);

    int restores = 0, saves = 0;
    count_q_balance(ctx, doc, obj, &restores, &saves);
    /* One more pair than the balance needs: a page that changes its matrix outside any save
       would otherwise move the drawn annotations with it. */
    front = fz_new_buffer(ctx, 16);
    /* With one unmatched restore and one unmatched save, as in "Q q", the front holds two q and
       the back two Q. The depth runs 2, then 1 and 2 through the content, then back to 0, and the
       drawing starts from the page's initial state. */
    for (int i = 0; i <= restores; ++i) fz_append_string(ctx, front, "q\n");
    back = fz_new_buffer(ctx, 256);
    for (int i = 0; i <= saves; ++i) fz_append_string(ctx, back, "Q\n");

    /* Widgets are kept in a list of their own, so both lists are walked; fields end up above the
       other annotations. */
    for (pdf_annot *a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a)) flatten_annotation(ctx, a, page_index, xobjects, back);
    for (pdf_annot *w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w)) flatten_annotation(ctx, w, page_index, xobjects, back);

    /* Links stay clickable, and the other annotations leave the list, including hidden ones that
       were not drawn. `annots` is borrowed from the page, so it is read to its end before the new
       array takes its place. */
    kept = pdf_new_array(ctx, doc, 4);
    for (int i = 0; i < pdf_array_len(ctx, annots); ++i) {
      pdf_obj *a = pdf_array_get(ctx, annots, i);
      if (pdf_name_eq(ctx, pdf_dict_get(ctx, a, PDF_NAME(Subtype)), PDF_NAME(Link))) pdf_array_push(ctx, kept, a);
    }
    pdf_dict_put(ctx, obj, PDF_NAME(Annots), kept);

    pdf_obj *contents = pdf_dict_get(ctx, obj, PDF_NAME(Contents));
    /* Contents may be one stream, an array or missing. It is made an array so that streams can go
       on either side: a single stream A becomes front, A, back. The page then owns `list`, and
       `contents` only borrows it. */
    if (!pdf_is_array(ctx, contents)) {
      pdf_obj *list = pdf_new_array(ctx, doc, 3);
      if (contents) pdf_array_push(ctx, list, contents);
      pdf_dict_put_drop(ctx, obj, PDF_NAME(Contents), list);
      contents = list;
    }
    pdf_array_insert_drop(ctx, contents, pdf_add_stream(ctx, doc, front, NULL, 0), 0);
    pdf_array_push_drop(ctx, contents, pdf_add_stream(ctx, doc, back, NULL, 0));
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, kept);
    fz_drop_buffer(ctx, front);
    fz_drop_buffer(ctx, back);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Changes the document it is given page by page: missing appearances are requested,
   pdf_update_page makes them, and flatten_page draws them into the content. Changing this order
   would leave flatten_page without appearances. */
static void flatten_hook(fz_context *ctx, pdf_document *copy, void *arg) {
  (void)arg;
  int n = pdf_count_pages(ctx, copy);
  for (int i = 0; i < n; ++i) {
    pdf_page *page = pdf_load_page(ctx, copy, i);
    fz_try(ctx) {
      for (pdf_annot *a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a))
        if (printable_only(ctx, a) && !pdf_dict_get(ctx, pdf_annot_obj(ctx, a), PDF_NAME(AP))) pdf_annot_request_resynthesis(ctx, a);
      for (pdf_annot *w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w))
        if (printable_only(ctx, w) && !pdf_dict_get(ctx, pdf_annot_obj(ctx, w), PDF_NAME(AP))) pdf_annot_request_resynthesis(ctx, w);
      pdf_update_page(ctx, page);
      flatten_page(ctx, copy, page, i);
    }
    fz_always(ctx) fz_drop_page(ctx, &page->super);
    fz_catch(ctx) fz_rethrow(ctx);
  }
  /* With the widgets gone the form has nothing left to show. It goes after the last page, because
     making a field's appearance can need the form's default fonts and text style. */
  pdf_dict_del(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, copy), PDF_NAME(Root)), PDF_NAME(AcroForm));
}

int orv_pdf_write_flattened(fz_context *ctx, fz_document *doc, const char *scratch, const char *output,
                            const char *password) {
  fz_try(ctx) {
    pdf_write_options options = pdf_default_write_options;
    /* MuPDF's default keeps the encryption of the source; the flattened copy is written without
       any. */
    options.do_encrypt = PDF_ENCRYPT_NONE;
    orv_pdf_write_checked_copy(ctx, orv_pdf_pdf_of(ctx, doc), scratch, output, password, &options, flatten_hook, NULL);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}

int orv_pdf_was_repaired(fz_context *ctx, fz_document *doc) {
  int r = 0;
  fz_try(ctx) r = pdf_was_repaired(ctx, orv_pdf_pdf_of(ctx, doc));
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return r ? 1 : 0;
}

/* An output over a descriptor the caller made and keeps. */
static void fd_write(fz_context *ctx, void *state, const void *data, size_t n) {
  int fd = *(int *)state;
  const char *p = data;
  /* write may take fewer bytes than asked: if 5000 of 8192 go out, the loop carries on with the
     other 3192. A signal before any byte was written just means another try, and a result of 0 is
     an error so that the loop cannot spin. */
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write the repaired copy: %s", strerror(errno));
    p += w;
    n -= (size_t)w;
  }
}

static void fd_seek(fz_context *ctx, void *state, int64_t offset, int whence) {
  if (lseek(*(int *)state, offset, whence) < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek in the repaired copy: %s", strerror(errno));
}

/* Gives the descriptor's own position. MuPDF adds the bytes still in its buffer, and the offsets
   in the written cross-reference table depend on the sum. */
static int64_t fd_tell(fz_context *ctx, void *state) {
  off_t at = lseek(*(int *)state, 0, SEEK_CUR);
  if (at < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot tell in the repaired copy: %s", strerror(errno));
  return at;
}

/* A repaired file's encryption dictionary may be read again after its key is made, and MuPDF
 * then decrypts its strings like any object's: a copy written with them refuses every password.
 * Its strings are put back as the file holds them. */
static void keep_encryption_dict(fz_context *ctx, pdf_document *doc) {
  pdf_obj *ref = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Encrypt));
  /* Without encryption there is nothing to keep, and a dictionary held directly in the trailer has
     no object of its own to read again. */
  if (!doc->crypt || !pdf_is_indirect(ctx, ref)) return;
  int num = pdf_to_num(ctx, ref);
  if (num <= 0 || num >= pdf_xref_len(ctx, doc)) return;
  pdf_xref_entry *x = pdf_get_xref_entry_no_null(ctx, doc, num);
  /* Type 'n' marks an object that lies at its own offset in the file, which is what the seek below
     needs. */
  if (x->type != 'n') return;
  pdf_obj *raw = NULL;
  fz_var(raw);
  fz_try(ctx) {
    int found = 0, gen = 0;
    int64_t stream_at = 0;
    /* Parsing straight from the file gives the strings as they stand there, since decryption takes
       place when MuPDF loads an object into its cache. */
    fz_seek(ctx, doc->file, x->ofs, SEEK_SET);
    raw = pdf_parse_ind_obj(ctx, doc, doc->file, &found, &gen, &stream_at, NULL);
    pdf_obj *dict = pdf_resolve_indirect(ctx, ref);
    int changed = 0;
    /* The offset may lead to another object in a damaged file, so the number found there has to
       match before its strings are used. */
    if (found == num && pdf_is_dict(ctx, raw) && pdf_is_dict(ctx, dict))
      for (int i = 0; i < pdf_dict_len(ctx, raw); ++i) {
        pdf_obj *value = pdf_dict_get_val(ctx, raw, i);
        if (pdf_is_string(ctx, value) && pdf_objcmp(ctx, value, pdf_dict_get(ctx, dict, pdf_dict_get_key(ctx, raw, i))))
          changed = 1;
      }
    if (changed) {
      /* The change is made as one operation, so that orv_pdf_save_repaired can undo it along with
         the page tree mends. */
      pdf_begin_operation(ctx, doc, "Keep the encryption dictionary");
      fz_try(ctx) {
        for (int i = 0; i < pdf_dict_len(ctx, raw); ++i) {
          pdf_obj *value = pdf_dict_get_val(ctx, raw, i);
          if (pdf_is_string(ctx, value)) pdf_dict_put(ctx, dict, pdf_dict_get_key(ctx, raw, i), value);
        }
      }
      fz_always(ctx) pdf_end_operation(ctx, doc);
      fz_catch(ctx) fz_rethrow(ctx);
    }
  }
  fz_always(ctx) pdf_drop_obj(ctx, raw);
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Mends the document in place and writes it whole to `fd`, which stays open. On success the mends
   remain in the open document; on failure they are undone and -1 is returned. */
int orv_pdf_save_repaired(fz_context *ctx, fz_document *doc, int fd) {
  fz_output *out = NULL;
  pdf_document *pdf = NULL;
  int before = -1, steps = 0;
  fz_var(out);
  fz_var(pdf);
  fz_var(before);
  fz_try(ctx) {
    pdf = orv_pdf_pdf_of(ctx, doc);
    /* Marks the place in the undo history before the first mend. It stays -1 if even this fails,
       which tells the catch below that there is nothing to take back. */
    before = pdf_undoredo_state(ctx, pdf, &steps);
    pdf_write_options options = pdf_default_write_options;
    options.do_garbage = 1;
    orv_pdf_mend_page_tree(ctx, pdf);
    keep_encryption_dict(ctx, pdf);
    /* The state is the address of the parameter, so the output must be dropped before this
       function returns. No drop callback is given, which leaves the descriptor to the caller. */
    out = fz_new_output(ctx, 8192, &fd, fd_write, NULL, NULL);
    out->seek = fd_seek;
    out->tell = fd_tell;
    pdf_write_document(ctx, pdf, out, &options);
    fz_close_output(ctx, out);
  }
  fz_always(ctx) fz_drop_output(ctx, out);
  fz_catch(ctx) {
    /* The error is recorded before the undo, whose own fz_try could replace the caught message. */
    orv_pdf_fail(ctx);
    /* Without its copy the document stays in use: the mends made for the copy are taken back. */
    if (before >= 0) {
      /* If the history stood at 2 and the mends made it 4, this undoes two steps. A failure here
         is added to the first error instead of hiding it. */
      fz_try(ctx) {
        while (pdf_undoredo_state(ctx, pdf, &steps) > before) pdf_undo(ctx, pdf);
        orv_pdf_forget_resource_tables(ctx, pdf);
      }
      fz_catch(ctx) orv_pdf_append_error(ctx, "taking the mend back");
    }
    return -1;
  }
  return 0;
}

/* A stream over a descriptor that the stream owns and closes: the repaired copy is read through
 * the descriptor it was written through, as it has no name. */
typedef struct {
  int fd;
  unsigned char buffer[16384];
} fd_stream;

/* Refills the buffer and hands back its first byte as already read, or EOF at the end. `pos` is
   the file position at `wp`: after a first read of 16384 bytes it is 16384, and with one byte
   consumed MuPDF works out a position of 1. */
static int fd_stream_next(fz_context *ctx, fz_stream *stm, size_t max) {
  (void)max;
  fd_stream *state = stm->state;
  ssize_t n;
  do n = read(state->fd, state->buffer, sizeof state->buffer);
  while (n < 0 && errno == EINTR);
  if (n < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read the repaired copy: %s", strerror(errno));
  stm->rp = state->buffer;
  stm->wp = state->buffer + n;
  stm->pos += n;
  if (n == 0) return EOF;
  return *stm->rp++;
}

static void fd_stream_seek(fz_context *ctx, fz_stream *stm, int64_t offset, int whence) {
  fd_stream *state = stm->state;
  off_t at = lseek(state->fd, offset, whence);
  if (at < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek in the repaired copy: %s", strerror(errno));
  stm->pos = at;
  /* Empties the buffer, so the next read fetches from the new place instead of serving old bytes. */
  stm->rp = stm->wp = state->buffer;
}

static void fd_stream_drop(fz_context *ctx, void *state) {
  close(((fd_stream *)state)->fd);
  fz_free(ctx, state);
}

/* Takes over `fd` whatever the outcome: on success the document's stream closes it, on failure it
   is closed here or by the stream's drop. `out` is set on success alone. */
int orv_pdf_open_repaired(fz_context *ctx, int fd, fz_document **out) {
  fz_stream *stm = NULL;
  fz_document *doc = NULL;
  int held = 0;
  fz_var(stm);
  fz_var(held);
  fz_try(ctx) {
    fd_stream *state = fz_malloc_struct(ctx, fd_stream);
    state->fd = fd;
    /* From here the stream's drop closes the descriptor, also when making the stream fails. */
    held = 1;
    stm = fz_new_stream(ctx, state, fd_stream_next, fd_stream_drop);
    stm->seek = fd_stream_seek;
    /* The descriptor shares its position with the writing before, which may have left it at the
       end. */
    fz_seek(ctx, stm, 0, SEEK_SET);
    doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
  }
  /* The document holds its own reference to the stream, so ours goes on success as well. */
  fz_always(ctx) fz_drop_stream(ctx, stm);
  fz_catch(ctx) {
    if (!held) close(fd);
    return orv_pdf_fail(ctx);
  }
  *out = doc;
  return 0;
}

/* Decodes each image stream once and throws the bytes away, to learn whether it can be read.
   Failures become warnings, so one broken picture does not end the check, and the result is what
   orv_pdf_release_warnings returns for them. */
int orv_pdf_check_pictures(fz_context *ctx, fz_document *doc) {
  pdf_document *pdf = pdf_document_from_fz_document(ctx, doc);
  if (!pdf) return orv_pdf_fail_with("not a PDF");
  orv_pdf_catch_warnings(ctx);
  int n = 0;
  fz_try(ctx) n = pdf_xref_len(ctx, pdf);
  /* `n` is still 0 here, so the loop is skipped, and the warning under number 0 keeps the failure
     from passing as a clean result. */
  fz_catch(ctx) fz_warn(ctx, "picture 0: %s", fz_caught_message(ctx));
  /* Starts at 1 because object 0 heads the list of free objects and is never a picture. */
  for (int i = 1; i < n; ++i) {
    pdf_obj *ref = NULL;
    fz_buffer *buf = NULL;
    fz_var(ref);
    fz_var(buf);
    fz_try(ctx) {
      ref = pdf_new_indirect(ctx, pdf, i, 0);
      if (pdf_is_stream(ctx, ref) && pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Subtype)), PDF_NAME(Image)))
        buf = pdf_load_stream_number(ctx, pdf, i);
    }
    fz_always(ctx) {
      fz_drop_buffer(ctx, buf);
      pdf_drop_obj(ctx, ref);
    }
    fz_catch(ctx) fz_warn(ctx, "picture %d: %s", i, fz_caught_message(ctx));
  }
  return orv_pdf_release_warnings(ctx);
}
