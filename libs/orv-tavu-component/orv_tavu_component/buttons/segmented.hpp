// `SegmentedControl`: a strip of mutually exclusive segments with a thumb that glides (320 ms
// spring) to the selected one. When every segment has an icon and the strip is narrower than its
// labelled width, the segments show their icons only, with the labels as tooltips.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_tavu_component/buttons/button.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::buttons::segmented {

inline constexpr std::string_view log_target = "orv_tavu_component::buttons::segmented";

struct Segment {
  std::string key;
  std::string label;
  IconName icon = IconName::None;
};

using SelectFn = std::function<void(const std::string&, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&)>;

// The thumb's damped spring: overshoots a little near the middle, 1 from t = 1 on.
float spring(float t);

class SegmentedControl : public primitives::Composed {
 public:
  SegmentedControl(orv_gui::ElementId id, std::vector<Segment> segments) : segments_(std::move(segments)), id_(std::move(id)) {}

  SegmentedControl&& selected(std::string key) && {
    selected_ = std::move(key);
    return std::move(*this);
  }
  SegmentedControl&& on_select(SelectFn f) && {
    on_select_ = std::make_shared<SelectFn>(std::move(f));
    return std::move(*this);
  }
  SegmentedControl&& size(ButtonSize s) && {
    size_ = s;
    return std::move(*this);
  }


 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::vector<Segment> segments_;
  orv_gui::ElementId id_;
  std::optional<std::string> selected_;
  std::shared_ptr<SelectFn> on_select_;
  ButtonSize size_ = ButtonSize::Medium;
};

}  // namespace orv_tavu_component::buttons::segmented
