// The parsed formula: a list of nodes, each an atom or a construction over lists of nodes.
#pragma once

#include <orv_texmath/symbols.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orv_texmath {

struct Node;
using NodeList = std::vector<Node>;

// What a text command changes of the text font; -1 keeps the surrounding text's choice.
struct TextFontChange {
  enum Family : std::int8_t { Keep = -1, Roman, Sans, Mono };
  Family family = Keep;
  std::int8_t bold = -1;
  std::int8_t italic = -1;  // 2: the opposite of the surrounding shape (\emph)
};

enum class NodeKind : std::uint8_t {
  Symbol,     // cp in class cls
  Group,      // args[0], laid out as one ordinary atom
  Frac,       // args[0] over args[1]; thickness (<0: the default rule), delimiters in left/right
  Sqrt,       // args[0] under the radical, args[1] the degree when present
  Accent,     // args[0] under the accent cp; wide, under
  Line,       // over- or underline of args[0] (flag under)
  LeftRight,  // args[0] between delimiters left and right (0: none)
  Middle,     // a delimiter inside \left..\right growing with it
  BigDelim,   // delimiter cp of fixed size `size` (in ems)
  Array,      // rows of cells
  Space,      // horizontal space of `size` ems (mu already turned into ems) or mu when `mu`
  Style,      // args[0] in the style `style`
  Colour,     // args[0] in colour `colour`
  Text,       // args[0] set as text in the text font changed by text_font (spaces kept)
  Op,         // big operator cp, or named operator text; limits
  Phantom,    // args[0] takes room but is not drawn; flags h/v
  Boxed,      // args[0] framed (frame) or on a background (background)
  Rule,       // a filled rectangle of width, height, raise
  Smash,      // args[0] with height and/or depth taken as zero
  Lap,        // args[0] with zero width, aligned left, right or centred
  Cancel,     // args[0] struck through
  Sizing,     // args[0] at `size` times the base size
  Font,       // args[0] in alphabet `variant`
  Class,      // args[0] as one atom of class cls
  Stack,      // args[0] with args[1] above and/or args[2] below (overset, xarrows)
  Raise,      // args[0] raised by `size` ems
  Choice,     // four lists, one per style
  Char,       // text character in \text (cp)
  Tagged,     // args[0] with its equation tag args[1] at the right
};

enum class MathStyle : std::uint8_t { Display, Text, Script, ScriptScript };

struct Node {
  NodeKind kind = NodeKind::Symbol;
  AtomClass cls = AtomClass::Ord;
  char32_t cp = 0;
  std::size_t pos = 0;
  std::vector<NodeList> args;
  std::optional<NodeList> sup, sub;
  int limits = -1;  // -1: the operator's default, 0: beside, 1: above and below
  std::string text;
  double size = 0, height = 0, depth = 0;
  double thickness = -1;
  char32_t left = 0, right = 0;
  bool mu = false, wide = false, under = false, stretchy = false;
  int flags = 0;
  MathStyle style = MathStyle::Text;
  bool style_set = false;
  Variant variant = Variant::Normal;
  TextFontChange text_font;
  std::uint32_t colour = 0, background = 0, frame_colour = 0;
  bool has_colour = false;
  // Arrays: cells by row, column alignments ('l', 'c', 'r'), the vertical rules at each column
  // boundary and the horizontal rules above each row (one character a rule: '|' solid, ':'
  // dashed), extra space below rows, and each row's equation tag (empty: none).
  std::vector<std::vector<NodeList>> rows;
  std::string align;
  std::vector<std::string> vrules;
  std::vector<double> row_gaps;
  std::vector<std::string> hrules;
  std::vector<NodeList> tags;
  double col_sep = 1.0, row_extra = 0;
  bool align_pairs = false;
};

}  // namespace orv_texmath
