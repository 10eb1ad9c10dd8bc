// The field's side of the platform's text input: typed text, commits and composition steps in
// UTF-16 ranges, converted to byte ranges here (reversed ranges ordered first), and the queries
// the input method asks. A masked field hands out bullets, never its text.
#include <orv_tavu_component/forms/text/segments.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>

#include <orv_gui/input/ime.hpp>
#include <orv_gui/text/text_utf16.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_tavu_component::forms::text {

namespace {

constexpr std::string_view ime_log_target = "orv_tavu_component::forms::text::ime";

std::string show(const std::optional<ByteRange>& r) {
  return r ? fmt::format("{}..{}", r->first, r->second) : std::string("none");
}
std::string show(const std::optional<orv_gui::Utf16Range>& r) {
  return r ? fmt::format("{}..{}", r->start, r->end) : std::string("none");
}

ByteRange to_bytes(std::string_view text, orv_gui::Utf16Range r) {
  r = r.ordered();
  auto [s, e] = orv_gui::utf16_range_to_bytes(text, r.start, r.end);
  return {s, e};
}

// The way back from byte ranges, for answers to the input method, which counts in UTF-16 units.
orv_gui::Utf16Range to_utf16(std::string_view text, ByteRange r) {
  auto [s, e] = orv_gui::bytes_to_utf16_range(text, r.first, r.second);
  return {static_cast<uint32_t>(s), static_cast<uint32_t>(e)};
}

// Stands between the window's input and one field. Queries go through `read` and changes through
// `update`; if the field is gone, queries answer with nothing and changes have no effect.
class FieldHandler final : public orv_gui::InputHandler {
 public:
  FieldHandler(orv_gui::AsyncApp app, orv_gui::WeakEntity<TextInput> field) : app_(std::move(app)), field_(std::move(field)) {}

  std::optional<orv_gui::SelectedRange> selected_text_range() override {
    return read<orv_gui::SelectedRange>([](const TextInput& f) {
      return orv_gui::SelectedRange{to_utf16(f.text(), f.selected_range()), f.selection_reversed()};
    });
  }

  std::optional<orv_gui::Utf16Range> marked_text_range() override {
    // Two levels of optional: the outer is empty when the field is gone, the inner when nothing is
    // marked. The caller sees both as none.
    auto r = read<std::optional<orv_gui::Utf16Range>>([](const TextInput& f) -> std::optional<orv_gui::Utf16Range> {
      if (!f.marked_range()) return std::nullopt;
      return to_utf16(f.text(), *f.marked_range());
    });
    return r ? *r : std::nullopt;
  }

  std::optional<std::string> text_for_range(orv_gui::Utf16Range range, orv_gui::Utf16Range* adjusted) override {
    return read<std::string>([&](const TextInput& f) {
      ByteRange b = to_bytes(f.text(), range);
      // The byte range converted back, so the caller learns which range the returned text really
      // covers.
      if (adjusted) *adjusted = to_utf16(f.text(), b);
      if (!f.masked) return f.text().substr(b.first, b.second - b.first);
      std::string bullets;
      // One bullet for each grapheme, counted as the difference between those before each end: a
      // range from after the second to after the fifth gives 5 - 2 = 3 bullets.
      for (std::uint64_t n = grapheme_count(f.text(), b.second) - grapheme_count(f.text(), b.first); n > 0; --n)
        bullets += "\u2022";
      return bullets;
    });
  }

  void replace_text_in_range(std::optional<orv_gui::Utf16Range> range, std::string_view text) override {
    update([&](TextInput& f, orv_gui::Context<TextInput>& cx) {
      orv::log_debug(ime_log_target, "text input {}: replace {} marked {} selection {} in {} bytes", cx.entity_id(),
                     show(range), show(f.marked_range()), show(std::optional<ByteRange>(f.selected_range())),
                     f.text().size());
      // An explicit range comes first, then the composition, then the selection. With "abc", bytes
      // 1 to 3 marked and no range given, typing "X" leaves "aX".
      ByteRange at = range ? to_bytes(f.text(), *range) : f.marked_range() ? *f.marked_range() : f.selected_range();
      f.replace_range(at, text, true, cx);
    });
  }

  void replace_and_mark_text_in_range(std::optional<orv_gui::Utf16Range> range, std::string_view text,
                                      std::optional<orv_gui::Utf16Range> selected) override {
    update([&](TextInput& f, orv_gui::Context<TextInput>& cx) {
      if (f.disabled) return;
      orv::log_debug(ime_log_target, "text input {}: compose {} selecting {} marked {} selection {}", cx.entity_id(),
                     show(range), show(selected), show(f.marked_range()),
                     show(std::optional<ByteRange>(f.selected_range())));
      ByteRange at = range ? to_bytes(f.text(), *range) : f.marked_range() ? *f.marked_range() : f.selected_range();
      std::optional<ByteRange> inside;
      if (selected) {
        // This range counts within the new text, not within the field, so it is converted against
        // `text`; `compose` adds the place where the text goes in.
        ByteRange b = to_bytes(text, *selected);
        inside = ByteRange{std::min<std::uint64_t>(b.first, text.size()), std::min<std::uint64_t>(b.second, text.size())};
      }
      f.compose(at, text, inside, cx);
    });
  }

  void unmark_text() override {
    // Ends the composition but keeps its text.
    update([](TextInput& f, orv_gui::Context<TextInput>& cx) { f.commit_marked(cx); });
  }

  std::optional<orv_gui::Bounds> bounds_for_range(orv_gui::Utf16Range range) override {
    auto r = read<std::optional<orv_gui::Bounds>>([&](const TextInput& f) -> std::optional<orv_gui::Bounds> {
      ByteRange b = to_bytes(f.text(), range);
      // Built from the caret places at both ends, so it needs a stored layout; without either one
      // there is no answer.
      auto s = f.caret_bounds(b.first);
      auto e = f.caret_bounds(b.second);
      if (!s || !e) return std::nullopt;
      return orv_gui::Bounds{s->origin, orv_gui::Size{e->origin.x - s->origin.x, e->bottom() - s->origin.y}};
    });
    return r ? *r : std::nullopt;
  }

  std::optional<uint32_t> character_index_for_point(orv_gui::Point p) override {
    auto r = read<std::optional<uint32_t>>([&](const TextInput& f) -> std::optional<uint32_t> {
      // `index_for_position` returns 0 when there is no layout, which would look like a real hit
      // on the first character.
      if (!f.last_layout()) return std::nullopt;
      std::uint64_t at = f.index_for_position(p);
      // Converting the range from 0 to the hit makes its end the number of UTF-16 units before it:
      // after a two-byte "é" the byte offset is 2 and the answer 1.
      return static_cast<uint32_t>(orv_gui::bytes_to_utf16_range(f.text(), 0, at).second);
    });
    return r ? *r : std::nullopt;
  }

  bool is_masked() const override {
    // The cast is needed because `read` is not const. A field that is gone counts as not masked.
    auto r = const_cast<FieldHandler*>(this)->read<bool>([](const TextInput& f) { return f.masked; });
    return r.value_or(false);
  }

 private:
  template <typename R, typename F>
  std::optional<R> read(F&& f) {
    // Held for the length of the call, so the field cannot go away while `f` reads it.
    auto strong = field_.upgrade();
    if (!strong) return std::nullopt;
    auto r = app_.update([&](orv_gui::App& app) -> R { return f(strong->read(app)); });
    if (!r) return std::nullopt;
    return std::move(*r);
  }
  template <typename F>
  void update(F&& f) {
    (void)app_.update_entity(field_, std::forward<F>(f));
  }

  // The context handed to a call lives only as long as it: the handler keeps the app's handle.
  orv_gui::AsyncApp app_;
  // Weak because the field itself keeps this handler in `handler_`; a strong handle would make the
  // two keep each other alive.
  orv_gui::WeakEntity<TextInput> field_;
};

}  // namespace

void TextInput::compose(ByteRange range, std::string_view text, std::optional<ByteRange> selected_in_text,
                        orv_gui::Context<TextInput>& cx) {
  if (disabled) return;
  if (!valid_range(range)) return;  // converted ranges always are; kept as a guard
  // Taken before the text changes and only at the first step, so the whole composition can be
  // undone to the text and selection from before it.
  if (!marked_range_ && !composition_snapshot_) composition_snapshot_ = InputSnapshot{text_, selected_range_};
  ++edit_count_;
  text_.replace(range.first, range.second - range.first, text);
  text_changed();
  // Composing nothing removes the marked text and ends the composition, with the caret left where
  // it stood.
  if (text.empty()) {
    marked_range_.reset();
    InputSnapshot before = std::move(*composition_snapshot_);
    composition_snapshot_.reset();
    selected_range_ = {range.first, range.first};
    // A composition begun over a selection has removed it: that change is one undo step and the
    // owner hears of it.
    if (before.text != text_) {
      // With "abc" and "b" selected, composing "x" and then nothing leaves "ac", and undo brings
      // back "abc". Begun at a bare caret, the same steps end with the first text and record
      // nothing.
      undo_stack_.push_back(std::move(before));
      redo_stack_.clear();
      last_edit_at_.reset();
      cx.emit(TextInputEvent::Change);
    }
  } else {
    // For "ka" composed at byte 4 the marked range is 4 to 6, and a selection of 1 to 1 inside it
    // puts the caret at 5. With no selection given the caret goes to the end, 6.
    marked_range_ = ByteRange{range.first, range.first + text.size()};
    if (selected_in_text) selected_range_ = {range.first + selected_in_text->first, range.first + selected_in_text->second};
    else selected_range_ = {range.first + text.size(), range.first + text.size()};
  }
  selection_reversed_ = false;
  reset_caret_blink(cx);
}

void TextInput::commit_marked(orv_gui::Context<TextInput>& cx) {
  if (!marked_range_) return;
  ByteRange m = *marked_range_;
  // A copy, because `replace_range` changes `text_` while it still needs these bytes. Replacing
  // the marked text with itself sends the commit down the same path as typed text.
  std::string copy = text_.substr(m.first, m.second - m.first);
  replace_range(m, copy, true, cx);
}

std::shared_ptr<orv_gui::InputHandler> TextInput::input_handler(orv_gui::App& cx, const orv_gui::WeakEntity<TextInput>& self) {
  // Made at the first call and then reused, so the window gets the same handler on every paint of
  // a focused field.
  if (!handler_) handler_ = std::make_shared<FieldHandler>(cx.to_async(), self);
  return handler_;
}

}  // namespace orv_tavu_component::forms::text
