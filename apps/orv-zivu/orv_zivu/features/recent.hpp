// The places the user opened, documents and folders alike, newest first, kept in recent.json:
// remembering and forgetting them, clearing the list, opening a place, opening a file at a spot,
// and copying a tab's text. Runs on the window's foreground thread; the window supplies what it
// does itself (notices, redrawing, its folder listing and the suite's open) as actions.
#pragma once

#include <orv_zivu/engine.hpp>
#include <orv_zivu/features/git_status.hpp>
#include <orv_zivu/features/notice_request.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv_zivu::features {

// A line and column (both from 0, the column in characters) to show once the file is in a tab.
struct PendingSpot {
  std::filesystem::path path;  // canonical
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  bool operator==(const PendingSpot&) const = default;
};

// What the place operations ask of the window.
struct PlaceActions {
  std::function<void(const NoticeRequest&)> notify;
  std::function<void(const std::filesystem::path&)> open_folder;  // lists a folder in the background
  std::function<void(const std::filesystem::path&)> open_path;    // the suite's open: a tab opens or comes forward
  std::function<orv::Result<bool>(const std::filesystem::path&)> is_open;  // already open in this program
};

// An open tab as open_at sees it.
struct PlaceTab {
  TabId id = 0;
  std::optional<std::filesystem::path> path;
};

class RecentPlaces {
 public:
  explicit RecentPlaces(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }
  const std::vector<std::filesystem::path>& list() const { return list_; }
  const std::optional<PendingSpot>& pending() const { return pending_; }

  // Reads the list when the window is built. A failure leaves it empty; the error is given back
  // for the restore step to report with recent_read_failed.
  std::optional<orv::Error> read();

  // Puts a place first, by its canonical path. True when the list changed (the window redraws);
  // a failure is logged and shown, and the list stays as it was.
  bool remember_place(const std::filesystem::path& path, const PlaceActions& actions);

  // The side pane's "Clear Recent Files". True when the list was cleared (the window redraws).
  bool clear_recent(const PlaceActions& actions);

  // A tab's file moved from `old_path`: when nothing lies there any more it leaves the file and,
  // once that is written, the list in memory.
  void forget_moved(const std::filesystem::path& old_path, const PlaceActions& actions);

  // A place picked by the user, named at launch or kept from the last session: a folder is listed,
  // a file goes to the suite's open, and one already open moves to the front of the list.
  void open_place(const std::filesystem::path& path, const PlaceActions& actions);

  // A search hit's spot. Gives the open tab that shows the file: the window makes it active, moves
  // its view to the spot once the current update is over, and redraws. Otherwise the spot is left
  // pending for the file's tab and the path goes to the suite's open; nothing comes back.
  std::optional<TabId> open_at(std::optional<TabId> tab, const std::filesystem::path& path, std::uint64_t line,
                               std::uint64_t column, const std::vector<PlaceTab>& tabs, const PlaceActions& actions);

  // The pending spot, taken when its path is the given canonical path of a tab just set up.
  std::optional<PendingSpot> take_pending(const std::filesystem::path& canonical_path);

 private:
  std::filesystem::path file_;
  std::vector<std::filesystem::path> list_;
  std::optional<PendingSpot> pending_;
};

// Logs that the list did not read at start and gives the notice the restore step shows.
NoticeRequest recent_read_failed(const orv::Error& error);

// A copy of the shared text, taken under the text lock.
std::string copy_text(SharedText& shared);

// The current text of the tab with that id, or none; `tabs` holds records with an `id` and a
// shared `text` handle.
template <typename Tabs>
std::optional<std::string> tab_text(const Tabs& tabs, TabId id) {
  for (const auto& tab : tabs)
    if (tab.id == id) return tab.text ? std::optional<std::string>(copy_text(*tab.text)) : std::nullopt;
  return std::nullopt;
}

}  // namespace orv_zivu::features
