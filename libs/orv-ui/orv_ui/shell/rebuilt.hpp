// `x = rebuilt(std::move(x).setter(...))`: a builder's setter hands back `x` itself, and assigning
// that straight to `x` would move it into itself and leave it empty; this makes a new value first.
#pragma once

#include <type_traits>
#include <utility>

namespace orv_ui::shell {

template <typename T>
std::remove_cvref_t<T> rebuilt(T&& built) {
  return std::remove_cvref_t<T>(std::forward<T>(built));
}

}  // namespace orv_ui::shell
