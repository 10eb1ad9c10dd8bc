/* MuPDF's formatted appends to a buffer, written here when the format holds only what the PDF
 * content writer uses: %g, %d, %x with or without zero padding, and %M. MuPDF's formatter hands
 * the buffer every byte through a callback, and the writer formats every glyph code and number
 * of a page's text so: a tenth of an export. Here a call is laid out in a local buffer and
 * appended once. The digits of %g are MuPDF's own (fz_grisu), laid out as its formatter lays
 * them out, so the bytes are the same; any other format goes to MuPDF's formatter. The link
 * sends MuPDF's own calls here (--wrap). */
#include "internal.h"

#include <float.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

void __wrap_fz_append_printf(fz_context *ctx, fz_buffer *buffer, const char *fmt, ...);

/* The longest number the layout below writes: a sign, a point, 45 places below it (the least
 * float), or up to 39 digits of the greatest. */
#define ORV_NUMBER_MAX 64
/* Laid-out bytes are handed on once this many wait, so a long format needs no long buffer. */
#define ORV_PRINTF_CHUNK 256

/* Whether every conversion of the format is one written here. */
static int orv_printf_plain(const char *fmt) {
  for (const char *p = fmt; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '0' && p[1] >= '1' && p[1] <= '9' && p[2] == 'x') {
      p += 2;
      continue;
    }
    if (*p != 'g' && *p != 'd' && *p != 'x' && *p != 'M') return 0;
  }
  return 1;
}

/* A float as MuPDF's %g writes it: the shortest digits its own conversion finds, never an
 * exponent, no zero before the point; not-a-number as 0, infinities as the greatest float. */
static size_t orv_lay_out_float(char *out, float f) {
  char *o = out;
  if (isnan(f)) f = 0;
  if (isinf(f)) f = f < 0 ? -FLT_MAX : FLT_MAX;
  if (signbit(f)) *o++ = '-';
  if (f == 0) {
    *o++ = '0';
    return (size_t)(o - out);
  }
  char digits[40];
  int exp;
  int n = fz_grisu(fabsf(f), digits, &exp);
  int point = exp + n;
  const char *d = digits;
  if (point <= 0) {
    *o++ = '.';
    while (point++ < 0) *o++ = '0';
    memcpy(o, d, (size_t)n);
    o += n;
  } else {
    while (n-- > 0) {
      *o++ = *d++;
      if (--point == 0 && n > 0) *o++ = '.';
    }
    while (point-- > 0) *o++ = '0';
  }
  return (size_t)(o - out);
}

/* The texts of recent floats by their bits. A page repeats its numbers (the font size, the
 * margin, the line positions of every page), and MuPDF's digit conversion was half the cost of
 * writing them. The layer is single-threaded. */
#define ORV_FLOAT_TEXT_MAX 11
#define ORV_FLOAT_TEXT_SLOTS 1024
typedef struct {
  uint32_t bits;
  uint8_t n; /* 0: empty */
  char text[ORV_FLOAT_TEXT_MAX];
} orv_float_text;
static orv_float_text float_texts[ORV_FLOAT_TEXT_SLOTS];

static size_t orv_put_float(char *out, float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  orv_float_text *slot = &float_texts[(bits * 2654435761u) >> 22];
  if (slot->n && slot->bits == bits) {
    memcpy(out, slot->text, ORV_FLOAT_TEXT_MAX);
    return slot->n;
  }
  size_t n = orv_lay_out_float(out, f);
  if (n <= ORV_FLOAT_TEXT_MAX) {
    slot->bits = bits;
    slot->n = (uint8_t)n;
    memcpy(slot->text, out, ORV_FLOAT_TEXT_MAX);
  }
  return n;
}

static size_t orv_put_int(char *out, int value) {
  char digits[12];
  int n = 0;
  unsigned u = value < 0 ? 0u - (unsigned)value : (unsigned)value;
  do digits[n++] = (char)('0' + u % 10); while (u /= 10);
  char *o = out;
  if (value < 0) *o++ = '-';
  while (n > 0) *o++ = digits[--n];
  return (size_t)(o - out);
}

static size_t orv_put_hex(char *out, unsigned value, int width) {
  static const char hex[] = "0123456789abcdef";
  char digits[8];
  int n = 0;
  do digits[n++] = hex[value & 15]; while (value >>= 4);
  char *o = out;
  for (int k = n; k < width; ++k) *o++ = '0';
  while (n > 0) *o++ = digits[--n];
  return (size_t)(o - out);
}

void __wrap_fz_append_printf(fz_context *ctx, fz_buffer *buffer, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  /* The commonest call by far, once for every glyph: its code as four hex digits. */
  if (fmt[0] == '%' && fmt[1] == '0' && fmt[2] == '4' && fmt[3] == 'x' && fmt[4] == 0) {
    static const char hex[] = "0123456789abcdef";
    unsigned code = va_arg(args, unsigned);
    va_end(args);
    if (code <= 0xffff) {
      const char digits[4] = {hex[code >> 12], hex[(code >> 8) & 15], hex[(code >> 4) & 15], hex[code & 15]};
      fz_append_data(ctx, buffer, digits, 4);
    } else {
      char digits[8];
      fz_append_data(ctx, buffer, digits, orv_put_hex(digits, code, 4));
    }
    return;
  }
  if (!orv_printf_plain(fmt)) {
    fz_append_vprintf(ctx, buffer, fmt, args);
    va_end(args);
    return;
  }
  char out[ORV_PRINTF_CHUNK + 6 * ORV_NUMBER_MAX + 8];
  size_t n = 0;
  for (const char *p = fmt; *p; ++p) {
    if (n >= ORV_PRINTF_CHUNK) {
      fz_append_data(ctx, buffer, out, n);
      n = 0;
    }
    if (*p != '%') {
      out[n++] = *p;
      continue;
    }
    int width = 0;
    if (*++p == '0') {
      width = p[1] - '0';
      p += 2;
    }
    switch (*p) {
    case 'g':
      n += orv_put_float(out + n, (float)va_arg(args, double));
      break;
    case 'd':
      n += orv_put_int(out + n, va_arg(args, int));
      break;
    case 'x':
      n += orv_put_hex(out + n, va_arg(args, unsigned), width);
      break;
    default: { /* 'M' */
      const fz_matrix *m = va_arg(args, const fz_matrix *);
      const float parts[6] = {m->a, m->b, m->c, m->d, m->e, m->f};
      for (int k = 0; k < 6; ++k) {
        if (k) out[n++] = ' ';
        n += orv_put_float(out + n, parts[k]);
      }
      break;
    }
    }
  }
  va_end(args);
  if (n) fz_append_data(ctx, buffer, out, n);
}
