// `FileTree`: relative paths shown as a folder tree under a filter field, handed to a `Tree`. The
// filter's text and the selection live in element state under the component's id ("filter",
// "picked"); the folder model is rebuilt from the paths, marks and filter, and kept while none of
// the three changes, so a scroll or a hover does not sort the paths again.
#pragma once

#include <orv_tavu_component/lists/files/model.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/style/style.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::lists::files {

inline constexpr std::string_view files_log_target = "orv_tavu_component::lists::files";

class FileTree : public orv_gui::Element {
 public:
  FileTree(orv_gui::ElementId id, std::vector<std::string> paths)
      : id_(std::move(id)), paths_(std::make_shared<const std::vector<std::string>>(std::move(paths))) {}
  // Paths the owner keeps between frames: the same list is recognised without comparing it.
  FileTree(orv_gui::ElementId id, std::shared_ptr<const std::vector<std::string>> paths)
      : id_(std::move(id)), paths_(std::move(paths)) {}
  FileTree&& marks(std::vector<FileMark> m) && {
    marks_ = std::move(m);
    return std::move(*this);
  }
  template <typename F>
  FileTree&& with_style(F&& f) && {
    style_ = std::forward<F>(f);
    return std::move(*this);
  }
  FileTree&& on_open(std::function<void(std::string, orv_gui::Window&, orv_gui::App&)> f) && {
    on_open_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 private:
  orv_gui::ElementId id_;
  std::shared_ptr<const std::vector<std::string>> paths_;
  std::vector<FileMark> marks_;
  std::shared_ptr<std::function<void(std::string, orv_gui::Window&, orv_gui::App&)>> on_open_;
  std::function<void(orv_gui::StyleRefinement&)> style_;
  orv_gui::AnyElement built_;
};

}  // namespace orv_tavu_component::lists::files
