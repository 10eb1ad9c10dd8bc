// `ContextMenu`: wraps content and shows a menu at the pointer on a secondary press over it, or
// at a point when its owner asks with a new request number; a primary press on the content
// closes it. The owner rebuilds it with fresh menu data on every draw; the cascade lives in the
// host's element state under its id ("menu", with the last request acted on under "asked").
#pragma once

#include <orv_tavu_component/menus/menu.hpp>

#include <orv_gui/elements/element.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orv_tavu_component::menus {

inline constexpr std::string_view hosts_log_target = "orv_tavu_component::menus::hosts";

class ContextMenu : public orv_gui::Element {
 public:
  ContextMenu(orv_gui::ElementId id, orv_gui::AnyElement content, MenuLevel data)
      : id_(std::move(id)), content_(std::move(content)), data_(std::make_shared<const MenuLevel>(std::move(data))) {}

  // The secondary button opens the menu at the pointer.
  ContextMenu&& on_pointer() && {
    trigger_ = Trigger::Pointer;
    return std::move(*this);
  }
  // Opens the menu at `at` once for each new `number`.
  ContextMenu&& on_request(std::uint64_t number, orv_gui::Point at) && {
    trigger_ = Trigger::Request;
    request_ = number;
    at_ = at;
    return std::move(*this);
  }
  ContextMenu&& child(orv_gui::AnyElement e) && {
    children_.push_back(std::move(e));
    return std::move(*this);
  }

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 private:
  enum class Trigger { Neither, Pointer, Request };
  orv_gui::ElementId id_;
  orv_gui::AnyElement content_;
  MenuData data_;
  Trigger trigger_ = Trigger::Neither;
  std::uint64_t request_ = 0;
  orv_gui::Point at_;
  std::vector<orv_gui::AnyElement> children_;
  orv_gui::AnyElement built_;
};

}  // namespace orv_tavu_component::menus
