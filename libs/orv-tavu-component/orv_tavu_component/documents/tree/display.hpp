// The display tree: display blocks and rich text made from the syntax tree, with source pieces
// that tie every shown character back to the bytes it came from.
#pragma once

#include <orv_tavu_component/documents/markdown.hpp>
#include <orv_tavu_component/documents/tree/emoji.hpp>
#include <orv_tavu_component/documents/tree/inline_style.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv_tavu_component::documents::tree {

using markdown::Node;
using markdown::NodeKind;

struct TocEntry {
  std::string title;
  uint64_t offset = 0;
  uint8_t level = 1;
  bool operator==(const TocEntry&) const = default;
};

struct DisplayContext {
  std::vector<TocEntry> toc;
  std::string source;
  std::map<std::string, std::string> definitions;
  std::map<std::string, uint64_t> note_numbers;
  bool keep_line_breaks = false;
};

enum class PieceKind : uint8_t { Verbatim = 0, Markdown = 1, Html = 2, CellCode = 3 };

struct StyleSpan {
  size_t start = 0;
  size_t end = 0;
  InlineStyle style = InlineStyle::Strong;
  bool operator==(const StyleSpan&) const = default;
};

struct LinkSpan {
  size_t start = 0;
  size_t end = 0;
  std::string url;
  bool operator==(const LinkSpan&) const = default;
};

struct SourcePiece {
  size_t source_start = 0;
  size_t source_end = 0;
  size_t text_position = 0;
  PieceKind kind = PieceKind::Verbatim;
  bool operator==(const SourcePiece&) const = default;
};

struct RichText {
  std::string text;
  std::vector<StyleSpan> styles;
  std::vector<LinkSpan> links;
  std::vector<SourcePiece> pieces;
  bool operator==(const RichText&) const = default;
};

enum class TaskState : uint8_t { Unchecked = 0, Checked = 1, NoBox = 2 };
enum class Alignment : uint8_t { Left = 0, Right = 1, Center = 2, None = 3 };
enum class AlertKind : uint8_t { Note = 0, Tip = 1, Important = 2, Warning = 3, Caution = 4 };

struct DisplayBlock;
using Blocks = std::vector<DisplayBlock>;

struct ListItem {
  Blocks blocks;
  TaskState task = TaskState::NoBox;
  std::optional<size_t> box;  // a task's byte between its brackets, in the source read
  bool operator==(const ListItem&) const;
};

namespace display {
struct Paragraph {
  RichText text;
  bool operator==(const Paragraph&) const = default;
};
struct Heading {
  RichText text;
  uint8_t level = 1;
  bool operator==(const Heading&) const = default;
};
struct Quote {
  Blocks blocks;
  bool operator==(const Quote&) const;
};
struct Code {
  std::string text;
  std::optional<std::string> language;
  size_t content_start = 0;
  bool operator==(const Code&) const = default;
};
struct List {
  bool ordered = false;
  uint32_t start = 1;
  std::vector<ListItem> items;
  bool operator==(const List&) const;
};
struct Table {
  std::vector<Alignment> alignments;
  std::vector<Blocks> head;
  std::vector<std::vector<Blocks>> rows;
  bool operator==(const Table&) const;
};
struct Rule {
  bool operator==(const Rule&) const = default;
};
struct Math {
  std::string text;
  bool operator==(const Math&) const = default;
};
struct Image {
  std::string alt;
  std::string url;
  std::optional<std::string> link;
  size_t offset = 0;
  bool operator==(const Image&) const = default;
};
struct Footnote {
  std::string label;
  Blocks blocks;
  bool operator==(const Footnote&) const;
};
struct Alert {
  Blocks blocks;
  AlertKind kind = AlertKind::Note;
  bool operator==(const Alert&) const;
};
struct Toc {
  std::vector<TocEntry> entries;
  bool operator==(const Toc&) const = default;
};
struct FrontMatter {
  std::string text;
  size_t content_start = 0;
  bool operator==(const FrontMatter&) const = default;
};
}  // namespace display

// The variant's index is the block kind's number that every reader shares.
struct DisplayBlock {
  std::variant<display::Paragraph, display::Heading, display::Quote, display::Code, display::List, display::Table,
               display::Rule, display::Math, display::Image, display::Footnote, display::Alert, display::Toc,
               display::FrontMatter>
      value;
  bool operator==(const DisplayBlock&) const = default;
};

struct OpenElement {
  std::string name;
  std::optional<std::string> url;
  size_t start = 0;
  std::optional<InlineStyle> style;
};

struct PendingSeparator {
  char ch = 0;  // 0 when nothing is owed
  size_t depth = 0;
};

struct InlineBuilder {
  RichText rich;
  std::vector<OpenElement> stack;
  EmojiState emoji;
  PendingSeparator pending;
  std::map<std::string, size_t> open_counts;
  bool in_autolink = false;
  bool in_table_cell = false;
  bool keep_line_breaks = false;
};

enum class ImageSinkMode : uint8_t { Inline = 0, Split = 1, Collect = 2 };
struct ImageSink {
  ImageSinkMode mode = ImageSinkMode::Inline;
  Blocks* out = nullptr;  // the list receiving blocks in Split and Collect
};

// One anchor: a display offset and the source offset (relative to the piece's source) it came from.
struct Anchor {
  size_t display = 0;
  size_t source = 0;
  bool operator==(const Anchor&) const = default;
};

struct LineMapEntry {
  size_t value_start = 0;
  size_t value_end = 0;
  size_t source_start = 0;
  size_t prefix = 0;
  size_t common = 0;
  size_t fallback = 0;
};
using LineMap = std::vector<LineMapEntry>;

struct AlertSplit {
  AlertKind kind = AlertKind::Note;
  // The rest of the marker's paragraph, when something follows the marker line: the rest of its
  // text node (a synthetic text node) and the inline nodes after it.
  std::optional<Node> lead_text;
  std::vector<const Node*> lead_inlines;
  bool has_lead = false;
  std::vector<const Node*> blocks;
};

// Blocks nest inside each other (quotes, list items, notes, alerts) this many levels at most: a
// container deeper down is shown as a paragraph of its source text, so that every walk over the
// display tree stays shallow whatever the document holds.
inline constexpr size_t kDisplayDepth = 20;

// Each returns whether a container lay past kDisplayDepth and was shown as its source text.
bool build_top_block(const DisplayContext& cx, const Node& node, Blocks& out);
bool build_block_display(const DisplayContext& cx, const Node& node, Blocks& out);
// The paragraph a container past the depth bound becomes: its source bytes, line ends at its end
// left out, as one verbatim piece.
display::Paragraph source_paragraph(const DisplayContext& cx, const Node& node);
// The source bytes of a node, line ends at its end left out.
std::string_view shown_source(std::string_view source, const Node& node);
void build_paragraph(const DisplayContext& cx, const Node& parent, const std::vector<const Node*>& children,
                     Blocks& out);
void build_inline_display(const DisplayContext& cx, const Node& node, InlineBuilder& b, ImageSink sink);
// The rich text of some inline children read with the sink Inline, open elements finished.
RichText inline_rich_text(const DisplayContext& cx, const std::vector<const Node*>& children);

std::optional<uint64_t> footnote_number(const DisplayContext& cx, const std::string& identifier);
std::string footnote_label(const DisplayContext& cx, const Node& node);
std::string link_target(const DisplayContext& cx, const std::string& identifier);
std::optional<AlertSplit> split_alert(const Node& quote);
std::optional<AlertKind> parse_alert_marker(std::string_view line);
bool is_toc_marker(const Node& node, std::string_view source);
size_t content_start(std::string_view source, const Node& node);
// The byte between the brackets of the task box after a list marker at item_start; none when the
// item does not begin with one.
std::optional<size_t> task_box_byte(std::string_view source, size_t item_start);
std::pair<size_t, size_t> find_marker_bytes(std::string_view source, size_t start, size_t end, char marker);
// Anchors from the end of the piece towards its start.
std::vector<Anchor> align_piece(std::string_view display, std::string_view source, PieceKind kind);
LineMap line_map(std::string_view value, std::string_view source);
// The source offset (relative to the mapped source) of a value offset, or none outside the map.
std::optional<size_t> map_value_offset(const LineMap& map, size_t value_offset);

void open_element(InlineBuilder& b, std::string_view name, std::optional<InlineStyle> style,
                  std::optional<std::string> url);
void close_element(InlineBuilder& b, std::string_view name);
void finish_element(InlineBuilder& b, const OpenElement& element, size_t end);
void finish_open_elements(InlineBuilder& b);
void append_text(InlineBuilder& b, std::string_view text);
void reset_emoji(InlineBuilder& b);

// Unicode white space at both ends removed.
std::string_view trim_white(std::string_view text);

}  // namespace orv_tavu_component::documents::tree
