// A subscription value: dropping it ends the observer, subscriber or hook it stands for;
// detach() keeps that alive for as long as the entities it involves exist.
#pragma once

#include <memory>
#include <utility>

namespace orv_gui {

namespace detail {
struct Handler;
}

class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::weak_ptr<detail::Handler> h) : h_(std::move(h)) {}
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      end();
      h_ = std::move(o.h_);
    }
    return *this;
  }
  ~Subscription() { end(); }

  void detach() && { h_.reset(); }

 private:
  void end();
  std::weak_ptr<detail::Handler> h_;
};

}  // namespace orv_gui
