// Element ids: a text ("toast-viewport"), a named number (("row", 3)), or the scope of a view
// entity, which the frame pushes for every view it renders so that equal ids in two views stay
// apart. A child id is a fixed name under its parent's id (("left-panel", "edge")). The path of an
// element is the ids of its ancestors that have one, then its own; it keys element state.
//
// Debug notation, used in logs and the inspection dump: text ids as written, named numbers as
// "row:3", a view's scope as "@12" (its entity id), child ids and paths joined with "/".
#pragma once

#include <orv_gui/runtime/entity.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv_gui {

class ElementId {
 public:
  struct Segment {
    enum class Kind : uint8_t { Text, Named, View };
    Kind kind = Kind::Text;
    std::string name;
    int64_t number = 0;  // Named: the number; View: the entity id
    bool operator==(const Segment&) const = default;
  };

  ElementId() = default;
  ElementId(const char* text) : ElementId(std::string(text)) {}  // NOLINT: ids are written as texts
  ElementId(std::string text) { segments_.push_back({Segment::Kind::Text, std::move(text), 0}); }  // NOLINT
  ElementId(std::string name, int64_t number) {
    segments_.push_back({Segment::Kind::Named, std::move(name), number});
  }
  static ElementId view_scope(EntityId entity);
  // A name scoped by an entity (a text input's "input-clear"), distinct for every entity.
  static ElementId scoped(EntityId entity, std::string name) { return view_scope(entity).child(std::move(name)); }

  // A fixed name (or named number) under this id.
  ElementId child(std::string name) const;
  ElementId child(std::string name, int64_t number) const;

  bool empty() const { return segments_.empty(); }
  const std::vector<Segment>& segments() const { return segments_; }
  bool is_view_scope() const { return segments_.size() == 1 && segments_[0].kind == Segment::Kind::View; }
  std::string debug() const;
  bool operator==(const ElementId&) const = default;
  size_t hash() const;

 private:
  std::vector<Segment> segments_;
};

// The ids from the window's root down to an element.
struct ElementPath {
  std::vector<ElementId> ids;
  bool operator==(const ElementPath&) const = default;
  std::string debug() const;
  size_t hash() const;
};

}  // namespace orv_gui

template <>
struct std::hash<orv_gui::ElementId> {
  size_t operator()(const orv_gui::ElementId& id) const { return id.hash(); }
};
template <>
struct std::hash<orv_gui::ElementPath> {
  size_t operator()(const orv_gui::ElementPath& p) const { return p.hash(); }
};
