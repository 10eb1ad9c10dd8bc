/*
 * Draws the frame of a form field and leaves the editing to the text field entity it wraps. On
 * each build `compose` reads the entity's text, focus and disabled state, picks colours and
 * metrics from the theme, then lays out prefix, text, clear button and suffix in one row. The
 * clear button and the frame's press handler act back on the same entity and its focus handle.
 */
#include <orv_tavu_component/forms/input.hpp>

#include <orv_tavu_component/buttons/icon_button.hpp>
#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/view.hpp>
#include <orv_gui/window/window.hpp>

#include <algorithm>

namespace orv_tavu_component::forms::input {

namespace {
using OptEdges = orv_gui::Edges<std::optional<orv_gui::Length>>;
}

// Step 1 at density 1 gives padding 12, height 28 and text 13; density 2 raises that to padding 14
// and height 32, while the text size depends on the step alone. Sizes past 2 and densities past 2
// count as 2.
InputMetrics input_metrics(ButtonSize size, std::uint8_t density) {
  const auto step = static_cast<int>(size) > 2 ? 2 : static_cast<int>(size);
  const float adjust = static_cast<float>(std::min<int>(density, 2)) - 1.0f;
  return InputMetrics{8.0f + 4.0f * static_cast<float>(step) + 2.0f * adjust,
                      24.0f + 4.0f * static_cast<float>(step) + 4.0f * adjust, 12.0f + static_cast<float>(step)};
}

orv_gui::AnyElement Input::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  const text::TextInput& f = field_.read(cx.app());
  const bool disabled = f.disabled, multi = f.multi_line.has_value();
  const orv_gui::FocusHandle focus = f.focus_handle();
  const bool focused = cx.window().input().is_focused(focus);
  // A disabled field offers no clear button, since pressing it would change the text.
  const bool show_clear = clearable_ && !f.text().empty() && !disabled;
  // Invalid outranks focus, so a rejected field keeps its danger border while the user types in
  // it.
  const theme::Hsla border = invalid_ ? p.danger : focused ? p.focus : p.border_strong;
  const InputMetrics m = input_metrics(size_, t.density);

  orv_gui::Div frame = orv_gui::div().id(orv_gui::ElementId::scoped(field_.entity_id(), "input")).with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.column_gap = orv_gui::px(gap);
    s.padding = OptEdges{multi ? std::optional(orv_gui::px(multi_line_padding_y)) : std::nullopt, orv_gui::px(m.padding_x),
                         multi ? std::optional(orv_gui::px(multi_line_padding_y)) : std::nullopt, orv_gui::px(m.padding_x)};
    s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
    s.border_color = theme::to_gui(border);
    s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(radius * t.radius_scale));
    s.background = theme::to_gui(disabled ? p.sunken : p.surface);
    s.text.font_size = orv_gui::px(m.text_size * t.text_scale);
    s.text.color = theme::to_gui(disabled ? p.fg_disabled : p.fg);
    // A multi-line field gets no height, so the frame follows its text and needs the vertical
    // padding set above; a single-line field has a fixed height and is centred in it instead.
    if (multi) {
      s.align_items = orv_gui::AlignItems::Start;
    } else {
      s.align_items = orv_gui::AlignItems::Center;
      s.height = orv_gui::px(m.height);
    }
  });
  // A press anywhere in the frame (padding, prefix, suffix) puts the caret in the field.
  frame = orv_gui::Div(std::move(frame).on_mouse_down([focus](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
    if (e.button == orv_gui::MouseButton::Left && ecx.window) ecx.window->input().focus(focus);
  }));
  // Prefix and suffix are moved out of the members, so one Input can be composed only once.
  if (prefix_) frame = orv_gui::Div(std::move(frame).child(std::move(*prefix_)));

  const float pad = m.padding_x;
  // Zero height and hidden overflow keep the sizing text out of sight, while its width still
  // counts towards the column. Its side padding and 1 px side borders add to that width.
  orv_gui::Div sizing = orv_gui::div().with_style([pad](orv_gui::StyleRefinement& s) {
    s.height = orv_gui::px(0);
    s.overflow_x = orv_gui::Overflow::Hidden;
    s.overflow_y = orv_gui::Overflow::Hidden;
    s.padding = OptEdges{std::nullopt, orv_gui::px(pad), std::nullopt, orv_gui::px(pad)};
    s.border_widths = orv_gui::Edges<std::optional<float>>{std::nullopt, 1.0f, std::nullopt, 1.0f};
  });
  if (sizing_text_) sizing = orv_gui::Div(std::move(sizing).child(orv_gui::text(*sizing_text_)));
  frame = orv_gui::Div(std::move(frame).child(orv_gui::div()
                                                  .with_style([](orv_gui::StyleRefinement& s) {
                                                    s.flex_direction = orv_gui::FlexDirection::Column;
                                                    s.flex_grow = 1.0f;
                                                    s.flex_shrink = 1.0f;
                                                    // A zero basis and zero minimum width let the text
                                                    // column take just the room the other parts leave,
                                                    // so long text does not push the clear button or the
                                                    // suffix out of the frame.
                                                    s.flex_basis = orv_gui::px(0);
                                                    s.min_width = orv_gui::px(0);
                                                  })
                                                  .child(orv_gui::AnyView(field_))
                                                  .child(std::move(sizing))));

  if (show_clear) {
    // The listener runs after `compose` has returned, so it holds its own entity handle rather
    // than reaching through this element.
    orv_gui::Entity<text::TextInput> field = field_;
    frame = orv_gui::Div(std::move(frame).child(
        buttons::IconButton(orv_gui::ElementId::scoped(field_.entity_id(), "input-clear"), icons::IconName::CircleX)
            .size(ButtonSize::Small)
            .variant(buttons::ButtonVariant::Ghost)
            .label(*i18n::tr(cx.app(), "input.clear"))
            .on_click([field, focus](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& app) {
              field.update(app, [](text::TextInput& in, orv_gui::Context<text::TextInput>& c) { in.set_text("", c); });
              // Focus goes back to the field after the press, so typing can go on at once.
              w.input().focus(focus);
            })));
  }
  if (suffix_) frame = orv_gui::Div(std::move(frame).child(std::move(*suffix_)));
  return frame;
}

}  // namespace orv_tavu_component::forms::input
