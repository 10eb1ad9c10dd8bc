// A window's interned element paths: one entry per id path its frames reach (its parent's entry and
// its own id), so that a path is a small handle, equal paths give the same handle across frames,
// and a path's hash and debug notation are worked out once. An entry goes at the end of the first
// frame that did not reach it, unless element state still holds it or a kept entry lies under it.
#pragma once

#include <orv_gui/elements/element_id.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv_gui {

class PathTable;

// A path of a window's table, valid until its entry goes (the end of the first frame after the
// last that reached it); reading a handle whose entry went stops the program.
class PathRef {
 public:
  PathRef() = default;
  // The ids, as a value of their own.
  ElementPath path() const;
  // The last id; the root path (no ids) has none.
  const ElementId& id() const;
  size_t depth() const;
  // Debug notation, as ElementPath::debug() writes it.
  const std::string& debug() const;
  // True when `ancestor` is this path or one of its prefixes.
  bool is_within(const PathRef& ancestor) const;
  uint32_t index() const { return index_; }
  bool operator==(const PathRef& o) const { return table_ == o.table_ && index_ == o.index_; }

 private:
  friend class PathTable;
  PathRef(const PathTable* table, uint32_t index, uint32_t serial) : table_(table), index_(index), serial_(serial) {}
  const PathTable& table() const;
  const PathTable* table_ = nullptr;
  uint32_t index_ = 0;
  uint32_t serial_ = 0;
};

class PathTable {
 public:
  static constexpr uint32_t kRoot = 0;
  static constexpr uint32_t kNone = UINT32_MAX;

  PathTable();
  PathTable(const PathTable&) = delete;
  PathTable& operator=(const PathTable&) = delete;

  // The path of `id` under `parent`, made when new; either way it is reached in this frame.
  uint32_t child(uint32_t parent, const ElementId& id);
  // The entry of a whole path, or kNone; makes nothing.
  uint32_t find(const ElementPath& path) const;
  PathRef ref(uint32_t i) const { return PathRef(this, i, entries_[i].serial); }

  uint32_t parent(uint32_t i) const { return entries_[i].parent; }
  uint32_t depth(uint32_t i) const { return entries_[i].depth; }
  // A hash of the ids from the root; equal paths hash alike in every window.
  uint64_t hash(uint32_t i) const { return entries_[i].hash; }
  const ElementId& id(uint32_t i) const { return entries_[i].id; }
  // Debug notation of the whole path and of its last id, made on first use and kept; the
  // reference holds until the next entry is made.
  const std::string& debug(uint32_t i) const;
  const std::string& id_debug(uint32_t i) const;
  ElementPath path(uint32_t i) const;
  // True when `ancestor` is `i` or a prefix of it.
  bool is_within(uint32_t i, uint32_t ancestor) const;

  // Drawn: reached while the frame requests layout, which is what keeps frame-lifetime state.
  void mark_drawn(uint32_t i) { entries_[i].drawn = frame_; }
  bool drawn_this_frame(uint32_t i) const { return entries_[i].drawn == frame_; }
  // Element state held under a path keeps its entry.
  void pin(uint32_t i) { ++entries_[i].pins; }
  void unpin(uint32_t i) { --entries_[i].pins; }

  void begin_frame() { ++frame_; }
  // Entries this frame did not reach go, unless pinned or under a kept entry.
  void end_frame();
  // Live entries, the root's included.
  size_t size() const { return entries_.size() - free_.size(); }
  // One more than the highest index in use: the size of an array indexed by entry.
  size_t span() const { return entries_.size(); }

 private:
  friend class PathRef;
  struct Entry {
    ElementId id;
    uint64_t hash = 0;
    uint32_t parent = kNone;
    uint32_t depth = 0;
    uint32_t children = 0;  // live entries whose parent this is
    uint32_t pins = 0;
    uint32_t serial = 0;  // counts the entry's reuses, so that an old handle is told apart
    uint64_t seen = 0;
    uint64_t drawn = 0;
    bool live = false;
    mutable bool has_debug = false, has_id_debug = false;
    mutable std::string debug, id_debug;
  };
  void drop(uint32_t i);
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;
  std::unordered_multimap<uint64_t, uint32_t> by_hash_;
  uint64_t frame_ = 1;
};

}  // namespace orv_gui
