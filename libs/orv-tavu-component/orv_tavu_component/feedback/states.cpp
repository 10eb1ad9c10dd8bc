/*
 * Composes the placeholder as one centred column, from the badge through the title block and the
 * hint to the actions, and then wraps it in an entrance animation. The description, the hint and
 * the action row are added only when they were set, so an absent one leaves no gap. Text blocks go
 * through centred, which gives each a full-width row to be centred in. Composing moves the action
 * buttons out of the object, and the animation callback in turn moves the finished column out of
 * its shared holder, so the content is handed over rather than copied.
 */
#include <orv_tavu_component/feedback/states.hpp>

#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/elements.hpp>

#include <memory>

namespace orv_tavu_component::feedback::states {

namespace {
using OptEdges = orv_gui::Edges<std::optional<orv_gui::Length>>;

// Centred in a full-width row, at most 20 rem wide.
void narrow(orv_gui::StyleRefinement& s) {
  // Growing lets the block fill its row up to the maximum width, while the zero minimum lets it
  // shrink below the natural width of its text in a narrow pane.
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  s.min_width = orv_gui::px(0);
  s.max_width = orv_gui::rem(20);
}
// Wraps an element in a row as wide as the parent. The row takes the full width and the inner
// element keeps its own limits, so a block capped at 20 rem sits in the middle of a wider pane.
orv_gui::AnyElement centred(orv_gui::AnyElement inner) {
  return orv_gui::div()
      .with_style([](orv_gui::StyleRefinement& s) {
        s.width = orv_gui::full();
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.justify_content = orv_gui::JustifyContent::Center;
      })
      .child(std::move(inner));
}
}  // namespace

orv_gui::AnyElement EmptyState::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  // The badge's side in rem follows the text scale: 3 rem at scale 1, 3.75 rem at 1.25.
  const float badge = 3 * t.text_scale;

  orv_gui::Div column =
      orv_gui::div()
          .id(id_.child("column"))
          .with_style([](orv_gui::StyleRefinement& s) {
            s.flex_direction = orv_gui::FlexDirection::Column;
            s.align_items = orv_gui::AlignItems::Center;
            s.row_gap = orv_gui::rem(1);
            s.padding = OptEdges{orv_gui::rem(2), orv_gui::rem(1.5f), orv_gui::rem(2), orv_gui::rem(1.5f)};
          })
          .child(orv_gui::div()
                     .id("badge")
                     .with_style([&](orv_gui::StyleRefinement& s) {
                       s.width = orv_gui::rem(badge);
                       s.height = orv_gui::rem(badge);
                       // Without this a cramped column could squeeze the badge's height and turn
                       // the circle into an oval.
                       s.flex_shrink = 0.0f;
                       // A radius far beyond half the side rounds the square badge into a full
                       // circle at any text scale.
                       s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(9999));
                       s.background = theme::to_gui(p.sunken);
                       s.align_items = orv_gui::AlignItems::Center;
                       s.justify_content = orv_gui::JustifyContent::Center;
                     })
                     .child(primitives::icon::Icon(icon_).size(primitives::icon::IconSize::Large).color(p.fg_subtle)));

  orv_gui::Div text_block = orv_gui::div()
                                .with_style([&](orv_gui::StyleRefinement& s) {
                                  // Sets only the flex and width limits, so the column layout and
                                  // alignment that follow add to it and don't override it.
                                  narrow(s);
                                  s.flex_direction = orv_gui::FlexDirection::Column;
                                  s.align_items = orv_gui::AlignItems::Center;
                                  // align_items centres the boxes; this centres the lines inside
                                  // them, which matters once the title or description wraps.
                                  s.text.align = orv_gui::TextAlign::Center;
                                })
                                .child(orv_gui::div()
                                           .id("title")
                                           .with_style([&](orv_gui::StyleRefinement& s) {
                                             s.text.font_size = orv_gui::px(16 * t.text_scale);
                                             s.text.font_weight = 600;
                                             s.text.color = theme::to_gui(p.fg);
                                           })
                                           .child(orv_gui::text(title_)));
  // The description goes into the title's block and not into the column, so the two are set 0.25
  // rem apart instead of by the column's 1 rem gap.
  if (description_)
    text_block = orv_gui::Div(std::move(text_block).child(orv_gui::div()
                                                              .id("description")
                                                              .with_style([&](orv_gui::StyleRefinement& s) {
                                                                s.margin.top = orv_gui::rem(0.25f);
                                                                s.text.font_size = orv_gui::px(13 * t.text_scale);
                                                                s.text.color = theme::to_gui(p.fg_muted);
                                                              })
                                                              .child(orv_gui::text(*description_))));
  // The text block is added only now because the optional description had to be in it first; the
  // order of these calls is the order on screen.
  column = orv_gui::Div(std::move(column).child(centred(std::move(text_block))));

  if (hint_)
    column = orv_gui::Div(std::move(column).child(centred(orv_gui::div()
                                                              .id("hint")
                                                              .with_style([&](orv_gui::StyleRefinement& s) {
                                                                // Unlike narrow, the hint does not grow: its sunken
                                                                // background hugs a short text and reaches 20 rem
                                                                // only when the text needs it.
                                                                s.flex_grow = 0.0f;
                                                                s.flex_shrink = 1.0f;
                                                                s.min_width = orv_gui::px(0);
                                                                s.max_width = orv_gui::rem(20);
                                                                s.padding = OptEdges{orv_gui::rem(0.5f), orv_gui::rem(0.75f),
                                                                                     orv_gui::rem(0.5f), orv_gui::rem(0.75f)};
                                                                // The corner radius follows the theme's radius
                                                                // scale, so a scale of 0 gives square corners; the
                                                                // badge's does not, and stays round.
                                                                s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(
                                                                    orv_gui::px(6 * t.radius_scale));
                                                                s.background = theme::to_gui(p.sunken);
                                                                s.text.font_family = t.code_font;
                                                                s.text.font_size = orv_gui::px(11 * t.text_scale);
                                                                s.text.color = theme::to_gui(p.fg_muted);
                                                              })
                                                              .child(orv_gui::text(*hint_)))));
  // An empty row would still take up the column's 1 rem gap, so it is left out. The buttons are
  // moved out of actions_, which means a second compose of the same object would not show them
  // again.
  if (!actions_.empty())
    column = orv_gui::Div(std::move(column).child(orv_gui::div()
                                                      .id("actions")
                                                      .with_style([](orv_gui::StyleRefinement& s) {
                                                        s.flex_direction = orv_gui::FlexDirection::Row;
                                                        s.column_gap = orv_gui::rem(0.5f);
                                                      })
                                                      .children(std::move(actions_))));

  // The column lives behind a shared pointer so that the callback stays copyable, and so that a
  // lambda that isn't mutable can still move the element out of it.
  auto shared = std::make_shared<orv_gui::AnyElement>(std::move(column));
  // The animation is keyed by the component's id. The callback holds copies of the id and the
  // pointer and not `this`, so it does not depend on this object still existing when a frame is
  // drawn.
  return orv_gui::animated(id_, motion::transition(t, motion::glide, motion::ease_out_cubic), [shared, id = id_](float e) {
    return orv_gui::AnyElement(orv_gui::div()
                                   .id(id)
                                   .with_style([e](orv_gui::StyleRefinement& s) {
                                     // e drives both effects: at 0 the column is transparent and 8
                                     // px low, at 0.5 it is half opaque and 4 px low, and at 1 it
                                     // is opaque and in place.
                                     s.opacity = e;
                                     s.margin.top = orv_gui::px((1 - e) * 8);
                                   })
                                   .child(std::move(*shared)));
  });
}

}  // namespace orv_tavu_component::feedback::states
