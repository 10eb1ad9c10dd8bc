// The window's command palette until the kit's palette view lands: a card over the page listing
// its groups and the recent ids, walked with the arrow keys, picked with Enter or a press, and
// closed with Escape. It takes the keyboard focus while it is open.
#pragma once

#include <orv_tavu_component/navigation/palette/match.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <functional>
#include <string>
#include <vector>

namespace orv_ui::shell {

using orv_tavu_component::navigation::palette::PaletteGroup;
using orv_tavu_component::navigation::palette::PaletteItem;

class CommandPalette : public orv_tavu_component::primitives::Composed {
 public:
  using Dismiss = std::function<void(orv_gui::Window&, orv_gui::App&)>;
  using Pick = std::function<void(const std::string& id, orv_gui::Window&, orv_gui::App&)>;

  CommandPalette(std::string id, Dismiss on_dismiss) : id_(std::move(id)), on_dismiss_(std::move(on_dismiss)) {}
  CommandPalette&& group(std::string label, std::vector<PaletteItem> items) &&;
  // Ids shown first under "Recent", newest first; ids no group holds are left out.
  CommandPalette&& recent(std::vector<std::string> ids) &&;
  CommandPalette&& on_pick(Pick pick) &&;

  // The rows in the order they are drawn and walked: the recent ones, then the groups'.
  std::vector<PaletteItem> rows() const;

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::string id_;
  Dismiss on_dismiss_;
  Pick on_pick_;
  std::vector<PaletteGroup> groups_;
  std::vector<std::string> recent_;
};

}  // namespace orv_ui::shell
