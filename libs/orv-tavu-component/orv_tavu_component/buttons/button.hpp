// `Button`: the library's push button, built each frame with chained setters. Every variant takes
// its five colours from one table over the installed theme's palette, so all buttons change
// together; sizes follow the theme's density. A busy button keeps its width under a spinner and
// cannot be clicked; a disabled one is dimmed, unfocusable and drops its callback.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/theme/color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/focus.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orv_tavu_component::buttons {

using icons::IconName;

enum class ButtonVariant : std::uint8_t {
  Primary = 0,
  Secondary = 1,
  Outline = 2,
  Ghost = 3,
  Soft = 4,
  Success = 5,
  Danger = 6,
  Link = 7,
};
enum class ButtonSize : std::uint8_t { Small = 0, Medium = 1, Large = 2 };
// Where a button sits in a row of joined buttons.
enum class GroupPosition : std::uint8_t { First = 0, Middle = 1, Last = 2, Whole = 3 };

struct ButtonColors {
  theme::Hsla background;
  theme::Hsla hover;
  theme::Hsla pressed;
  theme::Hsla text;
  theme::Hsla border;
};

ButtonColors button_colors(ButtonVariant variant, const theme::Palette& palette);

// The metrics of a size at a density (0 compact, 1 regular, 2 spacious), in px at a 16 px rem.
struct ButtonMetrics {
  float text_px = 13;   // times the text scale
  float height = 28;    // also an icon button's side
  float padding_x = 12;
};
ButtonMetrics button_metrics(ButtonSize size, std::uint8_t density);

// The click callback: the event, the window and the application.
using ClickFn = std::function<void(const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&)>;

class Button : public primitives::Composed {
 public:
  Button(orv_gui::ElementId id, std::string label) : label_(std::move(label)), id_(std::move(id)) {}

  Button&& focus_handle(orv_gui::FocusHandle h) && {
    focus_handle_ = std::move(h);
    return std::move(*this);
  }
  Button&& on_click(ClickFn f) && {
    on_click_ = std::move(f);
    return std::move(*this);
  }
  // A keystroke of the key tables ("secondary-s"), shown after the label.
  Button&& shortcut(std::string keystroke) && {
    shortcut_ = std::move(keystroke);
    return std::move(*this);
  }
  Button&& icon(IconName i) && {
    icon_ = i;
    return std::move(*this);
  }
  Button&& trailing_icon(IconName i) && {
    trailing_icon_ = i;
    return std::move(*this);
  }
  Button&& variant(ButtonVariant v) && {
    variant_ = v;
    return std::move(*this);
  }
  Button&& position(GroupPosition p) && {
    position_ = p;
    return std::move(*this);
  }
  Button&& size(ButtonSize s) && {
    size_ = s;
    return std::move(*this);
  }
  Button&& disabled(bool on) && {
    disabled_ = on;
    return std::move(*this);
  }
  Button&& busy(bool on) && {
    busy_ = on;
    return std::move(*this);
  }
  Button&& full_width(bool on) && {
    full_width_ = on;
    return std::move(*this);
  }



 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::optional<orv_gui::FocusHandle> focus_handle_;
  ClickFn on_click_;
  std::optional<std::string> shortcut_;
  std::string label_;
  orv_gui::ElementId id_;
  IconName icon_ = IconName::None;
  IconName trailing_icon_ = IconName::None;
  ButtonVariant variant_ = ButtonVariant::Secondary;
  GroupPosition position_ = GroupPosition::Whole;
  ButtonSize size_ = ButtonSize::Medium;
  bool disabled_ = false;
  bool busy_ = false;
  bool full_width_ = false;
};

namespace detail {

// A focus handle kept under `id` in the current scope: a tab stop with tab index 0.
orv_gui::FocusHandle own_focus_handle(orv_gui::ElementContext& cx, const orv_gui::ElementId& id);
// The shared tail of every clickable control: the pressed background, the focus ring, the left
// press that keeps the keyboard focus where it is, and the click listener when given.
orv_gui::Div clickable(orv_gui::Div element, orv_gui::App& cx, const theme::Hsla& pressed, ClickFn on_click);
// A row that neither grows nor shrinks, its children centred both ways: the square controls.
void fixed_centred_row(orv_gui::StyleRefinement& s);
// The dimmed look of a control that cannot be used, with its translated description.
orv_gui::Div unavailable(orv_gui::Div element, orv_gui::App& cx, orv_gui::A11yInfo info);

}  // namespace detail

}  // namespace orv_tavu_component::buttons
