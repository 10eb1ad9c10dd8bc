// The fonts the layout draws with: the embedded math font with its OpenType MATH data, and
// installed text fonts found through fontconfig for characters the math font lacks (CJK in \text).
// Lengths are in ems of the font; faces are shared read-only between threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <hb.h>
#include <hb-ot.h>

namespace orv_texmath {

struct GlyphMetrics {
  double advance = 0;
  double height = 0;  // ink above the baseline
  double depth = 0;   // ink below the baseline
  double left = 0, right = 0;  // ink from the origin along the baseline
};

// A glyph of shaped text, its place and advance in ems of the font; cluster is the index of the
// first character it shows.
struct ShapedGlyph {
  std::uint32_t glyph;
  double x_offset, y_offset, advance;
  std::uint32_t cluster;
};

struct GlyphPart {
  std::uint32_t glyph;
  double start_connector, end_connector, full_advance;
  bool extender;
};

class Face {
 public:
  explicit Face(hb_blob_t* blob, unsigned index = 0);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  std::optional<std::uint32_t> glyph(char32_t cp) const;
  GlyphMetrics metrics(std::uint32_t glyph) const;
  // The outline as SVG path data in font units, y up; cached per glyph.
  const std::string& outline(std::uint32_t glyph) const;
  // A run of text through the font's own shaping (kerning, and ligatures unless told not to).
  std::vector<ShapedGlyph> shape(std::u32string_view text, bool ligatures) const;
  double em(hb_position_t units) const { return double(units) / upem_; }
  double upem() const { return upem_; }
  hb_font_t* font() const { return font_; }
  bool valid() const { return upem_ > 0; }

 private:
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
  double upem_ = 0;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::uint32_t, std::string> outlines_;
  mutable std::unordered_map<std::uint32_t, GlyphMetrics> metrics_;
};

class MathFont : public Face {
 public:
  // The embedded font, loaded on first use.
  static const MathFont& get();

  double constant(hb_ot_math_constant_t c) const;
  double italic_correction(std::uint32_t glyph) const;
  // Horizontal place where accents attach; none when the font gives none.
  std::optional<double> top_accent(std::uint32_t glyph) const;
  // The glyph chosen for a script level (1: script, 2: script of script), through the font's ssty.
  std::uint32_t script_glyph(std::uint32_t glyph, int level) const;
  // Bigger forms of a glyph, smallest first, with their size along the direction.
  std::vector<std::pair<std::uint32_t, double>> variants(std::uint32_t glyph, bool vertical) const;
  std::vector<GlyphPart> assembly(std::uint32_t glyph, bool vertical) const;
  double min_connector_overlap(bool vertical) const;

 private:
  MathFont();
  mutable std::mutex ssty_mutex_;
  mutable std::unordered_map<std::uint64_t, std::uint32_t> ssty_cache_;
};

// The embedded text faces of \text and its kin: family 0 roman, 1 sans, 2 typewriter.
const Face& text_face(int family, bool bold, bool italic);

// The embedded script face of \mathscr, whose letters differ from the math font's script ones.
const Face& formal_script_face();

// An installed font that has the character, for text the math font cannot show; none when no
// installed font has it.
const Face* fallback_face(char32_t cp);

}  // namespace orv_texmath
