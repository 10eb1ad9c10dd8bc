// The uniform list element: `count` rows of one height, of which only those in view are built,
// each placed at its offset inside the list's clipped box. The scroll handle is element state
// under the list's id (or the one the caller tracks), so the offset persists across frames. The
// rows in view follow from the list's height in the last frame (the window's height before the
// first); when the height found differs, another frame is asked for. Both lists scroll by the
// wheel like the scroll containers, a line of the wheel one row of the uniform list and the line
// height of its text style in the variable one, and the wheel stops at a list whose rows
// overflow it, even at its end.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/list.hpp>
#include <orv_gui/style/style.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace orv_gui {

class UniformList : public Element {
 public:
  // `build(first, last)` gives the elements of rows [first, last), in order.
  using Builder = std::function<std::vector<AnyElement>(size_t first, size_t last)>;
  UniformList(ElementId id, size_t count, float row_height, Builder build)
      : id_(std::move(id)), count_(count), row_height_(row_height), build_(std::move(build)) {}

  UniformList&& track_scroll(UniformListScrollHandle handle) && {
    handle_ = std::move(handle);
    return std::move(*this);
  }
  template <typename F>
  UniformList&& with_style(F&& f) && {
    f(style_);
    return std::move(*this);
  }

  LayoutId request_layout(ElementContext& cx) override;
  void prepaint(ElementContext& cx) override;
  void paint(ElementContext& cx) override;

 private:
  ElementId id_;
  size_t count_;
  float row_height_;
  Builder build_;
  std::optional<UniformListScrollHandle> handle_;
  StyleRefinement style_;
  std::vector<AnyElement> rows_;
  float assumed_height_ = 0;
  LayoutId layout_ = kNoLayoutNode;
};

inline UniformList uniform_list(ElementId id, size_t count, float row_height, UniformList::Builder build) {
  return UniformList(std::move(id), count, row_height, std::move(build));
}

// The variable-height list element over a ListState the caller owns: items are measured through
// `measure(index, width)` only in and around view and built through `build(index)` only when
// placed. Like the uniform list it places with the last frame's viewport (the window's before the
// first) and asks for another frame when the viewport it finds differs.
class VariableList : public Element {
 public:
  using Measure = std::function<float(size_t index, float width)>;
  using Build = std::function<AnyElement(size_t index)>;
  VariableList(ElementId id, std::shared_ptr<ListState> state, Measure measure, Build build)
      : id_(std::move(id)), state_(std::move(state)), measure_(std::move(measure)), build_(std::move(build)) {}
  template <typename F>
  VariableList&& with_style(F&& f) && {
    f(style_);
    return std::move(*this);
  }

  LayoutId request_layout(ElementContext& cx) override;
  void prepaint(ElementContext& cx) override;
  void paint(ElementContext& cx) override;

 private:
  ElementId id_;
  std::shared_ptr<ListState> state_;
  Measure measure_;
  Build build_;
  StyleRefinement style_;
  std::vector<AnyElement> items_;
  Bounds assumed_;
  LayoutId layout_ = kNoLayoutNode;
};

inline VariableList list(ElementId id, std::shared_ptr<ListState> state, VariableList::Measure measure,
                         VariableList::Build build) {
  return VariableList(std::move(id), std::move(state), std::move(measure), std::move(build));
}

}  // namespace orv_gui
