// `TabOverflowMenu`: the chevron button at the end of the editor tab strip, opening a drop-down of
// every tab by name with the selected one marked; a pick closes the list and reports the tab.
#pragma once

#include <orv_tavu_component/forms/options.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::navigation::overflow {

inline constexpr std::string_view overflow_log_target = "orv_tavu_component::navigation::overflow";

using SelectFn = std::function<void(std::string, orv_gui::Window&, orv_gui::App&)>;

class TabOverflowMenu : public primitives::Composed {
 public:
  // A menu without options stops the program when it draws.
  TabOverflowMenu(orv_gui::ElementId id, forms::options::Options options) : id_(std::move(id)), options_(std::move(options)) {}

  TabOverflowMenu&& selected(std::optional<std::string> value) && {
    selected_ = std::move(value);
    return std::move(*this);
  }
  TabOverflowMenu&& on_select(SelectFn f) && {
    on_select_ = std::make_shared<SelectFn>(std::move(f));
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  forms::options::Options options_;
  std::optional<std::string> selected_;
  std::shared_ptr<SelectFn> on_select_;
};

}  // namespace orv_tavu_component::navigation::overflow
