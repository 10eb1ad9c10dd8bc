/*
 * Stores paths as a tree of entries in one vector, linked to their parents by index and looked up
 * through a multimap from path hash to index. child() finds or makes an entry and stamps it with
 * the current frame; end_frame() frees those with an older stamp that nothing holds. Freed slots
 * are reused, so a PathRef also carries the slot's serial. end_frame() compares stamps with the
 * current frame number, so it belongs after the frame's child() calls and before the next
 * begin_frame().
 */
#include <orv_gui/elements/path_table.hpp>

#include <orv/stop.hpp>

namespace orv_gui {

namespace {

// Mixes the parent's hash in, so the same id under different parents normally hashes differently.
// Collisions do no harm: the lookups also compare parent and id.
uint64_t hash_under(uint64_t parent, const ElementId& id) {
  return parent ^ (id.hash() + 0x9e3779b97f4a7c15ull + (parent << 6) + (parent >> 2));
}

}  // namespace

const PathTable& PathRef::table() const {
  ORV_ASSERT(table_ && table_->entries_[index_].live && table_->entries_[index_].serial == serial_,
             "an element path was read after its entry went");
  return *table_;
}

ElementPath PathRef::path() const { return table().path(index_); }
const ElementId& PathRef::id() const { return table().id(index_); }
size_t PathRef::depth() const { return table().depth(index_); }
const std::string& PathRef::debug() const { return table().debug(index_); }
bool PathRef::is_within(const PathRef& ancestor) const {
  // Indices mean something only within one table, so the tables are compared first.
  return table_ == ancestor.table_ && table().is_within(index_, ancestor.index_);
}

// The root sits at index 0 with an empty notation already marked as made, which is where the
// upward walk in debug() ends.
PathTable::PathTable() {
  Entry root;
  root.parent = kNone;
  root.live = true;
  root.has_debug = root.has_id_debug = true;
  entries_.push_back(std::move(root));
}

uint32_t PathTable::child(uint32_t parent, const ElementId& id) {
  const uint64_t h = hash_under(entries_[parent].hash, id);
  auto [from, to] = by_hash_.equal_range(h);
  for (auto it = from; it != to; ++it) {
    Entry& e = entries_[it->second];
    if (e.parent == parent && e.id == id) {
      e.seen = frame_;
      return it->second;
    }
  }
  uint32_t i;
  if (!free_.empty()) {
    // A reused slot keeps the serial that drop() raised, so handles to its former path still fail
    // the check.
    i = free_.back();
    free_.pop_back();
  } else {
    i = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  // Taken only after the vector may have grown, since growth would leave an earlier reference
  // dangling.
  Entry& e = entries_[i];
  e.id = id;
  e.hash = h;
  e.parent = parent;
  e.depth = entries_[parent].depth + 1;
  e.children = e.pins = 0;
  e.seen = frame_;
  // frame_ starts at 1, so 0 reads as not drawn.
  e.drawn = 0;
  e.live = true;
  e.has_debug = e.has_id_debug = false;
  ++entries_[parent].children;
  by_hash_.emplace(h, i);
  return i;
}

// Leaves the frame stamp alone, so looking a path up does not keep it. An empty path gives the
// root.
uint32_t PathTable::find(const ElementPath& path) const {
  uint32_t at = kRoot;
  for (const ElementId& id : path.ids) {
    const uint64_t h = hash_under(entries_[at].hash, id);
    auto [from, to] = by_hash_.equal_range(h);
    uint32_t next = kNone;
    for (auto it = from; it != to && next == kNone; ++it)
      if (entries_[it->second].parent == at && entries_[it->second].id == id) next = it->second;
    if (next == kNone) return kNone;
    at = next;
  }
  return at;
}

const std::string& PathTable::id_debug(uint32_t i) const {
  const Entry& e = entries_[i];
  if (!e.has_id_debug) {
    e.id_debug = e.id.debug();
    e.has_id_debug = true;
  }
  return e.id_debug;
}

const std::string& PathTable::debug(uint32_t i) const {
  // The ancestors still without their notation, nearest first, then filled from the top down:
  // a walk up the path, not a call per level.
  std::vector<uint32_t> missing;
  for (uint32_t at = i; !entries_[at].has_debug; at = entries_[at].parent) missing.push_back(at);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const Entry& e = entries_[*it];
    // Filled from the top down, the parent's notation is ready here. The root's is empty, so a
    // first-level id gets no leading slash: "a", then "a/b".
    const std::string& above = entries_[e.parent].debug;
    e.debug.clear();
    e.debug.reserve(above.size() + 1 + id_debug(*it).size());
    e.debug += above;
    if (!above.empty()) e.debug += '/';
    e.debug += id_debug(*it);
    e.has_debug = true;
  }
  return entries_[i].debug;
}

ElementPath PathTable::path(uint32_t i) const {
  ElementPath p;
  p.ids.resize(entries_[i].depth);
  // The walk meets the last id first, so depth picks the slot: at depth 3 it fills 2, 1, then 0.
  for (uint32_t at = i; at != kRoot; at = entries_[at].parent) p.ids[entries_[at].depth - 1] = entries_[at].id;
  return p;
}

bool PathTable::is_within(uint32_t i, uint32_t ancestor) const {
  // Lifts i to the ancestor's depth, where the two match only if the ancestor lies on i's path.
  const uint32_t depth = entries_[ancestor].depth;
  while (entries_[i].depth > depth) i = entries_[i].parent;
  return i == ancestor;
}

void PathTable::drop(uint32_t i) {
  // Going up: a parent left with no kept child, not reached and not pinned, goes too.
  while (i != kRoot) {
    Entry& e = entries_[i];
    if (!e.live || e.seen == frame_ || e.pins || e.children) return;
    auto [from, to] = by_hash_.equal_range(e.hash);
    for (auto it = from; it != to; ++it)
      if (it->second == i) {
        // Other entries can share the hash, so the one with this index is erased, not the whole
        // key.
        by_hash_.erase(it);
        break;
      }
    const uint32_t parent = e.parent;
    e.live = false;
    // Makes every handle to the old path stale before the slot can be reused.
    ++e.serial;
    e.id = ElementId();
    e.debug = std::string();
    e.id_debug = std::string();
    free_.push_back(i);
    --entries_[parent].children;
    i = parent;
  }
}

void PathTable::end_frame() {
  // Starts past the root. A parent visited before its last child is held by its child count, then
  // goes when that child's drop climbs to it; free slots return at once.
  for (uint32_t i = 1; i < entries_.size(); ++i) drop(i);
}

}  // namespace orv_gui
