#include "bindings.hpp"

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <orv_pdf.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orv_pdf_worker {

orv::Error last_shim_error() { return orv::Error(orv::ErrorKind::Other, orv::lossy_utf8(orv_pdf_last_error())); }

std::string shim_warnings() { return orv::lossy_utf8(orv_pdf_warnings()); }

orv::Error os_error(int err, std::string_view path) {
  std::string text = fmt::format("{} (os error {})", orv::errno_text(err), err);
  if (!path.empty()) text = fmt::format("{}: {}", path, text);
  return orv::Error(orv::errno_kind(err), std::move(text));
}

namespace {

// Removes a temporary this request made; a failure other than "already gone" is only logged.
void remove_temporary(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    orv::log_warn("orv_pdf_worker::edit", "pdf-worker: the scratch copy stays: {}", os_error(errno, path).text());
  }
}

// A fresh file beside the output, created exclusively; its mode follows the umask as a plain
// output file's would.
orv::Result<std::string> make_temporary(const std::string& output) {
  std::string pattern = output + ".tmp-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return orv::fail(os_error(errno, output));
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  return pattern;
}

orv::Result<> sync_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return orv::fail(os_error(errno, path));
  int r = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (r != 0) return orv::fail(os_error(err, path));
  return {};
}

}  // namespace

orv::Result<> shim_html_to_pdf(Worker& worker, const std::string& folder, const std::string& entry,
                               const std::string& output) {
  std::string temporary = ORV_TRY(make_temporary(output));
  if (orv_pdf_html_to_pdf(worker.context, folder.c_str(), entry.c_str(), temporary.c_str()) != 0) {
    orv::Error failure = last_shim_error();
    remove_temporary(temporary);
    return orv::fail(std::move(failure));
  }
  if (auto synced = sync_file(temporary); !synced) {
    remove_temporary(temporary);
    return orv::fail(synced.error());
  }
  if (::rename(temporary.c_str(), output.c_str()) != 0) {
    orv::Error failure = os_error(errno, output);
    remove_temporary(temporary);
    return orv::fail(std::move(failure));
  }
  orv::log_info("orv_pdf_worker::output", "pdf-worker: set an HTML page as a PDF");
  return {};
}

}  // namespace orv_pdf_worker
