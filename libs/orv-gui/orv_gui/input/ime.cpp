#include <orv_gui/input/ime.hpp>

#include <algorithm>
#include <limits>

namespace orv_gui {

uint32_t utf16_length(std::string_view s) {
  uint32_t n = 0;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    n += len == 4 ? 2 : 1;
    i += len;
  }
  return n;
}

namespace {

// How far the surrounding text reaches on each side of the caret (or the composition), in UTF-16
// code units: input methods look at a few words around it.
constexpr uint32_t kSurroundingUnits = 512;

// The caret as the input method counts it: the composition is not part of its text, so while one
// is open the caret is where the composition starts; otherwise the selection's moving end.
uint32_t caret_of(InputHandler& h) {
  if (auto m = h.marked_text_range()) return m->ordered().start;
  auto sel = h.selected_text_range();
  if (!sel) return 0;
  auto r = sel->range.ordered();
  return sel->reversed ? r.start : r.end;
}

std::optional<Utf16Range> replacement_range(InputHandler& h, const ImeEvent& e) {
  if (e.replacement_start == 0 && e.replacement_length == 0) return std::nullopt;
  int64_t at = static_cast<int64_t>(caret_of(h)) + e.replacement_start;
  if (at < 0) at = 0;
  Utf16Range r{static_cast<uint32_t>(at), static_cast<uint32_t>(at + e.replacement_length)};
  return r.ordered();
}

}  // namespace

void ImeAdapter::apply(InputHandler& h, const ImeEvent& e) {
  std::optional<Utf16Range> range = replacement_range(h, e);
  bool had_marked = h.marked_text_range().has_value();
  if (h.is_masked()) {
    // A masked field takes compositions as direct commits.
    std::string text = e.commit.empty() ? e.preedit : e.commit;
    if (!text.empty() || range) h.replace_text_in_range(range, text);
    return;
  }
  // The method's replacement counts in the text without the composition, so the composition goes
  // first and both count alike; the event says what comes in its place.
  if (range && had_marked) {
    h.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
    had_marked = false;
  }
  // A commit, or with no text and no preedit, the deletion of text around the caret.
  if (!e.commit.empty() || (range && e.preedit.empty())) {
    h.replace_text_in_range(range, e.commit);
    range.reset();  // the new composition, if any, starts at the caret
  }
  if (!e.preedit.empty()) {
    std::optional<Utf16Range> sel;
    if (e.preedit_selection) sel = e.preedit_selection->ordered();
    h.replace_and_mark_text_in_range(range, e.preedit, sel);
  } else if (e.commit.empty() && had_marked) {
    h.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);  // the composition is cancelled
  }
}

ImeQuery ImeAdapter::query(InputHandler& h) {
  ImeQuery q;
  q.enabled = true;
  q.hidden_text = h.is_masked();
  // The input method keeps its composition apart from the text around it: the marked text is
  // left out of the surrounding text, and the caret sits where it starts.
  std::optional<Utf16Range> marked = h.marked_text_range();
  if (marked) marked = marked->ordered();
  auto sel = h.selected_text_range();
  uint32_t cursor = 0, anchor = 0;
  if (marked) {
    cursor = anchor = marked->start;
    q.cursor_rectangle = h.bounds_for_range(*marked);
  } else if (sel) {
    auto r = sel->range.ordered();
    cursor = sel->reversed ? r.start : r.end;
    anchor = sel->reversed ? r.end : r.start;
    q.cursor_rectangle = h.bounds_for_range(Utf16Range{cursor, cursor});
  }
  if (q.hidden_text) {
    q.cursor = cursor;
    q.anchor = anchor;
    return q;
  }
  // Only the text near the caret: an input method reads a few words around it, and handing over
  // a long text whole at every caret move costs a copy and a conversion of all of it.
  const Utf16Range gap = marked ? *marked : Utf16Range{cursor, cursor};
  const uint32_t from = gap.start > kSurroundingUnits ? gap.start - kSurroundingUnits : 0;
  const uint32_t to = gap.end + std::min(kSurroundingUnits, std::numeric_limits<uint32_t>::max() - gap.end);
  Utf16Range before{from, gap.start}, after{gap.end, to};
  std::optional<std::string> head = h.text_for_range(before, &before);
  std::optional<std::string> tail = h.text_for_range(after, &after);
  if (!head || !tail) {
    q.cursor = q.anchor = 0;
    return q;
  }
  q.surrounding_text = *head + *tail;
  // Positions count from the window's first character; an anchor outside it stands at its edge.
  const uint32_t base = before.start;
  const uint32_t length = (before.end - before.start) + (after.end - after.start);
  auto inside = [&](uint32_t at) -> uint32_t {
    if (at <= base) return 0;
    return std::min(at - base, length);
  };
  q.cursor = inside(cursor);
  q.anchor = inside(anchor);
  return q;
}

void ImeAdapter::mark(InputHandler& h, std::string_view text, std::optional<Utf16Range> selected) {
  ImeEvent e;
  e.preedit = std::string(text);
  e.preedit_selection = selected;
  if (text.empty()) {
    cancel(h);
    return;
  }
  apply(h, e);
}

void ImeAdapter::commit(InputHandler& h, std::string_view text) {
  ImeEvent e;
  e.commit = std::string(text);
  apply(h, e);
}

void ImeAdapter::cancel(InputHandler& h) {
  if (h.marked_text_range()) h.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
}

}  // namespace orv_gui
