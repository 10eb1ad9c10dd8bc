/*
 * Implements the editing side of a text field: its text, selection, input-method composition, undo
 * history, caret blink and masking. Ranged edits pass through one method that cleans the input,
 * applies the optional transform, records undo and emits the change, while the owner's whole-text
 * setter bypasses the history. Positions are byte offsets into the UTF-8 text; the selection is
 * kept in ascending order, with a flag that tells when its head is at the start. While a
 * composition is pending, a snapshot of the state before it serves as the base for undo and for
 * the transform. Each replacement of the text must be followed by a new version number.
 */
#include <orv_tavu_component/forms/text/text_input.hpp>

#include <orv_tavu_component/forms/text/segments.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/input/ime.hpp>
#include <orv_gui/text/text_utf16.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>

namespace orv_tavu_component::forms::text {

namespace {

// One count for the text versions and highlighter names of all fields, so none repeats.
std::atomic<std::uint64_t> names{0};

// The script driver's log filter names this same target, so the two have to change together.
constexpr std::string_view log_target = "orv_tavu_component::forms::text";

// The scalar values of a UTF-8 text, in order; broken bytes read as U+FFFD.
template <typename F>
void each_char(std::string_view s, F&& f) {
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  while (i < n) {
    int32_t from = i;
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    // Passes the original bytes along with the value, so a caller can copy the text without
    // encoding it again.
    f(c < 0 ? char32_t(0xFFFD) : static_cast<char32_t>(c), s.substr(static_cast<size_t>(from), static_cast<size_t>(i - from)));
  }
}

// Keeps what the filter accepts, then at most `room` characters of it.
std::string filtered(std::string_view s, const CharFilter& filter, std::optional<std::uint64_t> room) {
  std::string out;
  std::uint64_t kept = 0;
  each_char(s, [&](char32_t c, std::string_view bytes) {
    // Rejected characters don't use up room: "a1b2" with a digits filter and room for 1 keeps "1".
    // Without a value in `room` there is no limit.
    if (room && kept >= *room) return;
    if (filter && !filter(c)) return;
    out.append(bytes);
    ++kept;
  });
  return out;
}

// In a multi-line field CR LF becomes LF and a lone CR stays. In a single-line field each of the
// two becomes a space, so CR LF turns into two.
std::string normalise_newlines(std::string_view s, bool multi) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (multi) {
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;  // the "\n" follows
      out.push_back(c);
    } else {
      out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
  }
  return out;
}

bool reduce_motion(const orv_gui::App& cx) {
  // The theme's setting wins over the app's when a theme is installed.
  if (const auto* t = cx.try_global<theme::Theme>()) return t->reduce_motion;
  return cx.reduce_motion();
}

}  // namespace

std::string_view event_name(TextInputEvent e) {
  switch (e) {
    case TextInputEvent::Change: return "Change";
    case TextInputEvent::Submit: return "Submit";
    case TextInputEvent::Focus: return "Focus";
    case TextInputEvent::Blur: return "Blur";
  }
  return "?";
}

std::uint64_t char_count(std::string_view s) {
  // Counts the bytes that are not UTF-8 continuation bytes, so C3 A9 is 1. max_length is measured
  // in these code points, not in grapheme clusters.
  return static_cast<std::uint64_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TextInput::TextInput(orv_gui::Window& window, orv_gui::Context<TextInput>& cx)
    : focus_handle_(orv_gui::FocusHandle().tab_stop(true)), window_id_(window.id()) {
  // The callbacks are held for the window's focus events, so they refer to the field weakly; an
  // update of a field that is gone is ignored.
  orv_gui::WeakEntity<TextInput> self = cx.weak_entity();
  focus_subscription_ = window.input().on_focus(focus_handle_, [self](orv_gui::App& app) {
    (void)self.update(app, [](TextInput& t, orv_gui::Context<TextInput>& c) { t.handle_focus(c); });
  });
  blur_subscription_ = window.input().on_blur(focus_handle_, [self](orv_gui::App& app) {
    (void)self.update(app, [](TextInput& t, orv_gui::Context<TextInput>& c) { t.handle_blur(c); });
  });
}

TextInput::~TextInput() = default;

std::uint64_t FieldHighlighter::next_id() { return ++names; }

// Has to be called after each assignment to text_, so that no two texts share a version.
void TextInput::text_changed() { text_version_ = ++names; }

// Besides order and bounds, both ends must lie between characters, or cutting there would leave
// broken UTF-8.
bool TextInput::valid_range(ByteRange r) const {
  return r.first <= r.second && r.second <= text_.size() && orv_gui::is_char_boundary(text_, r.first) &&
         orv_gui::is_char_boundary(text_, r.second);
}

// `coalesce` marks typing and commits, which may join the previous undo step; other edits stand
// alone. A disabled field ignores the call.
void TextInput::replace_range(ByteRange range, std::string_view inserted, bool coalesce, orv_gui::Context<TextInput>& cx) {
  if (disabled) return;
  if (!valid_range(range)) {
    // Callers pass only the selection, the marked range or converted platform ranges.
    orv::log_error(log_target, "text input: no range {}..{} in {} bytes", range.first, range.second, text_.size());
    return;
  }
  std::string normal = normalise_newlines(inserted, multi_line.has_value());
  std::uint64_t total = char_count(text_);
  std::uint64_t replaced = char_count(std::string_view(text_).substr(range.first, range.second - range.first));
  std::optional<std::uint64_t> room;
  // The replaced characters free their room: with a limit of 5, 4 present and 2 replaced, 3 may go
  // in. The comparison keeps the subtraction from wrapping when the text is already over the
  // limit.
  if (max_length) room = *max_length > total - replaced ? *max_length - (total - replaced) : 0;
  std::string kept = filtered(normal, char_filter, room);
  // Nothing to insert and nothing to remove. With a selection the edit goes on, so input that the
  // filter rejects entirely still deletes what was selected.
  if (kept.empty() && range.first == range.second) return;

  ++edit_count_;
  // The platform's own typing and commits coalesce; any other edit ends its composition for it.
  if (marked_range_ && !coalesce) reset_platform_composition(cx);
  std::optional<InputSnapshot> snapshot = std::exchange(composition_snapshot_, std::nullopt);
  // After a composition, undo goes back to the text before it began, not to the half-composed text
  // now in text_.
  InputSnapshot undo_state = snapshot ? *snapshot : InputSnapshot{text_, selected_range_};

  std::string next;
  std::uint64_t caret = 0;
  if (!transform) {
    next = text_;
    next.replace(range.first, range.second - range.first, kept);
    caret = range.first + kept.size();
  } else {
    // The transform is given the text and selection from before the composition, so it never sees
    // the provisional characters.
    std::string_view base = snapshot ? std::string_view(snapshot->text) : std::string_view(text_);
    ByteRange at = snapshot ? snapshot->selected_range : range;
    Transformed t = transform(base, at.first, at.second, kept);
    next = std::move(t.text);
    caret = std::min<std::uint64_t>(t.caret, next.size());
  }
  text_ = std::move(next);
  text_changed();
  selected_range_ = {caret, caret};
  selection_reversed_ = false;
  marked_range_.reset();

  // A commit that ends up with the starting text adds no undo step and emits no change.
  if (text_ != undo_state.text) {
    orv_gui::Instant now = cx.now();
    // Time runs from the latest joined edit, not from the first. A quick run of typing pushes only
    // the state before its first character, so one undo removes it all.
    bool joins = coalesce && last_edit_at_ && now - *last_edit_at_ < coalesce_window;
    if (!joins) undo_stack_.push_back(std::move(undo_state));
    // An edit that doesn't coalesce clears the time, so typing after it starts a step of its own.
    last_edit_at_ = coalesce ? std::optional<orv_gui::Instant>(now) : std::nullopt;
    redo_stack_.clear();
    cx.emit(TextInputEvent::Change);
  }
  reset_caret_blink(cx);
}

void TextInput::set_text(std::string_view text, orv_gui::Context<TextInput>& cx) {
  std::string kept = filtered(text, char_filter, max_length);
  if (transform) {
    // During a composition the transform replaces the text from before it, as in replace_range().
    std::string_view base = composition_snapshot_ ? std::string_view(composition_snapshot_->text) : std::string_view(text_);
    kept = transform(base, 0, base.size(), kept).text;
  }
  // A whole new text leaves the caret at its end, whatever the hook or an earlier backwards
  // selection would make of it.
  selected_range_ = {kept.size(), kept.size()};
  selection_reversed_ = false;
  text_ = std::move(kept);
  text_changed();
  // Tested before marked_range_ is cleared below, since that is what tells that the platform is
  // still composing.
  if (marked_range_) reset_platform_composition(cx);
  marked_range_.reset();
  composition_snapshot_.reset();
  cx.emit(TextInputEvent::Change);
  cx.notify();
}

void TextInput::select_range(ByteRange range, orv_gui::Context<TextInput>& cx) {
  if (!valid_range(range)) {
    orv::log_error(log_target, "text input: no selection {}..{} in {} bytes", range.first, range.second, text_.size());
    return;
  }
  selected_range_ = range;
  selection_reversed_ = false;
  reset_caret_blink(cx);
}

// `present` is the number of characters the new text will join; only the room left beside them is
// filled. Line breaks are not converted here.
std::string TextInput::sanitize_inserted_text(std::string_view text, std::uint64_t present) const {
  std::optional<std::uint64_t> room;
  if (max_length) room = *max_length > present ? *max_length - present : 0;
  return filtered(text, char_filter, room);
}

void TextInput::restore(InputSnapshot s, orv_gui::Context<TextInput>& cx) {
  text_ = std::move(s.text);
  text_changed();
  selected_range_ = s.selected_range;
  selection_reversed_ = false;
  marked_range_.reset();
  composition_snapshot_.reset();
  cx.emit(TextInputEvent::Change);
  reset_caret_blink(cx);
}

// Undo and redo are one walk with the two stacks exchanged.
void TextInput::step_history(std::vector<InputSnapshot>& from, std::vector<InputSnapshot>& to,
                             orv_gui::Context<TextInput>& cx) {
  if (disabled) return;
  // During a composition the state kept for the opposite stack is the one before it, so walking
  // back never restores provisional text.
  InputSnapshot current = composition_snapshot_ ? *composition_snapshot_ : InputSnapshot{text_, selected_range_};
  if (from.empty()) return;
  if (marked_range_) reset_platform_composition(cx);
  InputSnapshot back = std::move(from.back());
  from.pop_back();
  to.push_back(std::move(current));
  // Typing right after an undo or redo must not join the step before it.
  last_edit_at_.reset();
  restore(std::move(back), cx);
}

void TextInput::reset_platform_composition(orv_gui::Context<TextInput>& cx) {
  // The window may already be closed, in which case there is nothing to reset.
  if (orv_gui::Window* w = orv_gui::find_open_window(cx, window_id_)) w->input().reset_input_method();
}

void TextInput::undo(orv_gui::Context<TextInput>& cx) { step_history(undo_stack_, redo_stack_, cx); }
void TextInput::redo(orv_gui::Context<TextInput>& cx) { step_history(redo_stack_, undo_stack_, cx); }

// Shows the caret at once and restarts the blink from there. Without focus, or with reduced
// motion, no task is started and the caret stays on.
void TextInput::reset_caret_blink(orv_gui::Context<TextInput>& cx) {
  caret_visible_ = true;
  ++blink_epoch_;
  blink_task_.reset();
  if (!reduce_motion(cx) && focused_) {
    std::uint64_t epoch = blink_epoch_;
    blink_task_.emplace(cx.spawn([epoch](orv_gui::WeakEntity<TextInput> self, orv_gui::AsyncApp app) -> orv_gui::Task<void> {
      for (;;) {
        orv_gui::Timer wait = app.timer(caret_blink);
        co_await wait;
        auto flipped = app.update_entity(self, [epoch](TextInput& t, orv_gui::Context<TextInput>& c) {
          // A flip from a task that was replaced in the meantime carries an older epoch and is
          // ignored.
          if (t.blink_epoch_ != epoch) return;
          t.caret_visible_ = !t.caret_visible_;
          c.notify();
        });
        // The update fails once the field is gone, which ends the loop.
        if (!flipped) co_return;
      }
    }));
  }
  cx.notify();
}

void TextInput::move_to(std::uint64_t p, orv_gui::Context<TextInput>& cx) {
  selected_range_ = {p, p};
  selection_reversed_ = false;
  reset_caret_blink(cx);
}

// Moves the head and leaves the anchor. With 2..5 selected forwards, going to 1 first gives {2,
// 1}; the swap makes it 1..2 with the head at the start, and the anchor is still 2.
void TextInput::select_to(std::uint64_t p, orv_gui::Context<TextInput>& cx) {
  if (selection_reversed_) selected_range_.first = p;
  else selected_range_.second = p;
  if (selected_range_.second < selected_range_.first) {
    std::swap(selected_range_.first, selected_range_.second);
    selection_reversed_ = !selection_reversed_;
  }
  reset_caret_blink(cx);
}

void TextInput::select_all(orv_gui::Context<TextInput>& cx) {
  selected_range_ = {0, text_.size()};
  selection_reversed_ = false;
  cx.notify();
}

void TextInput::handle_focus(orv_gui::Context<TextInput>& cx) {
  focused_ = true;
  reset_caret_blink(cx);
  cx.emit(TextInputEvent::Focus);
}

void TextInput::handle_blur(orv_gui::Context<TextInput>& cx) {
  focused_ = false;
  // A drag that was under way must not go on selecting after the focus is lost.
  selecting_ = false;
  blink_task_.reset();
  cx.emit(TextInputEvent::Blur);
  cx.notify();
}

// In "foo bar", 6 gives 4 and 4 gives 0: a segment starting at the head itself is passed over.
// Punctuation counts as a word; without an earlier word the result is 0.
std::uint64_t TextInput::previous_word_start(std::string_view text, std::uint64_t head) {
  std::vector<Segment> segs = word_segments(text);
  for (auto it = segs.rbegin(); it != segs.rend(); ++it) {
    if (it->start >= head) continue;
    if (is_blank(text.substr(it->start, it->end - it->start))) continue;
    return it->start;
  }
  return 0;
}

// In "foo bar", 3 gives 7, since an end equal to the head doesn't count. Past the last word the
// result is the text's end.
std::uint64_t TextInput::next_word_end(std::string_view text, std::uint64_t head) {
  for (const Segment& s : word_segments(text)) {
    std::string_view slice = text.substr(s.start, s.end - s.start);
    if (is_blank(slice)) continue;
    // The segment's end without its trailing white space.
    std::uint64_t end = s.end;
    while (end > s.start) {
      // Steps back over one whole character, since white space can take several bytes.
      std::uint64_t back = end - 1;
      while (back > s.start && !orv_gui::is_char_boundary(text, back)) --back;
      if (!is_blank(text.substr(back, end - back))) break;
      end = back;
    }
    if (end > head) return end;
  }
  return text.size();
}

std::uint64_t TextInput::line_start_before(std::string_view text, std::uint64_t head) {
  if (head == 0) return 0;
  // Searching from head - 1 skips a line break at the head itself: in "ab\ncd", 2 gives 0 and 3
  // gives 3.
  size_t nl = text.rfind('\n', head - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

std::uint64_t TextInput::line_end_after(std::string_view text, std::uint64_t head) {
  size_t nl = text.find('\n', head);
  return nl == std::string_view::npos ? text.size() : nl;
}

ByteRange TextInput::word_at(std::string_view text, std::uint64_t offset) {
  for (const Segment& s : word_segments(text))
    if (s.start <= offset && offset < s.end) return {s.start, s.end};
  // At the end of the text no segment contains the offset, so the range is empty.
  return {offset, offset};
}

std::string TextInput::display_text() const {
  if (!masked) return text_;
  std::string out;
  for (std::uint64_t n = grapheme_count(text_); n > 0; --n) out += "\u2022";
  return out;
}

std::uint64_t TextInput::to_drawn(std::uint64_t offset) const {
  if (!masked) return offset;
  offset = std::min<std::uint64_t>(offset, text_.size());
  while (offset > 0 && !orv_gui::is_char_boundary(text_, offset)) --offset;
  // The bullet that display_text() draws for each cluster takes 3 bytes in UTF-8. For C3 A9
  // followed by "b", offset 2 has one cluster before it and maps to 3.
  return grapheme_count(text_, offset) * 3;
}

std::uint64_t TextInput::from_drawn(std::uint64_t drawn) const {
  if (!masked) return drawn;
  // Rounds down to a whole bullet, so an offset inside one maps to the start of its cluster.
  return grapheme_offset(text_, drawn / 3);
}

}  // namespace orv_tavu_component::forms::text
