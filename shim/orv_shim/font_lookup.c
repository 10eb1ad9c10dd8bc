/* MuPDF's lookup of its builtin fonts by name, remembered per name and style. The HTML layout
 * looks the font of every styled element up anew, and each lookup compares the name with every
 * entry of the builtin table, letter by letter and without case: that was a third of an export.
 * The link sends MuPDF's own calls here (--wrap); the answer for a name never changes. */
#include "internal.h"

#include <limits.h>
#include <string.h>

const unsigned char *__real_fz_lookup_builtin_font(fz_context *ctx, const char *name, int bold, int italic, int *len);
const unsigned char *__wrap_fz_lookup_builtin_font(fz_context *ctx, const char *name, int bold, int italic, int *len);

/* Names longer than this, or more names than fit, are looked up every time. */
#define ORV_FONT_NAME_MAX 48
#define ORV_FONT_SLOTS 64

typedef struct {
  char name[ORV_FONT_NAME_MAX];
  int used, bold, italic, wrote_len;
  int len;
  const unsigned char *data;
} orv_font_answer;

static orv_font_answer answers[ORV_FONT_SLOTS];

static unsigned name_hash(const char *name, size_t n, int bold, int italic) {
  unsigned h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ (unsigned char)name[i]) * 16777619u;
  return (h ^ (unsigned)bold ^ ((unsigned)italic << 1)) * 16777619u;
}

const unsigned char *__wrap_fz_lookup_builtin_font(fz_context *ctx, const char *name, int bold, int italic, int *len) {
  size_t n = name ? strlen(name) : ORV_FONT_NAME_MAX;
  if (n >= ORV_FONT_NAME_MAX) return __real_fz_lookup_builtin_font(ctx, name, bold, italic, len);
  unsigned start = name_hash(name, n, bold, italic) % ORV_FONT_SLOTS;
  orv_font_answer *slot = NULL;
  for (unsigned k = 0; k < ORV_FONT_SLOTS; ++k) {
    orv_font_answer *a = &answers[(start + k) % ORV_FONT_SLOTS];
    if (!a->used) {
      slot = a;
      break;
    }
    if (a->bold == bold && a->italic == italic && memcmp(a->name, name, n + 1) == 0) {
      if (a->wrote_len) *len = a->len;
      return a->data;
    }
  }
  /* The length is passed on only when the table wrote one, as the table itself does. */
  int got = INT_MIN;
  const unsigned char *data = __real_fz_lookup_builtin_font(ctx, name, bold, italic, &got);
  if (got != INT_MIN) *len = got;
  if (data && got != INT_MIN) orv_pdf_note_builtin_face(data, got);
  if (slot) {
    memcpy(slot->name, name, n + 1);
    slot->bold = bold;
    slot->italic = italic;
    slot->wrote_len = got != INT_MIN;
    slot->len = got;
    slot->data = data;
    slot->used = 1;
  }
  return data;
}
