/*
 * Runs layer calls that write files or hand back buffers, and turns layer and system failures into
 * errors. A written file goes through write_output: a temporary is made beside the output, filled
 * by the callback, flushed and renamed into place, and each failing step removes what was made
 * before it. Error state, whether errno or the layer's last-error text, is picked up before any
 * clean-up call that could change it.
 */
#include "bindings.hpp"

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <orv_pdf.h>

#include <cerrno>
#include <fcntl.h>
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

void drop_scratch(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    orv::log_warn("orv_pdf_worker::edit", "pdf-worker: the scratch copy stays: {}", os_error(errno).text());
  }
}

Bytes take_layer_buffer(fz_context* context, unsigned char* data, std::size_t length) {
  Bytes bytes;
  // The copy must precede the free; a null buffer gives empty bytes.
  if (data != nullptr) bytes.assign(data, data + length);
  orv_pdf_free(context, data);
  return bytes;
}

namespace {

// A fresh file beside the output, created exclusively, with the given mode (under the umask
// when `follow_umask`).
orv::Result<std::string> make_beside(const std::string& output, const char* suffix, mode_t mode, bool follow_umask) {
  // mkostemp needs the pattern to end in XXXXXX and writes the chosen name back into it, which is
  // why the pattern is what gets returned.
  std::string pattern = output + suffix;
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return orv::fail(os_error(errno, output));
  if (follow_umask) {
    // The umask can be read only by setting it, so it is put back at once. mkostemp creates files
    // as 0600; with mask 022, a mode of 0666 ends as 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
  return pattern;
}

orv::Result<> sync_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return orv::fail(os_error(errno, path));
  int r = ::fsync(fd);
  // Saved because close may overwrite errno.
  int err = errno;
  ::close(fd);
  if (r != 0) return orv::fail(os_error(err, path));
  return {};
}

}  // namespace

orv::Result<> write_output(const std::string& output, bool with_scratch,
                           const std::function<int(const char* scratch, const char* temporary)>& call) {
  std::string temporary = ORV_TRY(make_beside(output, ".tmp-XXXXXX", 0666, true));
  std::string scratch;
  if (with_scratch) {
    auto made = make_beside(output, ".raw-XXXXXX", 0600, false);
    if (!made) {
      drop_scratch(temporary);
      return orv::fail(made.error());
    }
    scratch = *made;
  }
  int r = call(scratch.c_str(), temporary.c_str());
  orv::Error failure = r != 0 ? last_shim_error() : orv::Error(orv::ErrorKind::Other, "");
  if (with_scratch) drop_scratch(scratch);
  if (r != 0) {
    drop_scratch(temporary);
    return orv::fail(std::move(failure));
  }
  // Flushed before the rename, so that the output's name does not come to point at data not yet on
  // disk.
  if (auto synced = sync_file(temporary); !synced) {
    drop_scratch(temporary);
    return orv::fail(synced.error());
  }
  // Both paths share a folder and so a file system, which lets rename replace the output in one
  // step.
  if (::rename(temporary.c_str(), output.c_str()) != 0) {
    orv::Error renamed = os_error(errno, output);
    drop_scratch(temporary);
    return orv::fail(std::move(renamed));
  }
  return {};
}

orv::Result<> shim_html_to_pdf(Worker& worker, const std::string& folder, const std::string& entry,
                               const std::string& output) {
  ORV_TRY(write_output(output, false, [&](const char*, const char* temporary) {
    return orv_pdf_html_to_pdf(worker.context, folder.c_str(), entry.c_str(), temporary);
  }));
  orv::log_info("orv_pdf_worker::output", "pdf-worker: set an HTML page as a PDF");
  return {};
}

}  // namespace orv_pdf_worker
