/*
 * Splits Markdown into its top-level blocks, each with a display tree, and after an edit reads
 * again only the part around the change. make_block stores offsets inside a display relative to
 * the block's start, so an unchanged block that has moved still compares equal and only its start
 * and end need shifting. read_blocks_after tries reread_range first, which gives up whenever it
 * cannot show that the rest of the text reads as before, and then falls back to read_blocks.
 * same_block relies on the same relative offsets to compare blocks across two texts.
 */
#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/document/reread.hpp>

#include <orv_tavu_component/documents/tree/context.hpp>

#include <orv_markdown/syntax_tree.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cstddef>

namespace orv_tavu_component::documents::document {

using tree::Node;
using tree::NodeKind;

namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character. In "é", the bytes C3 A9, offsets 0 and 2
// are boundaries and 1 is not; an offset past the end is refused.
bool on_boundary(std::string_view text, size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

// In a block that starts at 120, a piece covering 125 to 130 becomes 5 to 10. The offsets are
// unsigned, so none may lie before start.
void rebase_rich(tree::RichText& rich, size_t start) {
  for (tree::SourcePiece& p : rich.pieces) {
    p.source_start -= start;
    p.source_end -= start;
  }
}

void rebase_block(tree::DisplayBlock& block, size_t start) {
  // Containers pass the same start down unchanged, because offsets at every depth still count from
  // the beginning of the text. A display type that gains a source offset needs a branch here, or
  // that offset would stay tied to the block's place in the text.
  std::visit(
      [&](auto& b) {
        using T = std::decay_t<decltype(b)>;
        namespace d = tree::display;
        if constexpr (std::is_same_v<T, d::Paragraph> || std::is_same_v<T, d::Heading>) {
          rebase_rich(b.text, start);
        } else if constexpr (std::is_same_v<T, d::Quote> || std::is_same_v<T, d::Footnote> ||
                             std::is_same_v<T, d::Alert>) {
          rebase_blocks(b.blocks, start);
        } else if constexpr (std::is_same_v<T, d::Code> || std::is_same_v<T, d::FrontMatter>) {
          b.content_start -= start;
        } else if constexpr (std::is_same_v<T, d::Image>) {
          b.offset -= start;
        } else if constexpr (std::is_same_v<T, d::List>) {
          for (tree::ListItem& item : b.items) rebase_blocks(item.blocks, start);
        } else if constexpr (std::is_same_v<T, d::Table>) {
          for (tree::Blocks& cell : b.head) rebase_blocks(cell, start);
          for (auto& row : b.rows)
            for (tree::Blocks& cell : row) rebase_blocks(cell, start);
        }
      },
      block.value);
}

}  // namespace

// To be applied once per display: a second call would subtract start again.
void rebase_blocks(tree::Blocks& blocks, size_t start) {
  for (tree::DisplayBlock& b : blocks) rebase_block(b, start);
}

std::string_view block_kind_name(BlockKind kind) {
  // Indexed by the value of the enum, so the names must stay in the order of BlockKind, with one
  // for each kind.
  static constexpr std::string_view kNames[] = {"Paragraph", "Heading", "Quote",    "Alert",      "List",
                                                "Code",      "Math",    "Table",    "Rule",       "Html",
                                                "Footnote",  "Definition", "FrontMatter", "Toc"};
  return kNames[static_cast<size_t>(kind)];
}

// The second value is the heading depth, and 0 for the other kinds. Two kinds depend on content
// and not on the node alone: a paragraph that is a table of contents marker becomes Toc, and a
// quote that split_alert recognizes becomes Alert.
std::pair<BlockKind, uint8_t> block_kind(const Node& node, std::string_view text) {
  switch (node.kind) {
    case NodeKind::Paragraph:
      return {tree::is_toc_marker(node, text) ? BlockKind::Toc : BlockKind::Paragraph, 0};
    case NodeKind::Heading: return {BlockKind::Heading, static_cast<uint8_t>(node.depth)};
    case NodeKind::Blockquote: return {tree::split_alert(node) ? BlockKind::Alert : BlockKind::Quote, 0};
    case NodeKind::List: return {BlockKind::List, 0};
    case NodeKind::Code: return {BlockKind::Code, 0};
    case NodeKind::Math: return {BlockKind::Math, 0};
    case NodeKind::Table: return {BlockKind::Table, 0};
    case NodeKind::ThematicBreak: return {BlockKind::Rule, 0};
    case NodeKind::Html: return {BlockKind::Html, 0};
    case NodeKind::FootnoteDefinition: return {BlockKind::Footnote, 0};
    case NodeKind::Definition: return {BlockKind::Definition, 0};
    case NodeKind::Yaml:
    case NodeKind::Toml: return {BlockKind::FrontMatter, 0};
    default: orv::stop(fmt::format("{} is no block outside MDX", orv_markdown::kind_name(node.kind)));
  }
}

namespace {

// The block of one root child, its display built against `cx` (whose source is `text`).
Block make_block(const tree::DisplayContext& cx, const Node& child, std::string_view text) {
  auto [start, node_end] = markdown::node_span(child);
  if (start > node_end || !on_boundary(text, start) || !on_boundary(text, node_end)) {
    orv::stop("a block lies on character boundaries");
  }
  // Trailing line breaks are left out of the block: a span of 0 to 5 over "abc" and two newlines
  // ends at 3. How many blank lines follow a block thus does not change its source text.
  size_t end = node_end;
  while (end > start && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  Block block;
  block.start = start;
  block.end = end;
  // A definition shows nothing in its place, so its display stays unset, which is not the same as
  // an empty one.
  if (child.kind != NodeKind::Definition) {
    tree::Blocks display;
    block.past_depth = tree::build_top_block(cx, child, display);
    rebase_blocks(display, start);
    block.display = std::move(display);
  }
  std::tie(block.kind, block.level) = block_kind(child, text);
  return block;
}

// The start of the line that holds byte `at`.
size_t block_line_start(std::string_view text, size_t at) {
  // The search begins one byte before at, so a newline at that very position is not taken for the
  // start of its line; offset 0 is handled apart because at - 1 would wrap around. In "ab\n  cd"
  // offset 5 gives 3.
  const size_t nl = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

// Kinds whose meaning reaches other blocks: definitions and footnotes number and resolve
// references anywhere in the text.
bool reaches_other_blocks(const Node& root) {
  std::vector<const Node*> all;
  markdown::walk_syntax_tree(root, all);
  for (const Node* n : all) {
    if (n->kind == NodeKind::Definition || n->kind == NodeKind::FootnoteDefinition ||
        n->kind == NodeKind::FootnoteReference)
      return true;
  }
  return false;
}

}  // namespace

bool DocumentBlocks::past_depth() const {
  return std::any_of(blocks.begin(), blocks.end(), [](const Block& b) { return b.past_depth; });
}

DocumentBlocks read_blocks(std::string_view text) {
  Node root = markdown::parse_markdown(text, markdown::markdown_parse_options());
  DocumentBlocks out;
  out.context = tree::build_display_context(text, root, true);
  if (root.kind != NodeKind::Root) orv::stop("the root holds the blocks");
  for (const Node& child : root.children) out.blocks.push_back(make_block(out.context, child, text));
  out.source = std::string(text);
  return out;
}

// Returns nothing when the text has to be read whole. Example: "A\n\nB\n\nC\n\nD\n" has blocks at
// 0, 3, 6 and 9, and B becomes BB. The window covers A, BB and C, C has to come out as before, and
// D is only moved by one byte.
std::optional<DocumentBlocks> reread_range(const DocumentBlocks& was, std::string_view text) {
  const std::string_view old = was.source;
  const std::vector<Block>& blocks = was.blocks;
  if (blocks.size() < 3) return std::nullopt;
  // Definitions and footnote numbers belong to the whole text; a table of contents lists every
  // heading.
  if (!was.context.definitions.empty() || !was.context.note_numbers.empty()) return std::nullopt;
  for (const Block& b : blocks)
    if (b.kind == BlockKind::Toc || b.kind == BlockKind::Footnote || b.kind == BlockKind::Definition) return std::nullopt;

  // The changed bytes: old [lo, old_hi) became text [lo, new_hi).
  size_t lo = 0;
  const size_t common = std::min(old.size(), text.size());
  while (lo < common && old[lo] == text[lo]) ++lo;
  if (lo == old.size() && lo == text.size()) return was;
  // The suffix may not reach back over the common prefix, hence the limit of common - lo. In the
  // example lo is 4, the suffix 7, old_hi 11 - 7 = 4 and delta 1.
  size_t suffix = 0;
  while (suffix < common - lo && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix]) ++suffix;
  const size_t old_hi = old.size() - suffix;
  const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(old.size());

  // One untouched block on either side of the touched ones: the parse starts on a line that the
  // change left alone, after a block that was closed there.
  size_t first = 0;
  while (first < blocks.size() && blocks[first].end < lo) ++first;
  // Steps back to the block before the first touched one. The loop after it goes back further
  // while the line that block starts on is not closed before the change, since the parse has to
  // begin on an unaltered line.
  first = first == 0 ? 0 : first - 1;
  while (first > 0 && old.find('\n', block_line_start(old, blocks[first].start)) >= lo) --first;
  const size_t restart = first == 0 ? 0 : block_line_start(old, blocks[first].start);
  size_t last = first;
  while (last + 1 < blocks.size() && blocks[last + 1].start <= old_hi) ++last;
  ++last;  // the block after the change, which the new parse must meet again unchanged
  const bool to_end = last + 1 >= blocks.size();
  const size_t old_end = to_end ? old.size() : block_line_start(old, blocks[last + 1].start);
  // The cut must lie after the change, because only offsets from old_hi on can be carried into the
  // new text by adding delta.
  if (!to_end && old_end <= old_hi) return std::nullopt;
  const size_t new_end = static_cast<size_t>(static_cast<std::ptrdiff_t>(old_end) + delta);

  const std::string_view window = text.substr(restart, new_end - restart);
  Node root = markdown::parse_markdown(window, markdown::markdown_parse_options());
  if (root.kind != NodeKind::Root) orv::stop("the root holds the blocks");
  if (reaches_other_blocks(root)) return std::nullopt;
  // Front matter counts only at the start of a document. A window that begins further down could
  // have a "---" line taken for it, so the text is read whole.
  if (restart > 0 && !root.children.empty() &&
      (root.children.front().kind == NodeKind::Yaml || root.children.front().kind == NodeKind::Toml))
    return std::nullopt;
  tree::DisplayContext cx = tree::build_display_context(window, root, true);
  std::vector<Block> middle;
  middle.reserve(root.children.size());
  for (const Node& child : root.children) {
    Block b = make_block(cx, child, window);
    if (b.kind == BlockKind::Toc) return std::nullopt;
    // Only the block's own bounds move from window to text offsets; its display is already
    // relative to the block.
    b.start += restart;
    b.end += restart;
    middle.push_back(std::move(b));
  }
  // Computed signed, as delta is negative when the text got shorter.
  auto moved = [&](size_t at) { return static_cast<size_t>(static_cast<std::ptrdiff_t>(at) + delta); };
  if (!to_end) {
    // The parse met the block after the change where it was and as it was: the text after it
    // reads as before. Anything else (a fence left open, a list that took it in) reads whole.
    const Block& after = blocks[last];
    if (middle.empty()) return std::nullopt;
    const Block& met = middle.back();
    if (met.start != moved(after.start) || met.end != moved(after.end) || met.kind != after.kind ||
        met.level != after.level || met.display != after.display)
      return std::nullopt;
  }

  // The new list is the untouched blocks before first, the freshly read ones, which include the
  // block after the change, and the old ones from last + 1 on, shifted by delta.
  DocumentBlocks out;
  out.blocks.reserve(first + middle.size() + (to_end ? 0 : blocks.size() - last - 1));
  out.blocks.insert(out.blocks.end(), blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(first));
  for (Block& b : middle) out.blocks.push_back(std::move(b));
  if (!to_end) {
    for (size_t i = last + 1; i < blocks.size(); ++i) {
      Block b = blocks[i];
      b.start = moved(b.start);
      b.end = moved(b.end);
      out.blocks.push_back(std::move(b));
    }
  }
  // The table of contents is joined in the same three parts. Old entries between restart and
  // old_end are dropped, since the window supplies them anew. The definitions and note numbers of
  // the new context stay empty, which holds because neither the old text nor the window has any.
  for (const tree::TocEntry& e : was.context.toc)
    if (e.offset < restart) out.context.toc.push_back(e);
  for (tree::TocEntry& e : cx.toc) {
    e.offset += restart;
    out.context.toc.push_back(std::move(e));
  }
  if (!to_end)
    for (const tree::TocEntry& e : was.context.toc)
      if (e.offset >= old_end) out.context.toc.push_back(tree::TocEntry{e.title, moved(e.offset), e.level});
  out.context.keep_line_breaks = true;
  out.context.source = std::string(text);
  out.source = std::string(text);
  return out;
}

DocumentBlocks read_blocks_after(const DocumentBlocks& was, std::string_view text) {
  if (auto again = reread_range(was, text)) return std::move(*again);
  return read_blocks(text);
}

// Position, kind and level are not compared, so a block that only moved counts as the same. The
// source bytes are compared besides the displays because a definition has no display. Each source
// must be the text its block's offsets were made for.
bool same_block(std::string_view old_source, const Block& old_block, std::string_view new_source,
                const Block& new_block) {
  if (old_block.display.has_value() != new_block.display.has_value()) return false;
  if (old_block.display && *old_block.display != *new_block.display) return false;
  return old_source.substr(old_block.start, old_block.end - old_block.start) ==
         new_source.substr(new_block.start, new_block.end - new_block.start);
}

}  // namespace orv_tavu_component::documents::document
