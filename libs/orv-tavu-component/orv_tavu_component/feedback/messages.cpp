/*
 * Turns a banner's stored tone, message and handlers into an element tree each time it is
 * composed. The content block with the message and the optional action is built first, then the
 * strip that takes its colours from the tone and the global theme, and last the optional dismiss
 * button laid over the strip's edge. Both buttons reach their handlers through run, and nothing
 * here changes the banner's own state.
 */
#include <orv_tavu_component/feedback/messages.hpp>

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/buttons/icon_button.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <algorithm>

namespace orv_tavu_component::feedback::messages {

namespace {
using OptEdges = orv_gui::Edges<std::optional<orv_gui::Length>>;

// Adapts a handler to a button's click callback by dropping the event. The lambda keeps its own
// share of the handler, so it stays valid after the banner is gone; a null pointer or an empty
// function makes the click do nothing.
buttons::ClickFn run(Handler h) {
  return [h](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& app) {
    if (h && *h) (*h)(w, app);
  };
}
}  // namespace

// Gives 1.75, 2 and 2.25 rem for densities 0, 1 and 2; a larger value is held at 2 and so gives
// 2.25 as well.
float banner_min_height_rem(std::uint8_t density) { return 1.75f + 0.25f * static_cast<float>(std::min<std::uint8_t>(density, 2)); }

orv_gui::AnyElement Banner::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  orv_gui::A11yInfo a11y;
  a11y.role = tone_role(tone_);
  // The accessible name is the message itself, so the strip is announced with the text it shows.
  a11y.name = message_;

  orv_gui::Div content = orv_gui::div()
                             .with_style([](orv_gui::StyleRefinement& s) {
                               s.flex_direction = orv_gui::FlexDirection::Row;
                               // Wrapping lets the action drop below the message when the strip is
                               // too narrow for both side by side.
                               s.flex_wrap = orv_gui::FlexWrap::Wrap;
                               s.flex_shrink = 1.0f;
                               // A flex item does not shrink below its content's width by default;
                               // the zero minimum here and on the message's own box lets long text
                               // wrap instead of pushing the strip wider.
                               s.min_width = orv_gui::px(0);
                               s.align_items = orv_gui::AlignItems::Center;
                               s.column_gap = orv_gui::rem(0.5f);
                               s.row_gap = orv_gui::rem(0.5f);
                             })
                             .child(orv_gui::div()
                                        .with_style([](orv_gui::StyleRefinement& s) { s.min_width = orv_gui::px(0); })
                                        .child(orv_gui::text(message_)));
  // An action counts as present once it was set, even with a null handler: the link is then shown
  // but does nothing.
  if (action_)
    content = orv_gui::Div(std::move(content).child(buttons::Button(id_.child("action"), action_->first)
                                                        .variant(buttons::ButtonVariant::Link)
                                                        .size(buttons::ButtonSize::Medium)
                                                        .on_click(run(action_->second))));

  orv_gui::Div strip = orv_gui::div()
                           .id(id_)
                           .a11y(std::move(a11y))
                           .with_style([&](orv_gui::StyleRefinement& s) {
                             // Makes the strip the reference box for the absolutely placed dismiss
                             // button below.
                             s.position = orv_gui::Position::Relative;
                             s.flex_direction = orv_gui::FlexDirection::Row;
                             s.align_items = orv_gui::AlignItems::Center;
                             s.justify_content = orv_gui::JustifyContent::Center;
                             s.column_gap = orv_gui::rem(0.5f);
                             // The side padding of 2.5 rem leaves room for the dismiss button,
                             // which is out of the flow and would otherwise cover the text. It is
                             // the same on both sides so that the content stays centred in the
                             // strip.
                             s.padding = OptEdges{orv_gui::rem(0.25f), orv_gui::rem(2.5f), orv_gui::rem(0.25f), orv_gui::rem(2.5f)};
                             s.min_height = orv_gui::rem(banner_min_height_rem(t.density));
                             s.background = theme::to_gui(tone_subtle(p, tone_));
                             // The edges run top, right, bottom, left, so only the bottom border
                             // is set.
                             s.border_widths = orv_gui::Edges<std::optional<float>>{std::nullopt, std::nullopt, 1.0f, std::nullopt};
                             s.border_color = theme::to_gui(p.border);
                             s.text.font_size = orv_gui::px(13 * t.text_scale);
                             s.text.color = theme::to_gui(p.fg);
                           })
                           .child(orv_gui::div()
                                      .with_style([](orv_gui::StyleRefinement& s) {
                                        s.flex_grow = 0.0f;
                                        // Keeps the tone icon at its full size when a long message
                                        // takes up the row.
                                        s.flex_shrink = 0.0f;
                                      })
                                      .child(primitives::icon::Icon(tone_icon(tone_)).size(primitives::icon::IconSize::Small).color(tone_color(p, tone_))))
                           .child(std::move(content));
  // Only a null handler leaves the button out; a pointer to an empty function still shows one.
  if (dismiss_) {
    strip = orv_gui::Div(std::move(strip).child(
        orv_gui::div()
            .with_style([](orv_gui::StyleRefinement& s) {
              s.position = orv_gui::Position::Absolute;
              // Pinned to top and bottom, the box spans the strip's height, so centring its items
              // centres the button vertically; the left edge stays open and the width follows the
              // button.
              s.inset = OptEdges{orv_gui::px(0), orv_gui::rem(0.25f), orv_gui::px(0), std::nullopt};
              s.flex_direction = orv_gui::FlexDirection::Row;
              s.align_items = orv_gui::AlignItems::Center;
            })
            .child(orv_gui::div()
                       .with_style([](orv_gui::StyleRefinement& s) {
                         // The negative margins take 0.5 rem off the height the button claims in
                         // its box, so it can be centred in a low strip without needing its full
                         // height.
                         s.margin.top = orv_gui::rem(-0.25f);
                         s.margin.bottom = orv_gui::rem(-0.25f);
                       })
                       .child(buttons::IconButton(id_.child("dismiss"), icons::IconName::X)
                                  .variant(buttons::ButtonVariant::Ghost)
                                  .size(buttons::ButtonSize::Small)
                                  .on_click(run(dismiss_))))));
  }
  return strip;
}

}  // namespace orv_tavu_component::feedback::messages
