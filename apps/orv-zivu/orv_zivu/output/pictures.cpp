#include <orv_zivu/output/pictures.hpp>

#include <orv_zivu/link_encoding.hpp>
#include <orv_zivu/output/address.hpp>
#include <orv_zivu/output/drawings.hpp>
#include <orv/base64.hpp>

#include <orv/file_io.hpp>
#include <orv/regular_file.hpp>
#include <orv/utf8.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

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

// A text whose root element, after any prolog, is an svg element.
bool is_svg(std::string_view b) {
  if (b.starts_with("\xEF\xBB\xBF")) b.remove_prefix(3);
  auto skip_past = [&](std::string_view end) {
    size_t at = b.find(end);
    if (at == std::string_view::npos) return false;
    b.remove_prefix(at + end.size());
    return true;
  };
  // The prolog: white space, declarations, processing instructions, comments and a doctype.
  for (;;) {
    while (!b.empty() && (b[0] == ' ' || b[0] == '\t' || b[0] == '\n' || b[0] == '\r')) b.remove_prefix(1);
    if (b.starts_with("<?")) {
      if (!skip_past("?>")) return false;
    } else if (b.starts_with("<!--")) {
      if (!skip_past("-->")) return false;
    } else if (b.starts_with("<!DOCTYPE") || b.starts_with("<!doctype")) {
      size_t close = b.find_first_of("[>");
      if (close == std::string_view::npos) return false;
      if (b[close] == '[') {
        b.remove_prefix(close);
        if (!skip_past("]")) return false;
      }
      if (!skip_past(">")) return false;
    } else {
      break;
    }
  }
  return b.size() > 4 && b.starts_with("<svg") && (b[4] == ' ' || b[4] == '\t' || b[4] == '\n' || b[4] == '\r' ||
                                                   b[4] == '>' || b[4] == '/');
}

uint32_t word_at(std::string_view b, size_t at, bool big_endian) {
  auto u = [&](size_t i) { return uint32_t(static_cast<unsigned char>(b[at + i])); };
  return big_endian ? u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3) : u(3) << 24 | u(2) << 16 | u(1) << 8 | u(0);
}

// An ISO media file whose type box names an AVIF brand, major or compatible.
bool is_avif(std::string_view b) {
  if (b.size() < 16 || b.substr(4, 4) != "ftyp") return false;
  const size_t box = std::min<size_t>(word_at(b, 0, true), b.size());
  for (size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4)
    if (b.substr(at, 4) == "avif" || b.substr(at, 4) == "avis") return true;
  return false;
}

// "BM" alone starts many texts; the size of the header after the file header settles it.
bool is_bmp(std::string_view b) {
  if (b.size() < 26 || !b.starts_with("BM")) return false;
  const uint32_t header = word_at(b, 14, false);
  for (uint32_t size : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
    if (header == size) return true;
  return false;
}

// The picture kinds a page may carry, each told by its first bytes, never by its name: a file
// named as a picture that is none (a password list, the environment) is neither embedded nor
// copied, so a shared document cannot carry the writer's files out in a page.
bool is_picture(std::string_view b) {
  using namespace std::string_view_literals;
  return b.starts_with("\x89PNG\r\n\x1a\n"sv) || b.starts_with("\xFF\xD8\xFF"sv) || b.starts_with("GIF87a"sv) ||
         b.starts_with("GIF89a"sv) || (b.size() >= 12 && b.starts_with("RIFF"sv) && b.substr(8, 4) == "WEBP"sv) ||
         b.starts_with("II*\0"sv) || b.starts_with("MM\0*"sv) || is_bmp(b) || is_avif(b) || is_svg(b);
}

// The bytes of a regular picture file within the cap; none for anything else, which the page
// notes as a missing picture.
std::optional<std::string> read_picture(const fs::path& path) {
  auto bytes = orv::read_regular_file(path, kPictureFileCap);
  if (!bytes || !is_picture(*bytes)) return std::nullopt;
  return std::move(*bytes);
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

// The copy's address, none when the source is no picture file.
orv::Result<std::optional<std::string>> copy_into_folder(PictureContext& cx, const fs::path& source) {
  const fs::path& folder = cx.mode.folder;
  for (const CopiedPicture& c : cx.copied)
    if (c.source == source) return picture_link(folder.filename().string(), c.name);

  // Read and looked at before anything is made, so a refused picture leaves no folder behind.
  auto bytes = read_picture(source);
  if (!bytes) return std::nullopt;
  fs::path named = source.filename();
  // A page takes a picture past the size limit as the screen shows it, reduced, not whole.
  if (cx.mode.kind == PictureModeKind::PdfFolder) {
    auto reduced = reduced_picture_png(*bytes);
    if (!reduced) return std::nullopt;
    if (*reduced) {
      bytes = std::move(**reduced);
      named.replace_extension(".png");
    }
  }

  if (!cx.folder_made) {
    if (::mkdir(folder.c_str(), 0777) != 0) {
      int err = errno;
      if (err == EEXIST) return orv::fail(orv::ErrorKind::AlreadyExists, "{}", folder.string());
      return orv::fail_errno(err, folder.string());
    }
    cx.folder_made = true;
  }

  const std::string first = orv::lossy_utf8(named.string());
  for (unsigned attempt = 1;; ++attempt) {
    std::string name = try_name(first, attempt);
    fs::path target = folder / name;
    int out_fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out_fd < 0 && errno == EEXIST) continue;
    if (out_fd < 0) return orv::fail_errno(errno, target.string());
    auto w = orv::write_all(out_fd, *bytes);
    ::close(out_fd);
    if (!w) return orv::fail(w.error().context(target.string()));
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
    auto bytes = read_picture(*path);
    if (!bytes) return std::nullopt;
    return fmt::format("data:{};base64,{}", media_type(ext), orv::base64_encode(*bytes));
  }
  if (kind == Kind::PdfFolder && !pdf_can_lay_out(ext)) return std::nullopt;
  return copy_into_folder(cx, *path);
}

}  // namespace orv_zivu::output
