/*
 * Turns key events into steps over a list of rows and works out which ids a step selects.
 * `key_down` reads the cursor and answers with a row and a mode but leaves the selection alone;
 * the caller hands that answer to `select`, which changes the active row, the anchor and the
 * selection. Enter spans two calls: `key_down` arms it in the cursor and `key_up` spends it.
 * Stored row indices may outlive the rows they were taken from, so the key functions clamp the
 * active one before use.
 */
#include <orv_tavu_component/lists/select/cursor.hpp>

#include <orv_tavu_component/lists/command.hpp>
#include <orv_tavu_component/lists/lower.hpp>

#include <algorithm>

namespace orv_tavu_component::lists::select {

namespace {

bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// On Linux the command modifier is Control.
bool command(const orv_gui::Modifiers& m) { return command_held(m); }

// Needs at least one row, since it takes `n - 1` and `% n`; `key_down` returns early on an empty
// list. The typed text stays in the buffer even when no label matches, so later letters extend it
// until the pause clears it.
std::optional<std::size_t> typeahead(Cursor& c, const std::vector<ListRow>& rows, std::string_view text,
                                     orv_gui::Instant now) {
  if (!c.last_typed || now - *c.last_typed > typeahead_reset) c.typeahead.clear();
  c.typeahead += lower_text(text);
  c.last_typed = now;
  const std::size_t n = rows.size();
  const std::size_t a = std::min(c.active, n - 1);
  // A single letter after a pause moves on to the next match.
  const bool single = std::count_if(c.typeahead.begin(), c.typeahead.end(),
                                    [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }) == 1;
  // With five rows and row 2 active, one letter tries rows 3, 4, 0, 1, 2, while a longer prefix
  // starts at row 2, so the current match is kept as long as it still fits. Bytes that continue a
  // UTF-8 character are not counted, so "é" is one letter.
  const std::size_t start = single ? a + 1 : a;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t r = (start + k) % n;
    if (rows[r].disabled) continue;
    if (lower_text(rows[r].label).starts_with(c.typeahead)) return r;
  }
  return std::nullopt;
}

}  // namespace

KeyOutcome key_down(Cursor& c, const std::vector<ListRow>& rows, const orv_gui::Keystroke& key, std::string_view text,
                    orv_gui::Instant now) {
  KeyOutcome out;
  if (rows.empty()) return out;
  const std::size_t n = rows.size();
  const std::size_t a = std::min(c.active, n - 1);
  const orv_gui::Modifiers& m = key.modifiers;
  // Blank text is kept out so that Space reaches its toggle branch below, and held modifiers are
  // kept out so that the command modifier with A does. Shift is let through, as capitals need it.
  if (!text.empty() && !blank(text) && !m.control && !m.alt && !m.platform && !m.function) {
    if (auto r = typeahead(c, rows, text, now)) {
      out.stop = true;
      out.select = std::make_pair(*r, SelectMode::Replace);
    }
    return out;
  }
  const SelectMode move_mode = m.shift ? SelectMode::Range : SelectMode::Replace;
  std::optional<std::size_t> found;
  if (key.key == "up") {
    // The test comes before the decrement: from row 2 this visits 1 and 0, and from row 0 nothing,
    // without the unsigned index wrapping.
    for (std::size_t r = a; r-- > 0;)
      if (!rows[r].disabled) {
        found = r;
        break;
      }
  } else if (key.key == "down") {
    for (std::size_t r = a + 1; r < n; ++r)
      if (!rows[r].disabled) {
        found = r;
        break;
      }
  } else if (key.key == "home") {
    for (std::size_t r = 0; r < n; ++r)
      if (!rows[r].disabled) {
        found = r;
        break;
      }
  } else if (key.key == "end") {
    for (std::size_t r = n; r-- > 0;)
      if (!rows[r].disabled) {
        found = r;
        break;
      }
  } else if (key.key == "space") {
    out.stop = true;
    if (!rows[a].disabled) out.select = std::make_pair(a, SelectMode::Toggle);
    return out;
  } else if (key.key == "enter") {
    out.stop = true;
    // Enter with a modifier is still consumed, but it disarms, so its release activates nothing.
    c.enter_armed = !m.any();
    return out;
  } else if (key.key == "a" && command(m)) {
    out.stop = true;
    out.select = std::make_pair(a, SelectMode::All);
    return out;
  } else {
    return out;
  }
  // A movement key is consumed even when no enabled row lies that way.
  out.stop = true;
  if (found) out.select = std::make_pair(*found, move_mode);
  return out;
}

std::optional<std::size_t> key_up(Cursor& c, const std::vector<ListRow>& rows, const orv_gui::Keystroke& key,
                                  bool& stop) {
  stop = false;
  if (rows.empty() || key.key != "enter") return std::nullopt;
  // Reading the flag also clears it, so one press gives at most one activation.
  const bool armed = std::exchange(c.enter_armed, false);
  if (!armed) return std::nullopt;
  stop = true;
  const std::size_t a = std::min(c.active, rows.size() - 1);
  if (rows[a].disabled) return std::nullopt;
  return a;
}

// `i` must be a valid row index. A range is measured from the anchor, which Range leaves in place:
// with anchor 2, going to 5 selects 2 to 5, and then going to 1 selects 1 to 2.
std::optional<std::vector<std::string>> select(Cursor& c, const std::vector<ListRow>& rows, std::size_t i,
                                               SelectMode mode, bool multiple) {
  if (!multiple) {
    if (mode == SelectMode::All) return std::nullopt;
    mode = SelectMode::Replace;
  }
  const std::vector<std::string> before = c.selection.value_or(std::vector<std::string>{});
  const std::size_t lo = std::min(i, c.anchor);
  const std::size_t hi = std::max(i, c.anchor);
  std::vector<std::string> out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    bool keep = false;
    switch (mode) {
      case SelectMode::Replace: keep = r == i; break;
      case SelectMode::Toggle:
        // The inequality flips row `i` and keeps the others: with a and c selected, toggling b
        // gives a, b, c, and toggling c gives a.
        keep = (std::find(before.begin(), before.end(), rows[r].id) != before.end()) != (r == i);
        break;
      case SelectMode::Range: keep = lo <= r && r <= hi; break;
      case SelectMode::All: keep = true; break;
    }
    if (keep) out.push_back(rows[r].id);
  }
  c.active = i;
  c.active_id = rows[i].id;
  if (mode != SelectMode::Range) {
    c.anchor = i;
    c.anchor_id = rows[i].id;
  }
  c.selection = out;
  return out;
}

}  // namespace orv_tavu_component::lists::select
