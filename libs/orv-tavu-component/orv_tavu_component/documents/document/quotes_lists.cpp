/*
 * Plans the edits that toggle quotes and lists around the caret or selection, without changing the
 * text itself. The two commands look at the chain of nodes at the caret and choose between taking
 * a container away, converting it, starting one on a blank line and wrapping blocks. The helpers
 * gather edits whose offsets all refer to the unedited text, and plan_edits_mapped turns them into
 * a plan together with the caret. Where the edited text could read differently, a separator or
 * backslash is added, or a Refusal is returned in place of a plan.
 */
#include <orv_tavu_component/documents/document/quotes_lists.hpp>

#include <orv_tavu_component/documents/document/insertion.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_tavu_component::documents::document {

namespace {

// The node's end without its closing line breaks, but never before its start. The line loops test
// a line start against this with <=, so an end left on the next line's start would draw that line
// in.
size_t trimmed_end(std::string_view text, const Node& n) {
  size_t s = node_start(n);
  size_t e = node_end(n);
  while (e > s && (text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
  return e;
}

// Looks no further than the end of the line p is on, so a position at the line's end gives false.
bool rest_holds_content(std::string_view text, size_t p) {
  size_t le = line_end(text, p);
  for (size_t i = p; i < le; ++i) {
    if (!is_blank(text[i])) return true;
  }
  return false;
}

// Past the blanks from p on its line up to column want: the position and its column, carried along
// (reading the column afresh at each blank would square a long run).
std::pair<size_t, size_t> blanks_to_column(std::string_view text, size_t p, size_t le, size_t want) {
  size_t col = column_of(text, p);
  while (p < le && is_blank(text[p]) && col < want) {
    // A tab goes to the next multiple of four, from column 1 to 4 or from 4 to 8. The column
    // returned can therefore pass want: a tab at column 0 with want 2 gives 4.
    col = text[p] == '\t' ? (col / 4 + 1) * 4 : col + 1;
    ++p;
  }
  return {p, col};
}

// The first item speaks for the whole list, and being ordered comes before having boxes. A list
// without items counts as bullets.
BlockCommandKind list_kind(const Node& list) {
  if (list.ordered) return BlockCommandKind::OrderedList;
  if (!list.children.empty() && list.children.front().checked.has_value()) return BlockCommandKind::TaskList;
  return BlockCommandKind::BulletList;
}

std::string list_marker(BlockCommandKind kind, size_t n) {
  if (kind == BlockCommandKind::OrderedList) return fmt::format("{}. ", n);
  if (kind == BlockCommandKind::TaskList) return "- [ ] ";
  return "- ";
}

bool is_task(const Node* n) { return n && n->kind == NodeKind::ListItem && n->checked.has_value(); }

// What goes with a task's box: the box and the blanks after it up to the item's text, or up to the
// line's end where the text starts on the next line or the task holds nothing. The box is the last
// "[" between the item's marker and its text.
std::optional<std::pair<size_t, size_t>> task_box(std::string_view text, const Node& item) {
  size_t is = node_start(item);
  // An item without blocks has no text to stop at, so its own end, held within the text, is the
  // limit.
  size_t cs = item.children.empty() ? std::min(node_end(item), text.size()) : node_start(item.children.front());
  size_t at = cs;
  while (at > is && text[at - 1] != '[') --at;
  if (at == is) {
    // A task of its box alone: the box is all the item holds, "[" first.
    at = text.find('[', is);
    // A box is three bytes, so a "[" with less room than that before the limit is not one.
    if (at == std::string_view::npos || at + 3 > cs) return std::nullopt;
  } else {
    --at;
  }
  // In "- [ ] abc" with the text at 6, the box is at 2 and the range is 2 to 6.
  if (!item.children.empty() && line_start(text, at) == line_start(text, cs)) return std::pair{at, cs};
  size_t past = at + 3;
  while (past < text.size() && is_blank(text[past])) ++past;
  return std::pair{at, past};
}

// Guards the first line of an item that loses its box, since that text may then read as another
// kind of block. It either adds a backslash to edits or returns the refusal. The item must have at
// least one child.
std::optional<Refusal> keep_first_line(std::string_view text, const Node& item, std::vector<BlockEdit>& edits) {
  size_t cs = node_start(item.children.front());
  KeepParagraph keep = keep_paragraph(text.substr(cs, line_end(text, cs) - cs));
  if (auto* r = std::get_if<Refusal>(&keep)) return *r;
  if (auto* k = std::get_if<KeepWithBackslash>(&keep)) edits.push_back(BlockEdit{cs + k->offset, cs + k->offset, "\\"});
  return std::nullopt;
}

// Lines of node after its first whose prefixes match: calls f with the line start and the
// position after the prefixes.
template <typename F>
void for_later_lines(std::string_view text, const Node& node, const std::vector<const Node*>& outer, F f) {
  size_t end = trimmed_end(text, node);
  for (auto next = next_line_start(text, node_start(node)); next && *next <= end;
       next = next_line_start(text, *next)) {
    auto after = strip_container_prefixes(text, *next, outer);
    if (after) f(*next, *after);
  }
}

// Takes away one level of quoting: each line loses the marker at q's depth, while the prefixes of
// the containers around q stay. An alert also loses its marker line.
Planned unquote(const BlockContext& cx, const Node& q) {
  std::string_view text = cx.text;
  std::vector<const Node*> outer = containers_of(cx, &q);
  ContainerTexts texts = container_texts(text, outer);
  std::vector<BlockEdit> edits;
  size_t qs = node_start(q);
  size_t qe = trimmed_end(text, q);
  size_t ls = line_start(text, qs);
  // Without its marker the first line could run on from a paragraph right above, so a separator
  // goes in ahead of it.
  if (follows_paragraph(cx, ls, {&q})) edits.push_back(BlockEdit{ls, ls, texts.t + texts.b});
  size_t first_line = ls;
  if (tree::split_alert(q)) {
    // The alert's first line is parsed again with a single "x" line below it. If anything besides
    // "x" comes back as content, the marker's line holds text of its own, which deleting the line
    // would lose, so the command is refused.
    std::string probe = fmt::format("{}\n> x", text.substr(qs, line_end(text, qs) - qs));
    Node root = markdown::parse_markdown(probe, markdown::markdown_parse_options());
    bool alone = false;
    if (!root.children.empty() && root.children.front().kind == NodeKind::Blockquote) {
      auto split = tree::split_alert(root.children.front());
      // The probe's "x" is the rest of the marker's paragraph, or a paragraph of its own.
      if (split && split->has_lead) {
        alone = split->blocks.empty() && split->lead_inlines.empty() && split->lead_text &&
                tree::trim_white(split->lead_text->value) == "x";
      } else if (split && split->blocks.size() == 1 && split->blocks.front()->kind == NodeKind::Paragraph) {
        const Node& p = *split->blocks.front();
        alone = p.children.size() == 1 && p.children.front().kind == NodeKind::Text && p.children.front().value == "x";
      }
    }
    if (!alone) return tl::unexpected(refuse_misread("an alert marker shares its line"));
    // The quote itself is added so that its own marker is skipped too when looking for the first
    // line with content.
    std::vector<const Node*> inner = outer;
    inner.push_back(&q);
    size_t del_end = qe;
    std::optional<size_t> content_line;
    for (auto next = next_line_start(text, qs); next && *next <= qe; next = next_line_start(text, *next)) {
      if (content_start_of_line(text, *next, inner) < line_end(text, *next)) {
        content_line = *next;
        break;
      }
    }
    // The deletion runs from the alert's start over any empty quoted lines and past the marker of
    // the first line with content. Moving first_line there keeps the loop below from removing that
    // same marker a second time, as it starts on the line after.
    if (content_line) {
      auto span = quote_marker_span(text, *content_line, outer);
      del_end = span ? span->second : *content_line;
      while (del_end < line_end(text, del_end) && is_blank(text[del_end])) ++del_end;
      first_line = *content_line;
    }
    edits.push_back(BlockEdit{qs, del_end, ""});
    // An alert without content is deleted whole, so no further line needs a change.
    if (!content_line) return plan_edits_mapped(std::move(edits), cx.caret_start, cx.caret_end);
  } else if (auto span = quote_marker_span(text, ls, outer)) {
    edits.push_back(BlockEdit{span->first, span->second, ""});
  }
  // A line on which no marker is found, such as one that carries a paragraph on without it, is
  // left as it stands.
  for (auto next = next_line_start(text, first_line); next && *next <= qe; next = next_line_start(text, *next)) {
    if (auto span = quote_marker_span(text, *next, outer)) edits.push_back(BlockEdit{span->first, span->second, ""});
  }
  // The line below the quote could run on from the freed text, so it is set apart in the same way.
  if (next_line_joins(cx, qs, qe)) {
    auto next = next_line_start(text, qe);
    if (!next) orv::stop("a joining line follows");
    edits.push_back(BlockEdit{*next, *next, texts.t + texts.b});
  }
  return plan_edits_mapped(std::move(edits), cx.caret_start, cx.caret_end);
}

Planned wrap_in_quote(const BlockContext& cx) {
  std::string_view text = cx.text;
  // A bare caret directly in a container has no block to wrap; only a blank line can start a quote
  // there.
  if (is_container(cx.chain.back()->kind) && cx.caret_start == cx.caret_end) {
    if (!blank_caret_line(cx)) return tl::unexpected(Refusal::Outside);
    return start_blank_line(cx, "> ");
  }
  auto sel = selection_blocks(cx);
  if (!sel) return tl::unexpected(Refusal::Outside);
  // The marker would land between a task's box and its text, so this is refused.
  if (is_task(sel->parent) && sel->blocks.front() == &sel->parent->children.front()) {
    return tl::unexpected(Refusal::Outside);
  }
  std::vector<const Node*> prefixes(cx.chain.begin(), cx.chain.begin() + static_cast<long>(sel->index) + 1);
  prefixes = chain_containers(prefixes, false);
  size_t from = node_start(*sel->blocks.front());
  size_t to = trimmed_end(text, *sel->blocks.back());
  std::vector<BlockEdit> edits;
  // A line with nothing on it gets a bare ">", which avoids a blank at the line's end.
  edits.push_back(BlockEdit{from, from, rest_holds_content(text, from) ? "> " : ">"});
  for (auto next = next_line_start(text, from); next && *next <= to; next = next_line_start(text, *next)) {
    auto after = strip_container_prefixes(text, *next, prefixes);
    // Lines lacking the prefixes of the containers around the selection get no marker.
    if (!after) continue;
    edits.push_back(BlockEdit{*after, *after, rest_holds_content(text, *after) ? "> " : ">"});
  }
  return plan_edits_mapped(std::move(edits), cx.caret_start, cx.caret_end);
}

// The list the caret stands in, as the list commands see it.
const Node* caret_list(const BlockContext& cx) {
  // A caret directly in an item finds that item's list. In a block, the item must be the block's
  // parent, and a bare caret counts only in the item's first block; in a later one there is no
  // list to toggle, and a new one can be nested there.
  const Node* last = cx.chain.back();
  const Node* list = nullptr;
  if (last->kind == NodeKind::ListItem) {
    list = cx.parent_of(last);
  } else if (!is_container(last->kind)) {
    const Node* item = cx.parent_of(last);
    if (item && item->kind == NodeKind::ListItem &&
        (cx.caret_start < cx.caret_end || &item->children.front() == last)) {
      list = cx.parent_of(item);
    }
  }
  if (!list) return nullptr;
  // The selection must also end inside this list, or the list commands would change items for a
  // selection that leaves it.
  auto end_chain = node_chain(cx.text, *cx.root, cx.caret_end);
  if (std::find(end_chain.begin(), end_chain.end(), list) == end_chain.end()) return nullptr;
  return list;
}

// Turns the items into plain blocks at the list's own depth: markers and boxes go, and later lines
// lose the indentation that tied them to their item.
Planned remove_list(const BlockContext& cx, const Node& list) {
  std::string_view text = cx.text;
  std::vector<const Node*> outer = containers_of(cx, &list);
  ContainerTexts texts = container_texts(text, outer);
  std::vector<BlockEdit> edits;
  size_t ls = line_start(text, node_start(list));
  if (follows_paragraph(cx, ls, {&list})) edits.push_back(BlockEdit{ls, ls, texts.t + texts.b});
  bool first = true;
  for (const Node& item : list.children) {
    size_t is = node_start(item);
    size_t ils = line_start(text, is);
    // Items in a tight list have no blank line between them, and without markers their texts would
    // run together. A separator is added unless the line above has the outer prefixes and nothing
    // after them.
    if (!first) {
      auto prev = previous_line_start(text, ils);
      bool blank_above = prev && strip_container_prefixes(text, *prev, outer) &&
                         content_start_of_line(text, *prev, outer) == line_end(text, *prev);
      if (!blank_above) edits.push_back(BlockEdit{ils, ils, texts.t + texts.b});
    }
    first = false;
    if (item.children.empty()) {
      // An item without blocks loses the rest of its marker line, and a box that sits below that
      // line needs an edit of its own.
      edits.push_back(BlockEdit{is, line_end(text, is), ""});
      auto box = is_task(&item) ? task_box(text, item) : std::nullopt;
      if (box && box->first > line_end(text, is)) edits.push_back(BlockEdit{box->first, box->second, ""});
    } else {
      size_t cs = node_start(item.children.front());
      if (line_start(text, cs) == ils) {
        // Deleting up to the text takes the marker and a box on this line in one edit.
        edits.push_back(BlockEdit{is, cs, ""});
      } else {
        auto next = next_line_start(text, is);
        if (!next) orv::stop("an item's text lies below");
        // The marker's line joins the next past that line's container prefixes, which the
        // marker's line already holds.
        edits.push_back(BlockEdit{is, strip_container_prefixes(text, *next, outer).value_or(*next), ""});
        if (is_task(&item)) {
          auto box = task_box(text, item);
          if (!box) orv::stop("a task's box");
          // A box on the marker's line goes with that line.
          if (box->first >= *next) edits.push_back(BlockEdit{box->first, box->second, ""});
        }
      }
      if (is_task(&item)) {
        if (auto r = keep_first_line(text, item, edits)) return tl::unexpected(*r);
      }
    }
    // Later lines are moved left by the item's content column. With that column at 2, a tab at
    // column 0 reaches column 4, so the tab is replaced by two spaces and the depth beyond the
    // item is kept.
    size_t want = item_content_column(text, item);
    for_later_lines(text, item, outer, [&](size_t, size_t after) {
      size_t le = line_end(text, after);
      if (!rest_holds_content(text, after)) return;
      auto [p, col] = blanks_to_column(text, after, le, want);
      // Text that begins short of the content column only carries a paragraph on, so its
      // indentation is left alone.
      if (p < le && !is_blank(text[p]) && col < want) return;
      size_t past = col > want ? col - want : 0;
      edits.push_back(BlockEdit{after, p, std::string(past, ' ')});
    });
  }
  size_t le = trimmed_end(text, list);
  if (next_line_joins(cx, node_start(list), le)) {
    auto next = next_line_start(text, le);
    if (!next) orv::stop("a joining line follows");
    edits.push_back(BlockEdit{*next, *next, texts.t + texts.b});
  }
  return plan_edits_mapped(std::move(edits), cx.caret_start, cx.caret_end);
}

// Numbers run on from first_number, one per item. A refusal for one item refuses the whole list,
// so it is never half converted.
tl::expected<std::vector<BlockEdit>, Refusal> convert_items(const BlockContext& cx, const Node& list,
                                                            BlockCommandKind kind, size_t first_number) {
  std::vector<const Node*> outer = containers_of(cx, &list);
  std::vector<BlockEdit> edits;
  size_t n = first_number;
  for (const Node& item : list.children) {
    auto more = convert_list_item(cx, item, outer, kind, n++);
    if (!more) return tl::unexpected(more.error());
    edits.insert(edits.end(), more->begin(), more->end());
  }
  return edits;
}

// A paragraph gives one item per line with content, while another kind of block becomes a single
// item whose later lines are indented under it. Lists in the selection are converted, or left
// alone if they are already of this kind.
Planned wrap_in_list(const BlockContext& cx, BlockCommandKind kind) {
  std::string_view text = cx.text;
  auto sel = selection_blocks(cx);
  if (!sel) return tl::unexpected(Refusal::Outside);
  std::vector<const Node*> prefixes(cx.chain.begin(), cx.chain.begin() + static_cast<long>(sel->index) + 1);
  prefixes = chain_containers(prefixes, false);
  std::string cont = continuation_prefix(text, prefixes);
  std::vector<BlockEdit> edits;
  size_t counter = 1;
  std::string last_marker = "  ";
  for (const Node* block : sel->blocks) {
    if (block->kind == NodeKind::List) {
      if (list_kind(*block) != kind) {
        auto more = convert_items(cx, *block, kind, counter);
        if (!more) return tl::unexpected(more.error());
        edits.insert(edits.end(), more->begin(), more->end());
      }
      // Kept and converted items both count, so after a one-line paragraph and a list of three the
      // next number is 5.
      counter += block->children.size();
      continue;
    }
    bool paragraph = block->kind == NodeKind::Paragraph;
    // A box can only stand before a paragraph, so another kind of block refuses the whole command.
    if (kind == BlockCommandKind::TaskList && !paragraph) return tl::unexpected(refusal_for_kind(block->kind));
    size_t bs = node_start(*block);
    size_t be = trimmed_end(text, *block);
    bool first_line = true;
    for (std::optional<size_t> line = line_start(text, bs); line && *line <= be; line = next_line_start(text, *line)) {
      auto after = strip_container_prefixes(text, *line, prefixes);
      size_t at = after.value_or(*line);
      // The block may start further along its first line than the prefixes reach, and the marker
      // must not go ahead of it.
      if (first_line) at = std::max(at, bs);
      // A paragraph's indentation means nothing, so the marker goes right before the text. In
      // other blocks it can matter, as in code, and is kept.
      if (paragraph || !after) {
        while (at < line_end(text, at) && is_blank(text[at])) ++at;
      }
      if (rest_holds_content(text, at)) {
        // A line without the containers' prefixes is given them here, since the new marker would
        // otherwise stand outside those containers.
        std::string put = after ? std::string() : cont;
        if (first_line || paragraph) {
          last_marker = list_marker(kind, counter++);
          put += last_marker;
        } else {
          // As many spaces as the marker is wide: four under "10. ".
          put += std::string(last_marker.size(), ' ');
        }
        edits.push_back(BlockEdit{at, at, std::move(put)});
      }
      first_line = false;
    }
  }
  return plan_edits_mapped(std::move(edits), cx.caret_start, cx.caret_end);
}

}  // namespace

// Swaps the marker, deals with the box, then shifts the item's later lines from the old content
// column to the new one. The offsets returned are those of the unedited text, so edits for several
// items can be gathered together.
tl::expected<std::vector<BlockEdit>, Refusal> convert_list_item(const BlockContext& cx, const Node& item,
                                                                 const std::vector<const Node*>& outer,
                                                                 BlockCommandKind kind, size_t n) {
  std::string_view text = cx.text;
  std::vector<BlockEdit> edits;
  size_t is = node_start(item);
  auto [m, blank] = item_marker(text, item);
  size_t range_end = is + m + blank;
  bool text_on_line = !item.children.empty() && line_start(text, node_start(item.children.front())) == line_start(text, is);
  if (!text_on_line) range_end = item_content_start(text, item);
  bool boxed = is_task(&item);
  // A boxed item keeps its own box when it stays a task.
  std::string marker = boxed && kind == BlockCommandKind::TaskList ? "- " : list_marker(kind, n);
  // A new box needs a paragraph after it, so an item that begins with another kind of block is
  // refused.
  if (kind == BlockCommandKind::TaskList && !boxed && !item.children.empty() &&
      item.children.front().kind != NodeKind::Paragraph) {
    return tl::unexpected(refusal_for_kind(item.children.front().kind));
  }
  edits.push_back(BlockEdit{is, range_end, marker});
  if (boxed && kind != BlockCommandKind::TaskList) {
    auto box = task_box(text, item);
    if (!box) orv::stop("a task's box");
    // A box that begins within the marker's range is taken by stretching that edit, because a
    // second edit would overlap it. A box further on gets its own.
    if (box->first < range_end) {
      edits.back().end = std::max(range_end, box->second);
    } else {
      edits.push_back(BlockEdit{box->first, box->second, ""});
    }
    if (!item.children.empty()) {
      if (auto r = keep_first_line(text, item, edits)) return tl::unexpected(*r);
    }
  }
  size_t old_col = item_content_column(text, item);
  // A box adds nothing to the content column, so a task counts 2 like a bullet, while "12. "
  // counts 4.
  size_t width = kind == BlockCommandKind::OrderedList ? fmt::format("{}. ", n).size() : 2;
  size_t new_col = column_of(text, is) + width;
  for_later_lines(text, item, outer, [&](size_t, size_t after) {
    size_t le = line_end(text, after);
    if (!rest_holds_content(text, after)) return;
    auto [p, col] = blanks_to_column(text, after, le, old_col);
    // Lines that do not reach the old content column only carry a paragraph on and stay as they
    // are.
    if (col < old_col) return;
    size_t base = column_of(text, after);
    // From a bullet at column 0 to "1. ", the content column goes from 2 to 3, so two blanks
    // become three. The count starts at base, as the outer prefixes already fill the columns
    // before it.
    edits.push_back(BlockEdit{after, p, std::string(new_col > base ? new_col - base : 0, ' ')});
  });
  return edits;
}

Planned quote_command(const BlockContext& cx) {
  const Node* last = cx.chain.back();
  // The innermost container: the last node itself, or the one just above it in the chain if the
  // last is a plain block.
  const Node* q = is_container(last->kind) ? last : cx.chain[cx.chain.size() - 2];
  if (q->kind == NodeKind::Blockquote) {
    // A bare caret takes the quote away. A selection does so only if it starts in the quote's
    // first child and ends in its last; any smaller one is wrapped, which nests a quote inside
    // this one.
    bool whole = cx.caret_start == cx.caret_end;
    if (!whole && !q->children.empty()) {
      auto end_chain = node_chain(cx.text, *cx.root, cx.caret_end);
      // The child of q that the chain passes through, or null if the chain misses q or ends at it.
      auto at = [&](const std::vector<const Node*>& chain) {
        auto it = std::find(chain.begin(), chain.end(), q);
        return it == chain.end() || it + 1 == chain.end() ? nullptr : *(it + 1);
      };
      whole = at(cx.chain) == &q->children.front() && at(end_chain) == &q->children.back();
    }
    if (whole) return unquote(cx, *q);
  }
  return wrap_in_quote(cx);
}

Planned list_command(const BlockContext& cx, BlockCommandKind kind) {
  if (const Node* list = caret_list(cx)) {
    if (list_kind(*list) == kind) return remove_list(cx, *list);
    // Numbering starts again at 1, whatever numbers the list had.
    auto edits = convert_items(cx, *list, kind, 1);
    if (!edits) return tl::unexpected(edits.error());
    return plan_edits_mapped(std::move(*edits), cx.caret_start, cx.caret_end);
  }
  if (is_container(cx.chain.back()->kind) && cx.caret_start == cx.caret_end) {
    if (!blank_caret_line(cx)) return tl::unexpected(Refusal::Outside);
    return start_blank_line(cx, list_marker(kind, 1));
  }
  return wrap_in_list(cx, kind);
}

}  // namespace orv_tavu_component::documents::document
