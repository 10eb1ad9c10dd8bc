/* Recognised text: a page read by the OCR engine into lines with their boxes, and the invisible
 * text layer that makes such lines searchable over the page's picture. MuPDF's own OCR device is
 * compiled out of the MuPDF we link, so the rendered page goes to Tesseract directly. */
#include "orv_pdf.h"
#include "internal.h"

#include <tesseract/capi.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* The engine is opened on the first page read rather than linked: it brings some forty libraries
 * (network, archives, its thread runtime) that every worker start would otherwise map and bind. */
#define OCR_FUNCTIONS(X)                                                                              \
  X(TessBaseAPICreate) X(TessBaseAPIDelete) X(TessBaseAPIEnd) X(TessBaseAPIGetIterator)             \
  X(TessBaseAPIInit3) X(TessBaseAPIRecognize) X(TessBaseAPISetImage) X(TessBaseAPISetSourceResolution) \
  X(TessBaseAPISetVariable) X(TessDeleteText) X(TessPageIteratorBoundingBox) X(TessResultIteratorDelete) \
  X(TessResultIteratorGetPageIteratorConst) X(TessResultIteratorGetUTF8Text) X(TessResultIteratorNext)

/* Works in two directions that share one record form, a line with its "rect" and "text". Reading
   renders a page, hands the pixels to the engine and writes the lines it finds as a JSON array,
   with pixel boxes scaled back to points. Writing checks a whole list of pages and lines first,
   then appends to each page a stream of invisible text stretched over the boxes, all as one
   journal operation. The engine's functions are reached through a process-wide table that
   open_engine must have filled before any call; the writing half does not need it. */
#define OCR_POINTER(name) __typeof__(name) *name;
/* The pointer types come from the prototypes in capi.h through __typeof__, which does not refer to
   the functions themselves, so the header can be used without linking the library. */
static struct {
  OCR_FUNCTIONS(OCR_POINTER)
} engine;

/* Throws when the engine's library cannot be opened or lacks a function; opened once. */
static void open_engine(fz_context *ctx) {
  /* Two statics hold three states: neither set means not tried yet, `opened` means the table is
     complete, and a text in `why` means an earlier try failed. A failure is remembered, so later
     calls throw the same message without another dlopen. */
  static int opened;
  static char why[300];
  if (!opened && !why[0]) {
    /* RTLD_NOW makes an unresolved function fail here, where it can be reported, and not in the
       middle of a page; RTLD_LOCAL keeps the engine's symbols from serving libraries loaded later. */
    void *library = dlopen(ORV_OCR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    const char *missing = NULL;
/* Storing through a void ** avoids a direct conversion from an object pointer to a function
   pointer, which ISO C does not define. The first name not found stops the remaining lookups and
   is the one reported. */
#define OCR_FIND(name) \
  if (library && !missing && !(*(void **)&engine.name = dlsym(library, #name))) missing = #name;
    OCR_FUNCTIONS(OCR_FIND)
#undef OCR_FIND
    if (!library) fz_snprintf(why, sizeof why, "no OCR engine: %s", dlerror());
    else if (missing) fz_snprintf(why, sizeof why, "no OCR engine: %s lacks %s", ORV_OCR_LIBRARY, missing);
    else opened = 1;
  }
  if (!opened) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", why);
}

/* One range maps each two-byte code to the same Unicode value, so code 0041 reads back as "A".
   That lets write_line use code points directly as character codes, with no table per document. */
static const char to_unicode[] =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "/CMapType 2 def\n"
    "1 begincodespacerange\n"
    "<0000> <FFFF>\n"
    "endcodespacerange\n"
    "1 beginbfrange\n"
    "<0000> <FFFF> <0000>\n"
    "endbfrange\n"
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n";

/* Writes the recognised lines of an RGB picture at dpi as OcrLine records, boxes in points. */
static void recognise(fz_context *ctx, fz_pixmap *pix, float dpi, const char *language, const char *folder,
                      fz_output *out) {
  /* Stands before the try because nothing has been acquired yet that a throw would leave behind. */
  open_engine(ctx);
  TessBaseAPI *api = engine.TessBaseAPICreate();
  TessResultIterator *it = NULL;
  fz_buffer *text = NULL;
  fz_var(it);
  fz_var(text);
  fz_try(ctx) {
    if (!api) fz_throw(ctx, FZ_ERROR_GENERIC, "no OCR engine");
    /* An empty folder is passed as NULL, which leaves the engine to its own default place for
       language data. */
    if (engine.TessBaseAPIInit3(api, folder && *folder ? folder : NULL, language) != 0)
      fz_throw(ctx, FZ_ERROR_GENERIC, "no OCR language data for %s in %s", language, folder);
    engine.TessBaseAPISetVariable(api, "debug_file", "/dev/null");
    /* The picture has no alpha, so pix->n is 3 bytes per pixel; the stride is passed apart because
       rows may be longer than w * n. */
    engine.TessBaseAPISetImage(api, pix->samples, pix->w, pix->h, pix->n, (int)pix->stride);
    engine.TessBaseAPISetSourceResolution(api, (int)(dpi + 0.5f));
    if (engine.TessBaseAPIRecognize(api, NULL) != 0)
      fz_throw(ctx, FZ_ERROR_GENERIC, "the OCR engine could not read the page");
    it = engine.TessBaseAPIGetIterator(api);
    /* Pixels to points: at 300 dpi the factor is 0.24, so pixel 1250 lands at 300 points. */
    fz_matrix back = fz_scale(72 / dpi, 72 / dpi);
    int first = 1;
    text = fz_new_buffer(ctx, 128);
    /* Without an iterator no record is written, and the caller's brackets make an empty list. */
    if (it) {
      const TessPageIterator *page = engine.TessResultIteratorGetPageIteratorConst(it);
      do {
        char *line = engine.TessResultIteratorGetUTF8Text(it, RIL_TEXTLINE);
        int l, t, r, b;
        /* In a do-while, `continue` still runs the loop condition, so the iterator moves on to the
           next line. */
        if (!line || !engine.TessPageIteratorBoundingBox(page, RIL_TEXTLINE, &l, &t, &r, &b)) {
          engine.TessDeleteText(line);
          continue;
        }
        /* The engine ends each line with a line feed, which is no character of the line. */
        size_t n = strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == ' ')) --n;
        /* The text is copied into a buffer the always block drops, so the engine's string can be
           freed before the output calls, which may throw. */
        fz_clear_buffer(ctx, text);
        fz_append_data(ctx, text, line, n);
        fz_terminate_buffer(ctx, text);
        engine.TessDeleteText(line);
        /* Blank lines are left out; check_layer would refuse an empty text if these records came
           back as a layer. */
        if (n == 0) continue;
        fz_rect box = fz_transform_rect(fz_make_rect((float)l, (float)t, (float)r, (float)b), back);
        fz_write_printf(ctx, out, "%s{\"rect\":[%g,%g,%g,%g],\"text\":", first ? "" : ",", box.x0, box.y0, box.x1,
                        box.y1);
        orv_pdf_json_escape(ctx, out, fz_string_from_buffer(ctx, text));
        fz_write_string(ctx, out, "}");
        first = 0;
      } while (engine.TessResultIteratorNext(it, RIL_TEXTLINE));
    }
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, text);
    /* The iterator points into results the API object owns, so it goes first. */
    if (it) engine.TessResultIteratorDelete(it);
    if (api) {
      engine.TessBaseAPIEnd(api);
      engine.TessBaseAPIDelete(api);
    }
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Carries the arguments of orv_pdf_ocr_page through the writer's single `arg`. The strings are
   borrowed and need to last only for that call. */
typedef struct {
  int page;
  float dpi;
  const char *language, *folder;
} ocr_request;

static void ocr_writer(fz_context *ctx, fz_document *doc, fz_output *out, void *arg) {
  const ocr_request *r = arg;
  fz_page *page = NULL;
  fz_pixmap *pix = NULL;
  fz_var(page);
  fz_var(pix);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, r->page);
    /* The scale takes 72 units per inch to `dpi`: a page 612 points wide becomes 2550 pixels at
       300 dpi. The final 0 asks for no alpha channel. */
    pix = fz_new_pixmap_from_page(ctx, page, fz_scale(r->dpi / 72, r->dpi / 72), fz_device_rgb(ctx), 0);
    fz_write_string(ctx, out, "[");
    recognise(ctx, pix, r->dpi, r->language, r->folder, out);
    fz_write_string(ctx, out, "]");
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_ocr_page(fz_context *ctx, fz_document *doc, int page, const char *language, const char *folder, float dpi,
                     unsigned char **bytes, size_t *length) {
  /* Written as a negated range so that NaN, for which both comparisons are false, is refused too. */
  if (!(dpi >= 72 && dpi <= 600)) {
    char message[64];
    fz_snprintf(message, sizeof message, "a resolution of %g dpi", dpi);
    return orv_pdf_fail_with(message);
  }
  ocr_request r = {page, dpi, language ? language : "", folder ? folder : ""};
  return orv_pdf_write_json(ctx, doc, ocr_writer, &r, bytes, length);
}

/* The text layer. */

static pdf_obj *ocr_font(fz_context *ctx, pdf_document *pdf) {
  /* Builds a Type0 font over one CID font and returns a reference the caller must drop. Text in it
     is shown in the invisible rendering mode, so its widths and its Unicode map matter, not the
     look of its glyphs. */
  pdf_obj *descriptor = NULL, *descendant = NULL, *font = NULL, *cmap = NULL;
  fz_buffer *buf = NULL;
  fz_var(descriptor);
  fz_var(descendant);
  fz_var(cmap);
  fz_var(buf);
  fz_var(font);
  fz_try(ctx) {
    descriptor = pdf_add_new_dict(ctx, pdf, 10);
    pdf_dict_put(ctx, descriptor, PDF_NAME(Type), PDF_NAME(FontDescriptor));
    pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), "GlyphLessFont");
    pdf_dict_put_int(ctx, descriptor, PDF_NAME(Flags), 5);
    pdf_dict_put_rect(ctx, descriptor, PDF_NAME(FontBBox), fz_make_rect(0, 0, 500, 1000));
    pdf_dict_put_int(ctx, descriptor, PDF_NAME(ItalicAngle), 0);
    pdf_dict_put_int(ctx, descriptor, PDF_NAME(Ascent), 1000);
    pdf_dict_put_int(ctx, descriptor, PDF_NAME(Descent), 0);
    pdf_dict_put_int(ctx, descriptor, PDF_NAME(CapHeight), 1000);
    pdf_dict_put_int(ctx, descriptor, PDF_NAME(StemV), 80);

    descendant = pdf_add_new_dict(ctx, pdf, 8);
    pdf_dict_put(ctx, descendant, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, descendant, PDF_NAME(Subtype), PDF_NAME(CIDFontType2));
    pdf_dict_put_name(ctx, descendant, PDF_NAME(BaseFont), "GlyphLessFont");
    pdf_obj *info = pdf_dict_put_dict(ctx, descendant, PDF_NAME(CIDSystemInfo), 3);
    pdf_dict_put_string(ctx, info, PDF_NAME(Registry), "Adobe", 5);
    pdf_dict_put_string(ctx, info, PDF_NAME(Ordering), "Identity", 8);
    pdf_dict_put_int(ctx, info, PDF_NAME(Supplement), 0);
    pdf_dict_put(ctx, descendant, PDF_NAME(FontDescriptor), descriptor);
    /* Each character is half an em wide. write_line divides by n * 0.5 on the strength of this, so
       the two must change together. */
    pdf_dict_put_int(ctx, descendant, PDF_NAME(DW), 500);
    pdf_dict_put(ctx, descendant, PDF_NAME(CIDToGIDMap), PDF_NAME(Identity));

    /* The size less one leaves out the string's terminating zero. */
    buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)to_unicode, sizeof to_unicode - 1);
    cmap = pdf_add_stream(ctx, pdf, buf, NULL, 0);
    font = pdf_add_new_dict(ctx, pdf, 6);
    pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type0));
    pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), "GlyphLessFont");
    /* Identity-H reads two bytes per character, matching the four hexadecimal digits write_line
       emits. */
    pdf_dict_put(ctx, font, PDF_NAME(Encoding), PDF_NAME(Identity_H));
    pdf_array_push(ctx, pdf_dict_put_array(ctx, font, PDF_NAME(DescendantFonts), 1), descendant);
    pdf_dict_put(ctx, font, PDF_NAME(ToUnicode), cmap);
  }
  fz_always(ctx) {
    /* These are only the local references; the dictionaries keep their own. `font` is dropped on
       failure alone, as it is the result. */
    fz_drop_buffer(ctx, buf);
    pdf_drop_obj(ctx, cmap);
    pdf_drop_obj(ctx, descendant);
    pdf_drop_obj(ctx, descriptor);
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, font);
    fz_rethrow(ctx);
  }
  return font;
}

/* Goes through the whole request before the edit begins, so a bad last line cannot leave earlier
   pages changed. write_line relies on it: a text is present and not empty, which keeps its
   character count above zero. */
static void check_layer(fz_context *ctx, const orv_pdf_json_node *list, int pages) {
  int n = orv_pdf_json_size(list);
  if (orv_pdf_json_type(list) != ORV_JSON_ARRAY || n == 0) fz_throw(ctx, FZ_ERROR_GENERIC, "no pages to lay text on");
  for (int i = 0; i < n; ++i) {
    const orv_pdf_json_node *entry = orv_pdf_json_at(list, i);
    const orv_pdf_json_node *page = orv_pdf_json_get(entry, "page");
    const orv_pdf_json_node *lines = orv_pdf_json_get(entry, "lines");
    double p = orv_pdf_json_number(page);
    /* Pages count from 0, and the range test also keeps the later cast to int within bounds. */
    if (orv_pdf_json_type(page) != ORV_JSON_NUMBER || !(p >= 0 && p < pages) || orv_pdf_json_type(lines) != ORV_JSON_ARRAY)
      fz_throw(ctx, FZ_ERROR_GENERIC, "a layer with no page or lines");
    for (int k = 0; k < orv_pdf_json_size(lines); ++k) {
      const orv_pdf_json_node *line = orv_pdf_json_at(lines, k);
      /* The rectangle is discarded; reading it with the same minimum as write_line brings a
         refusal forward to before the edit. */
      orv_pdf_read_json_rect(ctx, orv_pdf_json_get(line, "rect"), 0.5f);
      const char *text = orv_pdf_json_string(orv_pdf_json_get(line, "text"));
      if (!text || !*text) fz_throw(ctx, FZ_ERROR_GENERIC, "a line with no text");
      while (*text) {
        int c;
        text += fz_chartorune(&c, text);
        /* A code has four hexadecimal digits, so U+1F600 cannot be written. U+FFFD is what
           fz_chartorune gives for malformed UTF-8, so broken text is refused here as well. */
        if (c > 0xFFFF || c == 0xFFFD) {
          /* MuPDF's formatter knows no upper-case hexadecimal. */
          char code[16];
          snprintf(code, sizeof code, "%X", (unsigned)c);
          fz_throw(ctx, FZ_ERROR_GENERIC, "a character the layer cannot hold: U+%s", code);
        }
      }
    }
  }
}

static void write_line(fz_context *ctx, fz_buffer *buf, const char *name, const orv_pdf_json_node *line, fz_matrix back) {
  fz_rect r = orv_pdf_read_json_rect(ctx, orv_pdf_json_get(line, "rect"), 0.5f);
  const char *text = orv_pdf_json_string(orv_pdf_json_get(line, "text"));
  int n = fz_utflen(text);
  float h = r.y1 - r.y0;
  /* At size 1 the text is n * 0.5 units wide, so 10 characters over a box 100 points wide are
     scaled by 20. The height is negative because y runs downwards in the box's space. For a box
     from y 100 to 120 the baseline lies at 116, a fifth of the height above the bottom. `back` is
     applied last and takes the result to the page's user space. */
  fz_matrix m = fz_concat(fz_make_matrix((r.x1 - r.x0) / (n * 0.5f), 0, 0, -h, r.x0, r.y1 - 0.2f * h), back);
  /* Mode 3 neither fills nor strokes the text but leaves it selectable and searchable; with a font
     size of 1, the matrix alone sets the size. */
  fz_append_printf(ctx, buf, "BT 3 Tr /%s 1 Tf %g %g %g %g %g %g Tm <", name, m.a, m.b, m.c, m.d, m.e, m.f);
  while (*text) {
    int c;
    text += fz_chartorune(&c, text);
    fz_append_printf(ctx, buf, "%04x", c);
  }
  fz_append_string(ctx, buf, "> Tj ET\n");
}

/* Recognises earlier layers by the OrvOCR key that orv_pdf_add_text_layer puts on its streams.
   Only the contents array is changed, so the page's font resource entry stays. */
static void remove_layers(fz_context *ctx, pdf_obj *page) {
  pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
  if (!pdf_is_array(ctx, contents)) return;
  /* Runs from the end so that a deletion does not shift the entries still to be looked at. */
  for (int i = pdf_array_len(ctx, contents) - 1; i >= 0; --i)
    if (pdf_dict_gets(ctx, pdf_array_get(ctx, contents, i), "OrvOCR")) pdf_array_delete(ctx, contents, i);
}

/* Lays the requested lines on their pages and returns 0, or the rollback's -1 on failure. With
   `replace`, earlier layers of each listed page go first, so an entry with an empty line list
   simply clears that page. */
int orv_pdf_add_text_layer(fz_context *ctx, fz_document *doc, const char *request, int replace) {
  pdf_document *pdf = NULL;
  orv_pdf_json *json = NULL;
  pdf_page *page = NULL;
  pdf_obj *font = NULL, *stream = NULL;
  fz_buffer *buf = NULL;
  int began = 0;
  fz_var(pdf);
  fz_var(json);
  fz_var(page);
  fz_var(font);
  fz_var(stream);
  fz_var(buf);
  fz_var(began);
  fz_try(ctx) {
    pdf = orv_pdf_pdf_of(ctx, doc);
    json = orv_pdf_parse_request(ctx, request);
    const orv_pdf_json_node *list = orv_pdf_json_root(json);
    check_layer(ctx, list, pdf_count_pages(ctx, pdf));
    /* Parsing and checking come before this, so a refused request opens no operation and has
       nothing to take back. */
    began = orv_pdf_begin_edit(ctx, pdf, "Add recognised text");
    for (int i = 0; i < orv_pdf_json_size(list); ++i) {
      const orv_pdf_json_node *entry = orv_pdf_json_at(list, i);
      const orv_pdf_json_node *lines = orv_pdf_json_get(entry, "lines");
      page = pdf_load_page(ctx, pdf, (int)orv_pdf_json_number(orv_pdf_json_get(entry, "page")));
      if (replace) remove_layers(ctx, page->obj);
      if (orv_pdf_json_size(lines) > 0) {
        /* Made for the first page that has lines and shared by the later ones; a request that only
           clears layers adds no font. */
        if (!font) font = ocr_font(ctx, pdf);
        char name[32];
        orv_pdf_unique_resource_name(ctx, page->obj, "Font", "OrvOCR", font, name);
        fz_matrix back = orv_pdf_inverse_page_transform(ctx, page);
        buf = fz_new_buffer(ctx, 1024);
        fz_append_string(ctx, buf, "q\n");
        for (int k = 0; k < orv_pdf_json_size(lines); ++k) write_line(ctx, buf, name, orv_pdf_json_at(lines, k), back);
        fz_append_string(ctx, buf, "Q\n");
        stream = orv_pdf_wrap_page_content(ctx, pdf, page->obj, buf);
        /* The mark by which remove_layers finds this stream on a later replace. */
        pdf_dict_puts(ctx, stream, "OrvOCR", PDF_TRUE);
        pdf_drop_obj(ctx, stream);
        /* Cleared after the drop, as `buf` and `page` are, because the always block drops whatever
           is still set and would otherwise release it twice. */
        stream = NULL;
        fz_drop_buffer(ctx, buf);
        buf = NULL;
      }
      fz_drop_page(ctx, (fz_page *)page);
      page = NULL;
    }
    pdf_end_operation(ctx, pdf);
    /* Reset only once the operation has ended, so a throw from ending it still reaches the
       rollback with its token. */
    began = 0;
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, buf);
    pdf_drop_obj(ctx, stream);
    pdf_drop_obj(ctx, font);
    fz_drop_page(ctx, (fz_page *)page);
    orv_pdf_json_drop(json);
  }
  fz_catch(ctx) return orv_pdf_rollback(ctx, pdf, began);
  return 0;
}
