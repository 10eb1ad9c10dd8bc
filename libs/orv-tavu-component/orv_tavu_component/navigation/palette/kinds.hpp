// `CommandPalette`: the palette of commands. With an empty query it shows the recent commands
// under "Recent", then every group as given; with a query, the groups ranked by the matcher. Its
// query field is element state under its id ("query") and lives while it is drawn every frame, so
// a palette opened again starts empty. It never closes itself: it asks its owner through
// `on_close`, and reports a pick through `on_pick` after that.
#pragma once

#include <orv_tavu_component/navigation/palette/list.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::navigation::palette {

inline constexpr std::string_view kinds_log_target = "orv_tavu_component::navigation::palette::kinds";

// The sections an empty query shows: the recent items (first match by id, in the recent order,
// under `recent_title`), then each group with items, unsorted. Recent ids no item has are left out
// and returned in `gone`.
struct BrowseSections {
  std::vector<PaletteSection> sections;
  std::vector<std::string> gone;
};
BrowseSections browse_sections(const std::vector<PaletteGroup>& groups, const std::vector<std::string>& recent,
                               const std::string& recent_title);

class CommandPalette : public primitives::Composed {
 public:
  CommandPalette(orv_gui::ElementId id, CloseFn on_close)
      : id_(std::move(id)), on_close_(std::make_shared<CloseFn>(std::move(on_close))) {}

  CommandPalette&& group(std::optional<std::string> title, std::vector<PaletteItem> items) && {
    groups_.push_back(PaletteGroup{std::move(title), std::move(items)});
    return std::move(*this);
  }
  CommandPalette&& recent(std::vector<std::string> ids) && {
    recent_ = std::move(ids);
    return std::move(*this);
  }
  CommandPalette&& on_pick(PickFn f) && {
    on_pick_ = std::make_shared<PickFn>(std::move(f));
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::shared_ptr<CloseFn> on_close_;
  std::vector<PaletteGroup> groups_;
  std::vector<std::string> recent_;
  std::shared_ptr<PickFn> on_pick_;
};

}  // namespace orv_tavu_component::navigation::palette
