// `Side`: the editor window's left panel. For now it lists the window's open documents, the one
// in front marked; choosing one brings it to the front.
#pragma once

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv_zivu::features {

struct SideEntry {
  std::uint64_t id = 0;
  std::string name;
  bool current = false;
  bool operator==(const SideEntry&) const = default;
};

struct Side {
  std::vector<SideEntry> entries;
  std::shared_ptr<std::function<void(std::uint64_t, orv_gui::Window&, orv_gui::App&)>> on_pick;

  // Takes the desk's tab list; redraws only when it changed.
  void show(std::vector<SideEntry> next, orv_gui::Context<Side>& cx);
  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::Context<Side>& cx);
};

}  // namespace orv_zivu::features
