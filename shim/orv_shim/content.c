/* Adding content to a page: resources under fresh names, streams appended after the page's own
 * content, and the matrix from page space back to PDF user space. */
#include "orv_pdf.h"
#include "internal.h"

#include <string.h>

/* Edits a PDF page's content in two ways: appending a stream behind a saved graphics state, or
   running the existing operators through a MuPDF filter and putting the rewritten stream and
   resources in their place. Filtering a page goes through orv_pdf_filter_content, which pushes
   each live filter on a file-wide stack. Replacement operators find the functions they replaced on
   that stack, so they work only while their filter runs. The stack is static and has no lock, so
   filters must nest on one thread. */
fz_matrix orv_pdf_inverse_page_transform(fz_context *ctx, pdf_page *page) {
  fz_matrix ctm;
  pdf_page_transform(ctx, page, NULL, &ctm);
  return fz_invert_matrix(ctm);
}

/* Tries prefix1, prefix2 and so on until one is free: with F1 and F2 taken, prefix F gives F3. The
   dictionary may be inherited, and then the entry shows up for other pages sharing it. The prefix
   must leave room for the number in 32 bytes, or the names tried stop differing. */
void orv_pdf_unique_resource_name(fz_context *ctx, pdf_obj *page, const char *kind, const char *prefix, pdf_obj *obj,
                                  char name[32]) {
  pdf_document *doc = pdf_get_bound_document(ctx, page);
  pdf_obj *resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
  if (!pdf_is_dict(ctx, resources)) resources = pdf_dict_put_dict(ctx, page, PDF_NAME(Resources), 2);
  pdf_obj *dict = pdf_dict_gets(ctx, resources, kind);
  if (!pdf_is_dict(ctx, dict)) {
    dict = pdf_new_dict(ctx, doc, 2);
    pdf_dict_puts_drop(ctx, resources, kind, dict);
  }
  for (int i = 1;; ++i) {
    fz_snprintf(name, 32, "%s%d", prefix, i);
    if (!pdf_dict_gets(ctx, dict, name)) break;
  }
  pdf_dict_puts(ctx, dict, name, obj);
}

static pdf_obj *new_stream(fz_context *ctx, pdf_document *doc, const char *text) {
  fz_buffer *buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)text, strlen(text));
  pdf_obj *stream = NULL;
  fz_try(ctx) stream = pdf_add_stream(ctx, doc, buf, NULL, 0);
  fz_always(ctx) fz_drop_buffer(ctx, buf);
  fz_catch(ctx) fz_rethrow(ctx);
  return stream;
}

/* Recognises the opening stream that orv_pdf_wrap_page_content writes. The % line is a PDF
   comment, so the mark draws nothing. A lone stream or an empty array counts as unwrapped. */
static int wrapped_before(fz_context *ctx, pdf_obj *contents) {
  if (!pdf_is_array(ctx, contents)) return 0;
  pdf_obj *first = pdf_array_get(ctx, contents, 0);
  if (!pdf_is_stream(ctx, first)) return 0;
  fz_buffer *buf = pdf_load_stream(ctx, first);
  unsigned char *data = NULL;
  size_t n = fz_buffer_storage(ctx, buf, &data);
  int wrapped = n == 7 && !memcmp(data, "q\n%Orv\n", 7);
  fz_drop_buffer(ctx, buf);
  return wrapped;
}

/* The q and Q pair keeps state left by the page's own operators away from the addition. A first
   call turns A into [q A Q X1], a second only pushes X2. Additions are not shielded from each
   other, so each must balance its own state. The caller owns the returned reference. */
pdf_obj *orv_pdf_wrap_page_content(fz_context *ctx, pdf_document *doc, pdf_obj *page, fz_buffer *content) {
  pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
  pdf_obj *added = pdf_add_stream(ctx, doc, content, NULL, 0);
  pdf_obj *list = NULL;
  fz_var(list);
  fz_try(ctx) {
    if (wrapped_before(ctx, contents)) {
      pdf_array_push(ctx, contents, added);
    } else {
      list = pdf_new_array(ctx, doc, 4);
      pdf_array_push_drop(ctx, list, new_stream(ctx, doc, "q\n%Orv\n"));
      if (pdf_is_array(ctx, contents))
        for (int i = 0; i < pdf_array_len(ctx, contents); ++i) pdf_array_push(ctx, list, pdf_array_get(ctx, contents, i));
      else if (contents)
        pdf_array_push(ctx, list, contents);
      pdf_array_push_drop(ctx, list, new_stream(ctx, doc, "Q\n"));
      pdf_array_push(ctx, list, added);
      pdf_dict_put(ctx, page, PDF_NAME(Contents), list);
    }
  }
  fz_always(ctx) pdf_drop_obj(ctx, list);
  fz_catch(ctx) {
    pdf_drop_obj(ctx, added);
    fz_rethrow(ctx);
  }
  return added;
}

/* Filtering a page's content. 1.21's filter keeps the text matrix of a text object whose every
 * glyph it dropped and starts the next text object from there, moving that text off its place:
 * each text object is therefore started from the identity matrix, as BT does in PDF. */

enum { FILTER_DEPTH = 32 };

/* The struct is copied before any operator is replaced, so saved keeps the original function
   pointers; they are still called with the live proc. */
static struct {
  pdf_processor *proc;
  pdf_processor saved;
} running[FILTER_DEPTH];
static int running_count;

const pdf_processor *orv_pdf_filter_saved(fz_context *ctx, pdf_processor *proc) {
  for (int i = running_count - 1; i >= 0; --i)
    if (running[i].proc == proc) return &running[i].saved;
  fz_throw(ctx, FZ_ERROR_GENERIC, "an operator outside its filter");
}

static void begin_text_at_origin(fz_context *ctx, pdf_processor *proc) {
  const pdf_processor *saved = orv_pdf_filter_saved(ctx, proc);
  /* Going through proc->op_BT here would call this function again without end. */
  saved->op_BT(ctx, proc);
  saved->op_Tm(ctx, proc, 1, 0, 0, 1, 0, 0);
}

void orv_pdf_filter_content(fz_context *ctx, pdf_document *doc, pdf_obj *resources, pdf_obj *contents,
                            int struct_parents, pdf_filter_options *options, orv_pdf_filter_hook *hook, void *arg,
                            fz_buffer **filtered, pdf_obj **new_resources) {
  /* Checked before anything is allocated, so the throw leaves nothing to release. */
  if (running_count == FILTER_DEPTH) fz_throw(ctx, FZ_ERROR_GENERIC, "forms nested too deep");
  fz_buffer *buffer = NULL;
  pdf_processor *out = NULL, *filter = NULL;
  pdf_obj *kept = NULL;
  int pushed = 0;
  fz_var(buffer);
  fz_var(out);
  fz_var(filter);
  fz_var(kept);
  fz_var(pushed);
  fz_try(ctx) {
    buffer = fz_new_buffer(ctx, 1024);
    out = pdf_new_buffer_processor(ctx, buffer, options->ascii);
    kept = pdf_new_dict(ctx, doc, 1);
    filter = pdf_new_filter_processor(ctx, doc, out, resources, kept, struct_parents, fz_identity, options);
    running[running_count].proc = filter;
    running[running_count].saved = *filter;
    running_count += 1;
    pushed = 1;
    filter->op_BT = begin_text_at_origin;
    /* Runs after the copy is saved, so operators the hook replaces can still reach their
       originals. */
    if (hook) hook(ctx, filter, arg);
    pdf_process_contents(ctx, filter, doc, resources, contents, NULL);
    pdf_close_processor(ctx, filter);
    pdf_close_processor(ctx, out);
  }
  fz_always(ctx) {
    /* Without the flag, a failure before the push would pop the enclosing filter's entry. */
    if (pushed) running_count -= 1;
    pdf_drop_processor(ctx, filter);
    pdf_drop_processor(ctx, out);
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, kept);
    fz_drop_buffer(ctx, buffer);
    fz_rethrow(ctx);
  }
  *filtered = buffer;
  *new_resources = kept;
}

/* The page changes only once filtering has succeeded. Contents becomes a single stream, so a later
   orv_pdf_wrap_page_content wraps it afresh. */
void orv_pdf_filter_page(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_filter_options *options,
                         orv_pdf_filter_hook *hook, void *arg) {
  fz_buffer *buffer = NULL;
  pdf_obj *resources = NULL, *contents = NULL;
  fz_var(buffer);
  fz_var(resources);
  fz_var(contents);
  fz_try(ctx) {
    int parents = pdf_dict_get_int(ctx, page->obj, PDF_NAME(StructParents));
    orv_pdf_filter_content(ctx, doc, pdf_page_resources(ctx, page), pdf_page_contents(ctx, page), parents,
                           options, hook, arg, &buffer, &resources);
    contents = pdf_add_stream(ctx, doc, buffer, NULL, 0);
    pdf_dict_put(ctx, page->obj, PDF_NAME(Contents), contents);
    pdf_dict_put(ctx, page->obj, PDF_NAME(Resources), resources);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, contents);
    pdf_drop_obj(ctx, resources);
    fz_drop_buffer(ctx, buffer);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}
