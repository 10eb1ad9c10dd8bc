#include <orv_zivu/engine.hpp>

#include <orv_zivu/fingerprint.hpp>

#include <orv/file_io.hpp>
#include <orv/stop.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace orv_zivu {

SharedText::SharedText(TextFile file) : file_(std::move(file)), text_(file_.text) {}

SharedText::Guard::Guard(SharedText& shared)
    : shared_(shared), lock_(shared.mutex_), exceptions_(std::uncaught_exceptions()) {
  if (shared_.broken_) orv::stop("the text lock");
}

SharedText::Guard::~Guard() {
  if (std::uncaught_exceptions() > exceptions_) shared_.broken_ = true;
}

std::string SharedText::snapshot() {
  Guard g = lock();
  std::optional<std::string> taken = std::exchange(g.written(), std::nullopt);
  return taken ? std::move(*taken) : text_fingerprint(g.text());
}

orv::Result<> Engine::write_text(SharedText& shared, const std::filesystem::path& path, std::string_view format) {
  if (format != "markdown" && format != "md") return orv::fail(orv::ErrorKind::Unsupported, "writing .{}", format);
  // The text is copied under the lock and written without it, so that typing, which takes the
  // lock on every change, never waits for the disk; the fingerprint recorded is that of the copy.
  std::string text;
  std::optional<std::string> bytes;
  bool bom = false, crlf = false;
  {
    SharedText::Guard g = shared.lock();
    text = g.text();
    // The text as read goes back as the very bytes read.
    if (text == g.file().text) bytes = g.file().bytes;
    bom = g.file().bom;
    crlf = g.file().crlf;
  }
  if (!bytes) bytes = encode_text_form(bom, crlf, text);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return orv::fail_errno(errno, path.string());
  auto wrote = orv::write_all(fd, *bytes);
  int closed = ::close(fd);
  int close_err = errno;
  if (!wrote) return orv::fail(wrote.error().context(path.string()));
  if (closed != 0) return orv::fail_errno(close_err, path.string());
  std::string fingerprint = text_fingerprint(text);
  shared.lock().written() = std::move(fingerprint);
  return {};
}

}  // namespace orv_zivu
