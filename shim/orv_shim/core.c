/* The layer's context, last error, warning gathering, opening, reading and journal. */
#include "orv_pdf.h"
#include "internal.h"

#include <string.h>
#include <time.h>

static char last_error[512];
static char warnings[4096];
static int gathering;
static int font_warning;
static fz_warning_cb *saved_warning_cb;
static void *saved_warning_user;
static const unsigned char *script_font;
static size_t script_font_length;

static const char identity_font_warning[] = "non-embedded font using identity encoding:";

static void set_last_error(const char *message) {
  size_t n = strlen(message);
  if (n > sizeof last_error - 1) n = sizeof last_error - 1;
  memcpy(last_error, message, n);
  last_error[n] = 0;
}

int orv_pdf_fail_with(const char *message) {
  set_last_error(message);
  return -1;
}

int orv_pdf_fail(fz_context *ctx) { return orv_pdf_fail_with(fz_caught_message(ctx)); }

void orv_pdf_append_error(fz_context *ctx, const char *word) {
  char part[256];
  fz_snprintf(part, sizeof part, "; %s: %s", word, fz_caught_message(ctx));
  size_t used = strlen(last_error);
  size_t room = sizeof last_error - 1 - used;
  size_t n = strlen(part);
  if (n > room) n = room;
  memcpy(last_error + used, part, n);
  last_error[used + n] = 0;
}

/* A builtin face gets a digest that names it instead of MD5 over its bytes. The PDF writer
 * digests each font it adds to find it again, and over the CJK fallback face, some megabytes,
 * that digest was most of an export. Builtin data stays put, so its place and size name it. */
void orv_pdf_name_builtin_font(fz_context *ctx, fz_font *font, const unsigned char *data, int size, int subfont) {
  unsigned char *held = NULL;
  if (!font || font->has_digest || !font->buffer) return;
  if (fz_buffer_storage(ctx, font->buffer, &held) != (size_t)size || held != data) return;
  memset(font->digest, 0, sizeof font->digest);
  memcpy(font->digest, &data, sizeof data);
  memcpy(font->digest + sizeof data, &size, sizeof size);
  memcpy(font->digest + sizeof data + sizeof size, &subfont, sizeof subfont);
  font->has_digest = 1;
}

/* The faces MuPDF fell back on while a story is set, one for each face of builtin data: MuPDF
 * asks once for each script and language, and the languages of a script mostly share one face
 * (every Han language of a page gets the same CJK face, some megabytes), which was loaded again,
 * and cut and embedded again, for each. Held while the story is set and dropped after it. */
#define ORV_SHARED_FALLBACKS 8
static struct {
  const unsigned char *data;
  int subfont;
  fz_font *font; /* kept */
} shared[ORV_SHARED_FALLBACKS];
static int shared_count;
static int sharing;

void orv_pdf_share_fallback_faces(fz_context *ctx, int on) {
  for (int k = 0; k < shared_count; ++k) fz_drop_font(ctx, shared[k].font);
  shared_count = 0;
  sharing = on;
}

/* The face MuPDF falls back on for a script its fonts lack, loaded as MuPDF loads it. */
static fz_font *builtin_fallback_font(fz_context *ctx, int script, int language, int serif, int bold, int italic) {
  (void)serif;
  (void)bold;
  (void)italic;
  int size = 0, subfont = 0;
  const unsigned char *data = fz_lookup_noto_font(ctx, script, language, &size, &subfont);
  if (!data) return NULL;
  for (int k = 0; sharing && k < shared_count; ++k)
    if (shared[k].data == data && shared[k].subfont == subfont) return fz_keep_font(ctx, shared[k].font);
  fz_font *font = fz_new_font_from_memory(ctx, NULL, data, size, subfont, 0);
  orv_pdf_name_builtin_font(ctx, font, data, size, subfont);
  if (sharing && shared_count < ORV_SHARED_FALLBACKS) {
    shared[shared_count].data = data;
    shared[shared_count].subfont = subfont;
    shared[shared_count].font = fz_keep_font(ctx, font);
    shared_count++;
  }
  return font;
}

fz_context *orv_pdf_new_context(void) {
  fz_context *ctx = fz_new_context(NULL, NULL, 256u << 20);
  if (!ctx) {
    set_last_error("no MuPDF context");
    return NULL;
  }
  fz_install_load_system_font_funcs(ctx, NULL, NULL, builtin_fallback_font);
  fz_try(ctx) fz_register_document_handlers(ctx);
  fz_catch(ctx) {
    orv_pdf_fail(ctx);
    fz_drop_context(ctx);
    return NULL;
  }
  return ctx;
}

const char *orv_pdf_last_error(void) { return last_error; }
const char *orv_pdf_warnings(void) { return warnings; }

static void warning_filter(void *user, const char *message) {
  (void)user;
  if (strncmp(message, identity_font_warning, sizeof identity_font_warning - 1) == 0) {
    font_warning = 1;
  } else if (strncmp(message, "... repeated ", 13) == 0 && font_warning) {
    /* the repeat count of a dropped font warning */
  } else {
    if (strncmp(message, "... repeated ", 13) != 0) font_warning = 0;
    size_t used = strlen(warnings);
    size_t n = strlen(message);
    if (used + n + 2 <= sizeof warnings - 1) {
      memcpy(warnings + used, message, n);
      warnings[used + n] = '\n';
      warnings[used + n + 1] = 0;
    }
  }
  if (saved_warning_cb) saved_warning_cb(saved_warning_user, message);
}

int orv_pdf_catch_warnings(fz_context *ctx) {
  /* The font flag stays as the last filtered warning left it, so that the repeat line of a
     font warning MuPDF is still counting is dropped too. */
  saved_warning_cb = fz_warning_callback(ctx, &saved_warning_user);
  if (saved_warning_cb == warning_filter) saved_warning_cb = NULL;
  warnings[0] = 0;
  gathering = 1;
  fz_set_warning_callback(ctx, warning_filter, NULL);
  return 0;
}

int orv_pdf_release_warnings(fz_context *ctx) {
  if (!gathering) return 0;
  fz_flush_warnings(ctx);
  fz_set_warning_callback(ctx, saved_warning_cb, saved_warning_user);
  gathering = 0;
  return warnings[0] != 0;
}

void orv_pdf_set_script_font(const unsigned char *bytes, size_t length) {
  script_font = bytes;
  script_font_length = length;
}

const unsigned char *orv_pdf_script_font(size_t *length) {
  if (length) *length = script_font_length;
  return script_font;
}

void orv_pdf_free(fz_context *ctx, void *ptr) { fz_free(ctx, ptr); }

int orv_pdf_open(fz_context *ctx, const char *path, fz_document **out) {
  fz_document *doc = NULL;
  orv_pdf_catch_warnings(ctx);
  fz_try(ctx) doc = fz_open_document(ctx, path);
  fz_always(ctx) orv_pdf_release_warnings(ctx);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  *out = doc;
  return 0;
}

static double seconds_now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Reads a stream through its filters into a scratch buffer, keeping nothing, until it ends or the
 * bound's bytes or time run out; answers 0 when the bound stopped it. */
static int drain_stream(fz_context *ctx, pdf_document *pdf, int num, const orv_pdf_probe_bound *bound, double deadline,
                        orv_pdf_probe_report *report) {
  static unsigned char scratch[65536];
  fz_stream *stm = pdf_open_stream_number(ctx, pdf, num);
  int whole = 1;
  fz_try(ctx) {
    for (;;) {
      if (report->decoded >= bound->decoded || seconds_now() >= deadline) {
        whole = 0;
        break;
      }
      size_t room = bound->decoded - report->decoded;
      size_t n = fz_read(ctx, stm, scratch, room < sizeof scratch ? room : sizeof scratch);
      if (n == 0) break;
      report->decoded += n;
    }
  }
  fz_always(ctx) fz_drop_stream(ctx, stm);
  fz_catch(ctx) fz_rethrow(ctx);
  return whole;
}

int orv_pdf_probe_objects(fz_context *ctx, fz_document *doc, const orv_pdf_probe_bound *bound,
                          orv_pdf_probe_report *report) {
  orv_pdf_probe_report r = {0, 0, 0, 1};
  pdf_document *pdf = pdf_document_from_fz_document(ctx, doc);
  if (!pdf) {
    if (report) *report = r;
    return 0;
  }
  double deadline = seconds_now() + bound->seconds;
  orv_pdf_catch_warnings(ctx);
  int n = 0;
  fz_try(ctx) n = pdf_xref_len(ctx, pdf);
  fz_catch(ctx) fz_warn(ctx, "object 0: %s", fz_caught_message(ctx));
  for (int i = 1; i < n; ++i) {
    /* Past the bound the walk stops: a file that fails this often is damaged enough to repair,
       and what is left unread is read, and noted, when it is needed. */
    if (r.failures >= bound->failures || seconds_now() >= deadline) {
      r.complete = 0;
      break;
    }
    pdf_obj *ref = NULL;
    fz_var(i);
    fz_var(ref);
    fz_try(ctx) {
      ref = pdf_new_indirect(ctx, pdf, i, 0);
      pdf_cache_object(ctx, pdf, i);
      /* Streams are decoded only while the byte bound lasts; past it objects are still parsed. */
      if (r.decoded < bound->decoded && pdf_is_stream(ctx, ref) &&
          !pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Subtype)), PDF_NAME(Image)) &&
          !drain_stream(ctx, pdf, i, bound, deadline, &r))
        r.complete = 0;
    }
    fz_always(ctx) pdf_drop_obj(ctx, ref);
    fz_catch(ctx) {
      ++r.failures;
      fz_warn(ctx, "object %d: %s", i, fz_caught_message(ctx));
    }
    r.objects = i;
  }
  fz_try(ctx) orv_pdf_check_page_tree(ctx, pdf);
  fz_catch(ctx) fz_warn(ctx, "page tree: %s", fz_caught_message(ctx));
  if (report) *report = r;
  return orv_pdf_release_warnings(ctx);
}

int orv_pdf_drop_document(fz_context *ctx, fz_document *doc) {
  fz_drop_document(ctx, doc);
  return 0;
}

int orv_pdf_needs_password(fz_context *ctx, fz_document *doc) {
  int r = 0;
  fz_try(ctx) r = fz_needs_password(ctx, doc);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return r ? 1 : 0;
}

int orv_pdf_authenticate(fz_context *ctx, fz_document *doc, const char *password) {
  int r = 0;
  fz_try(ctx) r = fz_authenticate_password(ctx, doc, password);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return r;
}

int orv_pdf_count_pages(fz_context *ctx, fz_document *doc, int *count) {
  int n = 0;
  fz_try(ctx) n = fz_count_pages(ctx, doc);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  *count = n;
  return 0;
}

int orv_pdf_page_box(fz_context *ctx, fz_document *doc, int page, float box[4]) {
  fz_page *p = NULL;
  fz_rect r = fz_empty_rect;
  fz_var(p);
  fz_try(ctx) {
    p = fz_load_page(ctx, doc, page);
    r = fz_bound_page(ctx, p);
  }
  fz_always(ctx) fz_drop_page(ctx, p);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  box[0] = r.x0;
  box[1] = r.y0;
  box[2] = r.x1;
  box[3] = r.y1;
  return 0;
}

static void append_u32(fz_context *ctx, fz_buffer *buf, unsigned v) {
  unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
  fz_append_data(ctx, buf, b, 4);
}

static void append_f32(fz_context *ctx, fz_buffer *buf, float f) {
  unsigned v;
  memcpy(&v, &f, 4);
  append_u32(ctx, buf, v);
}

/* Only what the page shows: characters whose middle lies outside its crop box are left out, so
 * that search and copy never find text the page does not draw. MuPDF drops those wholly outside
 * as it reads; the slivers that reach into the box go here. */
static const fz_stext_options visible_text = {FZ_STEXT_MEDIABOX_CLIP, 0};

static void keep_visible_chars(fz_stext_page *text) {
  fz_rect box = text->mediabox;
  for (fz_stext_block *block = text->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    fz_stext_line *line = block->u.t.first_line;
    while (line) {
      fz_stext_line *next_line = line->next;
      fz_stext_char **link = &line->first_char;
      fz_stext_char *last = NULL;
      for (fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
        fz_rect r = fz_rect_from_quad(ch->quad);
        float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
        if (mx >= box.x0 && mx <= box.x1 && my >= box.y0 && my <= box.y1) {
          *link = ch;
          link = &ch->next;
          last = ch;
        }
      }
      *link = NULL;
      line->last_char = last;
      if (!last) {
        /* The text's characters live in its pool: an emptied line is only unlinked. */
        if (line->prev) line->prev->next = line->next; else block->u.t.first_line = line->next;
        if (line->next) line->next->prev = line->prev; else block->u.t.last_line = line->prev;
      }
      line = next_line;
    }
  }
}

static void page_text_walk(fz_context *ctx, fz_buffer *buf, fz_stext_block *block, unsigned *line_index) {
  /* 1.21 has no structure blocks: only text blocks count. */
  for (; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
      for (fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
        fz_rect r = fz_rect_from_quad(ch->quad);
        append_u32(ctx, buf, *line_index);
        append_u32(ctx, buf, (unsigned)ch->c);
        append_f32(ctx, buf, r.x0);
        append_f32(ctx, buf, r.y0);
        append_f32(ctx, buf, r.x1);
        append_f32(ctx, buf, r.y1);
      }
      ++*line_index;
    }
  }
}

int orv_pdf_page_text(fz_context *ctx, fz_document *doc, int page, unsigned char **bytes, size_t *length) {
  fz_page *p = NULL;
  fz_stext_page *text = NULL;
  fz_buffer *buf = NULL;
  unsigned char *data = NULL;
  size_t n = 0;
  fz_var(p);
  fz_var(text);
  fz_var(buf);
  fz_try(ctx) {
    p = fz_load_page(ctx, doc, page);
    text = fz_new_stext_page_from_page(ctx, p, &visible_text);
    keep_visible_chars(text);
    buf = fz_new_buffer(ctx, 4096);
    unsigned line_index = 0;
    page_text_walk(ctx, buf, text->first_block, &line_index);
    n = fz_buffer_extract(ctx, buf, &data);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, buf);
    fz_drop_stext_page(ctx, text);
    fz_drop_page(ctx, p);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  *bytes = data;
  *length = n;
  return 0;
}

int orv_pdf_search(fz_context *ctx, fz_document *doc, int page, const char *needle, unsigned char **bytes,
                   size_t *length) {
  enum { max_quads = 512 };
  fz_page *p = NULL;
  fz_stext_page *text = NULL;
  fz_buffer *buf = NULL;
  unsigned char *data = NULL;
  size_t n = 0;
  int marks[max_quads];
  fz_quad quads[max_quads];
  fz_var(p);
  fz_var(text);
  fz_var(buf);
  fz_try(ctx) {
    p = fz_load_page(ctx, doc, page);
    text = fz_new_stext_page_from_page(ctx, p, &visible_text);
    keep_visible_chars(text);
    buf = fz_new_buffer(ctx, 256);
    int count = fz_search_stext_page(ctx, text, needle, marks, quads, max_quads);
    /* A hit starts at every quad whose mark is set; its quads run to the next mark. */
    for (int i = 0; i < count;) {
      int j = i + 1;
      while (j < count && !marks[j]) ++j;
      append_u32(ctx, buf, (unsigned)(j - i));
      for (int k = i; k < j; ++k) {
        fz_quad q = quads[k];
        append_f32(ctx, buf, q.ul.x);
        append_f32(ctx, buf, q.ul.y);
        append_f32(ctx, buf, q.ur.x);
        append_f32(ctx, buf, q.ur.y);
        append_f32(ctx, buf, q.ll.x);
        append_f32(ctx, buf, q.ll.y);
        append_f32(ctx, buf, q.lr.x);
        append_f32(ctx, buf, q.lr.y);
      }
      i = j;
    }
    n = fz_buffer_extract(ctx, buf, &data);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, buf);
    fz_drop_stext_page(ctx, text);
    fz_drop_page(ctx, p);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  *bytes = data;
  *length = n;
  return 0;
}

static void outline_json(fz_context *ctx, fz_document *doc, fz_output *out, fz_outline *entry) {
  fz_write_string(ctx, out, "[");
  for (; entry; entry = entry->next) {
    /* An item that points nowhere has no link at all. */
    int page = !entry->uri || entry->page.page < 0 ? -1 : fz_page_number_from_location(ctx, doc, entry->page);
    fz_write_printf(ctx, out, "{%q:%q,%q:%d,%q:%g,%q:", "title", entry->title ? entry->title : "", "page", page,
                    "y", entry->y, "down");
    outline_json(ctx, doc, out, entry->down);
    fz_write_string(ctx, out, entry->next ? "}," : "}");
  }
  fz_write_string(ctx, out, "]");
}

static void outline_writer(fz_context *ctx, fz_document *doc, fz_output *out, void *arg) {
  (void)arg;
  fz_outline *outline = fz_load_outline(ctx, doc);
  fz_try(ctx) outline_json(ctx, doc, out, outline);
  fz_always(ctx) fz_drop_outline(ctx, outline);
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_outline(fz_context *ctx, fz_document *doc, unsigned char **json, size_t *length) {
  return orv_pdf_write_json(ctx, doc, outline_writer, NULL, json, length);
}

pdf_document *orv_pdf_pdf_of(fz_context *ctx, fz_document *doc) {
  pdf_document *pdf = pdf_document_from_fz_document(ctx, doc);
  if (!pdf) fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF");
  return pdf;
}

void orv_pdf_forget_resource_tables(fz_context *ctx, pdf_document *doc) {
  pdf_drop_resource_tables(ctx, doc);
  doc->resources.fonts = NULL;
}

int orv_pdf_begin_edit(fz_context *ctx, pdf_document *doc, const char *name) {
  int steps = 0;
  int position = pdf_undoredo_state(ctx, doc, &steps);
  pdf_begin_operation(ctx, doc, name);
  return position + 1;
}

void orv_pdf_abandon_edit(fz_context *ctx, pdf_document *doc, int began) {
  /* 1.21 cannot abandon an operation: end it and undo it. An operation that changed nothing
     leaves no step behind, and undoing then would take back the step before it. */
  pdf_end_operation(ctx, doc);
  int steps = 0;
  if (pdf_undoredo_state(ctx, doc, &steps) >= began) pdf_undo(ctx, doc);
  orv_pdf_forget_resource_tables(ctx, doc);
}

int orv_pdf_rollback(fz_context *ctx, pdf_document *doc, int began) {
  orv_pdf_fail(ctx);
  if (began) {
    fz_try(ctx) orv_pdf_abandon_edit(ctx, doc, began);
    fz_catch(ctx) orv_pdf_append_error(ctx, "rolling back");
  }
  return -1;
}

void orv_pdf_edit_begin(fz_context *ctx, orv_pdf_edit *edit, const char *name) {
  edit->began = orv_pdf_begin_edit(ctx, edit->pdf, name);
}

int orv_pdf_run_edit(fz_context *ctx, fz_document *doc, orv_pdf_edit_work *work, void *arg) {
  orv_pdf_edit edit = {0};
  fz_var(edit);
  fz_try(ctx) {
    edit.pdf = orv_pdf_pdf_of(ctx, doc);
    work(ctx, &edit, arg);
    if (edit.began) {
      pdf_end_operation(ctx, edit.pdf);
      edit.began = 0;
    }
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, edit.obj);
    fz_drop_page(ctx, (fz_page *)edit.page);
    orv_pdf_json_drop(edit.json);
  }
  fz_catch(ctx) return orv_pdf_rollback(ctx, edit.pdf, edit.began);
  return 0;
}

int orv_pdf_enable_journal(fz_context *ctx, fz_document *doc) {
  fz_try(ctx) pdf_enable_journal(ctx, orv_pdf_pdf_of(ctx, doc));
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}

int orv_pdf_undo_redo(fz_context *ctx, fz_document *doc, int redo) {
  fz_try(ctx) {
    pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
    if (redo)
      pdf_redo(ctx, pdf);
    else
      pdf_undo(ctx, pdf);
    orv_pdf_forget_resource_tables(ctx, pdf);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  return 0;
}

int orv_pdf_journal_state(fz_context *ctx, fz_document *doc, int *position, int *steps) {
  int pos = 0, n = 0;
  fz_try(ctx) pos = pdf_undoredo_state(ctx, orv_pdf_pdf_of(ctx, doc), &n);
  fz_catch(ctx) return orv_pdf_fail(ctx);
  *position = pos;
  *steps = n;
  return 0;
}

void orv_pdf_json_escape(fz_context *ctx, fz_output *out, const char *text) {
  fz_write_byte(ctx, out, '"');
  const char *s = text;
  while (*s) {
    int c;
    int n = fz_chartorune(&c, s);
    s += n;
    if (c >= 0xD800 && c <= 0xDBFF) {
      int low;
      int m = fz_chartorune(&low, s);
      if (*s && low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        s += m;
      }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c == '"' || c == '\\') {
      fz_write_byte(ctx, out, '\\');
      fz_write_byte(ctx, out, (unsigned char)c);
    } else if (c < 32) {
      fz_write_printf(ctx, out, "\\u%04x", c);
    } else {
      fz_write_rune(ctx, out, c);
    }
  }
  fz_write_byte(ctx, out, '"');
}

void orv_pdf_seen_init(fz_context *ctx, orv_pdf_seen *seen) {
  (void)ctx;
  seen->bits = NULL;
  seen->count = 0;
}

int orv_pdf_seen_mark(fz_context *ctx, orv_pdf_seen *seen, pdf_obj *obj) {
  if (!pdf_is_indirect(ctx, obj)) return 0;
  int num = pdf_to_num(ctx, obj);
  if (num < 0) return 1;
  if (num >= seen->count) {
    int grown = num + 1 > 2 * seen->count ? num + 1 : 2 * seen->count;
    seen->bits = fz_realloc(ctx, seen->bits, (size_t)grown);
    memset(seen->bits + seen->count, 0, (size_t)(grown - seen->count));
    seen->count = grown;
  }
  if (seen->bits[num]) return 1;
  seen->bits[num] = 1;
  return 0;
}

void orv_pdf_seen_drop(fz_context *ctx, orv_pdf_seen *seen) {
  fz_free(ctx, seen->bits);
  seen->bits = NULL;
  seen->count = 0;
}

int orv_pdf_is_pdf(fz_context *ctx, fz_document *doc) { return pdf_document_from_fz_document(ctx, doc) != NULL; }
