/*
 * Draws a drop-down choice and turns presses and keys into changes of a state entity that its
 * event handlers share. A draw first brings that state in line with the focus and the option
 * count, then builds the trigger and, while open, the list. Enter, Space and a pick in the list
 * all end in `choose`, which closes the list before it tells the owner. The chosen value is not
 * stored here: the owner passes it in again through `selected`.
 */
#include <orv_tavu_component/forms/select.hpp>

#include <orv_tavu_component/primitives/bounds_probe.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <algorithm>

namespace orv_tavu_component::forms::select {

namespace {

std::optional<std::size_t> first_enabled(const std::vector<Option>& o) {
  for (std::size_t i = 0; i < o.size(); ++i)
    if (!o[i].disabled) return i;
  return std::nullopt;
}
std::optional<std::size_t> last_enabled(const std::vector<Option>& o) {
  // The test reads `i` before the decrement, so the unsigned index stops at 0: three options are
  // visited as 2, 1, 0, and an empty list not at all.
  for (std::size_t i = o.size(); i-- > 0;)
    if (!o[i].disabled) return i;
  return std::nullopt;
}
// The next enabled option from `from` in direction `step` (+1 or -1), wrapping at the ends.
std::size_t step_enabled(const std::vector<Option>& o, std::size_t from, int step) {
  // The options must not be empty, or the remainder divides by zero; `picker_key` calls this only
  // when an option is enabled.
  const std::size_t n = o.size();
  std::size_t i = from % n;
  for (std::size_t k = 0; k < n; ++k) {
    // Going up adds n - 1 instead of subtracting 1, which keeps the unsigned index from wrapping
    // below zero: with n = 4, 0 becomes 3. The n-th step lands on the start again, so a sole
    // enabled option finds itself.
    i = step > 0 ? (i + 1) % n : (i + n - 1) % n;
    if (!o[i].disabled) return i;
  }
  return from;
}

struct Held {
  orv_gui::Entity<PickerState> state;
};

}  // namespace

// A selected option is returned even when it is disabled, and the first match wins among equal
// values. A selected value that matches no option falls through to the first enabled one.
std::size_t initial_highlight(const std::vector<Option>& options, const std::optional<std::string>& selected) {
  if (selected)
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i].value == *selected) return i;
  if (auto i = first_enabled(options)) return *i;
  return options.empty() ? 0 : options.size() - 1;
}

// Changes the state alone; notifying, redrawing and choosing are left to the caller. The key that
// opens the list puts the highlight on `initial` without moving it, and Escape on a closed list
// passes on.
KeyOutcome picker_key(PickerState& s, const std::vector<Option>& options, std::size_t initial, std::string_view key) {
  if (!s.open) {
    if (key == "up" || key == "down" || key == "enter" || key == "space") {
      s.open = true;
      s.highlighted = initial;
      return KeyOutcome::Handled;
    }
    return KeyOutcome::Pass;
  }
  const bool any = first_enabled(options).has_value();
  if (key == "up" || key == "down") {
    // With the middle one of three options disabled, "down" goes from 0 to 2 and then wraps to 0.
    // With none enabled the highlight stays, yet the key is still consumed.
    if (any) s.highlighted = step_enabled(options, s.highlighted, key == "down" ? 1 : -1);
    return KeyOutcome::Handled;
  }
  if (key == "home") {
    s.highlighted = any ? *first_enabled(options) : (options.empty() ? 0 : options.size() - 1);
    return KeyOutcome::Handled;
  }
  if (key == "end") {
    s.highlighted = any ? *last_enabled(options) : 0;
    return KeyOutcome::Handled;
  }
  if (key == "escape") {
    s.open = false;
    return KeyOutcome::Handled;
  }
  // The list is still open here: `choose` closes it, and leaves it open if the highlighted option
  // is disabled.
  if (key == "enter" || key == "space") return KeyOutcome::Choose;
  return KeyOutcome::Pass;
}

void Picker::choose(const orv_gui::Entity<PickerState>& state, const Options& options, std::size_t index,
                    const std::shared_ptr<PickFn>& on_change, orv_gui::Window& window, orv_gui::App& app) {
  if (!options || index >= options->size() || (*options)[index].disabled) return;
  // Closed before the callback runs, so the owner's code already finds the list closed.
  state.update(app, [](PickerState& s, orv_gui::Context<PickerState>& c) {
    s.open = false;
    c.notify();
  });
  window.refresh();
  if (on_change && *on_change) (*on_change)((*options)[index], window, app);
}

orv_gui::AnyElement Picker::compose(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  orv_gui::Entity<PickerState> state = cx.with_id(id_, [&]() -> orv_gui::Entity<PickerState> {
    return cx
        .element_state<Held>("picker", orv_gui::StateLifetime::Frame,
                             [&] { return Held{app.new_entity<PickerState>([](orv_gui::Context<PickerState>&) { return PickerState{}; })}; })
        .state;
  });
  const std::vector<Option> none;
  const std::vector<Option>& opts = options_ ? *options_ : none;
  const std::string id_text = id_.debug();
  const std::size_t initial = initial_highlight(opts, selected_);

  // No notify is needed: this same draw reads the state again below and leaves the list out.
  if (!focused_ && state.read(app).open) {
    state.update(app, [](PickerState& s, orv_gui::Context<PickerState>&) { s.open = false; });
    orv::log_info(log_target, "list {}: closed on blur", id_text);
  }
  // The options may have shrunk since the last draw: a highlight of 7 among three options goes
  // back to `initial`.
  if (state.read(app).highlighted >= opts.size() && !opts.empty())
    state.update(app, [&](PickerState& s, orv_gui::Context<PickerState>&) { s.highlighted = initial; });
  // Copied after both corrections, so the list is drawn from the corrected state.
  const PickerState now = state.read(app);

  // Local copies let the handlers capture shared pointers by value instead of `this`.
  Options options = options_;
  std::shared_ptr<PickFn> change = on_change_;
  orv_gui::AnyElement trigger = orv_gui::div()
                                    .on_mouse_down([state, initial](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
                                      if (e.button != orv_gui::MouseButton::Left || !ecx.app) return;
                                      state.update(*ecx.app, [&](PickerState& s, orv_gui::Context<PickerState>& c) {
                                        s.open = !s.open;
                                        if (s.open) s.highlighted = initial;
                                        c.notify();
                                      });
                                      if (ecx.window) ecx.window->refresh();
                                    })
                                    .child(std::move(trigger_));
  trigger = primitives::BoundsProbe(std::move(trigger), [state](orv_gui::Bounds b, orv_gui::ElementContext& pcx) {
    // Without this test each draw would ask for another one. The probe also runs while the list is
    // closed, so the anchor can be recorded before the first opening.
    if (state.read(pcx.app()).trigger == b) return;
    state.update(pcx.app(), [&](PickerState& s, orv_gui::Context<PickerState>&) { s.trigger = b; });
    pcx.window().refresh();
  });

  orv_gui::Div root = orv_gui::div()
                          .id(id_)
                          .on_key_down([state, options, initial, change](const orv_gui::KeyEvent& e, orv_gui::EventContext& ecx) {
                            if (!ecx.app || !ecx.window) return;
                            const std::vector<Option> empty;
                            const std::vector<Option>& o = options ? *options : empty;
                            const KeyOutcome out = state.update(*ecx.app, [&](PickerState& s, orv_gui::Context<PickerState>& c) {
                              const KeyOutcome r = picker_key(s, o, initial, e.keystroke.key);
                              if (r == KeyOutcome::Handled) c.notify();
                              return r;
                            });
                            // A passed key returns before propagation is stopped, so elements
                            // further out can still handle it.
                            if (out == KeyOutcome::Pass) return;
                            ecx.stop_propagation();
                            if (out == KeyOutcome::Choose)
                              choose(state, options, state.read(*ecx.app).highlighted, change, *ecx.window, *ecx.app);
                            ecx.window->refresh();
                          })
                          .child(std::move(trigger));
  if (now.open) {
    options::OptionsList list;
    list.id = id_.child("list");
    list.options = options_;
    if (selected_) list.marked = std::set<std::string>{*selected_};
    else list.marked = std::set<std::string>{};
    if (!opts.empty()) list.highlighted = now.highlighted;
    list.anchor = now.trigger;
    const float row_h = options::row_height(theme::Theme::global(app).density);
    // The lower of 17.5 rem and the height of all rows plus one. With a 16 px rem and 28 px rows,
    // 5 options give 168 px, while 12 would give 364 and are held to 280.
    list.max_height = std::min(17.5f * cx.window().rem_size(), row_h * static_cast<float>(opts.size() + 1));
    list.choose = [state, options, change](std::size_t i, orv_gui::Window& w, orv_gui::App& a) {
      choose(state, options, i, change, w, a);
    };
    root = orv_gui::Div(std::move(root).child(options::options_list(cx, std::move(list))));
  }
  return root;
}

}  // namespace orv_tavu_component::forms::select
