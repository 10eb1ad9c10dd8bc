#include <orv_zivu/output/pictures.hpp>

#include <orv_zivu/link_encoding.hpp>
#include <orv_zivu/output/address.hpp>
#include <orv/base64.hpp>

#include <orv/file_io.hpp>
#include <orv/utf8.hpp>

#include <fmt/format.h>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv_zivu::output {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Opened without waiting, so a FIFO or a device named by the document cannot hold the export.
Fd open_source(const fs::path& path) { return Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)); }

// A regular file, opened; none when it cannot be opened or is anything else.
std::optional<int> regular_source(const Fd& fd) {
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return fd.get();
}

orv::Result<std::string> read_all(int fd) {
  std::string out;
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return orv::fail_errno(errno);
    if (n == 0) return out;
    out.append(buffer.data(), size_t(n));
  }
}

std::string extension_of(const fs::path& path) {
  std::string name = path.filename().string();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return lower(name.substr(dot + 1));
}

bool pdf_can_lay_out(std::string_view ext) {
  for (std::string_view e : {"jpeg", "tiff", "png", "jpg", "gif", "bmp", "tif", "svg"})
    if (ext == e) return true;
  return false;
}

std::string try_name(const std::string& name, unsigned attempt) {
  if (attempt == 1) return name;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return fmt::format("{}-{}", name, attempt);
  std::string_view stem(name.data(), dot);
  std::string_view ext(name.data() + dot + 1, name.size() - dot - 1);
  if (ext.empty()) return fmt::format("{}-{}", stem, attempt);
  return fmt::format("{}-{}.{}", stem, attempt, ext);
}

// The copy's address, none when the source is no readable regular file.
orv::Result<std::optional<std::string>> copy_into_folder(PictureContext& cx, const fs::path& source) {
  const fs::path& folder = cx.mode.folder;
  for (const CopiedPicture& c : cx.copied)
    if (c.source == source) return picture_link(folder.filename().string(), c.name);

  Fd in = open_source(source);
  if (!in) return std::nullopt;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return orv::fail_errno(errno, source.string());
  if (!S_ISREG(st.st_mode)) return std::nullopt;

  if (!cx.folder_made) {
    if (::mkdir(folder.c_str(), 0777) != 0) {
      int err = errno;
      if (err == EEXIST) return orv::fail(orv::ErrorKind::AlreadyExists, "{}", folder.string());
      return orv::fail_errno(err, folder.string());
    }
    cx.folder_made = true;
  }

  const std::string first = orv::lossy_utf8(source.filename().string());
  for (unsigned attempt = 1;; ++attempt) {
    std::string name = try_name(first, attempt);
    fs::path target = folder / name;
    int out_fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out_fd < 0 && errno == EEXIST) continue;
    if (out_fd < 0) return orv::fail_errno(errno, target.string());
    Fd out(out_fd);
    auto bytes = read_all(in.get());
    if (!bytes) return orv::fail(bytes.error().context(source.string()));
    if (auto w = orv::write_all(out.get(), *bytes); !w) return orv::fail(w.error().context(target.string()));
    cx.copied.push_back(CopiedPicture{source, name});
    return picture_link(folder.filename().string(), name);
  }
}

}  // namespace

std::string_view media_type(std::string_view ext) {
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "avif") return "image/avif";
  if (ext == "bmp") return "image/bmp";
  if (ext == "tif" || ext == "tiff") return "image/tiff";
  return "application/octet-stream";
}

std::optional<fs::path> picture_path(std::string_view address, const std::optional<fs::path>& base) {
  if (lower(address.substr(0, 7)) == "file://") {
    std::string_view rest = address.substr(7);
    if (rest.size() > 8 && rest.starts_with("localhost")) rest.remove_prefix(9);
    std::string decoded = percent_decode(rest);
    if (decoded.size() >= 3 && decoded[0] == '/' && decoded[2] == ':') decoded.erase(0, 1);
    return fs::path(decoded);
  }
  if (address_scheme(address)) return std::nullopt;
  std::string decoded = percent_decode(address);
  if (decoded.starts_with('/')) return fs::path(decoded);
  if (!base) return std::nullopt;
  return *base / decoded;
}

orv::Result<std::optional<std::string>> embed_pictures(PictureContext& cx, std::string_view address) {
  using Kind = PictureModeKind;
  const Kind kind = cx.mode.kind;
  if (kind == Kind::AsWritten) return std::string(address);
  const std::string low = lower(address);
  if (low.starts_with("http://") || low.starts_with("https://")) {
    if (kind == Kind::PdfFolder) return std::nullopt;
    return std::string(address);
  }
  if (low.starts_with("data:")) {
    bool kept = kind == Kind::PdfFolder
                    ? low.starts_with("data:image/png;base64,") || low.starts_with("data:image/jpeg;base64,") ||
                          low.starts_with("data:image/gif;base64,")
                    : low.starts_with("data:image/");
    if (kept) return std::string(address);
    return std::nullopt;
  }
  auto path = picture_path(address, cx.base);
  if (!path) return std::nullopt;
  const std::string ext = extension_of(*path);

  if (kind == Kind::Embed) {
    Fd fd = open_source(*path);
    auto source = regular_source(fd);
    if (!source) return std::nullopt;
    auto bytes = read_all(*source);
    if (!bytes) return std::nullopt;
    return fmt::format("data:{};base64,{}", media_type(ext), orv::base64_encode(*bytes));
  }
  if (kind == Kind::PdfFolder && !pdf_can_lay_out(ext)) return std::nullopt;
  return copy_into_folder(cx, *path);
}

}  // namespace orv_zivu::output
