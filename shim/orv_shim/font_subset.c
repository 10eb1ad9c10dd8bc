/* The faces of an HTML story's PDF, embedded as subsets. MuPDF writes every face it can whole,
 * with widths and Unicode for each of its glyphs, and a face it cannot write (the CJK fallback face
 * is one face of a 26 MB collection) as a bare name that the reader must supply. The glyphs each
 * face drew are noted while the pages are drawn; a face MuPDF cannot write is handed to the page
 * as a stand-in made at first use, a face of its own with the same glyph numbers; before
 * the file is saved each noted face's file is cut down with HarfBuzz's subsetter to the glyphs the
 * pages use, keeping their numbers or, for a CID-keyed face, their CIDs, and its widths and Unicode
 * map are written for those glyphs alone. TrueType and OpenType files are cut as they are; a bare CFF program (MuPDF's builtin
 * Latin faces) is cut inside an OpenType wrapper made for it, and its CFF table taken back out. */
#include "internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include <hb-subset.h>
#include <hb.h>

#include <stdlib.h>
#include <string.h>

/* More faces than a page sets: any beyond these stay as MuPDF writes them. */
#define ORV_SUBSET_FACES 16

/* The characters one glyph stands for when they are more than one (a ligature's). */
#define ORV_SUBSET_RUN 8
typedef struct {
  int gid;
  int n;
  int chars[ORV_SUBSET_RUN];
} orv_subset_run;

typedef struct {
  fz_font *font;     /* kept */
  fz_font *stand_in; /* kept; what the page is given for a face MuPDF cannot write, else NULL */
  int count;         /* glyphs of the face */
  int *ucs;          /* per glyph: 0 unused, -1 used without a character, else its character */
  orv_subset_run *runs; /* the glyphs that stand for several characters, few */
  int nruns, capruns;
} orv_subset_face;

static struct {
  orv_subset_face faces[ORV_SUBSET_FACES];
  int n;
} noted;

/* A TrueType or OpenType face, alone or in a collection. */
static int is_sfnt_data(const unsigned char *data) {
  return (data[0] == 0 && data[1] == 1 && data[2] == 0 && data[3] == 0) || memcmp(data, "true", 4) == 0 ||
         memcmp(data, "OTTO", 4) == 0 || memcmp(data, "ttcf", 4) == 0;
}

/* A bare CFF program: version 1 and a header of at least its four bytes. */
static int is_cff_data(const unsigned char *data) { return data[0] == 1 && data[2] >= 4 && data[3] >= 1 && data[3] <= 4; }

/* A face HarfBuzz can cut, as a file of its own or as a bare CFF program. */
static int is_cuttable(fz_context *ctx, fz_font *font) {
  unsigned char *data = NULL;
  fz_buffer *buf = font->buffer;
  if (!buf || fz_buffer_storage(ctx, buf, &data) < 12 || !font->ft_face) return 0;
  return is_sfnt_data(data) || is_cff_data(data);
}

static void put16(unsigned char *p, unsigned v) {
  p[0] = (unsigned char)(v >> 8);
  p[1] = (unsigned char)v;
}
static void put32(unsigned char *p, unsigned v) {
  put16(p, v >> 16);
  put16(p + 2, v & 0xFFFF);
}

/* One table of an OpenType file being made. */
typedef struct {
  const char *tag;
  const unsigned char *data;
  size_t len;
} orv_sfnt_table;

/* An OpenType (CFF) file of the tables given, which come sorted by tag as the format wants. Freed
 * by the caller; NULL when out of memory or too large. Readers here check no checksums. */
static unsigned char *sfnt_of(const orv_sfnt_table *tables, int n, size_t *size) {
  size_t total = 12 + 16 * (size_t)n;
  for (int i = 0; i < n; ++i) {
    if (tables[i].len > 0x7FFFFFF0u) return NULL;
    total += (tables[i].len + 3) & ~(size_t)3;
  }
  if (total > 0x7FFFFFF0u) return NULL;
  unsigned char *out = calloc(1, total);
  if (!out) return NULL;
  int log2n = 0;
  while ((2 << log2n) <= n) ++log2n;
  memcpy(out, "OTTO", 4);
  put16(out + 4, (unsigned)n);
  put16(out + 6, (1u << log2n) * 16);
  put16(out + 8, (unsigned)log2n);
  put16(out + 10, (unsigned)n * 16 - (1u << log2n) * 16);
  size_t at = 12 + 16 * (size_t)n;
  for (int i = 0; i < n; ++i) {
    unsigned char *rec = out + 12 + 16 * i;
    memcpy(rec, tables[i].tag, 4);
    put32(rec + 8, (unsigned)at);
    put32(rec + 12, (unsigned)tables[i].len);
    if (tables[i].len) memcpy(out + at, tables[i].data, tables[i].len);
    at += (tables[i].len + 3) & ~(size_t)3;
  }
  *size = total;
  return out;
}

/* The least head table: version, magic and units per em. */
static void least_head(unsigned char head[54], unsigned units) {
  memset(head, 0, 54);
  put32(head, 0x00010000);
  put32(head + 12, 0x5F0F3CF5);
  put16(head + 18, units);
}

/* A maxp table of version 0.5, the one CFF faces carry: the glyph count alone. */
static void cff_maxp(unsigned char maxp[6], int glyphs) {
  put32(maxp, 0x00005000);
  put16(maxp + 4, (unsigned)glyphs);
}

/* An OpenType file around a bare CFF program: the CFF table, and the head and maxp tables that
 * HarfBuzz reads the glyph count and units from. Freed by the caller; NULL when it cannot. */
static unsigned char *wrapped_cff(const unsigned char *cff, size_t len, int glyphs, size_t *size) {
  if (glyphs <= 0 || glyphs > 0xFFFF) return NULL;
  unsigned char head[54], maxp[6];
  least_head(head, 1000); /* the units of a CFF program's usual matrix */
  cff_maxp(maxp, glyphs);
  const orv_sfnt_table tables[] = {{"CFF ", cff, len}, {"head", head, sizeof head}, {"maxp", maxp, sizeof maxp}};
  return sfnt_of(tables, 3, size);
}

/* A CFF program of `glyphs` empty glyphs: what a stand-in needs, since only its glyph numbers are
 * written before its file is replaced by the real cut. Built directly, as HarfBuzz's cut of a
 * 65,535-glyph face keeping its numbers was half of a short export. */
static unsigned char *empty_cff(int glyphs, size_t *size) {
  static const char name[] = "OrvStandIn";
  const size_t name_index = 2 + 1 + 2 + (sizeof name - 1);
  const size_t top_len = 6 + 6 + 11; /* charset, CharStrings, Private, each with 5-byte numbers */
  const size_t top_index = 2 + 1 + 2 + top_len;
  const size_t charset_at = 4 + name_index + top_index + 2 + 2; /* then empty strings and subrs */
  const size_t charset_len = 5;                                   /* format 2, one range */
  const size_t glyphs_at = charset_at + charset_len;
  const size_t glyphs_len = 2 + 1 + 3 * ((size_t)glyphs + 1) + (size_t)glyphs;
  const size_t private_at = glyphs_at + glyphs_len;
  const size_t private_len = 2; /* defaultWidthX 0 */
  const size_t total = private_at + private_len;
  if (glyphs < 2 || glyphs > 0xFFFF) return NULL;
  unsigned char *c = malloc(total);
  if (!c) return NULL;
  unsigned char *p = c;
  *p++ = 1, *p++ = 0, *p++ = 4, *p++ = 4; /* version 1.0, header size, offset size */
  put16(p, 1), p += 2, *p++ = 1, *p++ = 1, *p++ = (unsigned char)sizeof name;
  memcpy(p, name, sizeof name - 1), p += sizeof name - 1;
  put16(p, 1), p += 2, *p++ = 1, *p++ = 1, *p++ = (unsigned char)(1 + top_len);
  *p++ = 29, put32(p, (unsigned)charset_at), p += 4, *p++ = 15;
  *p++ = 29, put32(p, (unsigned)glyphs_at), p += 4, *p++ = 17;
  *p++ = 29, put32(p, (unsigned)private_len), p += 4, *p++ = 29, put32(p, (unsigned)private_at), p += 4, *p++ = 18;
  put16(p, 0), p += 2; /* strings */
  put16(p, 0), p += 2; /* global subroutines */
  /* Glyphs 1 on named by the strings from 1 on: names nothing reads. */
  *p++ = 2, put16(p, 1), p += 2, put16(p, (unsigned)glyphs - 2), p += 2;
  put16(p, (unsigned)glyphs), p += 2, *p++ = 3;
  for (int g = 0; g <= glyphs; ++g) {
    const unsigned off = (unsigned)g + 1;
    *p++ = (unsigned char)(off >> 16), *p++ = (unsigned char)(off >> 8), *p++ = (unsigned char)off;
  }
  memset(p, 14, (size_t)glyphs), p += glyphs; /* endchar */
  *p++ = 139, *p++ = 20;                        /* 0 defaultWidthX */
  *size = (size_t)(p - c);
  if (*size != total) { /* a slip in the reckoning above: the stand-in is cut by HarfBuzz then */
    free(c);
    return NULL;
  }
  return c;
}

/* The stand-in of a CFF-based face: its metrics tables (head, hhea, OS/2, post) and empty glyphs
 * of the same numbers, so that the descriptor MuPDF writes from it holds the face's own box and
 * heights, and the font it writes is of the kind the real cut is. NULL when it cannot be made. */
static fz_buffer *stand_in_file(fz_context *ctx, const orv_subset_face *f) {
  unsigned char *data = NULL;
  const size_t len = fz_buffer_storage(ctx, f->font->buffer, &data);
  if (!is_sfnt_data(data)) return NULL;
  hb_blob_t *blob = hb_blob_create((const char *)data, (unsigned)len, HB_MEMORY_MODE_READONLY, NULL, NULL);
  hb_face_t *face = hb_face_create(blob, (unsigned)(((FT_Face)f->font->ft_face)->face_index & 0xFFFF));
  hb_blob_t *os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
  hb_blob_t *head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
  hb_blob_t *hhea = hb_face_reference_table(face, HB_TAG('h', 'h', 'e', 'a'));
  hb_blob_t *post = hb_face_reference_table(face, HB_TAG('p', 'o', 's', 't'));
  hb_blob_t *outlines = hb_face_reference_table(face, HB_TAG('C', 'F', 'F', ' '));
  size_t cff_len = 0, size = 0;
  unsigned char *cff = hb_blob_get_length(outlines) > 0 ? empty_cff(f->count, &cff_len) : NULL;
  unsigned char *file = NULL;
  unsigned hhea_len = 0, head_len = 0, os2_len = 0, post_len = 0;
  const char *hhea_data = hb_blob_get_data(hhea, &hhea_len);
  const char *head_data = hb_blob_get_data(head, &head_len);
  const char *os2_data = hb_blob_get_data(os2, &os2_len);
  const char *post_data = hb_blob_get_data(post, &post_len);
  if (cff && hhea_len >= 36 && head_len >= 54) {
    /* One long metric: the advances are read from the face itself (__wrap_FT_Get_Advance). */
    unsigned char one_hhea[36], hmtx[4] = {0};
    memcpy(one_hhea, hhea_data, 36);
    put16(one_hhea + 34, 1);
    unsigned char maxp[6];
    cff_maxp(maxp, f->count);
    const orv_sfnt_table tables[] = {
        {"CFF ", cff, cff_len},
        {"OS/2", (const unsigned char *)os2_data, os2_len},
        {"head", (const unsigned char *)head_data, head_len},
        {"hhea", one_hhea, sizeof one_hhea},
        {"hmtx", hmtx, sizeof hmtx},
        {"maxp", maxp, sizeof maxp},
        {"post", (const unsigned char *)post_data, post_len},
    };
    file = sfnt_of(tables, 7, &size);
  }
  fz_buffer *out = NULL;
  if (file) {
    fz_try(ctx) out = fz_new_buffer_from_copied_data(ctx, file, size);
    fz_catch(ctx) out = NULL;
  }
  free(file);
  free(cff);
  hb_blob_destroy(outlines);
  hb_blob_destroy(post);
  hb_blob_destroy(hhea);
  hb_blob_destroy(head);
  hb_blob_destroy(os2);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

/* Whether the face is a CID-keyed CFF one whose used glyphs are numbered as their CIDs (as CJK
 * faces are): its cut can then go into the file as a bare CID-keyed program, where a reader finds
 * each glyph by its CID through the program's charset, so the cut keeps no empty places for the
 * glyphs left out. Keeping those places in a 65,535-glyph face was most of a short export's
 * time and a hundred kilobytes of its file. */
static int keyed_by_glyph_number(const orv_subset_face *f) {
  FT_Face face = (FT_Face)f->font->ft_face;
  FT_Bool keyed = 0;
  if (FT_Get_CID_Is_Internally_CID_Keyed(face, &keyed) || !keyed) return 0;
  for (int g = 0; g < f->count; ++g) {
    FT_UInt cid = 0;
    if (f->ucs[g] && (FT_Get_CID_From_Glyph_Index(face, (FT_UInt)g, &cid) || cid != (FT_UInt)g)) return 0;
  }
  return 1;
}

/* The face's file cut down to the used glyphs, their numbers kept (but for a CID-keyed face, whose
 * CIDs keep them); for a stand-in (`extra`, the span being drawn) also the last glyph, so that it
 * numbers as many. `*cff_only` tells whether the cut is a bare CFF program rather than a whole
 * OpenType file. NULL when HarfBuzz cannot. */
static fz_buffer *subset_file(fz_context *ctx, const orv_subset_face *f, const fz_text_span *extra, int *cff_only) {
  unsigned char *data = NULL;
  size_t len = fz_buffer_storage(ctx, f->font->buffer, &data);
  fz_buffer *out = NULL;
  const int bare = is_cff_data(data);
  const int keyed = !bare && !extra && keyed_by_glyph_number(f);
  *cff_only = bare || keyed;
  unsigned char *wrapper = NULL;
  if (bare) {
    wrapper = wrapped_cff(data, len, f->count, &len);
    if (!wrapper) return NULL;
    data = wrapper;
  }
  hb_blob_t *blob = hb_blob_create((const char *)data, (unsigned)len, HB_MEMORY_MODE_READONLY, NULL, NULL);
  hb_face_t *face = hb_face_create(blob, bare ? 0 : (unsigned)(((FT_Face)f->font->ft_face)->face_index & 0xFFFF));
  hb_subset_input_t *input = hb_subset_input_create_or_fail();
  hb_face_t *cut = NULL;
  if (input) {
    hb_set_t *glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (int g = 0; g < f->count; ++g)
      if (f->ucs[g]) hb_set_add(glyphs, (hb_codepoint_t)g);
    /* A stand-in holds every glyph number the face has, so that any later glyph is in range. */
    if (extra && f->count > 1) hb_set_add(glyphs, (hb_codepoint_t)(f->count - 1));
    /* Subroutines inlined: working out which of a large CFF face's subroutines the glyphs call
       cost more than the cut itself. */
    hb_subset_input_set_flags(input, (keyed ? 0 : HB_SUBSET_FLAGS_RETAIN_GIDS) | HB_SUBSET_FLAGS_NO_HINTING |
                                         HB_SUBSET_FLAGS_DESUBROUTINIZE);
    /* The pages name glyphs by number: shaping, kerning and the character map are not read. */
    hb_set_t *drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    static const char *tables[] = {"GSUB", "GPOS", "GDEF", "kern", "morx", "mort", "DSIG", "BASE", "JSTF", "MATH", "VORG", "vhea", "vmtx"};
    for (size_t i = 0; i < sizeof tables / sizeof tables[0]; ++i) hb_set_add(drop, hb_tag_from_string(tables[i], 4));
    cut = hb_subset_or_fail(face, input);
  }
  if (cut) {
    /* A bare program goes back as it came, the CFF table alone, and so does a CID-keyed one. */
    hb_blob_t *bytes = *cff_only ? hb_face_reference_table(cut, HB_TAG('C', 'F', 'F', ' ')) : hb_face_reference_blob(cut);
    unsigned n = 0;
    const char *p = hb_blob_get_data(bytes, &n);
    if (p && n > 0) {
      fz_try(ctx) out = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)p, n);
      fz_catch(ctx) out = NULL;
    }
    hb_blob_destroy(bytes);
    hb_face_destroy(cut);
  }
  if (input) hb_subset_input_destroy(input);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  free(wrapper);
  return out;
}

/* Two fonts made of the same bytes, face for face: the PDF writer gives both one font file. */
static int same_face(fz_context *ctx, fz_font *a, fz_font *b) {
  unsigned char *da = NULL, *db = NULL;
  if (!a->buffer || !b->buffer || !a->ft_face || !b->ft_face) return 0;
  const size_t na = fz_buffer_storage(ctx, a->buffer, &da), nb = fz_buffer_storage(ctx, b->buffer, &db);
  return da == db && na == nb && ((FT_Face)a->ft_face)->face_index == ((FT_Face)b->ft_face)->face_index;
}

/* A face is noted once for all the fonts made of it: each piece of a page makes its own. */
static orv_subset_face *face_of(fz_context *ctx, fz_font *font) {
  for (int k = 0; k < noted.n; ++k)
    if (noted.faces[k].font == font || same_face(ctx, noted.faces[k].font, font)) return &noted.faces[k];
  if (noted.n == ORV_SUBSET_FACES || font->glyph_count <= 0 || !is_cuttable(ctx, font)) return NULL;
  orv_subset_face *f = &noted.faces[noted.n];
  f->ucs = fz_calloc(ctx, (size_t)font->glyph_count, sizeof(int));
  f->count = font->glyph_count;
  f->font = fz_keep_font(ctx, font);
  noted.n++;
  return f;
}

/* The stand-in of a face MuPDF cannot write, cut at its first use; none when it cannot be cut. */
static fz_font *stand_in_of(fz_context *ctx, orv_subset_face *f, const fz_text_span *span) {
  if (f->stand_in || pdf_font_writing_supported(f->font)) return f->stand_in;
  fz_buffer *cut = stand_in_file(ctx, f);
  int cff_only = 0;
  if (!cut) cut = subset_file(ctx, f, span, &cff_only);
  if (!cut) return NULL;
  fz_try(ctx) {
    f->stand_in = fz_new_font_from_buffer(ctx, fz_font_name(ctx, f->font), cut, 0, 0);
    if (!pdf_font_writing_supported(f->stand_in)) {
      fz_drop_font(ctx, f->stand_in);
      f->stand_in = NULL;
    }
  }
  fz_always(ctx) fz_drop_buffer(ctx, cut);
  fz_catch(ctx) f->stand_in = NULL;
  return f->stand_in;
}

static orv_subset_run *run_of(const orv_subset_face *f, int gid) {
  for (int k = 0; k < f->nruns; ++k)
    if (f->runs[k].gid == gid) return &f->runs[k];
  return NULL;
}

/* A glyph drawn for several characters keeps them all, so that its text copies whole. */
static void note_run(fz_context *ctx, orv_subset_face *f, const orv_subset_run *seen) {
  orv_subset_run *r = run_of(f, seen->gid);
  if (!r) {
    if (f->nruns == f->capruns) {
      int cap = f->capruns ? f->capruns * 2 : 8;
      f->runs = fz_realloc_array(ctx, f->runs, cap, orv_subset_run);
      f->capruns = cap;
    }
    r = &f->runs[f->nruns++];
  }
  *r = *seen;
}

const fz_text *orv_pdf_subset_text(fz_context *ctx, const fz_text *text, fz_text **made) {
  *made = NULL;
  int swaps = 0;
  for (const fz_text_span *span = text->head; span; span = span->next) {
    orv_subset_face *f = face_of(ctx, span->font);
    if (!f) continue;
    /* The glyph being read and its characters: MuPDF gives a ligature's later characters as
       items without a glyph after it. */
    orv_subset_run seen = {-1, 0, {0}};
    for (int i = 0; i <= span->len; ++i) {
      int gid = i < span->len ? span->items[i].gid : -2, ucs = i < span->len ? span->items[i].ucs : 0;
      if (gid == -1) {
        if (seen.gid >= 0 && ucs > 0 && seen.n < ORV_SUBSET_RUN) seen.chars[seen.n++] = ucs;
        continue;
      }
      if (seen.n > 1) note_run(ctx, f, &seen);
      seen.gid = -1;
      seen.n = 0;
      if (gid < 0 || gid >= f->count) continue;
      if (ucs > 0) f->ucs[gid] = ucs;
      else if (f->ucs[gid] == 0) f->ucs[gid] = -1;
      if (ucs > 0) {
        seen.gid = gid;
        seen.chars[seen.n++] = ucs;
      }
    }
    if (stand_in_of(ctx, f, span)) swaps = 1;
  }
  if (!swaps) return text;
  /* The same glyphs at the same places, each face MuPDF cannot write given as its stand-in. */
  fz_text *copy = fz_new_text(ctx);
  fz_try(ctx) {
    for (const fz_text_span *span = text->head; span; span = span->next) {
      orv_subset_face *f = face_of(ctx, span->font);
      fz_font *font = f && f->stand_in ? f->stand_in : span->font;
      for (int i = 0; i < span->len; ++i) {
        const fz_text_item *it = &span->items[i];
        fz_matrix trm = span->trm;
        trm.e = it->x;
        trm.f = it->y;
        fz_show_glyph(ctx, copy, font, trm, it->gid, it->ucs, span->wmode, span->bidi_level,
                      (fz_bidi_direction)span->markup_dir, (fz_text_language)span->language);
      }
    }
  }
  fz_catch(ctx) {
    fz_drop_text(ctx, copy);
    fz_rethrow(ctx);
  }
  *made = copy;
  return copy;
}

/* MuPDF's advance requests on a FreeType face (the link's --wrap). A stand-in holds outlines only
 * for the glyphs met when it was cut, so the writer would take the later glyphs for zero wide and
 * place the text after them wrongly; it is answered from its own face instead, which numbers the
 * glyphs alike. */
FT_Error __real_FT_Get_Advance(FT_Face face, FT_UInt gid, FT_Int32 flags, FT_Fixed *advance);
FT_Error __wrap_FT_Get_Advance(FT_Face face, FT_UInt gid, FT_Int32 flags, FT_Fixed *advance);
FT_Error __wrap_FT_Get_Advance(FT_Face face, FT_UInt gid, FT_Int32 flags, FT_Fixed *advance) {
  if (flags & FT_LOAD_NO_SCALE)
    for (int k = 0; k < noted.n; ++k)
      if (noted.faces[k].stand_in && noted.faces[k].stand_in->ft_face == (void *)face) {
        face = (FT_Face)noted.faces[k].font->ft_face;
        break;
      }
  return __real_FT_Get_Advance(face, gid, flags, advance);
}

void orv_pdf_subset_reset(fz_context *ctx) {
  for (int k = 0; k < noted.n; ++k) {
    fz_drop_font(ctx, noted.faces[k].stand_in);
    fz_drop_font(ctx, noted.faces[k].font);
    fz_free(ctx, noted.faces[k].ucs);
    fz_free(ctx, noted.faces[k].runs);
  }
  memset(&noted, 0, sizeof noted);
}

/* Six capital letters from the glyph set, as a subset's name begins. */
static void subset_tag(const orv_subset_face *f, char tag[7]) {
  unsigned h = 2166136261u;
  for (int g = 0; g < f->count; ++g)
    if (f->ucs[g]) h = (h ^ (unsigned)g) * 16777619u;
  for (int i = 0; i < 6; ++i, h /= 26) tag[i] = (char)('A' + h % 26);
  tag[6] = 0;
}

static pdf_obj *widths_of(fz_context *ctx, pdf_document *doc, const orv_subset_face *f) {
  pdf_obj *w = pdf_new_array(ctx, doc, 64);
  fz_try(ctx) {
    for (int g = 0; g < f->count;) {
      if (!f->ucs[g]) {
        ++g;
        continue;
      }
      pdf_array_push_int(ctx, w, g);
      pdf_obj *run = pdf_array_push_array(ctx, w, 8);
      for (; g < f->count && f->ucs[g]; ++g)
        pdf_array_push_int(ctx, run, (int64_t)(fz_advance_glyph(ctx, f->font, g, 0) * 1000 + 0.5f));
    }
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, w);
    fz_rethrow(ctx);
  }
  return w;
}

static fz_buffer *to_unicode_of(fz_context *ctx, const orv_subset_face *f) {
  fz_buffer *b = fz_new_buffer(ctx, 1024);
  fz_try(ctx) {
    fz_append_string(ctx, b,
                     "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo "
                     "<</Registry(Adobe)/Ordering(UCS)/Supplement 0>> def\n/CMapName /Adobe-Identity-UCS def\n"
                     "/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    int g = 0;
    for (;;) {
      int chunk = 0;
      int from = g;
      for (; g < f->count && chunk < 100; ++g)
        if (f->ucs[g] > 0) ++chunk;
      if (chunk == 0) break;
      fz_append_printf(ctx, b, "%d beginbfchar\n", chunk);
      for (int k = from; k < g; ++k) {
        if (f->ucs[k] <= 0) continue;
        const orv_subset_run *r = run_of(f, k);
        const int one = f->ucs[k];
        const int *chars = r ? r->chars : &one;
        fz_append_printf(ctx, b, "<%04x> <", k);
        for (int c = 0; c < (r ? r->n : 1); ++c) {
          int u = chars[c];
          if (u > 0xFFFF) {
            u -= 0x10000;
            fz_append_printf(ctx, b, "%04x%04x", 0xD800 + (u >> 10), 0xDC00 + (u & 0x3FF));
          } else {
            fz_append_printf(ctx, b, "%04x", u);
          }
        }
        fz_append_string(ctx, b, ">\n");
      }
      fz_append_string(ctx, b, "endbfchar\n");
    }
    fz_append_string(ctx, b, "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  }
  fz_catch(ctx) {
    fz_drop_buffer(ctx, b);
    fz_rethrow(ctx);
  }
  return b;
}

static int same_bytes(fz_context *ctx, fz_buffer *a, fz_buffer *b) {
  unsigned char *pa = NULL, *pb = NULL;
  size_t na = fz_buffer_storage(ctx, a, &pa), nb = fz_buffer_storage(ctx, b, &pb);
  return na == nb && na > 0 && memcmp(pa, pb, na) == 0;
}

static void renamed(fz_context *ctx, pdf_obj *dict, pdf_obj *key, const char *tag) {
  const char *name = pdf_to_name(ctx, pdf_dict_get(ctx, dict, key));
  if (!*name || (strlen(name) > 7 && name[6] == '+')) return;
  char full[256];
  fz_snprintf(full, sizeof full, "%s+%s", tag, name);
  pdf_dict_put_name(ctx, dict, key, full);
}

/* An object of the document, or NULL where its number holds none. */
static pdf_obj *object_at(fz_context *ctx, pdf_document *doc, int num) {
  pdf_obj *obj = NULL;
  fz_try(ctx) obj = pdf_load_object(ctx, doc, num);
  fz_catch(ctx) obj = NULL;
  return obj;
}

static int is_type(fz_context *ctx, pdf_obj *obj, pdf_obj *type) {
  return pdf_is_dict(ctx, obj) && pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), type);
}

/* One noted face: its file in the document found by its bytes, then cut, renamed and mapped. */
static void subset_one(fz_context *ctx, pdf_document *doc, const orv_subset_face *f) {
  fz_buffer *whole = f->stand_in ? f->stand_in->buffer : f->font->buffer;
  const int n = pdf_xref_len(ctx, doc);
  int found = 0;
  pdf_obj *descriptor = NULL;
  pdf_obj *file = NULL;
  fz_buffer *held = NULL;
  fz_buffer *cut = NULL;
  fz_buffer *cmap = NULL;
  pdf_obj *w = NULL;
  pdf_obj *obj = NULL;
  fz_var(descriptor);
  fz_var(file);
  fz_var(held);
  fz_var(cut);
  fz_var(cmap);
  fz_var(w);
  fz_var(obj);
  fz_try(ctx) {
    for (int num = 1; num < n && !found; ++num) {
      obj = object_at(ctx, doc, num);
      if (is_type(ctx, obj, PDF_NAME(FontDescriptor))) {
        pdf_obj *ff = pdf_dict_get(ctx, obj, PDF_NAME(FontFile2));
        if (!ff) ff = pdf_dict_get(ctx, obj, PDF_NAME(FontFile3));
        if (ff && pdf_is_stream(ctx, ff)) {
          held = pdf_load_stream(ctx, ff);
          if (same_bytes(ctx, held, whole)) {
            found = num;
            descriptor = pdf_keep_obj(ctx, obj);
            file = pdf_keep_obj(ctx, ff);
          }
          fz_drop_buffer(ctx, held);
          held = NULL;
        }
      }
      pdf_drop_obj(ctx, obj);
      obj = NULL;
    }
    int cff_only = 0;
    if (found) cut = subset_file(ctx, f, NULL, &cff_only);
    if (cut) {
      char tag[7];
      subset_tag(f, tag);
      pdf_update_stream(ctx, doc, file, cut, 0);
      if (cff_only && pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile3)))
        pdf_dict_put(ctx, file, PDF_NAME(Subtype), PDF_NAME(CIDFontType0C));
      /* MuPDF gives a CFF program's stream the length of the whole program too. */
      if (pdf_dict_get(ctx, file, PDF_NAME(Length1)))
        pdf_dict_put_int(ctx, file, PDF_NAME(Length1), (int64_t)fz_buffer_storage(ctx, cut, NULL));
      renamed(ctx, descriptor, PDF_NAME(FontName), tag);
      /* The descendant that holds this face, and the composite font above it. */
      for (int num = 1; num < n; ++num) {
        obj = object_at(ctx, doc, num);
        if (is_type(ctx, obj, PDF_NAME(Font))) {
          if (pdf_to_num(ctx, pdf_dict_get(ctx, obj, PDF_NAME(FontDescriptor))) == found) {
            if (!w) w = widths_of(ctx, doc, f);
            pdf_dict_put(ctx, obj, PDF_NAME(W), w);
            renamed(ctx, obj, PDF_NAME(BaseFont), tag);
          }
          pdf_obj *kid = pdf_array_get(ctx, pdf_dict_get(ctx, obj, PDF_NAME(DescendantFonts)), 0);
          if (kid && pdf_to_num(ctx, pdf_dict_get(ctx, kid, PDF_NAME(FontDescriptor))) == found) {
            pdf_obj *tu = pdf_dict_get(ctx, obj, PDF_NAME(ToUnicode));
            if (tu && pdf_is_stream(ctx, tu)) {
              if (!cmap) cmap = to_unicode_of(ctx, f);
              pdf_update_stream(ctx, doc, tu, cmap, 0);
            }
            renamed(ctx, obj, PDF_NAME(BaseFont), tag);
          }
        }
        pdf_drop_obj(ctx, obj);
        obj = NULL;
      }
    }
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, obj);
    fz_drop_buffer(ctx, held);
    pdf_drop_obj(ctx, w);
    fz_drop_buffer(ctx, cmap);
    fz_drop_buffer(ctx, cut);
    pdf_drop_obj(ctx, file);
    pdf_drop_obj(ctx, descriptor);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

void orv_pdf_subset_fonts(fz_context *ctx, pdf_document *doc) {
  for (int k = 0; k < noted.n; ++k) subset_one(ctx, doc, &noted.faces[k]);
}
