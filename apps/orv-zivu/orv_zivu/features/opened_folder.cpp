/*
 * Lists the Markdown files under a folder and keeps the last listing that succeeded. The walk uses
 * no state of OpenedFolder, so it can run away from the foreground thread; its list or error then
 * goes to listed(), the one place where folder, files and revision change. Lower-casing serves
 * both the suffix test and the sort key.
 */
#include <orv_zivu/features/opened_folder.hpp>

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <system_error>

namespace orv_zivu::features {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kOpenedFolderTarget = "orv_zivu::places";

orv::Error walk_error(const std::error_code& ec, const stdfs::path& path) {
  return orv::Error::from_errno(ec.value(), path.string());
}

// Expects a name already lower-cased, which is how README.MD comes to count.
bool is_markdown_name(const std::string& lower) { return lower.ends_with(".md") || lower.ends_with(".markdown"); }

}  // namespace

std::string lower_case(std::string_view text) {
  // Pure ASCII is lowered byte by byte without ICU; a single byte of 0x80 or more sends the whole
  // text the longer way.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  std::string valid = orv::lossy_utf8(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<std::int32_t>(valid.size())));
  std::string out;
  // The root locale gives the same sort order for every user; Turkish rules, for one, would lower
  // "I" to a dotless i.
  u.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

orv::Result<std::vector<std::string>> list_markdown_files(const stdfs::path& folder) {
  // Each file with its lower-case form, the key it is sorted by.
  std::vector<std::pair<std::string, std::string>> found;
  // Folders still to be read, each with its path relative to the start: "" first, then for example
  // "notes/" and "notes/old/".
  std::vector<std::pair<stdfs::path, std::string>> stack{{folder, ""}};
  while (!stack.empty()) {
    auto [dir, prefix] = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    stdfs::directory_iterator it(dir, ec);
    if (ec) return orv::fail(walk_error(ec, dir));
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
      if (ec) return orv::fail(walk_error(ec, dir));
      const stdfs::path& entry = it->path();
      std::string name = orv::lossy_utf8(entry.filename().native());
      // Skipped before the status is read, so a hidden entry cannot fail the walk, and a hidden
      // folder is left out with all it holds.
      if (name.starts_with(".")) continue;
      // The link itself is examined, not its target, so a link back to a parent folder cannot make
      // the walk endless.
      stdfs::file_status status = it->symlink_status(ec);
      if (ec) return orv::fail(walk_error(ec, entry));
      if (stdfs::is_regular_file(status)) {
        std::string lower = lower_case(name);
        if (is_markdown_name(lower)) found.emplace_back(lower_case(prefix) + lower, prefix + name);
      } else if (stdfs::is_directory(status)) {
        stack.emplace_back(entry, prefix + name + "/");
      }
    }
    // A failed increment makes the iterator equal to the end and leaves the loop, so its error has
    // to be looked at here.
    if (ec) return orv::fail(walk_error(ec, dir));
  }
  // Names that lower-case alike keep the order the walk found them in.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> sorted;
  sorted.reserve(found.size());
  for (auto& f : found) sorted.push_back(std::move(f.second));
  return sorted;
}

void OpenedFolder::open_folder(const stdfs::path& folder) { orv::log_info(kOpenedFolderTarget, "zivu: opens folder {}", folder.string()); }

bool OpenedFolder::listed(const stdfs::path& folder, orv::Result<std::vector<std::string>> files, RecentPlaces& recent,
                          const PlaceActions& actions) {
  if (!files) {
    orv::log_error(kOpenedFolderTarget, "zivu: {} did not list: {}", folder.string(), files.error().text());
    if (actions.notify)
      actions.notify(NoticeRequest{NoticeKind::Error, "office.error.open",
                                   {{"name", orv::lossy_utf8(folder.native())}, {"error", files.error().text()}}});
    return false;
  }
  recent.remember_place(folder, actions);
  folder_ = folder;
  files_ = std::move(*files);
  // Raised even when the new list equals the old one.
  ++revision_;
  return true;
}

}  // namespace orv_zivu::features
