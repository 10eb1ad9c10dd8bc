/*
 * Builds, prints and hashes element ids, each a list of segments, and paths, each a list of ids; a
 * child id copies its parent's segments and appends one, leaving the parent unchanged.
 */
#include <orv_gui/elements/element_id.hpp>

#include <fmt/core.h>

namespace orv_gui {

namespace {
// The result depends on the order of the calls, so the same segments in another order generally
// hash differently.
size_t mix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }
}  // namespace

ElementId ElementId::view_scope(EntityId entity) {
  ElementId id;
  id.segments_.push_back({Segment::Kind::View, {}, static_cast<int64_t>(entity)});
  return id;
}

ElementId ElementId::child(std::string name) const {
  ElementId id = *this;
  id.segments_.push_back({Segment::Kind::Text, std::move(name), 0});
  return id;
}

ElementId ElementId::child(std::string name, int64_t number) const {
  ElementId id = *this;
  id.segments_.push_back({Segment::Kind::Named, std::move(name), number});
  return id;
}

// For reading, not for keys: the text id "a/b" and the child "b" of "a" print alike but compare
// unequal.
std::string ElementId::debug() const {
  std::string out;
  for (const Segment& s : segments_) {
    if (!out.empty()) out += '/';
    switch (s.kind) {
      case Segment::Kind::Text: out += s.name; break;
      case Segment::Kind::Named: out += fmt::format("{}:{}", s.name, s.number); break;
      case Segment::Kind::View: out += fmt::format("@{}", s.number); break;
    }
  }
  return out;
}

// The kind is mixed in too, so the text "row" and the named ("row", 0) feed different values.
size_t ElementId::hash() const {
  size_t h = segments_.size();
  for (const Segment& s : segments_) {
    h = mix(h, static_cast<size_t>(s.kind));
    h = mix(h, std::hash<std::string>{}(s.name));
    h = mix(h, std::hash<int64_t>{}(s.number));
  }
  return h;
}

std::string ElementPath::debug() const {
  std::string out;
  for (const ElementId& id : ids) {
    if (!out.empty()) out += '/';
    out += id.debug();
  }
  return out;
}

size_t ElementPath::hash() const {
  size_t h = ids.size();
  for (const ElementId& id : ids) h = mix(h, id.hash());
  return h;
}

}  // namespace orv_gui
