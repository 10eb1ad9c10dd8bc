// `Sections` and `Anchor`: a scrolling column whose content carries named positions. Each anchor
// records where it was laid out into its `Sections` entity, only when that changed, so a table of
// contents can tell which section lies where and scroll to one through the column's handle.
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/scroll.hpp>
#include <orv_gui/runtime/entity.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv_tavu_component::navigation::toc {

struct AnchorRecord {
  std::string id;
  orv_gui::Bounds bounds;
};

struct Sections {
  orv_gui::ElementId id;
  orv_gui::ScrollHandle scroll;
  // Builds the content of each drawing; the anchors lie in it.
  std::function<std::vector<orv_gui::AnyElement>(orv_gui::Window&, orv_gui::App&)> content;
  // One record per anchor id, in the order the anchors were first seen.
  std::vector<AnchorRecord> anchors;

  const AnchorRecord* anchor(std::string_view id) const;
  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::Context<Sections>& cx);
};

// Records `bounds` for `id`: nothing when they are already so; else the first record of that id
// takes them (or a new one is added) and the entity is told. True when anything changed.
bool record_anchor(std::vector<AnchorRecord>& anchors, const std::string& id, orv_gui::Bounds bounds);

// Wraps one child under the element id `id` and records the child's laid-out bounds into the
// `Sections` under the same id. The child is laid out and drawn as if unwrapped.
class Anchor : public orv_gui::Element {
 public:
  Anchor(std::string id, orv_gui::WeakEntity<Sections> sections, orv_gui::AnyElement child)
      : id_(std::move(id)), sections_(std::move(sections)), child_(std::move(child)) {}

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override;
  void paint(orv_gui::ElementContext& cx) override;

 private:
  std::string id_;
  orv_gui::WeakEntity<Sections> sections_;
  orv_gui::AnyElement child_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
};

}  // namespace orv_tavu_component::navigation::toc
