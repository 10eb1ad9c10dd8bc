/*
 * Splits a paragraph or heading in two at the caret, or around a selection that is dropped, and
 * puts the placed text between the halves. split_styles_at settles where each cut falls and which
 * style marks must close before it and open again after it. split_block then trims blanks at the
 * cuts and builds the edits. Before returning the plan it applies it to a copy, parses that and
 * compares the halves with the old block, and refuses a split that would read otherwise.
 */
#include <orv_tavu_component/documents/document/formats.hpp>
#include <orv_tavu_component/documents/document/insertion.hpp>
#include <orv_tavu_component/documents/tree/context.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::documents::document {

namespace {

bool is_task_item(const Node* n) { return n && n->kind == NodeKind::ListItem && n->checked.has_value(); }

// Both ends of a block count as inside it, and the first match in walk order is returned.
const Node* block_holding(const Node& root, size_t pos) {
  std::vector<const Node*> all;
  markdown::walk_syntax_tree(root, all);
  for (const Node* n : all) {
    if ((n->kind == NodeKind::Paragraph || n->kind == NodeKind::Heading) && node_start(*n) <= pos &&
        pos <= node_end(*n)) {
      return n;
    }
  }
  return nullptr;
}

// Gives 0 for a paragraph, so comparing levels also tells a heading from a paragraph.
uint8_t level_of(const Node& n) { return n.kind == NodeKind::Heading ? static_cast<uint8_t>(n.depth) : 0; }

}  // namespace

tl::expected<StyleCut, Refusal> split_styles_at(std::string_view text, const std::vector<const Node*>& nodes,
                                                size_t position) {
  struct Record {
    const Node* node;
    NodeMarks marks;
  };
  std::vector<Record> records;
  for (const Node* n : nodes) {
    if (auto m = node_marks(text, *n)) records.push_back(Record{n, *m});
  }
  // A cut just inside a style's marks moves outside them, so that no empty style is left behind:
  // in "**ab**" position 2 becomes 0 and 4 becomes 6. It repeats because leaving one style can
  // land on the inner edge of the style around it.
  for (bool moved = true; moved;) {
    moved = false;
    for (const Record& r : records) {
      if (r.marks.opening.end > r.marks.opening.start && position == r.marks.opening.end) {
        position = r.marks.opening.start;
        moved = true;
      } else if (r.marks.closing.end > r.marks.closing.start && position == r.marks.closing.start) {
        position = r.marks.closing.end;
        moved = true;
      }
    }
  }
  for (const Node* n : nodes) {
    bool whole = n->kind == NodeKind::InlineMath || n->kind == NodeKind::FootnoteReference || n->kind == NodeKind::Html;
    // These have no marks that could be closed and reopened, so a cut may touch their edges but
    // not fall within.
    if (whole && node_start(*n) < position && position < node_end(*n)) return tl::unexpected(Refusal::Across);
  }
  std::vector<Record> kept;
  for (const Record& r : records) {
    if (!(node_start(*r.node) < position && position < node_end(*r.node))) continue;
    NodeKind k = r.node->kind;
    bool style = k == NodeKind::Strong || k == NodeKind::Emphasis || k == NodeKind::Delete;
    auto inside = [&](ByteRange m) { return m.start < position && position < m.end; };
    // Only strong, emphasis and delete can be closed and opened again. Other marked nodes refuse
    // the cut, as does a cut between the characters of a mark.
    if (!style || inside(r.marks.opening) || inside(r.marks.closing)) return tl::unexpected(Refusal::Across);
    kept.push_back(r);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Record& x, const Record& y) { return node_start(*x.node) < node_start(*y.node); });
  StyleCut cut;
  cut.position = position;
  // Marks close from the inside out and reopen from the outside in. Cutting "**a _bc_**" after the
  // b closes with "_**" and reopens with "**_".
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    cut.closing.append(text.substr(it->marks.closing.start, it->marks.closing.end - it->marks.closing.start));
  }
  for (const Record& r : kept) {
    cut.reopening.append(text.substr(r.marks.opening.start, r.marks.opening.end - r.marks.opening.start));
  }
  return cut;
}

Planned split_block(const BlockContext& cx, const Node& target, const ContainerTexts& texts,
                    const PlacedText& placed) {
  std::string_view text = cx.text;
  size_t S = node_start(target);
  size_t E = node_end(target);
  bool heading = target.kind == NodeKind::Heading;
  // CS and CE bound the content, leaving out a heading's own marks. In a heading without children
  // both sit at its end.
  size_t CS = S;
  size_t CE = E;
  if (heading) {
    if (target.children.empty()) {
      CS = CE = E;
    } else {
      CS = node_start(target.children.front());
      CE = node_end(target.children.back());
    }
  }
  if (CE < CS) orv::stop("a block's content ends after it starts");
  std::string h = heading ? std::string(target.depth, '#') + " " : std::string();

  size_t a = std::clamp(cx.caret_start, CS, CE);
  size_t z = std::clamp(cx.caret_end, CS, CE);
  auto left_cut = split_styles_at(text, cx.nodes, a);
  if (!left_cut) return tl::unexpected(left_cut.error());
  auto right_cut = split_styles_at(text, cx.nodes, z);
  if (!right_cut) return tl::unexpected(right_cut.error());

  size_t pos = left_cut->position;
  size_t L = pos;
  // Steps back over blanks before the cut. If that leaves nothing on the line but container
  // prefixes, it goes on from the end of the line above, so the left half does not end in an empty
  // line.
  for (;;) {
    size_t ls = line_start(text, pos);
    L = pos;
    while (L > std::max(ls, CS) && is_blank(text[L - 1])) --L;
    if (ls > CS && content_start_of_line(text, ls, texts.containers) >= L) {
      auto prev = previous_line_start(text, ls);
      if (!prev) orv::stop("a line above the floor");
      pos = line_end(text, *prev);
      continue;
    }
    break;
  }
  bool left = L > CS;

  pos = right_cut->position;
  size_t R = CE;
  // The same trimming forwards: blanks are skipped, and at a line's end the search goes on past
  // the next line's container prefixes. R stays at CE if nothing is left.
  for (;;) {
    size_t le = line_end(text, pos);
    size_t stop_at = std::min(le, CE);
    size_t q = pos;
    while (q < stop_at && is_blank(text[q])) ++q;
    if (q < stop_at) {
      R = q;
      break;
    }
    auto next = next_line_start(text, pos);
    if (le < CE && next && *next < CE) {
      pos = strip_container_prefixes(text, *next, texts.containers).value_or(*next);
      continue;
    }
    R = CE;
    break;
  }
  bool right = R < CE;

  const Node* parent = cx.parent_of(&target);
  // With nothing left of the cut, a task's box would be parted from its text.
  if (!left && is_task_item(parent) && &parent->children.front() == &target) return tl::unexpected(Refusal::Outside);

  // A half without content gives up its whole side of the block, which for a heading includes the
  // marks.
  size_t from = left ? L : S;
  size_t to = right ? R : E;
  std::string replacement;
  if (left) replacement += left_cut->closing + texts.opener();
  size_t placed_at = replacement.size();
  replacement += placed.text;
  if (right) replacement += texts.opener() + h + right_cut->reopening;
  else if (!placed.caret) replacement += texts.opener();
  size_t caret_in = placed.caret ? placed_at + *placed.caret : replacement.size();

  std::vector<BlockEdit> edits;
  // Counts the bytes inserted ahead of the replacement, which the caret's place in the edited text
  // must include.
  size_t before = 0;
  if (!left && follows_paragraph(cx, line_start(text, S), {})) {
    std::string sep = texts.t + texts.b;
    before += sep.size();
    edits.push_back(BlockEdit{line_start(text, S), line_start(text, S), std::move(sep)});
  }
  // A run of "#" after a blank at the end of a heading reads as its closing marks and would
  // vanish, as in "# a #". A backslash keeps it as text. Closing style marks would follow the run,
  // so then there is no need.
  if (heading && left && left_cut->closing.empty()) {
    size_t ls = line_start(text, L);
    size_t run = L;
    while (run > ls && text[run - 1] == '#') --run;
    if (run < L && run > ls && is_blank(text[run - 1])) {
      edits.push_back(BlockEdit{run, run, "\\"});
      ++before;
    }
  }
  edits.push_back(BlockEdit{from, to, replacement});
  // The right half now begins a line, where its text could read as another kind of block. If style
  // marks reopen there, the line begins with those marks instead.
  if (!heading && right && right_cut->reopening.empty()) {
    size_t first_end = std::min(line_end(text, R), CE);
    KeepParagraph keep = keep_paragraph(text.substr(R, first_end - R));
    if (auto* r = std::get_if<Refusal>(&keep)) return tl::unexpected(*r);
    if (auto* k = std::get_if<KeepWithBackslash>(&keep)) edits.push_back(BlockEdit{R + k->offset, R + k->offset, "\\"});
  }
  EditPlan plan = plan_edits(std::move(edits), from + before + caret_in);

  std::string edited = apply_plan(text, plan);
  Node fresh = markdown::parse_markdown(edited, markdown::markdown_parse_options());
  tree::DisplayContext new_cx = tree::build_display_context(edited, fresh, true);
  tree::DisplayContext old_cx = tree::build_display_context(text, *cx.root, true);
  Signature left_sig;
  Signature right_sig;
  bool holds = true;
  uint8_t level = level_of(target);
  if (left) {
    // Just before the cut: an insertion at the cut itself carries the cut past the new block.
    const Node* n = block_holding(fresh, map_through_edits(plan.edits, L - 1));
    if (!n || level_of(*n) != level) holds = false;
    else left_sig = text_signature(new_cx, *n);
  }
  if (right && holds) {
    const Node* n = block_holding(fresh, map_through_edits(plan.edits, R));
    if (!n || level_of(*n) != level) holds = false;
    else right_sig = text_signature(new_cx, *n);
  }
  if (holds) {
    Signature old_sig = text_signature(old_cx, target);
    // A selection's text is gone, so the halves must match the old block's beginning and end; the
    // size test comes first to keep both comparisons in range and the halves from overlapping.
    // With a bare caret nothing may be lost, and the halves joined must equal the old block.
    if (cx.caret_start < cx.caret_end) {
      holds = left_sig.size() + right_sig.size() <= old_sig.size() &&
              std::equal(left_sig.begin(), left_sig.end(), old_sig.begin()) &&
              std::equal(right_sig.rbegin(), right_sig.rend(), old_sig.rbegin());
    } else {
      Signature joined = left_sig;
      joined.insert(joined.end(), right_sig.begin(), right_sig.end());
      holds = joined == old_sig;
    }
  }
  if (!holds) return tl::unexpected(refuse_misread("a split would reread otherwise"));
  return plan;
}

}  // namespace orv_tavu_component::documents::document
