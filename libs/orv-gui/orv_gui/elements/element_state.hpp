// Element state: values kept for an element between frames, keyed by the element's id path (its
// entry in the window's path table), the value's type and an optional word ("focus", "scroll",
// ...), created on first use. Frame-lifetime state is dropped after the first frame of its window
// that did not draw that id path; window-lifetime state lives until the window closes, and keeps
// its path's entry. Values may be entities: the store holds them.
#pragma once

#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/elements/path_table.hpp>

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace orv_gui {

enum class StateLifetime : uint8_t { Frame, Window };

class ElementStateStore {
 public:
  explicit ElementStateStore(PathTable& paths) : paths_(paths) {}
  ElementStateStore(const ElementStateStore&) = delete;
  ElementStateStore& operator=(const ElementStateStore&) = delete;

  // The value under (path, T, word), made by init() when absent; `path` is an entry of the table.
  template <typename T, typename Init>
  T& get_or_insert(uint32_t path, std::string_view word, StateLifetime lifetime, Init&& init) {
    Key key{path, std::type_index(typeid(T)), std::string(word)};
    auto it = slots_.find(key);
    if (it == slots_.end()) {
      Slot slot;
      slot.value = std::shared_ptr<void>(new T(std::forward<Init>(init)()), [](void* p) { delete static_cast<T*>(p); });
      slot.lifetime = lifetime;
      it = slots_.emplace(std::move(key), std::move(slot)).first;
      paths_.pin(path);
    }
    return *static_cast<T*>(it->second.value.get());
  }
  template <typename T>
  T* find(uint32_t path, std::string_view word = {}) const {
    auto it = slots_.find(Key{path, std::type_index(typeid(T)), std::string(word)});
    return it == slots_.end() ? nullptr : static_cast<T*>(it->second.value.get());
  }
  template <typename T>
  T* find(const ElementPath& path, std::string_view word = {}) const {
    const uint32_t at = paths_.find(path);
    return at == PathTable::kNone ? nullptr : find<T>(at, word);
  }

  // A frame drew an element with this path.
  void mark_drawn(uint32_t path) { paths_.mark_drawn(path); }
  bool drawn_this_frame(const ElementPath& path) const {
    const uint32_t at = paths_.find(path);
    return at != PathTable::kNone && paths_.drawn_this_frame(at);
  }
  // The frame is over: frame-lifetime state of paths it did not draw goes.
  void end_frame();
  size_t size() const { return slots_.size(); }

 private:
  struct Key {
    uint32_t path;
    std::type_index type;
    std::string word;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<uint32_t>{}(k.path) ^ (k.type.hash_code() * 31) ^ (std::hash<std::string>{}(k.word) << 1);
    }
  };
  struct Slot {
    std::shared_ptr<void> value;
    StateLifetime lifetime = StateLifetime::Frame;
  };
  PathTable& paths_;
  std::unordered_map<Key, Slot, KeyHash> slots_;
};

}  // namespace orv_gui
