// `StatusBar`: the thin strip with a top border that a view places below its content, a left and a
// right group of small entries; and `StatusBarItem`, one entry (a prefix, an icon, a label), with
// a tooltip, that becomes a button when it has a click handler.
#pragma once

#include <orv_tavu_component/i18n/catalog.hpp>
#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/input_events.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::shell::status_bar {

using i18n::SharedText;
using icons::IconName;

// The bar's height for the theme's density 0, 1 or 2: 1.25, 1.5 or 1.75 rem.
float bar_height_rem(std::uint8_t density);

// Entries of one group; the first four are kept in place, since a bar rarely has more.
class Group {
 public:
  void push(orv_gui::AnyElement e);
  std::size_t size() const { return spilled_ ? spill_.size() : count_; }
  // The entries in order; the group is empty after.
  std::vector<orv_gui::AnyElement> take();

 private:
  std::array<orv_gui::AnyElement, 4> inline_;
  std::size_t count_ = 0;
  bool spilled_ = false;
  std::vector<orv_gui::AnyElement> spill_;
};

class StatusBar : public primitives::Composed {
 public:
  StatusBar() = default;
  StatusBar&& left(orv_gui::AnyElement e) && {
    left_.push(std::move(e));
    return std::move(*this);
  }
  StatusBar&& right(orv_gui::AnyElement e) && {
    right_.push(std::move(e));
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::Div base_;
  Group left_, right_;
};

using ItemClickFn = std::function<void(const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&)>;

// What assistive technology calls an entry: its label, else its tooltip, else its icon's name.
std::optional<std::string> accessible_name(const std::optional<SharedText>& label, const std::optional<SharedText>& tooltip,
                                           std::optional<IconName> icon);

class StatusBarItem : public primitives::Composed {
 public:
  explicit StatusBarItem(orv_gui::ElementId id) : id_(std::move(id)) {}
  StatusBarItem&& prefix(orv_gui::AnyElement e) && {
    prefix_ = std::move(e);
    return std::move(*this);
  }
  StatusBarItem&& icon(IconName i) && {
    icon_ = i;
    return std::move(*this);
  }
  StatusBarItem&& label(SharedText text) && {
    label_ = std::move(text);
    return std::move(*this);
  }
  StatusBarItem&& label(std::string text) && { return std::move(*this).label(std::make_shared<const std::string>(std::move(text))); }
  StatusBarItem&& tooltip(SharedText text) && {
    tooltip_ = std::move(text);
    return std::move(*this);
  }
  StatusBarItem&& tooltip(std::string text) && {
    return std::move(*this).tooltip(std::make_shared<const std::string>(std::move(text)));
  }
  StatusBarItem&& on_click(ItemClickFn f) && {
    on_click_ = std::move(f);
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::optional<orv_gui::AnyElement> prefix_;
  std::optional<IconName> icon_;
  std::optional<SharedText> label_, tooltip_;
  ItemClickFn on_click_;
};

}  // namespace orv_tavu_component::shell::status_bar
