// What the block and inline parsers share: the map from a content buffer back to the source,
// the definitions found in the text, and the position builder.
#pragma once

#include <orv_markdown/fields.hpp>
#include <orv_markdown/options.hpp>
#include <orv_markdown/syntax_tree.hpp>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orv_markdown::detail {

// Content handed from blocks to inlines is gathered into one buffer; each piece records where
// its bytes come from. A virtual piece (spaces standing for part of a tab) maps to one byte.
struct Piece {
  uint32_t buf = 0;
  uint32_t src = 0;
  bool virtual_bytes = false;
};

// The source offsets of a content buffer, read from its pieces.
struct MapView {
  const Piece* pieces = nullptr;
  size_t count = 0;

  // The source offset of buffer byte b.
  size_t start_of(size_t b) const;
  // The source offset just past buffer byte b - 1 (the end of a range ending at b).
  size_t end_of(size_t b) const;
};

struct SourceMap {
  std::vector<Piece> pieces;

  void add(size_t buf, size_t src, bool virtual_bytes = false) {
    if (!pieces.empty() && pieces.back().buf == buf) pieces.pop_back();
    pieces.push_back({uint32_t(buf), uint32_t(src), virtual_bytes});
  }
  MapView view() const { return {pieces.data(), pieces.size()}; }
  size_t start_of(size_t b) const { return view().start_of(b); }
  size_t end_of(size_t b) const { return view().end_of(b); }
};

// Content plus its map.
struct Content {
  std::string text;
  SourceMap map;

  void append(std::string_view src_text, size_t src_offset) {
    map.add(text.size(), src_offset);
    text.append(src_text);
  }
  void append_virtual_spaces(size_t n, size_t src_offset) {
    map.add(text.size(), src_offset, true);
    text.append(n, ' ');
    map.add(text.size(), src_offset + 1);
  }
};

// Inline content as the inline parser reads it: the text and its map.
struct ContentView {
  std::string_view text;
  MapView map;
};

// Everything inline parsing needs to know of the whole document.
struct DocumentFacts {
  // The identifiers of link definitions and footnotes: inline parsing asks only whether one is
  // defined, readers find what it says in the definition's node.
  std::unordered_set<std::string> definitions;
  std::unordered_set<std::string> footnotes;
};

// NUL bytes of the source stand for U+FFFD in every text of the tree.
void replace_nul(std::string& text);
void replace_nul(FieldValues& fields);

// Turns source offsets into points (line, column, offset).
class Positions {
 public:
  explicit Positions(std::string_view text);
  Point point(size_t offset) const;
  Position span(size_t start, size_t end) const { return {point(start), point(end)}; }

 private:
  std::vector<uint32_t> line_starts_;
  // Points are asked for mostly in text order: the line of the last one is tried first.
  mutable size_t last_line_ = 0;
};

struct InlineContext {
  const ParseOptions& options;
  const DocumentFacts& facts;
  const Positions& positions;
};

// Parses the inline content into children of parent.
void parse_inlines(const InlineContext& ctx, const ContentView& content, Node& parent);

// Parses the block structure of text (front matter included) into root; inline content is
// parsed once every definition is known.
void parse_blocks(std::string_view text, const ParseOptions& options, Node& root);

}  // namespace orv_markdown::detail
