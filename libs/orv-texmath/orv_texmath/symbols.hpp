// The tables of the math vocabulary: named symbols with their atom class, big operators, named
// operators, accents, and the mapping of letters onto the Unicode math alphabets.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv_texmath {

// TeX's atom classes; spacing between neighbours depends on them.
enum class AtomClass : std::uint8_t { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

struct SymbolInfo {
  char32_t cp;
  AtomClass cls;
};

// Letters' alphabets, chosen by \mathbf and its kin; Normal is TeX's math italic. Script is
// \mathcal's, the math font's; Formal is \mathscr's, the letters of a script face of its own.
enum class Variant : std::uint8_t {
  Normal, Upright, Bold, Italic, BoldItalic, Script, BoldScript, Fraktur, BoldFraktur,
  DoubleStruck, SansSerif, SansBold, SansItalic, Monospace, Formal
};

std::optional<SymbolInfo> find_symbol(std::string_view name);

struct BigOpInfo {
  char32_t cp;
  bool limits;  // limits above and below in display style (sums), else beside (integrals)
};
std::optional<BigOpInfo> find_big_operator(std::string_view name);

struct NamedOpInfo {
  std::string_view text;
  bool limits;
};
std::optional<NamedOpInfo> find_named_operator(std::string_view name);

struct AccentInfo {
  char32_t cp;
  bool wide;   // stretches to the width of its base
  bool under;  // drawn below the base
};
std::optional<AccentInfo> find_accent(std::string_view name);

// The code point a letter or digit takes in an alphabet (unchanged when the alphabet has none).
char32_t map_variant(char32_t cp, Variant v);

// The class a plain character of math input gets ("+" is Bin, "=" Rel, "(" Open ...).
AtomClass char_class(char32_t cp);

}  // namespace orv_texmath
