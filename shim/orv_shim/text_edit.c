/* Replacing a text block's text or adding new text at a point: the font chosen by name, the text
 * broken into lines, the block's glyphs taken out of the page's own content and the new run drawn
 * on top of it; or, with a preview scale, the same drawn on a copy and rendered. */
#include "orv_pdf.h"
#include "internal.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The kind, set once in choose_font, decides how a character is tested, measured, written as a
   code and registered as a page resource; the switches on it must agree, since append_code relies
   on what font_has_char let through. */
enum { FONT_SCRIPT, FONT_SIMPLE, FONT_CJK, FONT_ORIGINAL };

/* One character the original font can write and the code that draws it; the table of these is kept
   sorted by unicode for the binary search in find_pair. */
typedef struct {
  int unicode, code;
} code_pair;

/* The font field is set for each kind, ordering only for CJK, and the fields from object down only
   for the original font. It owns its references and the pairs table, which drop_text_font
   releases. */
typedef struct {
  int kind;
  fz_font *font;
  int ordering;
  pdf_obj *object; /* the page's own font object, for the original font */
  pdf_font_desc *desc;
  int width; /* bytes per code of the original font */
  code_pair *pairs;
  int pair_count;
} text_font;

/* Line i covers chars[starts[i]] up to, but not including, chars[ends[i]]; the space or line feed
   a line was broken at belongs to no line. The x and baseline place the first line, step is the
   distance between baselines, and width is that of the widest line. */
typedef struct {
  int *chars;
  int count;
  int *starts, *ends;
  int lines;
  float x, baseline, step, width;
} text_layout;

typedef struct {
  float size;
  /* Packed as 0xRRGGBB, red in the highest byte. */
  int color;
} text_style;

/* Zeroing at the end makes a second call harmless. That is needed because choose_font drops the
   font itself before returning 3, and its callers drop it again during cleanup. */
static void drop_text_font(fz_context *ctx, text_font *f) {
  fz_drop_font(ctx, f->font);
  pdf_drop_obj(ctx, f->object);
  pdf_drop_font(ctx, f->desc);
  fz_free(ctx, f->pairs);
  memset(f, 0, sizeof *f);
}

/* Orders by character, then by code, so that among several codes for one character the lowest
   comes first after sorting. */
static int by_unicode(const void *a, const void *b) {
  const code_pair *x = a, *y = b;
  return x->unicode != y->unicode ? (x->unicode > y->unicode) - (x->unicode < y->unicode)
                                  : (x->code > y->code) - (x->code < y->code);
}

/* A lower-bound search. The key's code of -1 sorts before any real code, so the search stops at
   the first pair of character c if there is one; otherwise it stops at a larger character or at
   the end, and the result is NULL. */
static const code_pair *find_pair(const text_font *f, int c) {
  code_pair key = {c, -1};
  int lo = 0, hi = f->pair_count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (by_unicode(&f->pairs[mid], &key) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo < f->pair_count && f->pairs[lo].unicode == c ? &f->pairs[lo] : NULL;
}

/* The Unicode value a code of the original font writes, or -1 when it is not known. */
static int code_unicode(fz_context *ctx, pdf_font_desc *desc, int cid) {
  (void)ctx;
  if (desc->to_unicode) {
    int out[PDF_MRANGE_CAP];
    /* Only a code that maps to exactly one character counts. One that stands for several, such as
       a ligature for "fi", cannot be looked up by a single character. */
    if (pdf_lookup_cmap_full(desc->to_unicode, (unsigned)cid, out) == 1) {
      int u = out[0];
      /* Tab, line feed and the other controls from 8 to 13 count as a space; the remaining
         controls and the replacement character fall through to the second table. */
      if (u >= 8 && u <= 13) return ' ';
      if (!(u < 32 || (u >= 127 && u <= 159) || u == 0xFFFD)) return u;
    }
  }
  if (desc->cid_to_ucs && (size_t)cid < desc->cid_to_ucs_len) {
    int u = desc->cid_to_ucs[cid];
    if (u != 0 && u != 0xFFFD) return u;
  }
  return -1;
}

/* Builds the reverse of the font's encoding by trying each possible code: 256 of them for one-byte
   codes, 65536 for two-byte codes. The array is allocated for the full range, so the filling loop
   needs no bounds check. */
static void read_code_pairs(fz_context *ctx, text_font *f) {
  int codes = 1 << (8 * f->width);
  f->pairs = fz_malloc_array(ctx, codes, code_pair);
  for (int code = 0; code < codes; ++code) {
    int cid = pdf_lookup_cmap(f->desc->encoding, (unsigned)code);
    int u = cid < 0 ? -1 : code_unicode(ctx, f->desc, cid);
    /* Glyph 0 is the missing-glyph shape, so a code that leads there is left out even when its
       character is known. */
    if (u < 0 || pdf_font_cid_to_gid(ctx, f->desc, cid) == 0) continue;
    f->pairs[f->pair_count].unicode = u;
    f->pairs[f->pair_count++].code = code;
  }
  qsort(f->pairs, (size_t)f->pair_count, sizeof *f->pairs, by_unicode);
  /* The first code found for a character wins: keep the lowest of each run. */
  int kept = 0;
  /* Compacts in place: kept never runs ahead of i. Sorted pairs (65,3), (65,40), (66,4) become
     (65,3), (66,4). */
  for (int i = 0; i < f->pair_count; ++i)
    if (kept == 0 || f->pairs[kept - 1].unicode != f->pairs[i].unicode) f->pairs[kept++] = f->pairs[i];
  f->pair_count = kept;
}

/* One of the page's fonts that draws with the block's font and can be written code by code. */
static int find_original_font(fz_context *ctx, pdf_document *pdf, pdf_page *page, fz_font *font, text_font *f) {
  pdf_obj *resources = pdf_page_resources(ctx, page);
  pdf_obj *fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
  for (int i = 0; i < pdf_dict_len(ctx, fonts); ++i) {
    pdf_obj *obj = pdf_dict_get_val(ctx, fonts, i);
    pdf_font_desc *desc = NULL;
    fz_try(ctx) desc = pdf_load_font(ctx, pdf, resources, obj);
    /* A font that fails to load is passed over, and the search goes on with the next. */
    fz_catch(ctx) continue;
    pdf_cmap *encoding = desc->encoding;
    /* The face is compared by pointer, so a font of the same name but with another fz_font does
       not match. The encoding must have a single codespace range of one or two bytes, because
       append_code writes each code at one fixed width. */
    int usable = desc->font == font && pdf_is_indirect(ctx, obj) && encoding &&
                 !strcmp(encoding->cmap_name, "Identity-H") && encoding->codespace_len == 1 &&
                 (encoding->codespace[0].n == 1 || encoding->codespace[0].n == 2);
    if (!usable) {
      pdf_drop_font(ctx, desc);
      continue;
    }
    /* The references go into f before the table is read, so if read_code_pairs throws, the
       caller's drop_text_font still releases them. */
    f->desc = desc;
    f->object = pdf_keep_obj(ctx, obj);
    f->width = encoding->codespace[0].n;
    f->font = fz_keep_font(ctx, font);
    read_code_pairs(ctx, f);
    return 1;
  }
  return 0;
}

/* 0 with the font chosen, or 3 when the block's own font cannot write text. */
static int choose_font(fz_context *ctx, pdf_document *pdf, pdf_page *page, const char *name, fz_font *block_font,
                       text_font *f) {
  static const char *const simple[][2] = {{"helvetica", "Helvetica"}, {"times", "Times-Roman"}, {"courier", "Courier"}};
  static const char *const cjk[] = {"cjk-sc", "cjk-tc", "cjk-jp", "cjk-kr"};
  static const int orderings[] = {FZ_ADOBE_GB, FZ_ADOBE_CNS, FZ_ADOBE_JAPAN, FZ_ADOBE_KOREA};
  /* Cleared before anything can throw, so the caller can pass f to drop_text_font whatever happens
     here. */
  memset(f, 0, sizeof *f);
  if (!strcmp(name, "script")) {
    size_t length = 0;
    const unsigned char *data = orv_pdf_script_font(&length);
    if (!data) fz_throw(ctx, FZ_ERROR_GENERIC, "no script font was given");
    f->kind = FONT_SCRIPT;
    f->font = fz_new_font_from_memory(ctx, "GreatVibes", data, (int)length, 0, 0);
    return 0;
  }
  for (size_t i = 0; i < nelem(simple); ++i)
    if (!strcmp(name, simple[i][0])) {
      f->kind = FONT_SIMPLE;
      f->font = fz_new_base14_font(ctx, simple[i][1]);
      return 0;
    }
  for (size_t i = 0; i < nelem(cjk); ++i)
    if (!strcmp(name, cjk[i])) {
      f->kind = FONT_CJK;
      f->ordering = orderings[i];
      f->font = fz_new_cjk_font(ctx, orderings[i]);
      int size = 0, subfont = 0;
      const unsigned char *data = fz_lookup_cjk_font(ctx, orderings[i], &size, &subfont);
      orv_pdf_name_builtin_font(ctx, f->font, data, size, subfont);
      return 0;
    }
  if (strcmp(name, "original")) fz_throw(ctx, FZ_ERROR_GENERIC, "no font %s", name);
  /* Reached for new text too, where no block was located and block_font is NULL: "original" only
     works when replacing a block. */
  if (!block_font) fz_throw(ctx, FZ_ERROR_GENERIC, "the block has no font of its own");
  f->kind = FONT_ORIGINAL;
  if (find_original_font(ctx, pdf, page, block_font, f)) return 0;
  drop_text_font(ctx, f);
  return 3;
}

static int font_has_char(fz_context *ctx, const text_font *f, int c) {
  switch (f->kind) {
    case FONT_ORIGINAL: return find_pair(f, c) != NULL;
    /* A simple font is written as one Windows-1252 byte per character, so the character needs a
       place in that encoding as well as a glyph in the face. */
    case FONT_SIMPLE: return fz_windows_1252_from_unicode(c) >= 0 && fz_encode_character(ctx, f->font, c) > 0;
    default: return fz_encode_character(ctx, f->font, c) > 0;
  }
}

/* The advance in the same units as size. decode_text has already refused characters the font
   lacks, so the fallbacks to cid 0 and glyph 0 only keep the lookups defined. */
static float char_advance(fz_context *ctx, const text_font *f, int c, float size) {
  if (f->kind == FONT_ORIGINAL) {
    const code_pair *pair = find_pair(f, c);
    int cid = pair ? pdf_lookup_cmap(f->desc->encoding, (unsigned)pair->code) : 0;
    /* Widths in the font descriptor are in thousandths of an em: a width of 500 at size 12 gives
       500 * 12 / 1000 = 6. */
    return pdf_lookup_hmtx(ctx, f->desc, cid < 0 ? 0 : cid).w * size / 1000;
  }
  /* The CJK fonts 1.21 adds carry no widths, so every character is drawn one em wide. */
  if (f->kind == FONT_CJK) return size;
  if (f->kind == FONT_SIMPLE && fz_windows_1252_from_unicode(c) < 0) return fz_advance_glyph(ctx, f->font, 0, 0) * size;
  return fz_advance_glyph(ctx, f->font, fz_encode_character(ctx, f->font, c), 0) * size;
}

/* The code points of the text, or the first one the font cannot show (returned, 0 when all can). */
static int decode_text(fz_context *ctx, const text_font *f, const char *text, text_layout *layout) {
  size_t n = strlen(text);
  /* Each code point takes at least one byte of UTF-8, so n entries are enough; the extra one keeps
     the allocation from being empty for empty text. */
  layout->chars = fz_malloc_array(ctx, n + 1, int);
  for (const char *s = text; *s;) {
    int c;
    s += fz_chartorune(&c, s);
    /* A line feed needs no glyph because break_lines turns it into a line end and it is never
       written out. */
    if (c != '\n' && !font_has_char(ctx, f, c)) return c;
    layout->chars[layout->count++] = c;
  }
  return 0;
}

/* The line count goes up only after both arrays have grown, so if the second allocation throws,
   the layout still describes the earlier lines and can be dropped. */
static void add_line(fz_context *ctx, text_layout *layout, int start, int end) {
  int n = layout->lines + 1;
  layout->starts = fz_realloc_array(ctx, layout->starts, n, int);
  layout->ends = fz_realloc_array(ctx, layout->ends, n, int);
  layout->starts[layout->lines] = start;
  layout->ends[layout->lines] = end;
  layout->lines = n;
}

/* Lines that fit the width, broken at a line feed, else at the line's last space, else before
 * the character that overflows. */
static void break_lines(fz_context *ctx, const text_font *f, float size, float max_width, text_layout *layout) {
  const int *chars = layout->chars;
  int n = layout->count, i = 0;
  /* With characters 10 wide and a width of 65, "ab cd ef" overflows at 'e' (60 + 10). The line
     ends at the space at index 5 with width 50, the next starts at index 6, and layout->width ends
     as 50. */
  layout->width = 0;
  for (;;) {
    int start = i, last_space = -1, end, next;
    float width = 0, at_space = 0, line_width;
    for (;;) {
      if (i == n) {
        end = next = n;
        line_width = width;
        break;
      }
      if (chars[i] == '\n') {
        end = i;
        /* A line feed as the last character sets next to n, so the outer loop runs once more and
           adds an empty last line. Empty text likewise gives one empty line. */
        next = i + 1;
        line_width = width;
        break;
      }
      float advance = char_advance(ctx, f, chars[i], size);
      /* The i > start test lets the first character of a line stay even when it is wider than the
         limit; without it the loop would never advance. The 0.01 absorbs rounding in the summed
         widths. */
      if (i > start && width + advance > max_width + 0.01f) {
        if (last_space > start) {
          end = last_space;
          next = last_space + 1;
          line_width = at_space;
        } else {
          end = next = i;
          line_width = width;
        }
        break;
      }
      /* The width is noted before the space is added, so a line broken here is measured without
         its trailing space. A space at the very start of a line is not a place to break. */
      if (chars[i] == ' ' && i > start) {
        last_space = i;
        at_space = width;
      }
      width += advance;
      ++i;
    }
    add_line(ctx, layout, start, end);
    if (line_width > layout->width) layout->width = line_width;
    if (end == n) break;
    i = next;
  }
}

static void drop_layout(fz_context *ctx, text_layout *layout) {
  fz_free(ctx, layout->chars);
  fz_free(ctx, layout->starts);
  fz_free(ctx, layout->ends);
  memset(layout, 0, sizeof *layout);
}

/* Returns a reference the caller must drop, for each kind alike; that is why the original font's
   object is kept here instead of handed out as it is. */
static pdf_obj *font_resource(fz_context *ctx, pdf_document *pdf, const text_font *f) {
  switch (f->kind) {
    case FONT_SCRIPT: return pdf_add_cid_font(ctx, pdf, f->font);
    case FONT_SIMPLE: return pdf_add_simple_font(ctx, pdf, f->font, PDF_SIMPLE_ENCODING_LATIN);
    case FONT_CJK: return pdf_add_cjk_font(ctx, pdf, f->font, f->ordering, 0, 0);
    default: return pdf_keep_obj(ctx, f->object);
  }
}

static void append_code(fz_context *ctx, fz_buffer *buf, const text_font *f, int c) {
  switch (f->kind) {
    /* The script font is added as a CID font, so its codes are glyph numbers and not characters. */
    case FONT_SCRIPT: fz_append_printf(ctx, buf, "%04x", fz_encode_character(ctx, f->font, c)); break;
    case FONT_SIMPLE: fz_append_printf(ctx, buf, "%02x", fz_windows_1252_from_unicode(c)); break;
    case FONT_CJK:
      /* CJK text is written as UTF-16, so characters above U+FFFF need a surrogate pair: U+20000
         gives 0x10000 after the subtraction and is written as d840dc00. */
      if (c > 0xFFFF)
        fz_append_printf(ctx, buf, "%04x%04x", 0xD800 + ((c - 0x10000) >> 10), 0xDC00 + ((c - 0x10000) & 0x3FF));
      else
        fz_append_printf(ctx, buf, "%04x", c);
      break;
    /* The lookup cannot come back NULL here, because decode_text kept only characters that have a
       pair and line feeds lie outside the line ranges. */
    default: fz_append_printf(ctx, buf, f->width == 1 ? "%02x" : "%04x", find_pair(f, c)->code); break;
  }
}

/* Registers the font and draws the lines as one new content stream over the page's own. */
static void write_text_run(fz_context *ctx, pdf_document *pdf, pdf_page *page, const text_font *f,
                           const text_layout *layout, text_style style) {
  pdf_obj *font = font_resource(ctx, pdf, f);
  fz_buffer *buf = NULL;
  pdf_obj *added = NULL;
  /* Variables changed inside fz_try and read in fz_always need fz_var, since a throw is a longjmp
     that may otherwise restore old values. */
  fz_var(buf);
  fz_var(added);
  fz_try(ctx) {
    char name[32];
    orv_pdf_unique_resource_name(ctx, page->obj, "Font", "OrvF", font, name);
    fz_matrix back = orv_pdf_inverse_page_transform(ctx, page);
    /* Splits the packed colour into the 0 to 1 range that rg takes: 0xFF8000 becomes 1, about
       0.502 and 0. */
    float r = ((style.color >> 16) & 255) / 255.0f, g = ((style.color >> 8) & 255) / 255.0f, b = (style.color & 255) / 255.0f;
    buf = fz_new_buffer(ctx, 256);
    /* The q and Q pair confines the colour and font set here to this stream. */
    fz_append_string(ctx, buf, "q\n");
    for (int i = 0; i < layout->lines; ++i) {
      /* Layout positions have y growing downwards, so the -1 turns the glyphs upright; the inverse
         page transform then takes the whole into the page's own space. Each line moves down by one
         step. */
      fz_matrix tm = fz_concat(fz_make_matrix(1, 0, 0, -1, layout->x, layout->baseline + i * layout->step), back);
      /* The text goes in as a hex string, so no code needs escaping. */
      fz_append_printf(ctx, buf, "BT /%s %g Tf %g %g %g rg %g %g %g %g %g %g Tm <", name, style.size, r, g, b, tm.a, tm.b,
                       tm.c, tm.d, tm.e, tm.f);
      for (int k = layout->starts[i]; k < layout->ends[i]; ++k) append_code(ctx, buf, f, layout->chars[k]);
      fz_append_string(ctx, buf, "> Tj ET\n");
    }
    fz_append_string(ctx, buf, "Q\n");
    added = orv_pdf_wrap_page_content(ctx, pdf, page->obj, buf);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, added);
    fz_drop_buffer(ctx, buf);
    pdf_drop_obj(ctx, font);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

/* Everything an edit or its preview needs once the text is laid out. */
typedef struct {
  /* A negative block means new text: nothing is located or removed. */
  int page, block;
  const char *old_text, *font_name;
  text_style style;
  const text_layout *layout;
} text_edit;

/* On a preview copy: the block's glyphs out, the run in. The copy keeps a journal, so that the
 * look that locates the block is taken back there as on the document. */
static void apply_edit_to_copy(fz_context *ctx, fz_document *doc, const text_edit *edit) {
  pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
  orv_pdf_located_block block = {0};
  pdf_page *page = NULL;
  text_font font = {0};
  fz_var(page);
  fz_try(ctx) {
    /* Located first because choose_font needs block.font. For new text the zeroed block leaves
       that font NULL. */
    if (edit->block >= 0) orv_pdf_locate_text_block(ctx, doc, edit->page, edit->block, edit->old_text, &block);
    page = pdf_load_page(ctx, pdf, edit->page);
    /* The font is chosen anew on the copy, as PDF objects belong to the document they came from.
       The layout holds only characters and numbers, so the one measured on the original is reused. */
    if (choose_font(ctx, pdf, page, edit->font_name, block.font, &font) != 0)
      fz_throw(ctx, FZ_ERROR_GENERIC, "the block's own font cannot write the text");
    pdf_begin_operation(ctx, pdf, edit->block >= 0 ? "Edit text" : "Add text");
    if (edit->block >= 0) orv_pdf_remove_block_glyphs(ctx, pdf, page, &block);
    write_text_run(ctx, pdf, page, &font, edit->layout, edit->style);
    pdf_end_operation(ctx, pdf);
  }
  fz_always(ctx) {
    drop_text_font(ctx, &font);
    fz_drop_page(ctx, (fz_page *)page);
    orv_pdf_drop_located_block(ctx, &block);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

/* The document as it stands, as bytes: 1.21 writes a snapshot only where it can read it back,
 * so it goes through a private file that is removed at once. */
static fz_buffer *snapshot_bytes(fz_context *ctx, pdf_document *pdf) {
  const char *folder = getenv("TMPDIR");
  char *path = fz_asprintf(ctx, "%s/orv-pdf-preview-XXXXXX", folder && *folder ? folder : "/tmp");
  fz_buffer *bytes = NULL;
  int fd = -1;
  fz_var(bytes);
  fz_var(fd);
  fz_try(ctx) {
    /* mkstemp creates the file and replaces the X's in path with its real name, so path names that
       file for the save, the read and the unlink. */
    fd = mkstemp(path);
    if (fd < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "no room for the preview's copy");
    pdf_save_snapshot(ctx, pdf, path);
    bytes = fz_read_file(ctx, path);
  }
  fz_always(ctx) {
    /* Runs after a failed save or read too; fd stays -1 when no file was created, and then there
       is nothing to remove. */
    if (fd >= 0) {
      close(fd);
      unlink(path);
    }
    fz_free(ctx, path);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return bytes;
}

/* The edit drawn on an in-memory copy; 4 with the size when the pixels would pass the cap. */
static int preview_text(fz_context *ctx, pdf_document *pdf, const text_edit *edit, const char *password, fz_rect area,
                        float scale, size_t cap, unsigned char **pixels, int *width, int *height) {
  fz_buffer *snapshot = NULL;
  fz_stream *stream = NULL;
  fz_document *copy = NULL;
  unsigned char *data = NULL;
  int result = 0;
  fz_var(snapshot);
  fz_var(stream);
  fz_var(copy);
  fz_var(data);
  fz_try(ctx) {
    snapshot = snapshot_bytes(ctx, pdf);
    stream = fz_open_buffer(ctx, snapshot);
    copy = fz_open_document_with_stream(ctx, "application/pdf", stream);
    if (fz_needs_password(ctx, copy) && !fz_authenticate_password(ctx, copy, password ? password : ""))
      fz_throw(ctx, FZ_ERROR_GENERIC, "the copy refused its password");
    pdf_enable_journal(ctx, orv_pdf_pdf_of(ctx, copy));
    apply_edit_to_copy(ctx, copy, edit);
    /* A margin of 8 page units around the text, for strokes that reach beyond the estimated box. */
    area = fz_expand_rect(area, 8);
    /* Rounded outwards so that partly covered pixels are included: edges at 50.3 and 90.2 with
       scale 2 become 100 and 181, a width of 81. */
    double x0 = floor((double)area.x0 * scale), y0 = floor((double)area.y0 * scale);
    double x1 = ceil((double)area.x1 * scale), y1 = ceil((double)area.y1 * scale);
    /* Tiles are addressed in int pixels: a preview past them cannot be drawn. */
    const double limit = 1 << 30;
    /* Written as a negated "all within" test so that a NaN fails it as well. With each edge below
       2^30 in size, the differences taken next still fit an int. */
    if (!(fabs(x0) < limit && fabs(y0) < limit && fabs(x1) < limit && fabs(y1) < limit))
      fz_throw(ctx, FZ_ERROR_GENERIC, "a preview beyond the pixel range");
    int x = (int)x0, y = (int)y0;
    int w = x1 > x0 ? (int)(x1 - x0) : 0, h = y1 > y0 ? (int)(y1 - y0) : 0;
    *width = w;
    *height = h;
    /* Four bytes per pixel, so 1000 by 500 needs 2,000,000 bytes. The size is stored before this
       test, so the caller has it when the result is 4. */
    if ((unsigned long long)w * (unsigned long long)h * 4 > cap) {
      result = 4;
    } else {
      /* The extra byte keeps the allocation from being empty when the area has no width or height. */
      data = fz_malloc(ctx, (size_t)w * (size_t)h * 4 + 1);
      if (orv_pdf_render_tile(ctx, copy, edit->page, 0, x, y, w, h, data, scale) != 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", orv_pdf_last_error());
      *pixels = data;
      /* The caller now owns the pixels; clearing data keeps the cleanup below from freeing them. */
      data = NULL;
    }
  }
  fz_always(ctx) {
    fz_free(ctx, data);
    fz_drop_document(ctx, copy);
    fz_drop_stream(ctx, stream);
    fz_drop_buffer(ctx, snapshot);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return result;
}

/* Returns 0 when done, 2 when the font lacks a character (its code point in status), 3 when the
   block's own font cannot be used (status -1), and 4 for a preview over the cap. A thrown error
   returns what orv_pdf_rollback gives. On success with a preview scale, the caller receives the
   pixel buffer to free. */
int orv_pdf_edit_text(fz_context *ctx, fz_document *doc, int page, int block, const char *old_text,
                      const char *new_text, float size, float preview_scale, const char *font_name, int color,
                      const float position[3], const char *password, size_t preview_cap, int *status, int *moved,
                      unsigned char **pixels, int *width, int *height) {
  pdf_document *pdf = NULL;
  orv_pdf_located_block located = {0};
  pdf_page *p = NULL;
  text_font font = {0};
  text_layout layout = {0};
  int result = 0, began = 0;
  fz_var(pdf);
  fz_var(p);
  fz_var(layout);
  fz_var(result);
  fz_var(began);
  fz_try(ctx) {
    pdf = orv_pdf_pdf_of(ctx, doc);
    /* The edit points at layout, so the positions and lines filled in below are seen by the
       preview without copying. */
    text_edit edit = {page, block, old_text, font_name, {size, color & 0xFFFFFF}, &layout};
    layout.x = position[0];
    /* The given position is the top of the text: at y 100 and size 10 the first baseline is 108
       and the next 120. For an existing block all of these are replaced by its own origin and
       spacing. */
    layout.baseline = position[1] + 0.8f * size;
    layout.step = 1.2f * size;
    if (block >= 0) {
      orv_pdf_locate_text_block(ctx, doc, page, block, old_text, &located);
      layout.x = located.origin.x;
      layout.baseline = located.origin.y;
      layout.step = located.spacing;
    }
    p = pdf_load_page(ctx, pdf, page);
    if (choose_font(ctx, pdf, p, font_name, located.font, &font) != 0) {
      *status = -1;
      result = 3;
    } else if ((*status = decode_text(ctx, &font, new_text ? new_text : "", &layout)) != 0) {
      result = 2;
    } else {
      /* The wrapping width comes from position[2] for an existing block too, although its x and y
         are then not used. */
      break_lines(ctx, &font, size, position[2], &layout);
      fz_rect box = fz_make_rect(layout.x, layout.baseline - size, layout.x + layout.width,
                                 layout.baseline + (layout.lines - 1) * layout.step + 0.3f * size);
      *moved = 0;
      /* Set when the size differs by more than 0.01 or the new box reaches more than one unit
         outside the old one; new text leaves it 0. */
      if (block >= 0)
        *moved = fabsf(size - located.size) > 0.01f || !fz_contains_rect(fz_expand_rect(located.box, 1), box);
      if (preview_scale > 0) {
        /* The union also covers the place the old text has left, so the preview shows it cleared. */
        fz_rect area = block >= 0 ? fz_union_rect(located.box, box) : box;
        result = preview_text(ctx, pdf, &edit, password, area, preview_scale, preview_cap, pixels, width, height);
      } else {
        /* The font, characters and layout are settled before the edit begins, so results 2 and 3
           leave the page's content alone. While began is set, a throw tells the rollback that an
           operation is open. */
        began = orv_pdf_begin_edit(ctx, pdf, block >= 0 ? "Edit text" : "Add text");
        /* The old glyphs go out before the new run is added, while the content is still the one
           the block was located in. */
        if (block >= 0) orv_pdf_remove_block_glyphs(ctx, pdf, p, &located);
        write_text_run(ctx, pdf, p, &font, &layout, edit.style);
        pdf_end_operation(ctx, pdf);
        began = 0;
      }
    }
  }
  fz_always(ctx) {
    drop_layout(ctx, &layout);
    drop_text_font(ctx, &font);
    fz_drop_page(ctx, (fz_page *)p);
    orv_pdf_drop_located_block(ctx, &located);
  }
  fz_catch(ctx) return orv_pdf_rollback(ctx, pdf, began);
  return result;
}
