/*
 * Gathers font faces into one list and measures text against them. Loading from fontconfig, a file
 * or bytes appends records to faces_, and query picks one by family, weight and slant. The
 * measurer queries only in its constructor, so fonts must be loaded before it is built; it then
 * opens its own FreeType faces. A measurement goes from measure, which splits lines, through
 * marked_width, which splits at emphasis marks, to run_width, which shapes a run with HarfBuzz and
 * caches the result.
 */
#include <orv_mermaid/fonts.hpp>

#include <orv_mermaid/model.hpp>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

namespace orv_mermaid {
namespace {

bool same_family(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The weight in the OS/2 table counts from 100 up; a missing table or a smaller value falls back
// to the bold flag, giving 700 or 400.
int face_weight(FT_Face face) {
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->usWeightClass >= 100)
    return os2->usWeightClass;
  return (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
}

}  // namespace

void FontDatabase::load_system_fonts() {
  static std::mutex fc_lock;  // fontconfig's default configuration is not safe to build twice at once
  std::lock_guard<std::mutex> guard(fc_lock);
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return;
  FcPattern* pattern = FcPatternCreate();
  // Only the properties named here are present in the listed patterns, so a property read in the
  // loop below has to be in this list too.
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(config, pattern, os);
  std::vector<FontFace> found;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcChar8* file = nullptr;
      FcChar8* family = nullptr;
      int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      // A font without a file or a family is skipped; a missing index, weight or slant keeps the
      // default set above.
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
      if (FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch) continue;
      FcPatternGetInteger(p, FC_INDEX, 0, &index);
      FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      FontFace f;
      // Both strings belong to the pattern, so they are copied before the font set is destroyed.
      f.family = reinterpret_cast<const char*>(family);
      f.path = reinterpret_cast<const char*>(file);
      f.index = index;
      // fontconfig has its own weight scale, where regular is 80 and bold 200; FontFace holds CSS
      // weights, 400 and 700 for these.
      f.weight = FcWeightToOpenType(weight);
      f.italic = slant != FC_SLANT_ROMAN;
      found.push_back(std::move(f));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pattern);
  // A generic family still named by itself takes the family fontconfig would choose for it.
  static constexpr const char* kGenericNames[] = {"serif", "sans-serif", "cursive", "fantasy", "monospace"};
  for (std::size_t g = 0; g < 5; ++g) {
    // A generic that already names another family, through set_generic_family or an earlier load,
    // is left as it is.
    if (generic_[g] != kGenericNames[g]) continue;
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(kGenericNames[g]));
    // FcFontMatch expects both substitutions done first: the configuration's rules, then the
    // defaults for what is still unset.
    FcConfigSubstitute(config, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult res;
    FcPattern* match = FcFontMatch(config, want, &res);
    FcChar8* family = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
      generic_[g] = reinterpret_cast<const char*>(family);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(want);
  }
  FcConfigDestroy(config);
  // fontconfig lists in no fixed order; sorting keeps every choice, and so the output, stable.
  std::sort(found.begin(), found.end(), [](const FontFace& a, const FontFace& b) {
    return std::tie(a.family, a.weight, a.italic, a.path, a.index) < std::tie(b.family, b.weight, b.italic, b.path, b.index);
  });
  // Only the new faces were sorted; they go behind those already loaded, which therefore win ties
  // in query. Growing the vector can move its elements, so pointers from an earlier query must not
  // be kept across a load.
  for (FontFace& f : found) faces_.push_back(std::move(f));
}

// Adds each named face of a font, read from the bytes when there are any and otherwise from the
// path. The count starts at 1 and is corrected once a face is open: for a collection of three,
// face 0 sets it to 3 and the loop goes on to 1 and 2.
orv::Result<void> FontDatabase::add_faces(const std::filesystem::path& path,
                                          std::shared_ptr<const std::vector<std::uint8_t>> data) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) return orv::fail(orv::ErrorKind::Other, "the font library did not start");
  long count = 1;
  std::size_t added = 0;
  for (long i = 0; i < count; ++i) {
    FT_Face face = nullptr;
    FT_Error err = data ? FT_New_Memory_Face(lib, data->data(), static_cast<FT_Long>(data->size()), i, &face)
                        : FT_New_Face(lib, path.c_str(), i, &face);
    if (err) {
      // Failure on the first face means this is no font at all; failure on a later one ends the
      // walk and keeps the faces already added.
      if (i == 0) {
        FT_Done_FreeType(lib);
        if (data) return orv::fail(orv::ErrorKind::InvalidData, "the font data is not a font");
        return orv::fail(orv::ErrorKind::InvalidData, "{}: not a font file", path.string());
      }
      break;
    }
    count = face->num_faces;
    FontFace f;
    f.family = face->family_name ? face->family_name : "";
    f.weight = face_weight(face);
    f.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    f.path = path;
    f.index = static_cast<int>(i);
    // FreeType does not copy memory fonts, so each record shares ownership of the bytes for when
    // the measurer opens the face again.
    f.data = data;
    FT_Done_Face(face);
    if (!f.family.empty()) {
      faces_.push_back(std::move(f));
      ++added;
    }
  }
  FT_Done_FreeType(lib);
  if (added == 0) return orv::fail(orv::ErrorKind::InvalidData, "the font has no family name");
  return {};
}

orv::Result<void> FontDatabase::load_font_file(const std::filesystem::path& path) {
  // With an error code the check does not throw; a path that cannot be examined counts as not
  // found.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return orv::fail(orv::ErrorKind::NotFound, "{}: no such font file", path.string());
  return add_faces(path, nullptr);
}

orv::Result<void> FontDatabase::load_font_data(std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) return orv::fail(orv::ErrorKind::InvalidData, "the font data is empty");
  return add_faces({}, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

void FontDatabase::set_generic_family(GenericFamily generic, std::string family) {
  // The enum value is the array index, so the enumerators, the defaults of generic_ and
  // kGenericNames must keep the same order.
  generic_[static_cast<std::size_t>(generic)] = std::move(family);
}

const std::string& FontDatabase::generic_family(GenericFamily generic) const {
  return generic_[static_cast<std::size_t>(generic)];
}

// Scores each face of the family by its distance in weight, plus 1000 for the wrong slant; the
// lowest wins, the earliest on a tie. For 700 upright, a regular upright face scores 300 and a
// bold italic one 1000, so the regular is taken. The result points into faces_.
const FontFace* FontDatabase::query(std::string_view family, int weight, bool italic) const {
  static constexpr std::pair<std::string_view, GenericFamily> kGeneric[] = {
      {"serif", GenericFamily::Serif},     {"sans-serif", GenericFamily::SansSerif},
      {"cursive", GenericFamily::Cursive}, {"fantasy", GenericFamily::Fantasy},
      {"monospace", GenericFamily::Monospace}};
  std::string name(family);
  for (auto [g, kind] : kGeneric)
    if (same_family(family, g)) name = generic_family(kind);
  const FontFace* best = nullptr;
  int best_score = 0;
  for (const FontFace& f : faces_) {
    if (!same_family(f.family, name)) continue;
    int score = std::abs(f.weight - weight) + (f.italic != italic ? 1000 : 0);
    if (!best || score < best_score) {
      best = &f;
      best_score = score;
    }
  }
  return best;
}

struct TextMeasurer::Impl {
  FT_Library lib = nullptr;
  struct Shaper {
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    double units = 1000;
    double scale = 64000;  // HarfBuzz units per em
  };
  Shaper regular, bold;
  hb_buffer_t* buffer = nullptr;
  std::map<std::pair<std::string, bool>, double> cache;  // width at size 1

  // Opens a face for shaping; on failure the shaper keeps no face and no font, which run_width
  // takes as a sign to estimate.
  bool open(const FontFace* f, Shaper& s) {
    if (!f || !lib) return false;
    FT_Error err = f->data ? FT_New_Memory_Face(lib, f->data->data(), static_cast<FT_Long>(f->data->size()), f->index, &s.face)
                           : FT_New_Face(lib, f->path.c_str(), f->index, &s.face);
    if (err || !s.face || !FT_IS_SCALABLE(s.face)) {
      // A face that opened but cannot be scaled is closed here, and the pointer cleared so that
      // the destructor does not close it again.
      if (s.face) FT_Done_Face(s.face);
      s.face = nullptr;
      return false;
    }
    s.units = s.face->units_per_EM > 0 ? s.face->units_per_EM : 1000;
    // At 72 dpi this makes one pixel per font unit, so advances lose no precision to rounding:
    // with 2048 units per em, the em is 2048 pixels, or 131072 in FreeType's 26.6 format.
    FT_Set_Char_Size(s.face, 0, static_cast<FT_F26Dot6>(s.units * 64), 72, 72);
    // The HarfBuzz font takes a reference of its own on the face, so the destructor releases both.
    s.font = hb_ft_font_create_referenced(s.face);
    int xs = 0, ys = 0;
    hb_font_get_scale(s.font, &xs, &ys);
    s.scale = xs > 0 ? xs : s.units * 64;
    return true;
  }

  // The library goes last, because FT_Done_FreeType also frees whatever faces are still open in
  // it.
  ~Impl() {
    for (Shaper* s : {&regular, &bold}) {
      if (s->font) hb_font_destroy(s->font);
      if (s->face) FT_Done_Face(s->face);
    }
    if (buffer) hb_buffer_destroy(buffer);
    if (lib) FT_Done_FreeType(lib);
  }
};

TextMeasurer::TextMeasurer(const FontDatabase& fonts, std::string_view family) : impl_(std::make_unique<Impl>()) {
  // Tries the wanted family, then the generic sans-serif, then whatever face was loaded first.
  const FontFace* face = fonts.query(family, 400, false);
  if (!face) face = fonts.query("sans-serif", 400, false);
  if (!face && !fonts.faces().empty()) face = &fonts.faces().front();
  if (FT_Init_FreeType(&impl_->lib)) impl_->lib = nullptr;
  if (face && impl_->open(face, impl_->regular)) {
    family_ = face->family;
    const FontFace* b = fonts.query(face->family, 700, false);
    // When the family has no better match for bold, query returns the regular face again; bold
    // stays unopened and run_width widens the regular widths instead.
    if (b && b != face) impl_->open(b, impl_->bold);
    impl_->buffer = hb_buffer_create();
  }
  if (family_.empty()) family_ = "sans-serif";
  // Baseline for a 1.25 line box with the text centred on the face's ascender and descender.
  if (impl_->regular.face) {
    FT_Face ft = impl_->regular.face;
    // FreeType's descender is negative below the baseline, hence the sign change. With 1000 units,
    // an ascender of 900 and a descender of -250, this gives (1.25 - 1.15) / 2 + 0.9 = 0.95.
    double asc = static_cast<double>(ft->ascender) / impl_->regular.units;
    double desc = -static_cast<double>(ft->descender) / impl_->regular.units;
    ascent_ = (1.25 - (asc + desc)) / 2 + asc;
  } else {
    ascent_ = 0.95;
  }
}

TextMeasurer::~TextMeasurer() = default;

double TextMeasurer::width(std::string_view line, double size, bool bold) {
  int strong = 0;
  return marked_width(line, size, bold, strong);
}

double TextMeasurer::marked_width(std::string_view line, double size, bool bold, int& strong) {
  double w = 0;
  std::size_t start = 0;
  // The loop runs one step past the end so that the last run is measured too. Each run is added
  // before its closing mark changes the count, so text ahead of a strong mark keeps the weight it
  // had.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && !is_emphasis_mark(line[i])) continue;
    if (i > start) w += run_width(line.substr(start, i - start), size, bold || strong > 0);
    if (i < line.size()) {
      if (line[i] == kStrongOn) ++strong;
      else if (line[i] == kStrongOff) strong = std::max(0, strong - 1);
    }
    start = i + 1;
  }
  return w;
}

double TextMeasurer::run_width(std::string_view line, double size, bool bold) {
  // The cache holds widths at size 1, so one entry serves every size.
  auto key = std::make_pair(std::string(line), bold);
  if (auto it = impl_->cache.find(key); it != impl_->cache.end()) return it->second * size;
  Impl::Shaper& s = (bold && impl_->bold.font) ? impl_->bold : impl_->regular;
  double w = 0;
  if (s.font && impl_->buffer) {
    hb_buffer_clear_contents(impl_->buffer);
    hb_buffer_add_utf8(impl_->buffer, line.data(), static_cast<int>(line.size()), 0, static_cast<int>(line.size()));
    // The guess of script and direction reads the buffer's text, so it must come after the text is
    // added and before shaping.
    hb_buffer_guess_segment_properties(impl_->buffer);
    hb_shape(s.font, impl_->buffer, nullptr, 0);
    unsigned int n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(impl_->buffer, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(impl_->buffer, &n);
    for (unsigned int i = 0; i < n; ++i) {
      // A letter the face lacks is drawn by another font; count it a full em when wide.
      if (info[i].codepoint == 0) {
        // After shaping, codepoint is a glyph index, 0 for a missing glyph, and cluster is the
        // byte offset of the character in the line. Lead bytes from 0xE3 start at U+3000, which
        // takes in kana, Han and Hangul.
        unsigned char lead = static_cast<unsigned char>(line[info[i].cluster]);
        w += lead >= 0xE3 ? 1.0 : 0.6;
      } else {
        w += static_cast<double>(pos[i].x_advance) / s.scale;
      }
    }
    if (bold && !impl_->bold.font) w *= 1.06;
  } else {
    // Without a font, continuation bytes are skipped so that each character counts once: a
    // two-byte letter adds 0.6, not 1.2.
    for (unsigned char c : line)
      if ((c & 0xC0) != 0x80) w += c >= 0xE3 ? 1.0 : 0.6;
  }
  impl_->cache.emplace(std::move(key), w);
  return w * size;
}

// The width is that of the widest line. An empty text still has one line, and a trailing newline
// adds one: "a\n" at size 16 is two lines, 40 high.
TextSize TextMeasurer::measure(std::string_view text, double size, bool bold) {
  TextSize out;
  std::size_t start = 0;
  int lines = 0, strong = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    out.width = std::max(out.width, marked_width(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start), size,
                                                 bold, strong));
    ++lines;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  out.height = lines * line_height(size);
  return out;
}

}  // namespace orv_mermaid
