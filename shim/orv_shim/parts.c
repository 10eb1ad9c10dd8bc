/* Document parts: the properties, the attached files and the links of a page. */
#include "orv_pdf.h"
#include "internal.h"
#include "json_reader.h"

#include <stdlib.h>
#include <string.h>

/* Order matters: set_info accepts just the first four entries (Title, Author, Subject, Keywords)
   as settable, while info_writer reports the whole table. A new settable key has to go among those
   four, with the loop bound there raised to match. */
static const char *const info_keys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer",
                                        "CreationDate", "ModDate"};

/* Runs writer against an output backed by memory and hands the finished text to the caller, who
   then owns *bytes. When anything throws, the result comes from orv_pdf_fail, and *bytes and
   *length keep whatever they held before. */
int orv_pdf_write_json(fz_context *ctx, fz_document *doc, orv_pdf_json_writer *writer, void *arg,
                       unsigned char **bytes, size_t *length) {
  fz_buffer *buf = NULL;
  fz_output *out = NULL;
  unsigned char *data = NULL;
  size_t n = 0;
  /* Both are assigned inside the try and read in the always block; without fz_var their values
     could be lost when a throw jumps out. Starting at NULL lets the drops run even if the first
     allocation fails. */
  fz_var(buf);
  fz_var(out);
  fz_try(ctx) {
    buf = fz_new_buffer(ctx, 256);
    out = fz_new_output_with_buffer(ctx, buf);
    writer(ctx, doc, out, arg);
    /* Closing flushes what the output still holds, so it must come before the extract, or the end
       of the JSON could be missing. */
    fz_close_output(ctx, out);
    /* Takes the bytes out of the buffer, so dropping the buffer below does not free them. It is
       the last step that can throw, so data needs no cleanup on the failure path. */
    n = fz_buffer_extract(ctx, buf, &data);
  }
  fz_always(ctx) {
    fz_drop_output(ctx, out);
    fz_drop_buffer(ctx, buf);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  *bytes = data;
  *length = n;
  return 0;
}

/* Writes one object with each table key present, so a reader finds null for a missing property
   instead of a missing member. */
static void info_writer(fz_context *ctx, fz_document *doc, fz_output *out, void *arg) {
  (void)arg;
  fz_write_string(ctx, out, "{");
  for (size_t i = 0; i < sizeof info_keys / sizeof *info_keys; ++i) {
    char key[32];
    fz_snprintf(key, sizeof key, "info:%s", info_keys[i]);
    fz_write_printf(ctx, out, "%s\"%s\":", i ? "," : "", info_keys[i]);
    /* With no destination the lookup just reports the space needed. Zero or a negative result
       becomes JSON null; otherwise a second lookup fills a buffer of that size plus one byte. */
    int size = fz_lookup_metadata(ctx, doc, key, NULL, 0);
    if (size <= 0) {
      fz_write_string(ctx, out, "null");
      continue;
    }
    char *value = fz_malloc(ctx, (size_t)size + 1);
    fz_try(ctx) {
      fz_lookup_metadata(ctx, doc, key, value, size + 1);
      value[size] = 0;
      orv_pdf_json_escape(ctx, out, value);
    }
    /* The escape call can throw while writing, so the value is freed here on both paths before the
       error is passed on. */
    fz_always(ctx) fz_free(ctx, value);
    fz_catch(ctx) fz_rethrow(ctx);
  }
  fz_write_string(ctx, out, "}");
}

int orv_pdf_info(fz_context *ctx, fz_document *doc, unsigned char **json, size_t *length) {
  return orv_pdf_write_json(ctx, doc, info_writer, NULL, json, length);
}

/* The parsed request, or a throw with `message`. */
static orv_pdf_json *parse_request(fz_context *ctx, const char *text, const char *message) {
  orv_pdf_json *json = orv_pdf_json_parse(text);
  if (!json) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", message);
  return json;
}

/* arg is the request text, a JSON object such as {"Title":"Report"}. The whole request is checked
   before the edit begins, so one bad key or a non-string value rejects it with no property
   changed. */
static void set_info(fz_context *ctx, orv_pdf_edit *e, void *arg) {
  e->json = parse_request(ctx, arg, "no properties to set");
  const orv_pdf_json_node *root = orv_pdf_json_root(e->json);
  int n = orv_pdf_json_size(root);
  /* An empty object is refused as well, which avoids opening an edit that would change nothing. */
  if (orv_pdf_json_type(root) != ORV_JSON_OBJECT || n == 0) fz_throw(ctx, FZ_ERROR_GENERIC, "no properties to set");
  for (int i = 0; i < n; ++i) {
    const char *key = orv_pdf_json_key_at(root, i);
    int settable = 0;
    /* Compares with the first four table entries: "Author" matches at k = 1, while "Producer"
       matches none and is rejected. */
    for (int k = 0; k < 4; ++k) settable |= !strcmp(key, info_keys[k]);
    if (!settable || orv_pdf_json_type(orv_pdf_json_at(root, i)) != ORV_JSON_STRING)
      fz_throw(ctx, FZ_ERROR_GENERIC, "a property that does not change: %s", key);
  }
  orv_pdf_edit_begin(ctx, e, "Set properties");
  /* The metadata setter writes into an existing Info dictionary only. The trailer is asked for
     after the new dictionary is added, which may start the document's next section. */
  if (!pdf_is_dict(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, e->pdf), PDF_NAME(Info)))) {
    pdf_obj *info = pdf_add_new_dict(ctx, e->pdf, 4);
    /* The trailer takes over the reference from pdf_add_new_dict, so info must not be dropped
       here. */
    pdf_dict_put_drop(ctx, pdf_trailer(ctx, e->pdf), PDF_NAME(Info), info);
  }
  for (int i = 0; i < n; ++i) {
    char key[32];
    fz_snprintf(key, sizeof key, "info:%s", orv_pdf_json_key_at(root, i));
    fz_set_metadata(ctx, &e->pdf->super, key, orv_pdf_json_string(orv_pdf_json_at(root, i)));
  }
}

int orv_pdf_set_info(fz_context *ctx, fz_document *doc, const char *request) {
  return orv_pdf_run_edit(ctx, doc, set_info, (void *)request);
}

/* Attached files. */

static int compare_names(const void *a, const void *b) {
  /* qsort passes pointers to the array elements, which are themselves string pointers, hence the
     extra dereference. */
  return strcmp(*(const char *const *)a, *(const char *const *)b);
}

/* The embedded-files name tree as one flat dictionary, an empty one when the document has none. */
static pdf_obj *load_embedded_files(fz_context *ctx, pdf_document *pdf) {
  /* The caller owns the returned dictionary in either case and must drop it. It is a flattened
     copy: changing it leaves the document as it was until write_embedded_files stores it. */
  pdf_obj *tree = pdf_load_name_tree(ctx, pdf, PDF_NAME(EmbeddedFiles));
  return tree ? tree : pdf_new_dict(ctx, pdf, 4);
}

/* The keys of a name-tree dictionary in byte order; the array and its texts live in the tree. */
static const char **sorted_names(fz_context *ctx, pdf_obj *tree, int *count) {
  int n = pdf_dict_len(ctx, tree);
  /* At least one slot is allocated, so qsort gets a real pointer even for an empty tree. The
     caller releases the array with fz_free, and the strings in it stay usable only while the tree
     keeps those keys. */
  const char **names = fz_malloc_array(ctx, n > 0 ? n : 1, const char *);
  for (int i = 0; i < n; ++i) names[i] = pdf_to_name(ctx, pdf_dict_get_key(ctx, tree, i));
  qsort(names, (size_t)n, sizeof *names, compare_names);
  *count = n;
  return names;
}

/* Appends one attachment object, preceded by a comma unless first is set. A page of -1 marks a
   file held by the document and not by an annotation. */
static void attachment_json(fz_context *ctx, fz_output *out, int first, const char *key, const char *name, int page,
                            pdf_obj *fs) {
  pdf_embedded_file_params params;
  pdf_get_embedded_file_params(ctx, fs, &params);
  long size = params.size;
  /* A negative size means the file specification records none, so the contents are loaded just to
     measure them. */
  if (size < 0) {
    fz_buffer *contents = pdf_load_embedded_file_contents(ctx, fs);
    size = (long)fz_buffer_storage(ctx, contents, NULL);
    fz_drop_buffer(ctx, contents);
  }
  fz_write_string(ctx, out, first ? "{\"key\":" : ",{\"key\":");
  orv_pdf_json_escape(ctx, out, key);
  fz_write_string(ctx, out, ",\"name\":");
  orv_pdf_json_escape(ctx, out, name ? name : "");
  fz_write_printf(ctx, out, ",\"page\":%d,\"size\":%ld,\"created\":%ld,\"modified\":%ld,\"type\":", page, size,
                  (long)params.created, (long)params.modified);
  orv_pdf_json_escape(ctx, out, params.mimetype ? params.mimetype : "");
  fz_write_string(ctx, out, ",\"note\":");
  orv_pdf_json_escape(ctx, out, pdf_dict_get_text_string(ctx, fs, PDF_NAME(Desc)));
  fz_write_string(ctx, out, "}");
}

/* Lists the document-level files first, in byte order of name, then the file attachment
   annotations page by page. The keys built here are what find_attachment parses, so both formats
   must change together. */
static void attachments_writer(fz_context *ctx, fz_document *doc, fz_output *out, void *arg) {
  (void)arg;
  pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
  pdf_obj *tree = NULL;
  const char **names = NULL;
  fz_var(tree);
  fz_var(names);
  int first = 1;
  fz_write_string(ctx, out, "[");
  fz_try(ctx) {
    tree = load_embedded_files(ctx, pdf);
    int n = 0;
    names = sorted_names(ctx, tree, &n);
    for (int i = 0; i < n; ++i) {
      pdf_obj *fs = pdf_dict_gets(ctx, tree, names[i]);
      if (!pdf_is_embedded_file(ctx, fs)) continue;
      /* The prefix keeps names apart from annotation keys: a file called "a:1:2" gets the key
         "n:a:1:2". */
      char *key = fz_asprintf(ctx, "n:%s", names[i]);
      fz_try(ctx) attachment_json(ctx, out, first, key, names[i], -1, fs);
      fz_always(ctx) fz_free(ctx, key);
      fz_catch(ctx) fz_rethrow(ctx);
      first = 0;
    }
    int pages = pdf_count_pages(ctx, pdf);
    for (int p = 0; p < pages; ++p) {
      pdf_page *page = pdf_load_page(ctx, pdf, p);
      fz_try(ctx) {
        for (pdf_annot *annot = pdf_first_annot(ctx, page); annot; annot = pdf_next_annot(ctx, annot)) {
          if (pdf_annot_type(ctx, annot) != PDF_ANNOT_FILE_ATTACHMENT) continue;
          pdf_obj *fs = pdf_dict_get(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(FS));
          if (!pdf_is_embedded_file(ctx, fs)) continue;
          char key[48];
          /* Zero-based page index, then the annotation's object number: object 57 on the third
             page gives "a:2:57". Since the index is part of the key, a key obtained before pages
             are moved may no longer match. */
          fz_snprintf(key, sizeof key, "a:%d:%d", p, pdf_to_num(ctx, pdf_annot_obj(ctx, annot)));
          pdf_embedded_file_params params;
          pdf_get_embedded_file_params(ctx, fs, &params);
          attachment_json(ctx, out, first, key, params.filename, p, fs);
          first = 0;
        }
      }
      /* Each page is released before the next one loads, including when writing an entry throws. */
      fz_always(ctx) fz_drop_page(ctx, &page->super);
      fz_catch(ctx) fz_rethrow(ctx);
    }
  }
  fz_always(ctx) {
    fz_free(ctx, names);
    pdf_drop_obj(ctx, tree);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  fz_write_string(ctx, out, "]");
}

int orv_pdf_attachments(fz_context *ctx, fz_document *doc, unsigned char **json, size_t *length) {
  return orv_pdf_write_json(ctx, doc, attachments_writer, NULL, json, length);
}

/* What a key names: the file specification, and for an annotation key its page and annotation. */
typedef struct {
  /* fs is borrowed from the name tree or the annotation, so it must not be dropped and is usable
     just as long as its holder. page is an owned reference, and annot belongs to that page. */
  pdf_obj *fs;
  pdf_page *page;
  pdf_annot *annot;
} attachment_place;

/* Resolves a key made by attachments_writer. On return fs is an embedded file, and the caller must
   drop page if it is set. An unknown prefix or a page out of range leaves fs NULL and ends in the
   final throw. */
static void find_attachment(fz_context *ctx, pdf_document *pdf, pdf_obj *tree, const char *key,
                            attachment_place *place) {
  place->fs = NULL;
  place->page = NULL;
  place->annot = NULL;
  int page = 0, num = 0;
  /* Catches trailing characters: "a:2:57" converts two items and is accepted, while "a:2:57x" also
     fills tail, converts three and is refused. */
  char tail = 0;
  if (!strncmp(key, "n:", 2)) {
    place->fs = pdf_dict_gets(ctx, tree, key + 2);
  } else if (sscanf(key, "a:%d:%d%c", &page, &num, &tail) == 2 && page >= 0 && page < pdf_count_pages(ctx, pdf)) {
    place->page = pdf_load_page(ctx, pdf, page);
    pdf_annot *annot = pdf_first_annot(ctx, place->page);
    while (annot && pdf_to_num(ctx, pdf_annot_obj(ctx, annot)) != num) annot = pdf_next_annot(ctx, annot);
    if (!annot) {
      fz_drop_page(ctx, &place->page->super);
      /* Cleared after the drop because callers also release place.page in their own cleanup, and a
         stale pointer would be dropped twice. */
      place->page = NULL;
      fz_throw(ctx, FZ_ERROR_GENERIC, "no %s %d on the page", "annotation", num);
    }
    place->annot = annot;
    /* An annotation of another type leaves fs NULL, so its key is reported as no attachment. */
    if (pdf_annot_type(ctx, annot) == PDF_ANNOT_FILE_ATTACHMENT)
      place->fs = pdf_dict_get(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(FS));
  }
  if (!place->fs || !pdf_is_embedded_file(ctx, place->fs)) {
    if (place->page) fz_drop_page(ctx, &place->page->super);
    place->page = NULL;
    fz_throw(ctx, FZ_ERROR_GENERIC, "no attachment %s", key);
  }
}

/* Gives the caller its own copy of the file's bytes; *bytes and *length are set on success only. */
int orv_pdf_read_attachment(fz_context *ctx, fz_document *doc, const char *key, unsigned char **bytes,
                            size_t *length) {
  pdf_obj *tree = NULL;
  fz_buffer *contents = NULL;
  attachment_place place = {0};
  unsigned char *data = NULL;
  size_t n = 0;
  fz_var(tree);
  fz_var(contents);
  fz_var(data);
  fz_try(ctx) {
    pdf_document *pdf = orv_pdf_pdf_of(ctx, doc);
    tree = load_embedded_files(ctx, pdf);
    find_attachment(ctx, pdf, tree, key, &place);
    contents = pdf_load_embedded_file_contents(ctx, place.fs);
    unsigned char *stored = NULL;
    n = fz_buffer_storage(ctx, contents, &stored);
    /* The stored pointer belongs to contents, which is dropped below, so the bytes are copied. An
       empty file still yields a non-NULL block, with a length of 0. */
    data = fz_malloc(ctx, n ? n : 1);
    if (n) memcpy(data, stored, n);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, contents);
    if (place.page) fz_drop_page(ctx, &place.page->super);
    pdf_drop_obj(ctx, tree);
  }
  fz_catch(ctx) return orv_pdf_fail(ctx);
  *bytes = data;
  *length = n;
  return 0;
}

/* Writes the tree as one flat Names array in byte order. */
static void write_embedded_files(fz_context *ctx, pdf_document *pdf, pdf_obj *tree) {
  pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
  pdf_obj *names_dict = pdf_dict_get(ctx, root, PDF_NAME(Names));
  /* An existing Names dictionary is kept, since it can hold other name trees besides the embedded
     files. */
  if (!pdf_is_dict(ctx, names_dict)) names_dict = pdf_dict_put_dict(ctx, root, PDF_NAME(Names), 1);
  /* Puts a fresh dictionary in place of the old EmbeddedFiles entry, so the former tree, with any
     child nodes, is replaced as a whole. tree must therefore hold each file that is to remain. */
  pdf_obj *files = pdf_dict_put_dict(ctx, names_dict, PDF_NAME(EmbeddedFiles), 1);
  /* The array alternates name and file specification, so three files take six elements. Name trees
     are searched by key, which is why the names are sorted first. */
  pdf_obj *list = pdf_dict_put_array(ctx, files, PDF_NAME(Names), 2 * pdf_dict_len(ctx, tree));
  int n = 0;
  const char **names = sorted_names(ctx, tree, &n);
  fz_try(ctx) {
    for (int i = 0; i < n; ++i) {
      pdf_array_push_text_string(ctx, list, names[i]);
      pdf_array_push(ctx, list, pdf_dict_gets(ctx, tree, names[i]));
    }
  }
  fz_always(ctx) fz_free(ctx, names);
  fz_catch(ctx) fz_rethrow(ctx);
}

typedef struct {
  const char *name, *path;
} attaching;

/* Checks the name, looks for a duplicate and reads the file before the edit begins, so a failure
   in any of these leaves the document unchanged. */
static void attach_file(fz_context *ctx, orv_pdf_edit *e, void *arg) {
  const attaching *a = arg;
  if (!a->name || !*a->name) fz_throw(ctx, FZ_ERROR_GENERIC, "an attachment with no name");
  e->obj = load_embedded_files(ctx, e->pdf);
  if (pdf_dict_gets(ctx, e->obj, a->name)) fz_throw(ctx, FZ_ERROR_GENERIC, "an attachment named %s exists", a->name);
  fz_buffer *contents = fz_read_file(ctx, a->path);
  fz_try(ctx) {
    orv_pdf_edit_begin(ctx, e, "Attach a file");
    /* The -1 values leave the creation and modification dates unset, and the final 1 asks for a
       checksum to be stored. */
    pdf_obj *fs = pdf_add_embedded_file(ctx, e->pdf, a->name, NULL, contents, -1, -1, 1);
    /* Adds the file to the flat copy, which takes over the reference; the next call writes the
       copy back into the document. */
    pdf_dict_puts_drop(ctx, e->obj, a->name, fs);
    write_embedded_files(ctx, e->pdf, e->obj);
  }
  fz_always(ctx) fz_drop_buffer(ctx, contents);
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_attach_file(fz_context *ctx, fz_document *doc, const char *name, const char *path) {
  attaching a = {name, path};
  return orv_pdf_run_edit(ctx, doc, attach_file, &a);
}

/* The kind of key decides the removal: an annotation key deletes the whole annotation from its
   page, while a name key takes one entry out of the tree and writes the rest back. */
static void remove_attachment(fz_context *ctx, orv_pdf_edit *e, void *arg) {
  const char *key = arg;
  attachment_place place = {0};
  e->obj = load_embedded_files(ctx, e->pdf);
  find_attachment(ctx, e->pdf, e->obj, key, &place);
  /* Handed over before the edit begins, so the page is still released if a later step throws. */
  e->page = place.page; /* the runner drops it */
  orv_pdf_edit_begin(ctx, e, "Remove an attachment");
  if (place.annot) {
    pdf_delete_annot(ctx, place.page, place.annot);
  } else {
    /* Without an annotation the key must have had the "n:" prefix, and key + 2 skips it to reach
       the bare name. */
    pdf_dict_dels(ctx, e->obj, key + 2);
    write_embedded_files(ctx, e->pdf, e->obj);
  }
}

int orv_pdf_remove_attachment(fz_context *ctx, fz_document *doc, const char *key) {
  return orv_pdf_run_edit(ctx, doc, remove_attachment, (void *)key);
}

/* The links of a page. */

static void links_writer(fz_context *ctx, fz_document *doc, fz_output *out, void *arg) {
  int number = *(const int *)arg;
  fz_page *page = NULL;
  fz_link *links = NULL;
  fz_var(page);
  fz_var(links);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, number);
    links = fz_load_links(ctx, page);
    fz_write_string(ctx, out, "[");
    for (fz_link *link = links; link; link = link->next) {
      /* External links and targets that do not resolve keep page -1, and their y is written as 0. */
      int target = -1;
      float y = 0;
      if (link->uri && !fz_is_external_link(ctx, link->uri)) {
        fz_location loc = fz_resolve_link(ctx, doc, link->uri, NULL, &y);
        /* The resolved location is a chapter and a page within it; this turns it into one page
           number counted across the document. */
        target = loc.page < 0 ? -1 : fz_page_number_from_location(ctx, doc, loc);
      }
      fz_write_printf(ctx, out, "%s{\"rect\":[%g,%g,%g,%g],\"uri\":", link == links ? "" : ",", link->rect.x0,
                      link->rect.y0, link->rect.x1, link->rect.y1);
      orv_pdf_json_escape(ctx, out, link->uri ? link->uri : "");
      fz_write_printf(ctx, out, ",\"page\":%d,\"y\":%g}", target, target < 0 ? 0.0f : y);
    }
    fz_write_string(ctx, out, "]");
  }
  fz_always(ctx) {
    /* Drops the whole list, not just its first link. */
    fz_drop_link(ctx, links);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

int orv_pdf_links(fz_context *ctx, fz_document *doc, int page, unsigned char **json, size_t *length) {
  /* Passing the address of the parameter works because the writer runs to its end before this call
     returns. */
  return orv_pdf_write_json(ctx, doc, links_writer, &page, json, length);
}
