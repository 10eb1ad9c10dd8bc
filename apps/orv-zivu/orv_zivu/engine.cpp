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
  SharedText::Guard g = shared.lock();
  // The lock stays held through the write, so the recorded fingerprint is that of these bytes.
  std::string bytes = encode_text_file(g.file(), g.text());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return orv::fail_errno(errno, path.string());
  auto wrote = orv::write_all(fd, bytes);
  int closed = ::close(fd);
  int close_err = errno;
  if (!wrote) return orv::fail(wrote.error().context(path.string()));
  if (closed != 0) return orv::fail_errno(close_err, path.string());
  g.written() = text_fingerprint(g.text());
  return {};
}

}  // namespace orv_zivu
