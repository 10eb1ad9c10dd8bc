// `ThreeWayMerge`: the regions of a merge as three aligned columns (ours, base, theirs) in a
// virtual list, a header row before every conflict with buttons that take ours, theirs or both.
// The element keeps nothing: the owner keeps the regions and the choices and is told of a press.
#pragma once

#include <orv_tavu_component/git/merge.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_id.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orv_gui {
class App;
class Window;
}  // namespace orv_gui

namespace orv_tavu_component::git {

// One row of the view: a conflict's header, or one line position of a region.
namespace row {
struct ConflictHeader {
  uint64_t conflict = 0;
  bool operator==(const ConflictHeader&) const = default;
};
struct Line {
  std::optional<std::string> ours, base, theirs;  // without their line breaks
  RegionKind kind = RegionKind::Unchanged;
  bool operator==(const Line&) const = default;
};
}  // namespace row
using MergeRow = std::variant<row::ConflictHeader, row::Line>;

std::vector<MergeRow> merge_rows(const std::vector<MergeRegion>& regions);

using TakeCallback = std::function<void(uint64_t conflict, TakeSide side, orv_gui::Window&, orv_gui::App&)>;

class ThreeWayMerge : public primitives::Composed {
 public:
  // `labels` are the column titles of ours, base and theirs.
  ThreeWayMerge(orv_gui::ElementId id, std::shared_ptr<const std::vector<MergeRegion>> regions,
                std::array<std::string, 3> labels, MergeChoices choices, std::shared_ptr<const TakeCallback> on_take)
      : id_(std::move(id)), regions_(std::move(regions)), labels_(std::move(labels)), choices_(std::move(choices)),
        on_take_(std::move(on_take)) {}

  // The elements of rows [first, last).
  static std::vector<orv_gui::AnyElement> rows(const orv_gui::App& cx, const orv_gui::ElementId& id,
                                               const std::vector<MergeRow>& rows, const MergeChoices& choices,
                                               const std::shared_ptr<const TakeCallback>& on_take, float row_height,
                                               size_t first, size_t last);

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::shared_ptr<const std::vector<MergeRegion>> regions_;
  std::array<std::string, 3> labels_;
  MergeChoices choices_;
  std::shared_ptr<const TakeCallback> on_take_;
};

}  // namespace orv_tavu_component::git
