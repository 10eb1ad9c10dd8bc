// Result<T>: a value or an orv::Error, over tl::expected (libstdc++ 12's std::expected lacks the
// monadic calls and does not build under clang 14). ORV_TRY returns early with the error.
#pragma once

#include <orv/error.hpp>

#include <fmt/core.h>
#include <tl/expected.hpp>

namespace orv {

template <typename T = void>
using Result = tl::expected<T, Error>;

using Unexpected = tl::unexpected<Error>;

// fail(kind, "text {}", args): the failure value of any Result.
template <typename... Args>
Unexpected fail(ErrorKind kind, fmt::format_string<Args...> text, Args&&... args) {
  return Unexpected(Error(kind, fmt::format(text, std::forward<Args>(args)...)));
}
inline Unexpected fail(Error e) { return Unexpected(std::move(e)); }
inline Unexpected fail_errno(int err) { return Unexpected(Error::from_errno(err)); }
inline Unexpected fail_errno(int err, std::string_view path) { return Unexpected(Error::from_errno(err, path)); }

// Adds a context sentence to the error of a failed result.
template <typename T>
Result<T> with_context(Result<T> r, std::string ctx) {
  if (!r) return Unexpected(std::move(r).error().context(std::move(ctx)));
  return r;
}

namespace detail {
template <typename T>
T take_value(Result<T>&& r) { return std::move(*r); }
inline void take_value(Result<void>&&) {}
}  // namespace detail

}  // namespace orv

// ORV_TRY(expr): the value of a Result, or return its error from the enclosing function.
// A GNU statement expression, which g++ and clang both accept.
#define ORV_TRY(...)                                                  \
  ({                                                                  \
    auto orv_try_result_ = (__VA_ARGS__);                           \
    if (!orv_try_result_) return ::orv::Unexpected(std::move(orv_try_result_).error()); \
    ::orv::detail::take_value(std::move(orv_try_result_));                               \
  })

// ORV_TRY_CTX(expr, ctx): the same, wrapping the error in a context sentence first.
#define ORV_TRY_CTX(expr, ctx)                                        \
  ({                                                                  \
    auto orv_try_result_ = (expr);                                  \
    if (!orv_try_result_) return ::orv::Unexpected(std::move(orv_try_result_).error().context(ctx)); \
    ::orv::detail::take_value(std::move(orv_try_result_));                               \
  })
