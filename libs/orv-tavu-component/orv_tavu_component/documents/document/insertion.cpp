/*
 * Plans the text edits that insert a block at the caret, write front matter, open an empty
 * paragraph beside a block or delete a block. Nothing here changes the text itself: each command
 * returns edits with a caret, or a Refusal. Insertion builds a BlockText whose lines carry no
 * container prefix, joins them with the break and prefix from container_texts, and then either
 * cuts the paragraph or heading through split_block or writes one edit of its own. Edit offsets
 * are bytes of the old text, while the caret handed to plan_edits counts in the text after the
 * edits.
 */
#include <orv_tavu_component/documents/document/insertion.hpp>

#include <orv_tavu_component/documents/tree/chars.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <set>

namespace orv_tavu_component::documents::document {

namespace {

bool holds_content(std::string_view text, size_t ls, const std::vector<const Node*>& containers) {
  return content_start_of_line(text, ls, containers) < line_end(text, ls);
}

bool next_line_has_content(std::string_view text, size_t p, const std::vector<const Node*>& containers) {
  auto next = next_line_start(text, p);
  return next && holds_content(text, *next, containers);
}

// Container prefixes are taken off every line after the first, because place_block_text writes
// them again. An empty selection gives no lines at all.
std::vector<std::string> selected_lines(const BlockContext& cx, const std::vector<const Node*>& containers) {
  std::vector<std::string> lines;
  if (cx.caret_start >= cx.caret_end) return lines;
  size_t from = cx.caret_start;
  for (;;) {
    size_t le = line_end(cx.text, from);
    size_t to = std::min(le, cx.caret_end);
    lines.emplace_back(cx.text.substr(from, to - from));
    auto next = next_line_start(cx.text, from);
    // A selection that ends at a line's end stops there, but one that ends at the start of the
    // next line adds an empty last line: in "ab\ncd", bytes 0 to 2 give "ab", and bytes 0 to 3
    // give "ab" and "".
    if (!next || *next > cx.caret_end || le >= cx.caret_end) break;
    from = strip_container_prefixes(cx.text, *next, containers).value_or(*next);
    // The prefix may reach past the end of the selection; without this limit the length to - from
    // would wrap around and take in the rest of the text.
    from = std::min(from, cx.caret_end);
  }
  return lines;
}

size_t longest_backtick_run(const std::vector<std::string>& lines) {
  size_t longest = 0;
  for (const std::string& l : lines) {
    for (size_t i = 0; i < l.size();) {
      size_t j = i;
      while (j < l.size() && l[j] == '`') ++j;
      longest = std::max(longest, j - i);
      // A whole run is passed at once; any other byte moves on by one, or the loop would not end.
      i = j == i ? i + 1 : j;
    }
  }
  return longest;
}

// The first n characters of text.
std::string first_chars(std::string_view text, size_t n) {
  size_t i = 0;
  for (size_t count = 0; i < text.size() && count < n; ++count) i += tree::chars::decode_at(text, i).second;
  return std::string(text.substr(0, i));
}

// Text with a slash or backslash is taken as the target, and the caret goes between the brackets
// for the label. Otherwise the first word becomes the label and the caret goes where the target is
// typed: "docs page" gives "[docs]: " with the caret at column 8.
BlockText link_definition_text(std::string_view first) {
  std::string_view line = tree::trim_white(first);
  if (line.find('/') != std::string_view::npos || line.find('\\') != std::string_view::npos) {
    return BlockText{{"[]: " + first_chars(line, 160)}, std::pair<size_t, size_t>{0, 1}};
  }
  size_t i = 0;
  while (i < line.size()) {
    auto [c, len] = tree::chars::decode_at(line, i);
    if (tree::chars::is_unicode_space(c)) break;
    i += len;
  }
  std::string label = first_chars(line.substr(0, i), 20);
  std::string l = "[" + label + "]: ";
  size_t col = label.empty() ? 1 : l.size();
  return BlockText{{l}, std::pair<size_t, size_t>{0, col}};
}

// Takes the smallest number from 1 up that is no label yet, so labels 1 and 3 give 2. References
// count as well as definitions, or the new note would answer a reference that already stands in
// the text.
BlockText footnote_text(const BlockContext& cx) {
  std::set<std::string> used;
  for (const Node* n : cx.nodes) {
    if (n->kind == NodeKind::FootnoteDefinition || n->kind == NodeKind::FootnoteReference) used.insert(n->label());
  }
  size_t k = 1;
  while (used.count(std::to_string(k))) ++k;
  std::string line = fmt::format("[^{}]: ", k);
  return BlockText{{line}, std::pair<size_t, size_t>{0, line.size()}};
}

BlockText fenced_text(std::string fence, std::vector<std::string> body) {
  if (body.empty()) body.emplace_back();
  BlockText out;
  out.lines.push_back(fence);
  for (std::string& l : body) out.lines.push_back(std::move(l));
  out.lines.push_back(std::move(fence));
  out.caret = std::pair<size_t, size_t>{1, 0};
  return out;
}

bool is_leaf(const Node* n) { return n && !is_container(n->kind); }

}  // namespace

ContainerTexts container_texts(std::string_view text, std::vector<const Node*> containers) {
  ContainerTexts out;
  out.b = document_line_break(text);
  out.p = continuation_prefix(text, containers);
  out.t = trim_prefix(out.p);
  // Moved last, since continuation_prefix above still reads the containers.
  out.containers = std::move(containers);
  return out;
}

// The first line gets no prefix, as the caller has already written what stands before it. With
// break "\n" and prefix "> ", the lines "$$", "", "$$" and caret {1, 0} give caret 5: two bytes of
// fence, one of break, two of prefix.
PlacedText place_block_text(const BlockText& block, const ContainerTexts& texts) {
  PlacedText out;
  for (size_t i = 0; i < block.lines.size(); ++i) {
    if (i > 0) out.text += texts.b + texts.p;
    if (block.caret && block.caret->first == i) out.caret = out.text.size() + block.caret->second;
    out.text += block.lines[i];
  }
  return out;
}

// The innermost node at the caret picks the case: a paragraph or "#" heading is cut in two, any
// other leaf gets the block after it, and outside a leaf the caret must stand on a blank line,
// which is replaced.
Planned insert_block_command(const BlockContext& cx, BlockCommandKind command) {
  const Node* target = is_leaf(cx.chain.back()) ? cx.chain.back() : nullptr;
  ContainerTexts texts = container_texts(cx.text, chain_containers(cx.chain, target != nullptr));
  std::vector<std::string> lines = selected_lines(cx, texts.containers);
  bool selection = cx.caret_start < cx.caret_end;

  BlockText block;
  switch (command) {
    case BlockCommandKind::Rule: block.lines = {"---"}; break;
    case BlockCommandKind::CodeBlock: {
      size_t run = longest_backtick_run(lines);
      // The fence must be longer than any backtick run in the body, or that run could close the
      // block early: a run of 4 gives a fence of 5, while runs up to 2 keep the usual 3.
      block = fenced_text(std::string(run >= 3 ? run + 1 : 3, '`'), lines);
      break;
    }
    case BlockCommandKind::MathBlock: block = fenced_text("$$", lines); break;
    case BlockCommandKind::Toc: block = BlockText{{"[toc]"}, std::pair<size_t, size_t>{0, 5}}; break;
    case BlockCommandKind::Footnote: block = footnote_text(cx); break;
    case BlockCommandKind::LinkDefinition: block = link_definition_text(lines.empty() ? "" : lines.front()); break;
    default: orv::stop("an inserting command inserts a block");
  }
  PlacedText placed = place_block_text(block, texts);
  // Only the rule has no caret of its own, so it is followed by a blank line and a fresh line for
  // the caret.
  std::string c2 = placed.caret ? std::string() : texts.opener();

  if (target && (target->kind == NodeKind::Paragraph ||
                 (target->kind == NodeKind::Heading && cx.text[node_start(*target)] == '#'))) {
    // split_block works on a single block, so a selection that runs past its end is refused.
    if (node_end(*target) < cx.caret_end) return tl::unexpected(Refusal::Across);
    return split_block(cx, *target, texts, placed);
  }

  size_t at = 0;
  size_t to = 0;
  std::string written;
  if (target) {
    if (selection) return tl::unexpected(refusal_for_kind(target->kind));
    // The block goes after the whole leaf, wherever in it the caret stands; a setext heading comes
    // this way too.
    at = to = line_end(cx.text, node_end(*target));
    written = texts.opener();
  } else {
    if (selection || !blank_caret_line(cx)) return tl::unexpected(Refusal::Outside);
    size_t ls = line_start(cx.text, cx.caret_start);
    if (!strip_container_prefixes(cx.text, ls, texts.containers)) orv::stop("a blank line holds its prefix");
    // The whole blank line is written again, so that it carries the prefix an empty line lacks.
    at = ls;
    to = line_end(cx.text, ls);
    auto prev = previous_line_start(cx.text, ls);
    // A blank line is needed under content: "---" right below a paragraph would turn that
    // paragraph into a setext heading.
    if (prev && holds_content(cx.text, *prev, texts.containers)) written = texts.t + texts.b;
    written += texts.p;
  }
  size_t block_at = written.size();
  written += placed.text + c2;
  if (next_line_has_content(cx.text, to, texts.containers)) written += texts.closer();
  // The closer is left out of the sum because it follows the caret; without a caret in the block,
  // the caret lands at the end of c2.
  size_t caret = at + block_at + (placed.caret ? *placed.caret : placed.text.size() + c2.size());
  return plan_edits({BlockEdit{at, to, std::move(written)}}, caret);
}

Planned front_matter_command(const BlockContext& cx) {
  if (!cx.root->children.empty()) {
    NodeKind k = cx.root->children.front().kind;
    if (k == NodeKind::Yaml || k == NodeKind::Toml) return tl::unexpected(Refusal::Present);
  }
  std::string b = document_line_break(cx.text);
  // Keeps a blank line between the closing marker and the text. Text that begins with a line break
  // already supplies it, and an empty text needs none.
  bool extra = !cx.text.empty() && cx.text[0] != '\r' && cx.text[0] != '\n';
  std::string written = "---" + b + b + "---" + b + (extra ? b : std::string());
  // The caret goes past "---" and one break, onto the empty line between the markers: 4 with "\n",
  // 5 with "\r\n".
  return plan_edits({BlockEdit{0, 0, std::move(written)}}, b.size() + 3);
}

Planned paragraph_beside_command(const BlockContext& cx, bool before) {
  if (cx.chain.empty() || is_container(cx.chain.back()->kind)) return tl::unexpected(Refusal::Outside);
  const Node* block = cx.chain.back();
  ContainerTexts texts = container_texts(cx.text, chain_containers(cx.chain, true));
  size_t start = node_start(*block);
  if (!before) {
    size_t e = line_end(cx.text, node_end(*block));
    std::string written = texts.opener();
    size_t caret = e + written.size();
    if (next_line_has_content(cx.text, e, texts.containers)) written += texts.closer();
    return plan_edits({BlockEdit{e, e, std::move(written)}}, caret);
  }
  const Node* parent = cx.chain.size() >= 2 ? cx.chain[cx.chain.size() - 2] : nullptr;
  bool first_child = parent && !parent->children.empty() && &parent->children.front() == block;
  // The box of a task item belongs to its first paragraph, so nothing can be put between the two.
  if (parent && parent->kind == NodeKind::ListItem && parent->checked.has_value() && first_child) {
    return tl::unexpected(Refusal::Outside);
  }
  if (parent && (parent->kind == NodeKind::ListItem || parent->kind == NodeKind::FootnoteDefinition) &&
      line_start(cx.text, start) == line_start(cx.text, node_start(*parent))) {
    // The block shares its line with the container's marker, so the marker stays with the caret
    // after it and the block moves to the next line behind the prefix.
    return plan_edits({BlockEdit{start, start, texts.b + texts.p}}, start);
  }
  std::vector<BlockEdit> edits;
  size_t ls = line_start(cx.text, start);
  size_t shift = 0;
  // Without a blank line, what is typed in the new paragraph would join the paragraph above.
  if (follows_paragraph(cx, ls, {})) {
    std::string sep = texts.t + texts.b;
    shift = sep.size();
    edits.push_back(BlockEdit{ls, ls, std::move(sep)});
  }
  edits.push_back(BlockEdit{start, start, texts.opener()});
  // Only the separator lies before the caret; the opener pushes the block down and leaves the
  // caret on the freed line.
  return plan_edits(std::move(edits), start + shift);
}

Planned delete_block_command(const BlockContext& cx) {
  if (cx.chain.empty() || is_container(cx.chain.back()->kind)) return tl::unexpected(Refusal::Outside);
  const Node* node = cx.chain.back();
  const Node* parent = cx.parent_of(node);
  // Deleting the only paragraph of such a container takes the container along, so that no empty
  // one is left behind.
  if (node->kind == NodeKind::Paragraph && parent && is_prefix_container(parent->kind) &&
      parent->children.size() == 1) {
    node = parent;
  }
  std::string_view text = cx.text;
  size_t start = node_start(*node);
  size_t end = node_end(*node);
  while (end > start && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  size_t ls = line_start(text, start);
  for (size_t i = ls; i < start; ++i) {
    // Something other than blanks and quote marks, such as a list marker, stands before the block
    // on its line, so only the block's own bytes go and the line stays.
    if (!is_blank(text[i]) && text[i] != '>') return plan_edits({BlockEdit{start, end, ""}}, start);
  }
  size_t from = ls;
  size_t to = next_line_start(text, end).value_or(text.size());
  const Node* outermost = node;
  // Climbs through the containers that lie wholly on the deleted lines and so vanish too. The
  // tests and the prefix below must use the containers that remain.
  for (const Node* up = cx.parent_of(node); up && up->kind != NodeKind::Root; up = cx.parent_of(up)) {
    size_t us = node_start(*up);
    size_t ue = node_end(*up);
    while (ue > us && (text[ue - 1] == '\r' || text[ue - 1] == '\n')) --ue;
    if (us >= from && ue <= to) outermost = up;
    else break;
  }
  if (node_start(*node) < from || end > to) orv::stop("the block lies on its lines");
  std::vector<const Node*> outer = containers_of(cx, outermost);
  auto blank_line = [&](size_t line) { return !holds_content(text, line, outer); };
  auto prev = previous_line_start(text, from);
  bool before_blank = !prev || blank_line(*prev);
  // With blank lines on both sides, the one below goes too, so that they do not add up: deleting
  // "b" from "a\n\nb\n\nc" removes bytes 3 to 6 and leaves "a\n\nc". The start of the text counts
  // as blank.
  if (before_blank && to < text.size() && blank_line(to)) {
    to = next_line_start(text, to).value_or(text.size());
  }
  std::vector<const Node*> deleted;
  size_t os = node_start(*outermost);
  size_t oe = node_end(*outermost);
  for (const Node* n : cx.nodes) {
    if (node_start(*n) >= os && node_end(*n) <= oe) deleted.push_back(n);
  }
  std::string written;
  // The paragraph above and the line below would run together once the block is gone, so a blank
  // line takes its place.
  if (follows_paragraph(cx, ls, deleted) && next_line_joins(cx, start, end)) {
    ContainerTexts texts = container_texts(text, outer);
    written = texts.t + texts.b;
  }
  return plan_edits({BlockEdit{from, to, std::move(written)}}, from);
}

}  // namespace orv_tavu_component::documents::document
