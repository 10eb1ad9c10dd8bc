// Element state: values kept for an element between frames, keyed by the element's id path, the
// value's type and an optional word ("focus", "scroll", ...), created on first use. Frame-lifetime
// state is dropped after the first frame of its window that did not draw that id path; window-
// lifetime state lives until the window closes. Values may be entities: the store holds them.
#pragma once

#include <orv_gui/elements/element_id.hpp>

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace orv_gui {

enum class StateLifetime : uint8_t { Frame, Window };

class ElementStateStore {
 public:
  // The value under (path, T, word), made by init() when absent.
  template <typename T, typename Init>
  T& get_or_insert(const ElementPath& path, std::string_view word, StateLifetime lifetime, Init&& init) {
    Key key{path, std::type_index(typeid(T)), std::string(word)};
    auto it = slots_.find(key);
    if (it == slots_.end()) {
      Slot slot;
      slot.value = std::shared_ptr<void>(new T(std::forward<Init>(init)()), [](void* p) { delete static_cast<T*>(p); });
      slot.lifetime = lifetime;
      it = slots_.emplace(std::move(key), std::move(slot)).first;
    }
    return *static_cast<T*>(it->second.value.get());
  }
  template <typename T>
  T* find(const ElementPath& path, std::string_view word = {}) const {
    auto it = slots_.find(Key{path, std::type_index(typeid(T)), std::string(word)});
    return it == slots_.end() ? nullptr : static_cast<T*>(it->second.value.get());
  }

  // A frame drew an element with this path.
  void mark_drawn(const ElementPath& path) { drawn_.insert(path); }
  bool drawn_this_frame(const ElementPath& path) const { return drawn_.contains(path); }
  // The frame is over: frame-lifetime state of paths it did not draw goes.
  void end_frame();
  size_t size() const { return slots_.size(); }

 private:
  struct Key {
    ElementPath path;
    std::type_index type;
    std::string word;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return k.path.hash() ^ (k.type.hash_code() * 31) ^ (std::hash<std::string>{}(k.word) << 1);
    }
  };
  struct Slot {
    std::shared_ptr<void> value;
    StateLifetime lifetime = StateLifetime::Frame;
  };
  std::unordered_map<Key, Slot, KeyHash> slots_;
  std::unordered_set<ElementPath> drawn_;
};

}  // namespace orv_gui
