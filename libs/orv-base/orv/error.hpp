// The error value every failing operation returns: a kind, a short lower-case sentence, and the
// error it wraps. Printed whole, contexts come first: "ctx: cause".
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orv {

enum class ErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidData,
  InvalidInput,
  TimedOut,
  UnexpectedEof,
  Unsupported,
  Other,
};

// The kind's name in lower case words ("not found"), for logs and tests.
std::string_view error_kind_name(ErrorKind kind);

class Error {
 public:
  Error(ErrorKind kind, std::string message);

  // A system error: the C library's text with its first letter in lower case.
  static Error from_errno(int err);
  // A system error about a file: "{path}: {text}".
  static Error from_errno(int err, std::string_view path);

  ErrorKind kind() const { return kind_; }
  // This error's own sentence, without the errors it wraps.
  const std::string& message() const { return message_; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // The system error number when this error (or the one it wraps) came from one, else 0.
  int os_error() const;

  // Wraps this error under a context sentence; the kind is kept.
  Error context(std::string ctx) const&;
  Error context(std::string ctx) &&;

  // The whole chain, "ctx: cause: cause".
  std::string text() const;

  bool operator==(const Error& other) const { return text() == other.text() && kind_ == other.kind_; }

 private:
  ErrorKind kind_;
  std::string message_;
  std::shared_ptr<const Error> cause_;
  int errno_ = 0;
};

// The C library's text for an error number, first letter in lower case.
std::string errno_text(int err);
// The kind a system error number belongs to.
ErrorKind errno_kind(int err);

}  // namespace orv
