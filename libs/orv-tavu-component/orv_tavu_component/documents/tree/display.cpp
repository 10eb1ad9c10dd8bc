/*
 * Turns parsed Markdown nodes into display blocks. build_top_block tries the alert and
 * contents-marker forms, then build_block_at recurses through quotes, footnotes and lists and
 * hands inline content to build_inline_display. Inline work shares one InlineBuilder, whose
 * styles, links and pieces are byte offsets into the text built so far; so a piece is recorded
 * before its text is added, and finish_open_elements runs after the last child. The context must
 * come from the same source and tree, since a bad span or an unknown reference ends in orv::stop.
 */
#include <orv_tavu_component/documents/tree/display.hpp>

#include <orv_tavu_component/documents/tree/chars.hpp>
#include <orv_tavu_component/documents/tree/html_block.hpp>

#include <orv_markdown/dump.hpp>

#include <orv/stop.hpp>
#include <orv/utf8_append.hpp>

#include <algorithm>
#include <fmt/core.h>

namespace orv_tavu_component::documents::tree {

// The byte of the task box is not compared, so an item that only moved within the source still
// equals its former self.
bool ListItem::operator==(const ListItem& o) const { return task == o.task && blocks == o.blocks; }
namespace display {
bool Quote::operator==(const Quote& o) const { return blocks == o.blocks; }
bool List::operator==(const List& o) const { return ordered == o.ordered && start == o.start && items == o.items; }
bool Table::operator==(const Table& o) const {
  return alignments == o.alignments && head == o.head && rows == o.rows;
}
bool Footnote::operator==(const Footnote& o) const { return label == o.label && blocks == o.blocks; }
bool Alert::operator==(const Alert& o) const { return kind == o.kind && blocks == o.blocks; }
}  // namespace display

namespace {

using markdown::node_span;

[[noreturn]] void unreachable(const Node& node) {
  orv::stop(fmt::format("internal error: entered unreachable code: {}", orv_markdown::kind_name(node.kind)));
}

// The returned view points into cx.source and lives no longer than the context does.
std::string_view node_source(const DisplayContext& cx, const Node& node) {
  auto [s, e] = node_span(node);
  if (s > e || e > cx.source.size()) orv::stop("a parsed node lies inside its source");
  return std::string_view(cx.source).substr(s, e - s);
}

std::vector<const Node*> child_list(const Node& node) {
  std::vector<const Node*> out;
  out.reserve(node.children.size());
  for (const Node& c : node.children) out.push_back(&c);
  return out;
}

void push_block(Blocks& out, auto&& value) { out.push_back(DisplayBlock{std::forward<decltype(value)>(value)}); }

// Call this before appending the piece's text: the current text length is stored as the place
// where the piece begins in the display.
void record_piece(InlineBuilder& b, size_t s, size_t e, PieceKind kind) {
  b.rich.pieces.push_back(SourcePiece{s, e, b.rich.text.size(), kind});
}

// Writes one superscript per decimal digit, so 12 becomes U+00B9 U+00B2. The table is needed
// because 1, 2 and 3 lie outside the U+2070 block.
void append_superscript(std::string& out, uint64_t n) {
  static constexpr char32_t kDigits[] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                         0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
  for (char d : std::to_string(n)) orv::append_utf8(out, kDigits[d - '0']);
}

// The image takes the innermost open element that has a url as its link. The sink then decides
// whether it becomes alt text, cuts the paragraph in two, or is gathered apart from the text.
void build_image(const DisplayContext& cx, const Node& node, InlineBuilder& b, ImageSink sink) {
  std::string url = node.kind == NodeKind::ImageReference ? link_target(cx, node.identifier()) : node.url();
  std::optional<std::string> link;
  for (auto it = b.stack.rbegin(); it != b.stack.rend(); ++it) {
    if (it->url) {
      link = it->url;
      break;
    }
  }
  display::Image image{node.alt(), url, link, node_span(node).first};
  switch (sink.mode) {
    case ImageSinkMode::Inline:
      b.rich.text += node.alt();
      return;
    // The text so far leaves as its own paragraph, and every open element gets its span there and
    // starts again at 0. For strong text "a ![x](u) b" this gives "a " in strong, the image, then
    // " b" in strong.
    case ImageSinkMode::Split: {
      InlineBuilder taken;
      taken.rich = std::move(b.rich);
      b.rich = RichText{};
      for (auto it = b.stack.rbegin(); it != b.stack.rend(); ++it) {
        finish_element(taken, *it, taken.rich.text.size());
        it->start = 0;
      }
      if (!trim_white(taken.rich.text).empty()) push_block(*sink.out, display::Paragraph{std::move(taken.rich)});
      push_block(*sink.out, std::move(image));
      return;
    }
    case ImageSinkMode::Collect:
      push_block(*sink.out, std::move(image));
      return;
  }
}

Alignment alignment_of(orv_markdown::Align a) {
  switch (a) {
    case orv_markdown::Align::Left: return Alignment::Left;
    case orv_markdown::Align::Right: return Alignment::Right;
    case orv_markdown::Align::Center: return Alignment::Center;
    case orv_markdown::Align::None: break;
  }
  return Alignment::None;
}

// The first row is the head and the others are body rows. Each cell goes through build_paragraph,
// so a cell is a list of blocks and may hold images or a formula, or be empty.
void build_table(const DisplayContext& cx, const Node& node, Blocks& out) {
  if (node.children.empty()) orv::stop("a table has its head row");
  display::Table table;
  for (orv_markdown::Align a : node.align()) table.alignments.push_back(alignment_of(a));
  bool head = true;
  for (const Node& row : node.children) {
    if (row.kind != NodeKind::TableRow) {
      orv::stop(fmt::format("internal error: entered unreachable code: a table holds rows, not {}",
                            orv_markdown::kind_name(row.kind)));
    }
    std::vector<Blocks> cells;
    for (const Node& cell : row.children) {
      Blocks blocks;
      build_paragraph(cx, cell, child_list(cell), blocks);
      cells.push_back(std::move(blocks));
    }
    if (head) table.head = std::move(cells);
    else table.rows.push_back(std::move(cells));
    head = false;
  }
  push_block(out, std::move(table));
}

// A heading cannot be split, so its images are collected aside and placed after it in their order;
// they leave no alt text in the title.
void build_heading(const DisplayContext& cx, const Node& node, Blocks& out) {
  InlineBuilder b;
  b.keep_line_breaks = cx.keep_line_breaks;
  Blocks images;
  for (const Node& c : node.children) build_inline_display(cx, c, b, ImageSink{ImageSinkMode::Collect, &images});
  finish_open_elements(b);
  push_block(out, display::Heading{std::move(b.rich), static_cast<uint8_t>(node.depth)});
  for (DisplayBlock& i : images) out.push_back(std::move(i));
}

// A formula written with $$ or \[ may still be parsed as inline math, so the opening marker in the
// source decides.
bool is_block_formula(const DisplayContext& cx, const Node& node) {
  if (node.kind != NodeKind::InlineMath) return false;
  std::string_view src = node_source(cx, node);
  return src.starts_with("$$") || src.starts_with("\\[");
}

}  // namespace

// Returns a view into text, empty when there is nothing but white space. The second loop stops at
// s, so it cannot run back past the trimmed front.
std::string_view trim_white(std::string_view text) {
  size_t s = 0;
  while (s < text.size()) {
    auto [c, n] = chars::decode_at(text, s);
    if (!chars::is_unicode_space(c)) break;
    s += n;
  }
  size_t e = text.size();
  while (e > s) {
    size_t p = chars::previous_start(text, e);
    if (!chars::is_unicode_space(chars::decode_at(text, p).first)) break;
    e = p;
  }
  return text.substr(s, e - s);
}

void reset_emoji(InlineBuilder& b) { b.emoji = EmojiState{}; }

// The element's span starts at the current end of the text. Links do not nest, so opening an "a"
// first closes one that is still open.
void open_element(InlineBuilder& b, std::string_view name, std::optional<InlineStyle> style,
                  std::optional<std::string> url) {
  if (name == "a") close_element(b, "a");
  reset_emoji(b);
  b.stack.push_back(OpenElement{std::string(name), std::move(url), b.rich.text.size(), style});
  ++b.open_counts[std::string(name)];
}

void finish_element(InlineBuilder& b, const OpenElement& element, size_t end) {
  // An element that gained no text leaves no span, which also covers one reopened just before the
  // end.
  if (element.start >= end) return;
  if (element.style) b.rich.styles.push_back(StyleSpan{element.start, end, *element.style});
  if (element.url) b.rich.links.push_back(LinkSpan{element.start, end, *element.url});
}

// Closes the innermost element of this name even when others were opened inside it; a name that is
// not open is ignored. For b and i opened around "x", closing b ends both spans at 1 and reopens i
// at 1, so text that follows is still italic.
void close_element(InlineBuilder& b, std::string_view name) {
  auto count = b.open_counts.find(std::string(name));
  if (count == b.open_counts.end() || count->second == 0) return;
  reset_emoji(b);
  size_t found = b.stack.size();
  for (size_t i = b.stack.size(); i-- > 0;) {
    if (b.stack[i].name == name) {
      found = i;
      break;
    }
  }
  if (found == b.stack.size()) orv::stop("a counted name is open");
  std::vector<OpenElement> removed(std::make_move_iterator(b.stack.begin() + std::ptrdiff_t(found)),
                                   std::make_move_iterator(b.stack.end()));
  b.stack.resize(found);
  // The pending character's depth may not exceed the stack that remains after the cut.
  if (b.pending.ch != 0 && b.stack.size() < b.pending.depth) b.pending.depth = b.stack.size();
  size_t end = b.rich.text.size();
  for (const OpenElement& e : removed) {
    finish_element(b, e, end);
    auto c = b.open_counts.find(e.name);
    // open_counts must match the stack name by name, since the early return above and
    // append_text's code test rely on it.
    if (c == b.open_counts.end() || c->second == 0) orv::stop("counted");
    --c->second;
  }
  static constexpr std::string_view kReopened[] = {"a", "b", "i", "s", "u", "em", "code", "strike", "strong"};
  // Starts at 1 because removed[0] is the element being closed. Formatting elements after it go
  // back on the stack in their old order; names not in the list stay closed.
  for (size_t i = 1; i < removed.size(); ++i) {
    OpenElement& e = removed[i];
    if (std::find(std::begin(kReopened), std::end(kReopened), e.name) == std::end(kReopened)) continue;
    e.start = end;
    ++b.open_counts[e.name];
    b.stack.push_back(std::move(e));
  }
}

// Adds spans for what is still open, innermost first, without emptying the stack. Call it once,
// after the last text, or the spans are added twice.
void finish_open_elements(InlineBuilder& b) {
  size_t end = b.rich.text.size();
  for (auto it = b.stack.rbegin(); it != b.stack.rend(); ++it) finish_element(b, *it, end);
}

void append_text(InlineBuilder& b, std::string_view text) {
  std::string replaced;
  auto code = b.open_counts.find("code");
  bool in_code = code != b.open_counts.end() && code->second > 0;
  // Inside code or an autolink a shortcode stays as written; elsewhere b.emoji carries the
  // matching state from one call to the next.
  if (b.in_autolink || in_code) replaced = std::string(text);
  else replaced = emoji_for_shortcode(b.emoji, text);
  char br = b.keep_line_breaks ? '\n' : ' ';
  std::string& out = b.rich.text;
  out.reserve(out.size() + replaced.size());
  for (size_t i = 0; i < replaced.size(); ++i) {
    char c = replaced[i];
    // A CRLF counts as one break, so "a\r\nb" becomes "a b", or "a\nb" when line breaks are kept.
    if (c == '\r') {
      if (i + 1 < replaced.size() && replaced[i + 1] == '\n') ++i;
      out += br;
    } else if (c == '\n') {
      out += br;
    } else {
      out += c;
    }
  }
}

// Leaves are written at once by enter, while emphasis, strong, delete and link nodes open an
// element and wait on the around list. The loop feeds their children one at a time and closes the
// element when none is left.
void build_inline_display(const DisplayContext& cx, const Node& node, InlineBuilder& b, ImageSink sink) {
  // Iterative: emphasis runs nest as deep as the text is long, and each nesting level would
  // otherwise be a stack frame.
  struct Around {
    const Node* node;
    size_t next;
    std::string_view name;
    bool was_autolink;
  };
  std::vector<Around> around;
  auto open = [&](const Node& n, std::string_view name, std::optional<InlineStyle> style, std::optional<std::string> url,
                  bool autolink) {
    // The autolink flag is saved before it may be set, so that leaving the node restores the state
    // of the surrounding text.
    around.push_back(Around{&n, 0, name, b.in_autolink});
    open_element(b, name, style, std::move(url));
    if (autolink) b.in_autolink = true;
  };
  auto enter = [&](const Node& n) {
    if (n.kind != NodeKind::Text && n.kind != NodeKind::Html) reset_emoji(b);
    auto [s, e] = node_span(n);
    switch (n.kind) {
      case NodeKind::Text:
        // Autolink text is recorded as Verbatim, so align_piece reads its backslashes and '&' as
        // plain characters.
        record_piece(b, s, e, b.in_autolink ? PieceKind::Verbatim : PieceKind::Markdown);
        append_text(b, n.value);
        return;
      case NodeKind::Break:
        record_piece(b, s, e, PieceKind::Verbatim);
        // A hard break is a newline whatever keep_line_breaks says; that setting governs only line
        // ends within text.
        b.rich.text += '\n';
        return;
      case NodeKind::InlineCode: {
        // The piece covers just the code between the backticks, so that the markers take no part
        // in matching text to source.
        auto [cs, ce] = find_marker_bytes(cx.source, s, e, '`');
        record_piece(b, cs, ce, b.in_table_cell ? PieceKind::CellCode : PieceKind::Verbatim);
        size_t at = b.rich.text.size();
        b.rich.text += n.value;
        if (b.rich.text.size() > at) b.rich.styles.push_back(StyleSpan{at, b.rich.text.size(), InlineStyle::Code});
        return;
      }
      case NodeKind::InlineMath: {
        std::string_view src = node_source(cx, n);
        // Both delimiters together take four bytes; the length test keeps s + 2 from passing e -
        // 2.
        if (src.starts_with("\\(") && e - s >= 4) {
          record_piece(b, s + 2, e - 2, PieceKind::Verbatim);
        } else {
          auto [ms, me] = find_marker_bytes(cx.source, s, e, '$');
          record_piece(b, ms, me, PieceKind::Verbatim);
        }
        size_t at = b.rich.text.size();
        b.rich.text += n.value;
        if (b.rich.text.size() > at) b.rich.styles.push_back(StyleSpan{at, b.rich.text.size(), InlineStyle::Math});
        return;
      }
      case NodeKind::FootnoteReference: {
        record_piece(b, s, e, PieceKind::Verbatim);
        auto number = footnote_number(cx, n.identifier());
        // The context numbers each reference in its tree, so a missing number means that the node
        // belongs to another tree.
        if (!number) orv::stop("no entry found for key");
        size_t at = b.rich.text.size();
        append_superscript(b.rich.text, *number);
        b.rich.styles.push_back(StyleSpan{at, b.rich.text.size(), InlineStyle::FootnoteRef});
        return;
      }
      case NodeKind::Html:
        record_piece(b, s, e, PieceKind::Verbatim);
        apply_inline_html(b, n.value);
        return;
      case NodeKind::Image:
      case NodeKind::ImageReference:
        record_piece(b, s, e, PieceKind::Verbatim);
        build_image(cx, n, b, sink);
        return;
      case NodeKind::Strong: open(n, "strong", InlineStyle::Strong, std::nullopt, false); return;
      case NodeKind::Emphasis: open(n, "em", InlineStyle::Emphasis, std::nullopt, false); return;
      case NodeKind::Delete: open(n, "del", InlineStyle::Strike, std::nullopt, false); return;
      case NodeKind::Link: {
        std::string_view src = node_source(cx, n);
        // A link whose source does not open with '[' was written as a bare or bracketed address,
        // so its text is treated as an autolink.
        open(n, "a", InlineStyle::Link, n.url(), src.empty() || src[0] != '[');
        return;
      }
      case NodeKind::LinkReference:
        open(n, "a", InlineStyle::Link, link_target(cx, n.identifier()), false);
        return;
      default:
        unreachable(n);
    }
  };
  enter(node);
  while (!around.empty()) {
    Around& top = around.back();
    if (top.next < top.node->children.size()) {
      // enter may grow the list, so nothing of top is read after it.
      enter(top.node->children[top.next++]);
      continue;
    }
    b.in_autolink = top.was_autolink;
    // The name is copied out because pop_back ends the life of the entry that top refers to.
    const std::string_view name = top.name;
    around.pop_back();
    close_element(b, name);
  }
}

// A lone block formula becomes a Math block. Otherwise images split the text, so one paragraph may
// add several blocks, and one holding nothing but white space adds none.
void build_paragraph(const DisplayContext& cx, const Node& parent, const std::vector<const Node*>& children,
                     Blocks& out) {
  if (children.size() == 1 && is_block_formula(cx, *children[0])) {
    push_block(out, display::Math{std::string(trim_white(children[0]->value))});
    return;
  }
  InlineBuilder b;
  // Makes code pieces in this cell read an escaped pipe as a single character.
  b.in_table_cell = parent.kind == NodeKind::TableCell;
  b.keep_line_breaks = cx.keep_line_breaks;
  for (const Node* c : children) build_inline_display(cx, *c, b, ImageSink{ImageSinkMode::Split, &out});
  finish_open_elements(b);
  if (!trim_white(b.rich.text).empty()) push_block(out, display::Paragraph{std::move(b.rich)});
}

RichText inline_rich_text(const DisplayContext& cx, const std::vector<const Node*>& children) {
  InlineBuilder b;
  b.keep_line_breaks = cx.keep_line_breaks;
  for (const Node* c : children) build_inline_display(cx, *c, b, ImageSink{});
  finish_open_elements(b);
  return std::move(b.rich);
}

namespace {

bool build_block_at(const DisplayContext& cx, const Node& node, Blocks& out, size_t depth);

// The blocks of a container's children, one level further down.
bool children_blocks(const DisplayContext& cx, const Node& node, size_t depth, Blocks& blocks) {
  // The flag tells whether a container anywhere below was cut; each child is built before the flag
  // is tested, so one cut does not skip its later siblings.
  bool cut = false;
  for (const Node& c : node.children) cut = build_block_at(cx, c, blocks, depth + 1) || cut;
  return cut;
}

bool is_container(NodeKind kind) {
  return kind == NodeKind::Blockquote || kind == NodeKind::FootnoteDefinition || kind == NodeKind::List;
}

// `depth` counts the containers around node.
bool build_block_at(const DisplayContext& cx, const Node& node, Blocks& out, size_t depth) {
  // Containers nested this deep are shown as their source text, which bounds the recursion. The
  // true result tells the caller that something was cut.
  if (is_container(node.kind) && depth >= kDisplayDepth) {
    display::Paragraph p = source_paragraph(cx, node);
    if (!p.text.text.empty()) push_block(out, std::move(p));
    return true;
  }
  bool cut = false;
  switch (node.kind) {
    case NodeKind::Blockquote: {
      display::Quote quote;
      cut = children_blocks(cx, node, depth, quote.blocks);
      push_block(out, std::move(quote));
      return cut;
    }
    case NodeKind::FootnoteDefinition: {
      display::Footnote note{footnote_label(cx, node), {}};
      cut = children_blocks(cx, node, depth, note.blocks);
      push_block(out, std::move(note));
      return cut;
    }
    case NodeKind::List: {
      display::List list{node.ordered, node.start.value_or(1), {}};
      for (const Node& item : node.children) {
        if (item.kind != NodeKind::ListItem) {
          orv::stop(fmt::format("internal error: entered unreachable code: a list holds items, not {}",
                                orv_markdown::kind_name(item.kind)));
        }
        // checked has three states: absent means that the item has no box, otherwise its value
        // gives the mark.
        TaskState task = !item.checked ? TaskState::NoBox : *item.checked ? TaskState::Checked : TaskState::Unchecked;
        std::optional<size_t> box;
        if (item.checked) box = task_box_byte(cx.source, node_span(item).first);
        ListItem entry{{}, task, box};
        // The item passes on the list's depth, so a list and its item together count as one level.
        cut = children_blocks(cx, item, depth, entry.blocks) || cut;
        list.items.push_back(std::move(entry));
      }
      push_block(out, std::move(list));
      return cut;
    }
    case NodeKind::Yaml:
    case NodeKind::Toml:
      push_block(out, display::FrontMatter{node.value, content_start(cx.source, node)});
      return false;
    case NodeKind::Html: {
      auto [s, e] = node_span(node);
      RichText rich = read_html_block(node.value, cx.source, s, e);
      if (!trim_white(rich.text).empty()) push_block(out, display::Paragraph{std::move(rich)});
      return false;
    }
    case NodeKind::Code: {
      std::optional<std::string> lang;
      if (node.lang()) lang = *node.lang();
      push_block(out, display::Code{node.value, lang, content_start(cx.source, node)});
      return false;
    }
    case NodeKind::Math:
      push_block(out, display::Math{node.value});
      return false;
    case NodeKind::Heading:
      build_heading(cx, node, out);
      return false;
    case NodeKind::Table:
      build_table(cx, node, out);
      return false;
    case NodeKind::ThematicBreak:
      push_block(out, display::Rule{});
      return false;
    case NodeKind::Paragraph:
      build_paragraph(cx, node, child_list(node), out);
      return false;
    // A definition shows nothing itself; its url reaches the display through the context's map.
    case NodeKind::Definition:
      return false;
    default:
      unreachable(node);
  }
}

}  // namespace

bool build_block_display(const DisplayContext& cx, const Node& node, Blocks& out) { return build_block_at(cx, node, out, 0); }

// Alerts and contents markers are recognised only here, so inside a container they are built as an
// ordinary quote or paragraph.
bool build_top_block(const DisplayContext& cx, const Node& node, Blocks& out) {
  if (node.kind == NodeKind::Blockquote) {
    if (auto alert = split_alert(node)) {
      Blocks blocks;
      if (alert->has_lead) {
        std::vector<const Node*> lead;
        // This points into alert, which must stay alive until the lead paragraph is built.
        if (alert->lead_text) lead.push_back(&*alert->lead_text);
        lead.insert(lead.end(), alert->lead_inlines.begin(), alert->lead_inlines.end());
        build_paragraph(cx, node.children.front(), lead, blocks);
      }
      bool cut = false;
      // Depth starts at 1 because the alert stands for the quote that held these blocks.
      for (const Node* c : alert->blocks) cut = build_block_at(cx, *c, blocks, 1) || cut;
      push_block(out, display::Alert{std::move(blocks), alert->kind});
      return cut;
    }
  }
  if (is_toc_marker(node, cx.source)) {
    push_block(out, display::Toc{cx.toc});
    return false;
  }
  return build_block_at(cx, node, out, 0);
}

// Line ends at the end of the node are dropped so that the shown text has no blank last line.
std::string_view shown_source(std::string_view source, const Node& node) {
  auto [s, e] = node_span(node);
  if (s > e || e > source.size()) orv::stop("a parsed node lies inside its source");
  while (e > s && (source[e - 1] == '\n' || source[e - 1] == '\r')) --e;
  return source.substr(s, e - s);
}

display::Paragraph source_paragraph(const DisplayContext& cx, const Node& node) {
  const std::string_view text = shown_source(cx.source, node);
  const size_t s = node_span(node).first;
  display::Paragraph p;
  p.text.text = std::string(text);
  // The text is an exact copy of the source, so a single piece starting at display offset 0 covers
  // it.
  p.text.pieces.push_back(SourcePiece{s, s + text.size(), 0, PieceKind::Verbatim});
  return p;
}

std::optional<uint64_t> footnote_number(const DisplayContext& cx, const std::string& identifier) {
  auto it = cx.note_numbers.find(identifier);
  if (it == cx.note_numbers.end()) return std::nullopt;
  return it->second;
}

// A footnote that nothing refers to has no number, so it falls back to its label and then to its
// identifier.
std::string footnote_label(const DisplayContext& cx, const Node& node) {
  if (auto n = footnote_number(cx, node.identifier())) return std::to_string(*n);
  if (!node.label().empty()) return node.label();
  return node.identifier();
}

std::string link_target(const DisplayContext& cx, const std::string& identifier) {
  auto it = cx.definitions.find(identifier);
  if (it == cx.definitions.end()) orv::stop("a reference names a definition");
  return it->second;
}

// Allows spaces and tabs around the marker and ignores ASCII case, so " [!Tip] " is a Tip. Other
// text on the line makes it no marker.
std::optional<AlertKind> parse_alert_marker(std::string_view line) {
  size_t s = line.find_first_not_of(" \t");
  if (s == std::string_view::npos) return std::nullopt;
  size_t e = line.find_last_not_of(" \t");
  line = line.substr(s, e - s + 1);
  if (!line.starts_with("[!") || !line.ends_with("]")) return std::nullopt;
  std::string lower(line);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  if (lower == "[!tip]") return AlertKind::Tip;
  if (lower == "[!note]") return AlertKind::Note;
  if (lower == "[!warning]") return AlertKind::Warning;
  if (lower == "[!caution]") return AlertKind::Caution;
  if (lower == "[!important]") return AlertKind::Important;
  return std::nullopt;
}

// Splits a quote whose first line is an alert marker into the rest of that paragraph and the
// blocks after it. The result holds pointers into quote, which must outlive it; only the cut text
// node is owned.
std::optional<AlertSplit> split_alert(const Node& quote) {
  if (quote.kind != NodeKind::Blockquote || quote.children.empty()) return std::nullopt;
  const Node& para = quote.children.front();
  if (para.kind != NodeKind::Paragraph) return std::nullopt;
  std::string line;
  size_t i = 0;
  bool ended = false;
  std::optional<std::string> rest;  // the text after the break, when a text node broke the line
  size_t rest_start = 0;
  for (; i < para.children.size() && !ended; ++i) {
    const Node& c = para.children[i];
    if (c.kind == NodeKind::Text) {
      size_t br = c.value.find_first_of("\r\n");
      // The marker may be spread over several text nodes, so their text is joined until a line
      // ends.
      if (br == std::string::npos) {
        line += c.value;
        continue;
      }
      line += c.value.substr(0, br);
      size_t after = br + (c.value.compare(br, 2, "\r\n") == 0 ? 2 : 1);
      rest = c.value.substr(after);
      // The marker line has no escapes worth keeping, so its value and source lengths agree.
      rest_start = node_span(c).first + after;
      ended = true;
    } else if (c.kind == NodeKind::Break) {
      ended = true;
    } else {
      // Any other inline node on the first line means that this is an ordinary quote.
      return std::nullopt;
    }
  }
  auto kind = parse_alert_marker(line);
  if (!kind) return std::nullopt;
  AlertSplit split;
  split.kind = *kind;
  bool has_rest_text = rest && !rest->empty();
  // i already stands past the node that ended the line, so these are the untouched nodes after it.
  for (size_t k = i; k < para.children.size(); ++k) split.lead_inlines.push_back(&para.children[k]);
  if (has_rest_text) {
    Node text(NodeKind::Text);
    text.value = *rest;
    size_t e = node_span(para.children[i - 1]).second;
    orv_markdown::Position pos;
    // The start is held at or below the node's end, since node_source stops on a reversed span.
    pos.start.offset = static_cast<uint32_t>(std::min(rest_start, e));
    pos.end.offset = static_cast<uint32_t>(e);
    text.position = pos;
    split.lead_text = std::move(text);
  }
  split.has_lead = has_rest_text || !split.lead_inlines.empty();
  for (size_t k = 1; k < quote.children.size(); ++k) split.blocks.push_back(&quote.children[k]);
  // A marker with nothing after it is not an alert, and the quote is shown as it stands.
  if (!split.has_lead && split.blocks.empty()) return std::nullopt;
  return split;
}

// The length is tested before the copy is made, so long paragraphs cost only the trim.
bool is_toc_marker(const Node& node, std::string_view source) {
  if (node.kind != NodeKind::Paragraph) return false;
  auto [s, e] = node_span(node);
  std::string_view t = trim_white(source.substr(s, e - s));
  if (t.size() != 5) return false;
  std::string lower(t);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return lower == "[toc]";
}

// Finds the byte between the brackets of a list item's box: "- [x] a" gives item_start + 3 and
// "10. [ ] b" gives item_start + 5. An item without a list marker or box gives nullopt.
std::optional<size_t> task_box_byte(std::string_view source, size_t item_start) {
  size_t i = item_start;
  // Reads past the end return a newline, which matches none of the tests below, so no further
  // bounds checks are needed.
  auto at = [&](size_t k) { return k < source.size() ? source[k] : '\n'; };
  if (at(i) == '-' || at(i) == '*' || at(i) == '+') {
    ++i;
  } else {
    while (at(i) >= '0' && at(i) <= '9') ++i;
    if (i == item_start || (at(i) != '.' && at(i) != ')')) return std::nullopt;
    ++i;
  }
  while (at(i) == ' ' || at(i) == '\t') ++i;
  if (at(i) != '[' || at(i + 2) != ']') return std::nullopt;
  const char mark = at(i + 1);
  if (mark != ' ' && mark != 'x' && mark != 'X') return std::nullopt;
  return i + 1;
}

// For fenced content this is the byte after the opening line: "```c\nx" gives s + 5. Indented code
// has no such line and starts at the node, and a fence with no line end gives the node's end.
size_t content_start(std::string_view source, const Node& node) {
  auto [s, e] = node_span(node);
  std::string_view src = source.substr(s, e - s);
  bool fenced = node.kind == NodeKind::Yaml || node.kind == NodeKind::Toml ||
                (node.kind == NodeKind::Code && (src.starts_with("```") || src.starts_with("~~~")));
  if (!fenced) return s;
  size_t br = src.find_first_of("\r\n");
  if (br == std::string_view::npos) return e;
  return s + br + (src.compare(br, 2, "\r\n") == 0 ? 2 : 1);
}

// Narrows a span to what lies between its marker runs, then drops one space or line end from each
// side if both sides have one. "`` `a` ``" thus yields "`a`", whose inner backticks survive.
std::pair<size_t, size_t> find_marker_bytes(std::string_view source, size_t start, size_t end, char marker) {
  size_t s = start;
  while (s < end && source[s] == marker) ++s;
  size_t e = end;
  while (e > s && source[e - 1] == marker) --e;
  auto is_le = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
  if (s < e && is_le(source[s]) && is_le(source[e - 1])) {
    // Content made only of spaces and line ends keeps them all.
    bool only_space = true;
    for (size_t k = s; k < e; ++k) only_space = only_space && is_le(source[k]);
    if (!only_space) {
      s += source.compare(s, 2, "\r\n") == 0 ? 2 : 1;
      e -= (e - s >= 2 && source.compare(e - 2, 2, "\r\n") == 0) ? 2 : 1;
    }
  }
  return {s, e};
}

}  // namespace orv_tavu_component::documents::tree
