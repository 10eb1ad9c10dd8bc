/*
 * Turns a loose set of cursors into a sorted one without overlaps, and applies one batch of edits
 * for all of them. Both sort a list of indices instead of the input, so that the primary cursor
 * and the caller's order of edits can still be found afterwards. The primary is known only by its
 * place at the end of the list, so code that reorders cursors has to put it back there. Lines and
 * anchors are worked out from the same byte offsets.
 */
#include <orv_tavu_component/editor/selection.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <numeric>

namespace orv_tavu_component::editor {
namespace {

constexpr std::string_view log_target = "orv_tavu_component::editor";

}  // namespace

// Sweeps the selections by rising start and grows the last one kept while the next overlaps it.
// 0..5 and 3..8 become 0..8, while 0..3 and 3..5 only touch and stay two.
std::vector<Selection> normalize_cursors(std::vector<Selection> cursors) {
  ORV_ASSERT(!cursors.empty(), "an editor keeps at least one cursor");
  const std::size_t primary_in = cursors.size() - 1;

  std::vector<std::size_t> order(cursors.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return cursors[a].start() < cursors[b].start(); });

  std::vector<Selection> out;
  out.reserve(cursors.size());
  std::size_t primary_out = 0;
  for (std::size_t index : order) {
    const Selection& s = cursors[index];
    bool merged = false;
    if (!out.empty()) {
      Selection& p = out.back();
      std::uint64_t ps = p.start(), pe = p.end();
      std::uint64_t ss = s.start(), se = s.end();
      if (ss < pe || (ss == ps && se == pe)) {
        // The earlier selection absorbs this one and keeps its own start and direction.
        std::uint64_t end = std::max(pe, se);
        if (p.is_reversed()) {
          p.anchor = end;
          p.head = ps;
        } else {
          p.anchor = ps;
          p.head = end;
        }
        // The merged head may stand elsewhere than before, so a remembered column or x would send
        // the next vertical move to the wrong place.
        p.goal_column.reset();
        p.goal_x.reset();
        p.affinity = Affinity::Downstream;
        merged = true;
      }
    }
    if (!merged) out.push_back(s);
    // Holds for a merged primary too: it then lives in the last kept entry. Entries are never
    // removed during the sweep, so the index stays valid.
    if (index == primary_in) primary_out = out.size() - 1;
  }
  // Starts 10, 30, 20 with 20 as primary leave as 10, 30, 20: all but the last entry are in order.
  Selection primary = out[primary_out];
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(primary_out));
  out.push_back(primary);
  return out;
}

const Selection& primary_cursor(std::span<const Selection> cursors) {
  ORV_ASSERT(!cursors.empty(), "an editor keeps a cursor");
  return cursors.back();
}

// The first pass checks the batch and computes the carets, the second changes the buffer. Edits
// with equal starts keep their given order, so two insertions at one place end up in that order in
// the text.
std::vector<Selection> apply_edits(TextBuffer& buffer, std::span<const TextEdit> edits) {
  std::vector<std::size_t> order(edits.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return edits[a].start < edits[b].start; });
  for (std::size_t k = 1; k < order.size(); ++k) {
    ORV_ASSERT(edits[order[k]].start >= edits[order[k - 1]].end, "edits do not overlap");
  }

  std::vector<Selection> carets(edits.size());
  std::int64_t delta = 0;  // the running change in length; deletions make it negative
  for (std::size_t index : order) {
    const TextEdit& e = edits[index];
    ORV_ASSERT(e.start <= e.end, "an edit starts before its end");
    // Replacing 2..4 by three bytes puts the caret at 5 and makes delta 1; inserting one byte at 6
    // then gives 6 + 1 + 1 = 8.
    auto at = static_cast<std::uint64_t>(static_cast<std::int64_t>(e.start) + delta) + e.text.size();
    carets[index] = Selection::caret(at);
    delta += static_cast<std::int64_t>(e.text.size()) - static_cast<std::int64_t>(e.end - e.start);
  }
  // From the last edit to the first, so that the offsets of those not yet applied stay valid.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const TextEdit& e = edits[*it];
    buffer.replace(e.start, e.end, e.text);
  }
  return carets;
}

std::vector<std::uint64_t> selected_lines(const TextBuffer& buffer, std::span<const Selection> cursors) {
  std::vector<std::uint64_t> lines;
  for (const Selection& s : cursors) {
    std::uint64_t start = s.start();
    std::uint64_t end = s.end();
    if (!s.is_empty() && buffer.line_start_at(end) == end) --end;
    std::uint64_t last = buffer.line_of_offset(end);
    for (std::uint64_t line = buffer.line_of_offset(start); line <= last; ++line) lines.push_back(line);
  }
  // The primary comes last whatever its position, and several cursors may share a line, so the
  // collected lines are neither sorted nor unique yet.
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

AnchorList anchors_from_offsets(const TextBuffer& buffer, std::span<const std::uint64_t> offsets) {
  AnchorList anchors;
  anchors.reserve(offsets.size());
  for (std::uint64_t offset : offsets) {
    if (buffer.is_char_boundary(offset)) {
      anchors.emplace_back(offset);
    } else {
      orv::log_error(log_target, "code editor: anchor {} splits a character", offset);
      anchors.emplace_back(std::nullopt);
    }
  }
  return anchors;
}

}  // namespace orv_tavu_component::editor
