// The font database a caller hands to the renderer (installed fonts, font files and font bytes,
// with the generic families mapped to family names), and text measuring over it with FreeType
// and HarfBuzz.
#pragma once

#include <orv/result.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv_mermaid {

enum class GenericFamily { Serif, SansSerif, Cursive, Fantasy, Monospace };

struct FontFace {
  std::string family;
  int weight = 400;  // CSS weight
  bool italic = false;
  std::filesystem::path path;  // empty for a face loaded from bytes
  int index = 0;               // face within a collection file
  std::shared_ptr<const std::vector<std::uint8_t>> data;
};

class FontDatabase {
 public:
  // Loads every font fontconfig knows of on this machine.
  void load_system_fonts();
  orv::Result<void> load_font_file(const std::filesystem::path& path);
  orv::Result<void> load_font_data(std::vector<std::uint8_t> bytes);

  void set_generic_family(GenericFamily generic, std::string family);
  const std::string& generic_family(GenericFamily generic) const;

  // The face for a CSS family name (generic names resolved), nearest in weight and style;
  // nullptr when no face has that family.
  const FontFace* query(std::string_view family, int weight = 400, bool italic = false) const;
  const std::vector<FontFace>& faces() const { return faces_; }

 private:
  orv::Result<void> add_faces(const std::filesystem::path& path, std::shared_ptr<const std::vector<std::uint8_t>> data);
  std::vector<FontFace> faces_;
  std::array<std::string, 5> generic_ = {"serif", "sans-serif", "cursive", "fantasy", "monospace"};
};

struct TextSize {
  double width = 0, height = 0;
};

// Measures text with one face of a database; one measurer per drawing (not shared between
// threads). With no usable face it falls back to a fixed estimate per character.
class TextMeasurer {
 public:
  TextMeasurer(const FontDatabase& fonts, std::string_view family);
  ~TextMeasurer();
  TextMeasurer(const TextMeasurer&) = delete;
  TextMeasurer& operator=(const TextMeasurer&) = delete;

  // Emphasis marks in the text are not measured; strong runs are measured bold, emphasised
  // ones upright (an italic face is no wider).
  double width(std::string_view line, double size, bool bold = false);
  // Every line of a text broken at '\n'.
  TextSize measure(std::string_view text, double size, bool bold = false);
  double line_height(double size) const { return size * 1.25; }
  // Distance from a line's top to its baseline.
  double ascent(double size) const { return size * ascent_; }
  // The family name to write in the SVG, the measured face's first.
  const std::string& family() const { return family_; }

 private:
  double run_width(std::string_view run, double size, bool bold);
  // `strong` carries the open strong runs from one line to the next.
  double marked_width(std::string_view line, double size, bool bold, int& strong);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string family_;
  double ascent_ = 0.93;
};

}  // namespace orv_mermaid
