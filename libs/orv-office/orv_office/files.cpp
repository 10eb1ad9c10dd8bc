/*
 * Answers questions about paths: which format an extension stands for, where a file really lies
 * and what name to show. Format checks all go through `extension_text`, so they share one
 * lower-casing rule. Apart from `canonical_path`, which asks the file system, the helpers work on
 * the path's text alone.
 */
#include <orv_office/files.hpp>

#include <orv/allowed_link.hpp>
#include <orv/utf8.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <system_error>

namespace orv_office::files {

namespace stdfs = std::filesystem;

const AppFormats& markdown_formats() {
  // With no macro list, `inspect_file` answers without reading the file.
  static const AppFormats formats{{"md", "markdown"}, {"md"}, std::nullopt};
  return formats;
}

std::string extension_text(const stdfs::path& path) {
  // "Notes.MD" ends as "md" and "a.tar.gz" as "gz"; ".profile" has no extension and gives an empty
  // text.
  std::string ext = path.extension().string();
  if (ext.starts_with('.')) ext.erase(0, 1);
  if (!orv::is_valid_utf8(ext)) return {};
  std::string lowered;
  // The root locale keeps the result the same in every user language; Turkish rules would turn "I"
  // into a dotless i.
  icu::UnicodeString::fromUTF8(ext).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

std::optional<std::string> format_of(const std::vector<std::string>& extensions, const stdfs::path& path) {
  std::string ext = extension_text(path);
  // An exact comparison, so a list entry with a capital or a dot would never match.
  auto it = std::find(extensions.begin(), extensions.end(), ext);
  if (it == extensions.end()) return std::nullopt;
  return *it;
}

orv::Result<std::string> save_format(const std::vector<std::string>& extensions, const stdfs::path& path) {
  if (auto found = format_of(extensions, path)) return *found;
  return orv::fail(orv::ErrorKind::Unsupported, "cannot save .{}", extension_text(path));
}

namespace {

// "." and ".." name no file of their own.
stdfs::path own_name(const stdfs::path& path) {
  stdfs::path name = path.filename();
  if (name == "." || name == "..") return {};
  return name;
}

}  // namespace

orv::Result<stdfs::path> canonical_path(const stdfs::path& path) {
  std::error_code ec;
  stdfs::path whole = stdfs::canonical(path, ec);
  if (!ec) return whole;
  // Only a missing file goes on to the folder; other errors, such as denied access, are returned.
  if (ec != std::errc::no_such_file_or_directory) return orv::fail_errno(ec.value(), path.string());
  stdfs::path name = own_name(path);
  if (name.empty()) return orv::fail(orv::ErrorKind::Other, "no file name");
  stdfs::path folder = path.parent_path();
  // A bare "new.md" has no parent, so it is resolved against the current folder.
  if (folder.empty()) folder = ".";
  stdfs::path canonical_folder = stdfs::canonical(folder, ec);
  if (ec) return orv::fail_errno(ec.value(), folder.string());
  // The name is added unresolved: a symbolic link whose target is missing keeps the link's own
  // name.
  return canonical_folder / name;
}

std::string file_name_text(const stdfs::path& path) { return orv::lossy_utf8(own_name(path).string()); }

bool is_allowed_link(std::string_view link) { return orv::is_allowed_link(link); }

}  // namespace orv_office::files
