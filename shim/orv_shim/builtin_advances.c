/* MuPDF's builtin text faces made with their advances already in MuPDF's advance cache. MuPDF
 * reckons a face's advances on first use, 256 glyphs at a time, by decoding each glyph's CFF
 * program, and the PDF writer asks for every glyph of each face it embeds; the worker starts
 * afresh for each export, so that was most of the cost of a face. The advances come from a table
 * MuPDF itself reckoned at build time (builtin_advances.h), for data that the builtin font lookup
 * handed out (font_lookup.c notes it) and that matches a face of the table in length, glyph count
 * and hash. The link sends MuPDF's own calls of fz_new_font_from_memory here (--wrap). */
#include "builtin_advances.h"
#include "internal.h"

#include <string.h>

fz_font *__real_fz_new_font_from_memory(fz_context *ctx, const char *name, const unsigned char *data, int len,
                                        int index, int use_glyph_bbox);
fz_font *__wrap_fz_new_font_from_memory(fz_context *ctx, const char *name, const unsigned char *data, int len,
                                        int index, int use_glyph_bbox);

/* Builtin data lives as long as the program, so its address names it for good. */
#define ORV_BUILTIN_SLOTS 64
static struct {
  const unsigned char *data;
  const orv_builtin_face *face; /* NULL: not in the table */
} noted[ORV_BUILTIN_SLOTS];
static int noted_count;

void orv_pdf_note_builtin_face(const unsigned char *data, int len) {
  if (!data || len <= 0 || noted_count == ORV_BUILTIN_SLOTS) return;
  for (int k = 0; k < noted_count; ++k)
    if (noted[k].data == data) return;
  const orv_builtin_face *face = NULL;
  uint32_t hash = 0;
  int hashed = 0;
  for (int k = 0; k < orv_builtin_face_count && !face; ++k) {
    if (orv_builtin_faces[k].len != len) continue;
    if (!hashed) hash = orv_builtin_face_hash(data, (size_t)len), hashed = 1;
    if (orv_builtin_faces[k].hash == hash) face = &orv_builtin_faces[k];
  }
  noted[noted_count].data = data;
  noted[noted_count].face = face;
  noted_count++;
}

static const orv_builtin_face *face_of(const unsigned char *data) {
  for (int k = 0; k < noted_count; ++k)
    if (noted[k].data == data) return noted[k].face;
  return NULL;
}

/* The cache as MuPDF lays it out and frees it: a block of 256 advances for every 256 glyphs. */
static void fill_advance_cache(fz_context *ctx, fz_font *font, const orv_builtin_face *face) {
  int blocks = (font->glyph_count + 255) / 256;
  fz_try(ctx) {
    font->advance_cache = fz_malloc_array(ctx, blocks, float *);
    memset(font->advance_cache, 0, (size_t)blocks * sizeof(float *));
    for (int b = 0; b < blocks; ++b) {
      int n = font->glyph_count - b * 256 < 256 ? font->glyph_count - b * 256 : 256;
      font->advance_cache[b] = fz_malloc_array(ctx, 256, float);
      memcpy(font->advance_cache[b], face->advances + b * 256, (size_t)n * sizeof(float));
    }
  }
  fz_catch(ctx) {
    /* Blocks still missing are reckoned by MuPDF as before. */
  }
}

fz_font *__wrap_fz_new_font_from_memory(fz_context *ctx, const char *name, const unsigned char *data, int len,
                                        int index, int use_glyph_bbox) {
  fz_font *font = __real_fz_new_font_from_memory(ctx, name, data, len, index, use_glyph_bbox);
  const orv_builtin_face *face = index == 0 ? face_of(data) : NULL;
  if (face && face->len == len && font->glyph_count == face->glyph_count && font->ft_face && !font->advance_cache &&
      !font->width_table && !font->flags.ft_stretch)
    fill_advance_cache(ctx, font, face);
  return font;
}
