// `SelectableList`: a focusable column of rows, each drawn as a `ListItem`, with a keyboard cursor,
// single or multiple selection, type-ahead, and activation by an Enter pressed and released on
// the list. Its `Cursor` and focus handle are element state under its id ("cursor", "focus");
// every change of the selection is logged and reported through `on_change`.
#pragma once

#include <orv_tavu_component/lists/select/cursor.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::lists::select {

inline constexpr std::string_view select_log_target = "orv_tavu_component::lists::select";

using ChangeFn = std::function<void(std::vector<std::string>, orv_gui::Window&, orv_gui::App&)>;
using ActivateFn = std::function<void(std::string, orv_gui::Window&, orv_gui::App&)>;

class SelectableList : public primitives::Composed {
 public:
  SelectableList(orv_gui::ElementId id, std::vector<ListRow> rows) : id_(std::move(id)), rows_(std::move(rows)) {}

  // A heading drawn above the rows, element "title" inside the list.
  SelectableList&& title(std::string text) && {
    title_ = std::move(text);
    return std::move(*this);
  }
  // A plain click selects the row and activates it, for lists whose rows open something.
  SelectableList&& activate_on_click(bool on) && {
    activate_on_click_ = on;
    return std::move(*this);
  }
  // The list grows to fill the column it stands in, its rows scrolling inside.
  SelectableList&& fill(bool on) && {
    fill_ = on;
    return std::move(*this);
  }
  SelectableList&& multiple(bool on) && {
    multiple_ = on;
    return std::move(*this);
  }
  SelectableList&& on_change(ChangeFn f) && {
    on_change_ = std::make_shared<ChangeFn>(std::move(f));
    return std::move(*this);
  }
  SelectableList&& on_activate(ActivateFn f) && {
    on_activate_ = std::make_shared<ActivateFn>(std::move(f));
    return std::move(*this);
  }
  // The owner keeps the selection: each frame shows exactly these ids, whatever was picked before.
  SelectableList&& selected(std::vector<std::string> ids) && {
    selected_ = std::move(ids);
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::vector<ListRow> rows_;
  std::optional<std::string> title_;
  bool multiple_ = false;
  bool activate_on_click_ = false;
  bool fill_ = false;
  std::optional<std::vector<std::string>> selected_;
  std::shared_ptr<ChangeFn> on_change_;
  std::shared_ptr<ActivateFn> on_activate_;
};

}  // namespace orv_tavu_component::lists::select
