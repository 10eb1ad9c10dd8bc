/*
 * Turns font data into glyph numbers, metrics, outlines and shaped runs through HarfBuzz, and
 * finds a font for a character the embedded ones lack through fontconfig. A Face wraps one font
 * and keeps its metrics and outlines in caches behind a mutex; MathFont adds the MATH table's
 * values and the script forms of glyphs, with a second cache and mutex. Lengths leave here in ems,
 * while outlines stay in font units. The faces handed out by the free functions and MathFont::get
 * are made on first use and never destroyed, so callers may keep references and pointers to them.
 */
#include <orv_texmath/font.hpp>

#include <fontconfig/fontconfig.h>
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>

namespace orv_texmath {
namespace embedded {
// The extern matters: a const at namespace scope is otherwise private to its source file and could
// not refer to arrays defined elsewhere.
extern const std::uint8_t math_font[];
extern const std::size_t math_font_size;
// Each use declares the bytes and the size of one face: sans_bold gives text_sans_bold and
// text_sans_bold_size.
#define ORV_TEXMATH_TEXT_FACE(name)      \
  extern const std::uint8_t text_##name[]; \
  extern const std::size_t text_##name##_size;
ORV_TEXMATH_TEXT_FACE(roman_regular)
ORV_TEXMATH_TEXT_FACE(roman_italic)
ORV_TEXMATH_TEXT_FACE(roman_bold)
ORV_TEXMATH_TEXT_FACE(roman_bolditalic)
ORV_TEXMATH_TEXT_FACE(sans_regular)
ORV_TEXMATH_TEXT_FACE(sans_italic)
ORV_TEXMATH_TEXT_FACE(sans_bold)
ORV_TEXMATH_TEXT_FACE(sans_bolditalic)
ORV_TEXMATH_TEXT_FACE(mono_regular)
ORV_TEXMATH_TEXT_FACE(mono_italic)
ORV_TEXMATH_TEXT_FACE(mono_bold)
ORV_TEXMATH_TEXT_FACE(mono_bolditalic)
ORV_TEXMATH_TEXT_FACE(formal_script)
#undef ORV_TEXMATH_TEXT_FACE
}  // namespace embedded

// HarfBuzz takes its own reference to the blob, so a caller may release its own right after
// construction.
Face::Face(hb_blob_t* blob, unsigned index) {
  face_ = hb_face_create(blob, index);
  font_ = hb_font_create(face_);
  const unsigned upem = hb_face_get_upem(face_);
  // With the scale equal to the units per em, HarfBuzz answers in font units, which em() then
  // divides by upem_.
  hb_font_set_scale(font_, int(upem), int(upem));
  hb_ot_font_set_funcs(font_);
  // Data that is not a usable font yields a face without glyphs; a upem_ of zero marks it, and
  // valid() reports it. em() must not be used on such a face, as it would divide by zero.
  upem_ = hb_face_get_glyph_count(face_) > 0 ? double(upem) : 0.0;
}

Face::~Face() {
  hb_font_destroy(font_);
  hb_face_destroy(face_);
}

std::optional<std::uint32_t> Face::glyph(char32_t cp) const {
  hb_codepoint_t g = 0;
  if (!hb_font_get_nominal_glyph(font_, cp, &g)) return std::nullopt;
  return g;
}

std::vector<ShapedGlyph> Face::shape(std::u32string_view text, bool ligatures) const {
  hb_buffer_t* buf = hb_buffer_create();
  // Clusters are counted in the units added, so with UTF-32 they are character indices. If f and i
  // at the start join into one glyph, it has cluster 0 and the next character has 2.
  hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(text.data()), int(text.size()), 0, int(text.size()));
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  hb_buffer_set_script(buf, HB_SCRIPT_LATIN);
  hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  // Value 0 over the range from 0 to the largest unsigned switches liga off for the whole run;
  // kerning and other features stay on.
  hb_feature_t no_liga[] = {{HB_TAG('l', 'i', 'g', 'a'), 0, 0, unsigned(-1)}};
  hb_shape(font_, buf, ligatures ? nullptr : no_liga, ligatures ? 0 : 1);
  unsigned n = 0;
  // Both arrays belong to the buffer, so their values are copied out before it is destroyed.
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  std::vector<ShapedGlyph> out;
  out.reserve(n);
  for (unsigned i = 0; i < n; ++i)
    out.push_back({info[i].codepoint, em(pos[i].x_offset), em(pos[i].y_offset), em(pos[i].x_advance), info[i].cluster});
  hb_buffer_destroy(buf);
  return out;
}

// The lock is not held while HarfBuzz measures, so two threads may both work out the same glyph;
// the results are equal and emplace keeps the first.
GlyphMetrics Face::metrics(std::uint32_t glyph) const {
  // The math font's outlines are charstrings, so each extent is a run of the glyph's program.
  {
    std::lock_guard lock(mutex_);
    if (auto it = metrics_.find(glyph); it != metrics_.end()) return it->second;
  }
  hb_glyph_extents_t ext{};
  hb_font_get_glyph_extents(font_, glyph, &ext);
  GlyphMetrics m;
  m.advance = em(hb_font_get_glyph_h_advance(font_, glyph));
  m.height = em(ext.y_bearing);
  // HarfBuzz gives the extent's height as negative, going down from the top. At 1000 units per em,
  // a bearing of 700 and a height of -900 give height 0.7 and depth 0.2; ink wholly above the
  // baseline has a negative depth.
  m.depth = em(ext.height) * -1 - m.height;
  m.left = em(ext.x_bearing);
  m.right = em(ext.x_bearing + ext.width);
  // A glyph without ink, such as a space, gets plain zeros and keeps its advance.
  if (ext.height == 0) m.height = m.depth = 0;
  if (ext.width == 0) m.left = m.right = 0;
  std::lock_guard lock(mutex_);
  metrics_.emplace(glyph, m);
  return m;
}

namespace {

// Path data in shortest form, one number after another.
struct PathWriter {
  std::string d;
  void num(float v) {
    // The g format keeps at most six significant digits and drops trailing zeros, so 500.0 is
    // written as 500.
    fmt::format_to(std::back_inserter(d), "{:g}", double(v));
  }
  // No space follows the letter, and one space parts the numbers: M with 10 and 20 gives M10 20.
  void op(char c, std::initializer_list<float> v) {
    d.push_back(c);
    bool first = true;
    for (float x : v) {
      if (!first) d.push_back(' ');
      first = false;
      num(x);
    }
  }
};

// In these callbacks p is the PathWriter that outline() passes as draw data; each appends one
// command to it.
void move_to(hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x, float y, void*) {
  static_cast<PathWriter*>(p)->op('M', {x, y});
}
void line_to(hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x, float y, void*) {
  static_cast<PathWriter*>(p)->op('L', {x, y});
}
void quad_to(hb_draw_funcs_t*, void* p, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
  static_cast<PathWriter*>(p)->op('Q', {cx, cy, x, y});
}
void cubic_to(hb_draw_funcs_t*, void* p, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y,
              float x, float y, void*) {
  static_cast<PathWriter*>(p)->op('C', {c1x, c1y, c2x, c2y, x, y});
}
void close_path(hb_draw_funcs_t*, void* p, hb_draw_state_t*, void*) {
  static_cast<PathWriter*>(p)->d.push_back('Z');
}

// Built once, under the language's thread-safe static initialisation, then made immutable, so all
// faces and threads can share the one table.
hb_draw_funcs_t* draw_funcs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, quad_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

// Returns a reference into the cache. It holds as long as the face does, because entries are never
// erased and an unordered_map does not move its elements when it grows. The lock is held while
// drawing, so a glyph is drawn once; one without an outline is cached as an empty string.
const std::string& Face::outline(std::uint32_t glyph) const {
  std::lock_guard lock(mutex_);
  auto it = outlines_.find(glyph);
  if (it != outlines_.end()) return it->second;
  PathWriter w;
  hb_font_get_glyph_shape(font_, glyph, draw_funcs(), &w);
  return outlines_.emplace(glyph, std::move(w.d)).first->second;
}

// The read-only mode lets HarfBuzz use the embedded bytes in place, which works because they last
// as long as the program.
MathFont::MathFont()
    : Face(hb_blob_create(reinterpret_cast<const char*>(embedded::math_font),
                          unsigned(embedded::math_font_size), HB_MEMORY_MODE_READONLY, nullptr,
                          nullptr)) {}

const MathFont& MathFont::get() {
  static const MathFont* font = new MathFont();  // lives for the program; threads may still use it
  return *font;
}

double MathFont::constant(hb_ot_math_constant_t c) const {
  // Percentages come back as the table has them, so 70 gives 70.0 and not 0.7; a length of 250 at
  // 1000 units per em gives 0.25.
  const hb_position_t v = hb_ot_math_get_constant(font(), c);
  // The two percentages are plain numbers, not lengths.
  if (c == HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN ||
      c == HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN ||
      c == HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT)
    return double(v);
  return em(v);
}

double MathFont::italic_correction(std::uint32_t glyph) const {
  return em(hb_ot_math_get_glyph_italics_correction(font(), glyph));
}

// The test compares in font units with integer division, so an entry at exactly half the advance,
// say 300 of 600, gives none as well.
std::optional<double> MathFont::top_accent(std::uint32_t glyph) const {
  const hb_position_t v = hb_ot_math_get_glyph_top_accent_attachment(font(), glyph);
  // HarfBuzz answers half the advance when the table has no entry.
  if (v == hb_font_get_glyph_h_advance(font(), glyph) / 2) return std::nullopt;
  return em(v);
}

std::uint32_t MathFont::script_glyph(std::uint32_t glyph, int level) const {
  if (level <= 0) return glyph;
  level = level > 2 ? 2 : level;
  // After the clamp the level is 1 or 2 and fits the two low bits, so keys cannot collide: glyph 5
  // at level 2 has key 22.
  const std::uint64_t key = (std::uint64_t(glyph) << 2) | unsigned(level);
  {
    std::lock_guard lock(ssty_mutex_);
    auto it = ssty_cache_.find(key);
    if (it != ssty_cache_.end()) return it->second;
  }
  // The font's ssty is an alternate substitution: alternate 1 for scripts, 2 for scripts of scripts.
  std::uint32_t result = glyph;
  hb_face_t* face = hb_font_get_face(font());
  const hb_tag_t feature = HB_TAG('s', 's', 't', 'y');
  unsigned script_index = 0;
  hb_ot_layout_table_find_script(face, HB_OT_TAG_GSUB, HB_TAG('m', 'a', 't', 'h'), &script_index);
  unsigned feature_index = 0;
  if (hb_ot_layout_language_find_feature(face, HB_OT_TAG_GSUB, script_index,
                                         HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX, feature,
                                         &feature_index)) {
    unsigned lookups[8];
    // Here and for n below, the count goes in as the room in the array and comes back as the
    // number filled in.
    unsigned count = 8;
    hb_ot_layout_feature_get_lookups(face, HB_OT_TAG_GSUB, feature_index, 0, &count, lookups);
    for (unsigned i = 0; i < count; ++i) {
      hb_codepoint_t alternates[4];
      unsigned n = 4;
      hb_ot_layout_lookup_get_glyph_alternates(face, lookups[i], result, 0, &n, alternates);
      // The first lookup with alternates for the glyph decides. At level 2 a glyph with two
      // alternates takes the second, and one with a single alternate falls back to that one.
      if (n >= unsigned(level)) {
        result = alternates[level - 1];
        break;
      }
      if (n > 0) {
        result = alternates[n - 1];
        break;
      }
    }
  }
  std::lock_guard lock(ssty_mutex_);
  // A glyph without alternates is stored as itself, so the tables are not searched for it again.
  ssty_cache_.emplace(key, result);
  return result;
}

// Bottom to top stands for the vertical direction. At most 64 forms are read, and a glyph without
// any gives an empty list.
std::vector<std::pair<std::uint32_t, double>> MathFont::variants(std::uint32_t glyph, bool vertical) const {
  hb_ot_math_glyph_variant_t v[64];
  unsigned count = 64;
  hb_ot_math_get_glyph_variants(font(), glyph, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR, 0,
                                &count, v);
  std::vector<std::pair<std::uint32_t, double>> out;
  for (unsigned i = 0; i < count; ++i) out.emplace_back(v[i].glyph, em(v[i].advance));
  return out;
}

// Parts keep the font's order, left to right or bottom to top; those marked as extenders may be
// repeated to reach a size. At most 32 are read, and the list is empty when the font has no
// assembly for the glyph.
std::vector<GlyphPart> MathFont::assembly(std::uint32_t glyph, bool vertical) const {
  hb_ot_math_glyph_part_t parts[32];
  unsigned count = 32;
  hb_ot_math_get_glyph_assembly(font(), glyph, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR, 0,
                                &count, parts, nullptr);
  std::vector<GlyphPart> out;
  for (unsigned i = 0; i < count; ++i)
    out.push_back({parts[i].glyph, em(parts[i].start_connector_length),
                   em(parts[i].end_connector_length), em(parts[i].full_advance),
                   (parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0});
  return out;
}

double MathFont::min_connector_overlap(bool vertical) const {
  return em(hb_ot_math_get_min_connector_overlap(font(), vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR));
}

const Face& text_face(int family, bool bold, bool italic) {
  struct Data {
    const std::uint8_t* bytes;
    std::size_t size;
  };
  using namespace embedded;
  // The order must match the index worked out below: four faces a family, as regular, italic,
  // bold, bold italic.
  static const Data data[12] = {
      {text_roman_regular, text_roman_regular_size}, {text_roman_italic, text_roman_italic_size},
      {text_roman_bold, text_roman_bold_size},       {text_roman_bolditalic, text_roman_bolditalic_size},
      {text_sans_regular, text_sans_regular_size},   {text_sans_italic, text_sans_italic_size},
      {text_sans_bold, text_sans_bold_size},         {text_sans_bolditalic, text_sans_bolditalic_size},
      {text_mono_regular, text_mono_regular_size},   {text_mono_italic, text_mono_italic_size},
      {text_mono_bold, text_mono_bold_size},         {text_mono_bolditalic, text_mono_bolditalic_size}};
  // Made on first use and kept for the program, as the math font is; threads may still use them.
  static const Face* faces[12] = {};
  // One flag a face, so loading one does not hold up the others, and call_once makes the finished
  // pointer visible to each thread that passes it.
  static std::once_flag once[12];
  // Sans bold is 1 * 4 + 2 = 6. A family out of range is clamped, so -1 gives roman.
  const int i = std::clamp(family, 0, 2) * 4 + (bold ? 2 : 0) + (italic ? 1 : 0);
  std::call_once(once[i], [&] {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data[i].bytes), unsigned(data[i].size),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    faces[i] = new Face(blob);
    hb_blob_destroy(blob);
  });
  return *faces[i];
}

const Face& formal_script_face() {
  static const Face* face = [] {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(embedded::text_formal_script),
                                     unsigned(embedded::text_formal_script_size), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    const Face* f = new Face(blob);  // kept for the program, as the other faces are
    hb_blob_destroy(blob);
    return f;
  }();
  return *face;
}

// One lock covers both maps and the whole fontconfig search. Pointers handed out stay good because
// faces owns each Face and never drops one.
const Face* fallback_face(char32_t cp) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Face>> faces;  // by file, kept for the program
  static std::unordered_map<char32_t, const Face*> by_char;
  std::lock_guard lock(mutex);
  if (auto it = by_char.find(cp); it != by_char.end()) return it->second;
  const Face* found = nullptr;
  if (FcInit()) {
    FcPattern* pat = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, cp);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("serif"));
    // Fontconfig expects both substitutions, the configuration's rules and then the defaults,
    // before a pattern is matched.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    // The best matches first; the first that really has the character wins.
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
    for (int i = 0; set && i < set->nfont && !found; ++i) {
      FcCharSet* has = nullptr;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, cp))
        continue;
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      // A collection file holds several fonts, so the index is part of the key; it stays 0 when
      // the pattern has none.
      const std::string key = fmt::format("{}#{}", reinterpret_cast<const char*>(file), index);
      auto it = faces.find(key);
      if (it == faces.end()) {
        hb_blob_t* blob = hb_blob_create_from_file(reinterpret_cast<const char*>(file));
        auto face = std::make_unique<Face>(blob, unsigned(index));
        hb_blob_destroy(blob);
        it = faces.emplace(key, std::move(face)).first;
      }
      // The font itself must also have the character, whatever fontconfig lists. An unreadable
      // file gives an invalid face and the search goes on; the rejected face stays in faces, so
      // that file is not loaded again.
      if (it->second->valid() && it->second->glyph(cp)) found = it->second.get();
    }
    if (set) FcFontSetDestroy(set);
    FcCharSetDestroy(cs);
    FcPatternDestroy(pat);
  }
  // A null result is stored too, so a character that no font has costs one search.
  by_char.emplace(cp, found);
  return found;
}

}  // namespace orv_texmath
