// Focus handles: created per entity or per element state, tracked by the element that is focused
// when they are. Handles compare by identity; a weak handle of a vanished element reads as none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace orv_gui {

class WeakFocusHandle;

class FocusHandle {
 public:
  // A new handle; not a tab stop.
  FocusHandle();
  uint64_t id() const { return s_->id; }

  bool is_tab_stop() const { return s_->tab_stop; }
  int tab_index() const { return s_->tab_index; }
  // Chained setters: `FocusHandle().tab_stop(true).tab_index(1)`.
  FocusHandle& tab_stop(bool on) {
    s_->tab_stop = on;
    return *this;
  }
  FocusHandle& tab_index(int i) {
    s_->tab_index = i;
    return *this;
  }

  WeakFocusHandle downgrade() const;
  bool operator==(const FocusHandle& o) const { return s_ == o.s_; }

 private:
  struct State {
    uint64_t id;
    bool tab_stop = false;
    int tab_index = 0;
  };
  explicit FocusHandle(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<State> s_;
  friend class WeakFocusHandle;
};

class WeakFocusHandle {
 public:
  WeakFocusHandle() = default;
  std::optional<FocusHandle> upgrade() const {
    auto s = s_.lock();
    if (!s) return std::nullopt;
    return FocusHandle(std::move(s));
  }
  bool is(const FocusHandle& h) const { return !s_.expired() && s_.lock() == h.s_; }

 private:
  explicit WeakFocusHandle(std::weak_ptr<FocusHandle::State> s) : s_(std::move(s)) {}
  std::weak_ptr<FocusHandle::State> s_;
  friend class FocusHandle;
};

inline WeakFocusHandle FocusHandle::downgrade() const { return WeakFocusHandle(s_); }

}  // namespace orv_gui
