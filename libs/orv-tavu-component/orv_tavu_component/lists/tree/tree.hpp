// `Tree`: the tree list drawn from the owner's nodes every frame. Only the rows in view are built
// (a uniform list); what lasts between frames is element state under the tree's id: its focus
// handle, its open list (seeded by the owner), and the `Nav` with the ids already asked for, the
// cursor, the anchor of range selections and the list's scroll handle. Every change the user asks
// for goes to the owner's callbacks, except opening and closing, which the tree keeps itself.
#pragma once

#include <orv_tavu_component/lists/tree/model.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/style/style.hpp>
#include <orv_gui/elements/list.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::lists::tree {

inline constexpr std::string_view tree_log_target = "orv_tavu_component::lists::tree";

struct Nav {
  std::unordered_set<std::string> asked;
  std::size_t cursor = 0;
  std::size_t anchor = 0;
  orv_gui::UniformListScrollHandle scroll;
  std::optional<std::string> renaming;
  // Where a row dragged over the tree would land.
  std::optional<std::pair<std::string, DropPlace>> drop_target;
};

// What a dragged row carries: its id and label, and the tree it comes from (drops are taken only
// from the same tree).
struct TreeDrag {
  std::string id;
  std::string label;
  std::uint64_t tree = 0;
};

template <typename... A>
using TreeFn = std::shared_ptr<std::function<void(A..., orv_gui::Window&, orv_gui::App&)>>;

// Tree rows are 1.5 rem and 0.25 rem more per density step.
float tree_row_height_rem(std::uint8_t density);

class Tree : public orv_gui::Element {
 public:
  Tree(orv_gui::ElementId id, std::vector<TreeNode> nodes)
      : id_(std::move(id)), nodes_(std::make_shared<const std::vector<TreeNode>>(std::move(nodes))) {}
  // Nodes the owner keeps between frames, shared rather than copied.
  Tree(orv_gui::ElementId id, std::shared_ptr<const std::vector<TreeNode>> nodes)
      : id_(std::move(id)), nodes_(std::move(nodes)) {}

  Tree&& open(std::vector<std::string> ids) && {
    open_ = std::move(ids);
    return std::move(*this);
  }
  Tree&& selected(std::vector<std::string> ids) && {
    selected_ = std::move(ids);
    return std::move(*this);
  }
  Tree&& multiple(bool on) && {
    multiple_ = on;
    return std::move(*this);
  }
  Tree&& on_select(std::function<void(std::vector<std::string>, orv_gui::Window&, orv_gui::App&)> f) && {
    on_select_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }
  Tree&& on_activate(std::function<void(std::string, orv_gui::Window&, orv_gui::App&)> f) && {
    on_activate_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }
  Tree&& on_load(std::function<void(std::string, orv_gui::Window&, orv_gui::App&)> f) && {
    on_load_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }
  // Rows show check boxes, and the space key checks, only with a checked list.
  Tree&& checked(std::vector<std::string> ids) && {
    checked_ = std::move(ids);
    return std::move(*this);
  }
  Tree&& on_check(std::function<void(std::vector<std::string>, orv_gui::Window&, orv_gui::App&)> f) && {
    on_check_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }
  // Rows can be renamed in place only when this is set.
  Tree&& on_rename(std::function<void(std::string, std::string, orv_gui::Window&, orv_gui::App&)> f) && {
    on_rename_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }
  Tree&& on_drop(std::function<void(TreeDrag, std::string, DropPlace, orv_gui::Window&, orv_gui::App&)> f) && {
    on_drop_ = std::make_shared<decltype(f)>(std::move(f));
    return std::move(*this);
  }
  template <typename F>
  Tree&& with_style(F&& f) && {
    style_ = std::forward<F>(f);
    return std::move(*this);
  }

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override { built_.prepaint(cx); }
  void paint(orv_gui::ElementContext& cx) override { built_.paint(cx); }

 private:
  orv_gui::ElementId id_;
  std::shared_ptr<const std::vector<TreeNode>> nodes_;
  std::vector<std::string> open_;
  std::vector<std::string> selected_;
  bool multiple_ = false;
  TreeFn<std::vector<std::string>> on_select_;
  TreeFn<std::string> on_activate_;
  TreeFn<std::string> on_load_;
  std::optional<std::vector<std::string>> checked_;
  TreeFn<std::vector<std::string>> on_check_;
  TreeFn<std::string, std::string> on_rename_;
  TreeFn<TreeDrag, std::string, DropPlace> on_drop_;
  std::function<void(orv_gui::StyleRefinement&)> style_;
  orv_gui::AnyElement built_;
};

}  // namespace orv_tavu_component::lists::tree
