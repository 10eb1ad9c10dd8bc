/*
 * Builds errors from a kind and a sentence or from a system error number, and links them into a
 * chain through cause_. Each context adds a new outermost error that keeps the kind, while the
 * number stays on the inner one; os_error and text walk the chain to gather what the outer error
 * alone does not hold.
 */
#include <orv/error.hpp>

#include <cerrno>
#include <cstring>

namespace orv {

std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return "not found";
    case ErrorKind::PermissionDenied: return "permission denied";
    case ErrorKind::AlreadyExists: return "already exists";
    case ErrorKind::InvalidData: return "invalid data";
    case ErrorKind::InvalidInput: return "invalid input";
    case ErrorKind::TimedOut: return "timed out";
    case ErrorKind::UnexpectedEof: return "unexpected end";
    case ErrorKind::Unsupported: return "unsupported";
    case ErrorKind::Other: return "other";
  }
  // Reached only by a value that is not one of the enumerators.
  return "other";
}

Error::Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

std::string errno_text(int err) {
  char buf[256];
  // GNU strerror_r returns the text, possibly not in buf.
  std::string text = strerror_r(err, buf, sizeof buf);
  // Lets the text read on after a context or a path: "No such file" becomes "no such file".
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

ErrorKind errno_kind(int err) {
  switch (err) {
    case ENOENT: case ENOTDIR: return ErrorKind::NotFound;
    case EACCES: case EPERM: case EROFS: return ErrorKind::PermissionDenied;
    case EEXIST: return ErrorKind::AlreadyExists;
    case EINVAL: case ENAMETOOLONG: return ErrorKind::InvalidInput;
    // EAGAIN counts as a timeout here, so a descriptor that is merely not ready gives TimedOut
    // too.
    case ETIMEDOUT: case EAGAIN: return ErrorKind::TimedOut;
    case ENOSYS: case EOPNOTSUPP: return ErrorKind::Unsupported;
    default: return ErrorKind::Other;
  }
}

Error Error::from_errno(int err) {
  Error e(errno_kind(err), errno_text(err));
  e.errno_ = err;
  return e;
}

Error Error::from_errno(int err, std::string_view path) {
  // The path becomes part of this error's own message and is not a separate link in the chain.
  Error e(errno_kind(err), std::string(path) + ": " + errno_text(err));
  e.errno_ = err;
  return e;
}

int Error::os_error() const {
  // Searches from the outermost error inwards, since context leaves errno_ at 0 on the wrapper;
  // ENOENT under two contexts is found at the third step.
  for (const Error* e = this; e; e = e->cause()) {
    if (e->errno_) return e->errno_;
  }
  return 0;
}

Error Error::context(std::string ctx) const& {
  Error copy = *this;
  // Wraps a copy through the rvalue overload, leaving this error unchanged.
  return std::move(copy).context(std::move(ctx));
}

Error Error::context(std::string ctx) && {
  Error outer(kind_, std::move(ctx));
  // The kind was read above, before this move empties the error. The cause is const and shared, so
  // copies of an Error share one chain.
  outer.cause_ = std::make_shared<const Error>(std::move(*this));
  return outer;
}

std::string Error::text() const {
  std::string out = message_;
  for (const Error* e = cause(); e; e = e->cause()) {
    out += ": ";
    out += e->message_;
  }
  return out;
}

}  // namespace orv
