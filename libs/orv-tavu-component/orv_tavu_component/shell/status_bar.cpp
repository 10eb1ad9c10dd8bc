/*
 * Draws a status bar from two groups of entries and draws the single entries themselves. A bar
 * gathers its entries in a Group per side, which keeps a few in place and moves to a vector when
 * they no longer fit; composing the bar empties both groups into two clipped boxes at its ends. An
 * entry is plain content unless it has a click handler, which gives it a button role, a name, a
 * hover background and a pointing cursor. The bar and the entry's tooltip both take their height
 * from bar_height_rem, so they stay in step when the density changes.
 */
#include <orv_tavu_component/shell/status_bar.hpp>

#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/primitives/tooltip.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/a11y/a11y.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

namespace orv_tavu_component::shell::status_bar {

// A density other than 0 or 2, including one out of range, gets the middle height.
float bar_height_rem(std::uint8_t density) { return density == 0 ? 1.25f : density == 2 ? 1.75f : 1.5f; }

// Keeps entries in insertion order across the switch of storage. Entries one to four go into the
// array; the fifth reserves room for eight, moves the four over and follows them, and later ones
// are appended directly.
void Group::push(orv_gui::AnyElement e) {
  if (!spilled_ && count_ < inline_.size()) {
    inline_[count_++] = std::move(e);
    return;
  }
  if (!spilled_) {
    spill_.reserve(inline_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) spill_.push_back(std::move(inline_[i]));
    // From here on size() and take() read the vector; count_ stays at 4 and is no longer consulted
    // until take() resets it.
    spilled_ = true;
  }
  spill_.push_back(std::move(e));
}

// Hands over whichever storage is in use and resets the group, so it can be filled again from the
// start.
std::vector<orv_gui::AnyElement> Group::take() {
  std::vector<orv_gui::AnyElement> out;
  if (spilled_) {
    out = std::move(spill_);
  } else {
    out.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) out.push_back(std::move(inline_[i]));
  }
  count_ = 0;
  spilled_ = false;
  // A vector that has been moved from has unspecified contents, so it is cleared explicitly.
  spill_.clear();
  return out;
}

namespace {

// One side of the bar. Zero minimum width and hidden overflow let a crowded group shrink and be
// clipped instead of pushing the other one out; `end` packs the entries against the right edge.
orv_gui::Div group_box(bool end) {
  return orv_gui::div().with_style([=](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.align_items = orv_gui::AlignItems::Center;
    s.column_gap = orv_gui::rem(0.125f);
    s.height = orv_gui::full();
    s.min_width = orv_gui::px(0);
    s.overflow_x = orv_gui::Overflow::Hidden;
    s.overflow_y = orv_gui::Overflow::Hidden;
    s.flex_shrink = 1.0f;
    if (end) s.justify_content = orv_gui::JustifyContent::End;
  });
}

}  // namespace

orv_gui::AnyElement StatusBar::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  // The base element and both groups are moved out here, so composing the same bar a second time
  // would find no entries.
  return std::move(base_)
      .with_style([&](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.flex_grow = 0.0f;
        // Without growing or shrinking, the bar keeps its height when the content above it
        // competes for room.
        s.flex_shrink = 0.0f;
        s.flex_basis = orv_gui::auto_length();
        s.align_items = orv_gui::AlignItems::Center;
        s.justify_content = orv_gui::JustifyContent::SpaceBetween;
        s.height = orv_gui::rem(bar_height_rem(t.density));
        s.padding.left = orv_gui::rem(0.25f);
        s.padding.right = orv_gui::rem(0.25f);
        s.background = theme::to_gui(p.bg);
        s.border_widths.top = 1.0f;
        s.border_color = theme::to_gui(p.border);
        s.text.font_family = t.ui_font;
        // 11 pixels at a 16-pixel rem, that is 0.6875 rem, times the theme's text scale.
        s.text.font_size = orv_gui::rem(t.text_scale * 11.0f / 16.0f);
        s.text.color = theme::to_gui(p.fg_muted);
        s.column_gap = orv_gui::rem(0.5f);
      })
      .child(group_box(false).children(left_.take()))
      .child(group_box(true).children(right_.take()));
}

std::optional<std::string> accessible_name(const std::optional<SharedText>& label, const std::optional<SharedText>& tooltip,
                                           std::optional<IconName> icon) {
  // Two tests, since the optional may be unset or may hold a null pointer; either way the next
  // source is tried.
  if (label && *label) return **label;
  if (tooltip && *tooltip) return **tooltip;
  // IconName::None counts as no icon, just as it does when the entry is drawn.
  if (icon && *icon != IconName::None) return std::string(icons::icon_name(*icon));
  return std::nullopt;
}

orv_gui::AnyElement StatusBarItem::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  // Used only when the entry is a button; a plain entry gets no accessibility info here.
  const std::optional<std::string> name = accessible_name(label_, tooltip_, icon_);

  orv_gui::Div entry = orv_gui::div().id(id_).with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.flex_shrink = 1.0f;
    s.min_width = orv_gui::px(0);
    s.align_items = orv_gui::AlignItems::Center;
    s.column_gap = orv_gui::rem(0.25f);
    s.height = orv_gui::full();
    s.padding.left = orv_gui::rem(0.375f);
    s.padding.right = orv_gui::rem(0.375f);
    s.corner_radii = theme::corners(4.0f * t.radius_scale);
  });
  // Children are added in reading order: prefix, icon, label. Each is optional, and a missing one
  // leaves no gap.
  if (prefix_) entry = orv_gui::Div(std::move(entry).child(std::move(*prefix_)));
  if (icon_ && *icon_ != IconName::None) entry = orv_gui::Div(std::move(entry).child(primitives::icon::Icon(*icon_).color(p.fg_muted)));
  if (label_ && *label_) {
    // One line, clipped by its box when a long group shrinks the entry, rather than wrapped taller
    // than the bar or drawn over the next entry.
    entry = orv_gui::Div(std::move(entry).child(orv_gui::div()
                                                    .with_style([](orv_gui::StyleRefinement& s) {
                                                      s.min_width = orv_gui::px(0);
                                                      s.overflow_x = orv_gui::Overflow::Hidden;
                                                    })
                                                    .child(orv_gui::text(**label_).no_wrap())));
  }
  if (on_click_) {
    orv_gui::A11yInfo info;
    info.role = orv_gui::A11yRole::Button;
    // With no label, tooltip or icon to draw on, the button is given an empty name.
    info.name = name.value_or(std::string());
    entry = orv_gui::Div(std::move(entry)
                             .a11y(std::move(info))
                             .with_style([](orv_gui::StyleRefinement& s) { s.cursor = orv_gui::CursorStyle::PointingHand; }));
    entry = theme::apply_hover_background(std::move(entry), p.hover);
    // The handler takes references while the event context holds pointers, so both are tested
    // before they are dereferenced; a click without them is dropped.
    entry = orv_gui::Div(std::move(entry).on_click([f = std::move(on_click_)](const orv_gui::ClickEvent& e, orv_gui::EventContext& ecx) {
      if (ecx.window && ecx.app) f(e, *ecx.window, *ecx.app);
    }));
  }
  // An unset or null text returns the bare entry. Otherwise the offset passed below is half the
  // bar's height: at density 1 with a rem of 16 it is 1.5 * 16 / 2 = 12.
  if (!tooltip_ || !*tooltip_) return entry;
  // The tooltip hangs from the middle of the bar's height, where the pointer rests.
  return primitives::tooltip::with_tooltip(std::move(entry), id_, *tooltip_, bar_height_rem(t.density) * cx.rem() / 2);
}

}  // namespace orv_tavu_component::shell::status_bar
