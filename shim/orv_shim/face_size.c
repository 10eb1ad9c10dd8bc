/* MuPDF's size requests on a FreeType face, skipped when the face already has that size. The
 * HTML layout sets the size of the face before it measures each run of text, nearly always the
 * size it already has, and each request scales the face anew: a tenth of an export. The link
 * sends MuPDF's own calls here (--wrap). */
#include "internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdint.h>

FT_Error __real_FT_Set_Char_Size(FT_Face face, FT_F26Dot6 width, FT_F26Dot6 height, FT_UInt hres, FT_UInt vres);
FT_Error __wrap_FT_Set_Char_Size(FT_Face face, FT_F26Dot6 width, FT_F26Dot6 height, FT_UInt hres, FT_UInt vres);
FT_Error __real_FT_Done_Face(FT_Face face);
FT_Error __wrap_FT_Done_Face(FT_Face face);

#define ORV_FACE_SLOTS 32

/* The last request that succeeded on a face, and the size it left there. */
typedef struct {
  FT_Face face;
  FT_F26Dot6 width, height;
  FT_UInt hres, vres;
  FT_Size size;
  FT_Size_Metrics metrics;
} orv_face_size;

static orv_face_size sizes[ORV_FACE_SLOTS];

static int same_metrics(const FT_Size_Metrics *a, const FT_Size_Metrics *b) {
  return a->x_ppem == b->x_ppem && a->y_ppem == b->y_ppem && a->x_scale == b->x_scale && a->y_scale == b->y_scale &&
         a->ascender == b->ascender && a->descender == b->descender && a->height == b->height &&
         a->max_advance == b->max_advance;
}

static orv_face_size *slot_of(FT_Face face) {
  uintptr_t p = (uintptr_t)face;
  return &sizes[((p >> 4) ^ (p >> 12)) % ORV_FACE_SLOTS];
}

FT_Error __wrap_FT_Set_Char_Size(FT_Face face, FT_F26Dot6 width, FT_F26Dot6 height, FT_UInt hres, FT_UInt vres) {
  orv_face_size *s = slot_of(face);
  /* Anything else that set another size since, through whatever road, shows in the metrics. */
  if (face && s->face == face && s->width == width && s->height == height && s->hres == hres && s->vres == vres &&
      face->size == s->size && face->size && same_metrics(&face->size->metrics, &s->metrics))
    return 0;
  FT_Error error = __real_FT_Set_Char_Size(face, width, height, hres, vres);
  if (error || !face || !face->size) {
    if (s->face == face) s->face = NULL;
    return error;
  }
  s->face = face;
  s->width = width;
  s->height = height;
  s->hres = hres;
  s->vres = vres;
  s->size = face->size;
  s->metrics = face->size->metrics;
  return 0;
}

/* A later face may be given the same address. */
FT_Error __wrap_FT_Done_Face(FT_Face face) {
  orv_face_size *s = slot_of(face);
  if (s->face == face) s->face = NULL;
  return __real_FT_Done_Face(face);
}
