/*
 * Keeps the action types in a vector sorted by name, which add() maintains and the lookups search
 * by bisection. Building an action hands the JSON text to the builder stored under its name.
 */
#include <orv_gui/input/action.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_gui {

// Built on the first call, so init functions can register without depending on the order in which
// static objects are set up.
ActionRegistry& ActionRegistry::global() {
  static ActionRegistry r;
  return r;
}

void ActionRegistry::add(std::string_view name, std::type_index type, Builder build) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& e, std::string_view n) { return e.name < n; });
  // Comes before the namespace check and the insertion, so repeating a registration leaves the
  // first builder in place.
  if (it != entries_.end() && it->name == name) {
    if (it->type != type) orv::stop(fmt::format("the action {} is registered by two types", name));
    return;
  }
  if (name.find("::") == std::string_view::npos) orv::stop(fmt::format("the action name {} has no namespace", name));
  // Inserting at the lower bound keeps the order that contains() and build() rely on.
  entries_.insert(it, Entry{std::string(name), type, std::move(build)});
}

bool ActionRegistry::contains(std::string_view name) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& e, std::string_view n) { return e.name < n; });
  return it != entries_.end() && it->name == name;
}

orv::Result<BoxedAction> ActionRegistry::build(std::string_view name, std::string_view json) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& e, std::string_view n) { return e.name < n; });
  if (it == entries_.end() || it->name != name)
    return orv::fail(orv::Error(orv::ErrorKind::InvalidInput, fmt::format("no action named {}", name)));
  // An error of the builder reaches the caller unchanged.
  return it->build(json);
}

std::vector<std::string> ActionRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.name);
  return out;
}

}  // namespace orv_gui
