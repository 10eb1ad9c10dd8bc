/* A read-only archive over one folder that never reads outside it: names with a ".." part,
 * absolute names and paths whose links lead out of the folder are treated as missing. */
#include "internal.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  fz_archive super;
  char *root; /* the folder's resolved path, without a trailing slash */
} folder_archive;

/* The resolved path of name inside the folder, or NULL when it is missing or outside. */
static char *resolve_inside(fz_context *ctx, folder_archive *arch, const char *name) {
  if (!name || !*name || name[0] == '/') return NULL;
  /* every part of the name must stay put or go down */
  const char *p = name;
  while (*p) {
    const char *end = strchr(p, '/');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.') return NULL;
    p += n;
    while (*p == '/') ++p;
  }
  size_t len = strlen(arch->root) + 1 + strlen(name) + 1;
  char *joined = fz_malloc(ctx, len);
  fz_snprintf(joined, len, "%s/%s", arch->root, name);
  char resolved[PATH_MAX];
  char *ok = realpath(joined, resolved);
  fz_free(ctx, joined);
  if (!ok) return NULL;
  size_t root_len = strlen(arch->root);
  if (strncmp(resolved, arch->root, root_len) != 0 || resolved[root_len] != '/') return NULL;
  return fz_strdup(ctx, resolved);
}

static int folder_has_entry(fz_context *ctx, fz_archive *arch, const char *name) {
  char *path = resolve_inside(ctx, (folder_archive *)arch, name);
  if (!path) return 0;
  fz_free(ctx, path);
  return 1;
}

static fz_stream *folder_open_entry(fz_context *ctx, fz_archive *arch, const char *name) {
  char *path = resolve_inside(ctx, (folder_archive *)arch, name);
  if (!path) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find entry %s", name);
  fz_stream *stm = NULL;
  fz_try(ctx) stm = fz_open_file(ctx, path);
  fz_always(ctx) fz_free(ctx, path);
  fz_catch(ctx) fz_rethrow(ctx);
  return stm;
}

static fz_buffer *folder_read_entry(fz_context *ctx, fz_archive *arch, const char *name) {
  char *path = resolve_inside(ctx, (folder_archive *)arch, name);
  if (!path) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find entry %s", name);
  fz_buffer *buf = NULL;
  fz_try(ctx) buf = fz_read_file(ctx, path);
  fz_always(ctx) fz_free(ctx, path);
  fz_catch(ctx) fz_rethrow(ctx);
  return buf;
}

static void folder_drop(fz_context *ctx, fz_archive *arch) { fz_free(ctx, ((folder_archive *)arch)->root); }

fz_archive *orv_pdf_open_folder_archive(fz_context *ctx, const char *folder) {
  if (!fz_is_directory(ctx, folder)) fz_throw(ctx, FZ_ERROR_GENERIC, "'%s' is not a directory", folder);
  char resolved[PATH_MAX];
  if (!realpath(folder, resolved)) fz_throw(ctx, FZ_ERROR_GENERIC, "'%s' is not a directory", folder);
  folder_archive *arch = fz_new_derived_archive(ctx, NULL, folder_archive);
  arch->super.format = "dir";
  arch->super.has_entry = folder_has_entry;
  arch->super.read_entry = folder_read_entry;
  arch->super.open_entry = folder_open_entry;
  arch->super.drop_archive = folder_drop;
  fz_try(ctx) arch->root = fz_strdup(ctx, resolved);
  fz_catch(ctx) {
    fz_drop_archive(ctx, &arch->super);
    fz_rethrow(ctx);
  }
  return &arch->super;
}
