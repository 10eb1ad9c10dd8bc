// `ReadOnlyBanner`: the warning strip above a read-only code editor: a lock, a sentence that takes
// the free width, and an optional action button. Built anew for every frame; holds no state.
#pragma once

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/editor/display_rows.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_id.hpp>

#include <optional>
#include <utility>

namespace orv_tavu_component::editor {

class ReadOnlyBanner {
 public:
  ReadOnlyBanner(orv_gui::ElementId id, SharedText message) : id_(std::move(id)), message_(std::move(message)) {}

  // The button under the banner's own id; a second call replaces the first.
  ReadOnlyBanner&& action(SharedText label, buttons::ClickFn handler) && {
    action_ = std::pair{std::move(label), std::move(handler)};
    return std::move(*this);
  }

  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::App& cx) &&;

 private:
  orv_gui::ElementId id_;
  SharedText message_;
  std::optional<std::pair<SharedText, buttons::ClickFn>> action_;
};

}  // namespace orv_tavu_component::editor
