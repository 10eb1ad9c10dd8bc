/*
 * Gives the opening of documents its file steps: folders and empty scratch files under the work
 * root, the format taken from a name, and the bytes read from disk. Each tab's folder is named
 * after its id, so tabs with different ids under one root do not share files. File failures come
 * back as orv::Error results, and open_failed_notice turns such an error into a log line and a
 * toast.
 */
#include <orv_office/open.hpp>

#include <orv/utf8.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace orv_office {

namespace stdfs = std::filesystem;

const stdfs::path& request_path(const OpenRequest& request) {
  return std::visit([](const auto& r) -> const stdfs::path& { return r.path; }, request);
}

std::string path_text(const stdfs::path& path) { return orv::lossy_utf8(path.native()); }

namespace {
orv::Result<stdfs::path> make_folder(stdfs::path folder) {
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return orv::fail(orv::Error::from_errno(ec.value(), folder.string()));
  return folder;
}
}  // namespace

orv::Result<stdfs::path> doc_work_dir(const stdfs::path& work_root, TabId id) {
  return make_folder(work_root / ("doc-" + std::to_string(id)));
}

orv::Result<stdfs::path> make_work_root(const stdfs::path& app_folder) { return make_folder(app_folder / "work"); }

std::string document_format(std::string_view tab_name) {
  auto dot = tab_name.rfind('.');
  if (dot == std::string_view::npos) return "md";
  std::string ext(tab_name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // "Notes.MARKDOWN" gives "markdown"; "notes.txt" and a name without a dot both give "md".
  return ext == "markdown" ? "markdown" : "md";
}

// True up to and including 1,048,576 bytes; a missing file, a folder or a failed query answers
// false.
bool reads_at_once(const stdfs::path& path) {
  constexpr std::uintmax_t kAtOnceBytes = 1 << 20;
  std::error_code ec;
  const stdfs::file_status status = stdfs::status(path, ec);
  if (ec || !stdfs::is_regular_file(status)) return false;
  const std::uintmax_t size = stdfs::file_size(path, ec);
  return !ec && size <= kAtOnceBytes;
}

orv::Result<std::string> read_document_bytes(const stdfs::path& path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once and is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  auto failure = [&](int err) {
    orv::Error e = orv::Error::from_errno(err, path.string());
    // No password opens what the system refuses to read.
    if (e.kind() == orv::ErrorKind::PermissionDenied) return orv::Error(orv::ErrorKind::Other, e.text());
    return e;
  };
  if (fd < 0) return orv::fail(failure(errno));
  // Closes the descriptor on every return below; the errno passed to `failure` is read before
  // that.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return orv::fail(failure(errno));
  if (!S_ISREG(st.st_mode)) return orv::fail(orv::ErrorKind::InvalidInput, "{}: not a regular file", path.string());
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string bytes;
  // The size is only a hint for the buffer: the loop reads until end of file, so the result may be
  // longer or shorter if the file changes meanwhile.
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return orv::fail(failure(errno));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

void open_failed_notice(const Office& office, const std::string& name, const orv::Error& error, orv_gui::App& cx) {
  // A file name need not be UTF-8, and the error names the file again.
  std::string text = orv::lossy_utf8(error.text());
  orv::log_error(kOpenTarget, "{}: {} did not open: {}", kAppId, name, text);
  office_notice(office, office_text(cx, "office.error.open", {{"name", name}, {"error", text}}), NoticeKind::Failure, cx);
}

void count_untitled_name(Office& office, const std::string& name, const orv_gui::App& cx) {
  // The number is the name's first run of digits; the name must then read exactly as the
  // catalogue writes that untitled name, in whatever language is in force.
  auto first = std::find_if(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  auto last = std::find_if(first, name.end(), [](char c) { return c < '0' || c > '9'; });
  // Nine digits at most: 999999999 fits 32 bits, so stoul cannot throw and the cast loses nothing.
  if (first == last || last - first > 9) return;
  const auto n = static_cast<std::uint32_t>(std::stoul(std::string(first, last)));
  // The count only rises: with 4 counted, a name numbered 3 changes nothing, and one numbered 7
  // makes it 7 if the text matches.
  if (n <= office.untitled_count) return;
  if (*office_text(cx, "office.untitled", {{"n", std::to_string(n)}}) == name) office.untitled_count = n;
}

// Process 4120 and tab 3 give "4120-3"; tab ids start at 0 in every new office, so the id alone
// would repeat between processes.
std::string index_slot(TabId id) { return fmt::format("{}-{}", ::getpid(), id); }

orv::Result<stdfs::path> make_scratch_file(const stdfs::path& work_root, TabId id, const std::string& file_name) {
  auto folder = doc_work_dir(work_root, id);
  if (!folder) return orv::fail(std::move(folder).error());
  stdfs::path file = *folder / file_name;
  // An existing file of that name is emptied; the descriptor is closed at once, since only the
  // path is handed on.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return orv::fail(orv::Error::from_errno(errno, file.string()));
  ::close(fd);
  return file;
}

}  // namespace orv_office
