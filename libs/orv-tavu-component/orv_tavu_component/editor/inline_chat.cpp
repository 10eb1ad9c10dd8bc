/*
 * Draws the ask box and hands its question to the owner's callback. Each render reads the field's
 * text through its entity and trims it to decide whether Send is enabled, then builds the box from
 * the theme. A click on Send goes through the static send, which reads and trims the text afresh,
 * so the question is what the field holds at the click and not at the last frame.
 */
#include <orv_tavu_component/editor/inline_chat.hpp>

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <unicode/utf8.h>

namespace orv_tavu_component::editor::chat {

// Returns a view into s, so it lives no longer than the bytes passed in. Ill-formed UTF-8 decodes
// to a negative value, counts as not blank and is kept. With two spaces, "hi" and one space, a
// becomes 2 and b becomes 4, which leaves "hi".
std::string_view trim_blank(std::string_view s) {
  const auto n = static_cast<std::int32_t>(s.size());
  std::int32_t a = 0, b = n;
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    if (c < 0 || char_class(static_cast<char32_t>(c)) != CharClass::Blank) break;
    // Moves on only after the character proved blank, because U8_NEXT has already stepped i past
    // it.
    a = i;
  }
  // Stops at a, so the two ends cannot cross: for wholly blank text a equals n, the loop does not
  // run and the result is empty.
  for (std::int32_t i = n; i > a;) {
    UChar32 c;
    U8_PREV(s.data(), 0, i, c);
    if (c < 0 || char_class(static_cast<char32_t>(c)) != CharClass::Blank) break;
    b = i;
  }
  return s.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
}

void InlineChat::send(const orv_gui::Entity<forms::text::TextInput>& input, const SendFn* on_send, orv_gui::Window& window,
                      orv_gui::App& cx) {
  // Copied out of the field before the callback runs, since the callback gets cx and could change
  // the field's text.
  const std::string question(trim_blank(input.read(cx).text()));
  if (question.empty()) return;
  orv::log_info("orv_tavu_component::editor::chat", "inline chat: asked {}", question);
  // Both a null pointer (no on_send was set) and an empty function are passed over; the question
  // is then logged and goes nowhere.
  if (on_send && *on_send) (*on_send)(std::make_shared<const std::string>(question), window, cx);
}

orv_gui::AnyElement InlineChat::render(orv_gui::Window& window, orv_gui::App& cx) && {
  const theme::Theme& t = theme::Theme::global(cx);
  const theme::Palette& p = t.colors.palette;
  // The same trim as in send, so Send is disabled for exactly the text that send would drop.
  const bool blank = trim_blank(input_.read(cx).text()).empty();

  orv_gui::Div box = orv_gui::div().id(id_).with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.row_gap = orv_gui::rem(0.25f);
    s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::rem(0.5f));
    // Six sixteenths of the rem size, then scaled by the theme: a rem of 16 and a radius scale of
    // 1 give 6.
    s.corner_radii = theme::corners(6.0f / 16.0f * window.rem_size() * t.radius_scale);
    s.border_widths = theme::borders(1);
    s.border_color = theme::to_gui(p.border_strong);
    s.background = theme::to_gui(p.surface);
    s.text.font_size = orv_gui::rem(12.0f / 16.0f * t.text_scale);
  });
  // Refined after the defaults above, so what the owner set in base_ wins.
  std::move(box).with_style([&](orv_gui::StyleRefinement& s) { s.refine(base_); });

  // The click handler outlives this object, which render consumes, so it captures its own handles
  // instead of this.
  const orv_gui::Entity<forms::text::TextInput> input = input_;
  const std::shared_ptr<SendFn> on_send = on_send_;
  orv_gui::Div first = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.align_items = orv_gui::AlignItems::Center;
    s.column_gap = orv_gui::rem(0.5f);
  });
  std::move(first)
      .child(primitives::icon::Icon(icons::IconName::Sparkles).color(p.accent))
      .child(orv_gui::div()
                 .with_style([](orv_gui::StyleRefinement& s) {
                   s.flex_grow = 1.0f;
                   s.flex_shrink = 1.0f;
                   // A zero basis and a zero minimum width let the field take the space left over
                   // and shrink below its content's width, rather than push the buttons out.
                   s.flex_basis = orv_gui::px(0);
                   s.min_width = orv_gui::px(0);
                 })
                 .child(orv_gui::AnyView(input_)))
      .child(buttons::Button("send", working_ ? "Working" : "Send")
                 .size(buttons::ButtonSize::Small)
                 .disabled(blank || working_)
                 .on_click([input, on_send](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& app) {
                   send(input, on_send.get(), w, app);
                 }));
  if (on_close_) {
    std::move(first).child(buttons::Button("close", "Close")
                               .icon(icons::IconName::X)
                               .size(buttons::ButtonSize::Small)
                               .on_click([close = on_close_](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& app) {
                                 (*close)(w, app);
                               }));
  }
  return std::move(box).child(std::move(first)).child(orv_gui::div()
                                                          .id("hint")
                                                          .with_style([&](orv_gui::StyleRefinement& s) {
                                                            s.text.font_size = orv_gui::rem(11.0f / 16.0f * t.text_scale);
                                                            s.text.color = theme::to_gui(p.fg_subtle);
                                                          })
                                                          .child(orv_gui::text("Enter sends \u00B7 Escape closes")));
}

}  // namespace orv_tavu_component::editor::chat
