/* The advances of MuPDF's builtin text faces, reckoned at build time (tools/builtin_advances.c)
 * by MuPDF itself; the layer puts them in a face's advance cache when MuPDF makes the face
 * (builtin_advances.c). */
#ifndef ORV_PDF_BUILTIN_ADVANCES_H
#define ORV_PDF_BUILTIN_ADVANCES_H

#include <stddef.h>
#include <stdint.h>

typedef struct {
  int len;           /* of the face's data */
  uint32_t hash;     /* of the face's data, orv_builtin_face_hash */
  int glyph_count;
  const float *advances; /* glyph_count of them, in ems */
} orv_builtin_face;

extern const orv_builtin_face orv_builtin_faces[];
extern const int orv_builtin_face_count;

/* FNV-1a over the data: what tells a face the table holds from any other of the same length. */
static inline uint32_t orv_builtin_face_hash(const unsigned char *data, size_t len) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < len; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

#endif
