/*
 * Builds the banner's row of elements from the state, version and handlers stored in the object.
 * compose() first brings the progress into 0..1, then picks the message by kind, fills a vector of
 * children in display order and wraps them in the styled row. The message's percent and the
 * progress line start from the same held fraction, so they agree. Colours, font and text scale are
 * read from the global theme on each call.
 */
#include <orv_tavu_component/shell/update_banner.hpp>

#include <orv_tavu_component/buttons/icon_button.hpp>
#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/motion/progress.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orv_tavu_component::shell::update_banner {

// The NaN test has to come first: std::clamp compares, and comparisons with NaN are false, so it
// would hand NaN back. 1.2 gives 1 and -0.1 gives 0.
float shown_progress(float progress) { return std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f); }

// Rounding up means 100 can show before the end: 0.996 becomes 99.6 and then 100.
int download_percent(float progress) { return static_cast<int>(std::lround(shown_progress(progress) * 100.0f)); }

orv_gui::AnyElement UpdateBanner::compose(orv_gui::ElementContext& cx) {
  const orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const theme::Palette& p = t.colors.palette;
  using Kind = UpdateState::Kind;
  const float progress = shown_progress(state_.progress);

  i18n::SharedText message;
  // Each kind sets the message, which is dereferenced below, so a new kind needs a case here.
  switch (state_.kind) {
    case Kind::Available: message = i18n::tr(app, "update.available", {{"version", version_}}); break;
    case Kind::Ready: message = i18n::tr(app, "update.ready", {{"version", version_}}); break;
    case Kind::Downloading:
      message = i18n::tr(app, "update.downloading", {{"version", version_}, {"percent", std::to_string(download_percent(progress))}});
      break;
  }

  std::vector<orv_gui::AnyElement> children;
  children.push_back(primitives::icon::Icon(icons::IconName::Download).color(p.fg_muted));
  children.push_back(orv_gui::div()
                         .with_style([](orv_gui::StyleRefinement& s) {
                           // Growing from a zero basis, the text takes the width the icon and
                           // buttons leave, which keeps the buttons at the row's end.
                           s.flex_grow = 1.0f;
                           s.flex_shrink = 1.0f;
                           s.flex_basis = orv_gui::px(0);
                         })
                         .child(orv_gui::text(*message)));
  // The buttons have a state enum of their own, so the kinds are matched by name and not by
  // number; a kind not tested here would count as downloading.
  const auto buttons_state = state_.kind == Kind::Available ? feedback::update::UpdateState::Offered
                             : state_.kind == Kind::Ready   ? feedback::update::UpdateState::Ready
                                                            : feedback::update::UpdateState::Downloading;
  feedback::update::update_banner_buttons(app, children, buttons_state, handlers_, buttons::ButtonSize::Small);
  // Two tests: the handle must be set and must also hold something callable. Without both, no
  // dismiss button is added.
  if (on_dismiss_ && *on_dismiss_) {
    // The click closure keeps its own copy of the handle and so does not refer back to this
    // banner.
    children.push_back(buttons::IconButton("update-dismiss", icons::IconName::X)
                           .on_click([h = on_dismiss_](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& a) { (*h)(w, a); }));
  }
  if (state_.kind == Kind::Downloading) {
    // Along the lower edge, over the row's padding: the row is the frame it is placed in.
    children.push_back(orv_gui::div()
                           .with_style([](orv_gui::StyleRefinement& s) {
                             s.position = orv_gui::Position::Absolute;
                             s.inset.left = orv_gui::px(0);
                             s.inset.right = orv_gui::px(0);
                             s.inset.bottom = orv_gui::px(0);
                           })
                           .child(motion::progress::ProgressBar("update-progress", progress)));
  }

  return orv_gui::div()
      .id(id_)
      .with_style([&](orv_gui::StyleRefinement& s) {
        // Makes the row the frame for the progress line's zero insets.
        s.position = orv_gui::Position::Relative;
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.align_items = orv_gui::AlignItems::Center;
        s.column_gap = orv_gui::rem(0.75f);
        s.padding = {orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(1.0f)};
        s.background = theme::to_gui(p.surface);
        s.border_widths.bottom = 1.0f;
        s.border_color = theme::to_gui(p.border);
        s.text.font_family = t.ui_font;
        // A text scale of 1 gives 0.75 rem, which is 12 px where a rem is 16 px.
        s.text.font_size = orv_gui::rem(t.text_scale * 12.0f / 16.0f);
      })
      .children(std::move(children));
}

}  // namespace orv_tavu_component::shell::update_banner
