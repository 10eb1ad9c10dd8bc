// A folder the user opened: the walk that lists its Markdown files (hidden names and symbolic
// links left out, sorted by their lower-case form) and the window's record of the last listing
// that succeeded, whose revision the side pane's folder search follows.
#pragma once

#include <orv_zivu/features/notice_request.hpp>
#include <orv_zivu/features/recent.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv_zivu::features {

// Every Markdown file (.md or .markdown in any letter case) under the folder, as names relative
// to it with "/" between components. Any folder or entry that cannot be read fails the whole walk.
// Blocks: run it on the background executor.
orv::Result<std::vector<std::string>> list_markdown_files(const std::filesystem::path& folder);

// The full Unicode lower-case form of a text; bytes that are not UTF-8 become U+FFFD.
std::string lower_case(std::string_view text);

class OpenedFolder {
 public:
  const std::optional<std::filesystem::path>& folder() const { return folder_; }
  const std::vector<std::string>& files() const { return files_; }
  std::uint64_t revision() const { return revision_; }

  // Logs the opening; the window then runs list_markdown_files on the background executor and
  // hands the outcome to listed(). Nothing cancels an earlier listing: the last to end is kept.
  static void open_folder(const std::filesystem::path& folder);

  // A listing's outcome on the foreground thread. Success remembers the folder among the recent
  // places, replaces folder and files and raises the revision; a failure is logged and shown, and
  // the earlier listing stays. True when the window is to redraw.
  bool listed(const std::filesystem::path& folder, orv::Result<std::vector<std::string>> files, RecentPlaces& recent,
              const PlaceActions& actions);

 private:
  std::optional<std::filesystem::path> folder_;
  std::vector<std::string> files_;
  std::uint64_t revision_ = 0;
};

}  // namespace orv_zivu::features
