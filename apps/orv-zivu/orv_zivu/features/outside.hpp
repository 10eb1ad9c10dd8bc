// Following what other programs do to the files of open tabs: the per-tab state behind the
// changed-on-disk banner, the folder list the watcher follows, the watcher itself (one inotify
// watch per folder, every event a note on one queue) and the background read of a changed file.
#pragma once

#include <orv_zivu/text_file.hpp>

#include <orv_files/save.hpp>

#include <orv_gui/runtime/channel.hpp>

#include <orv/folder_watch.hpp>
#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv_zivu::features {

using TabId = std::uint64_t;

inline constexpr std::string_view kOutsideTarget = "orv_zivu::outside";

using orv_files::save::FileStamp;

// One background read of a tab's file: the stamp taken just before the bytes, and the bytes decoded.
struct DiskRead {
  FileStamp stamp;
  DecodedFile file;
};

namespace outside {
struct Clear {};
struct Changed {
  DiskRead read;
};
struct Deleted {};
struct Unread {
  std::string why;
};
}  // namespace outside
using OutsideState = std::variant<outside::Clear, outside::Changed, outside::Deleted, outside::Unread>;

// What the banner of a state shows: its message and button keys, whether it is an error (else a
// warning) and the {why} of its message.
struct OutsideBanner {
  std::string_view message;
  std::string_view button;
  bool error = false;
  std::string why;
  bool operator==(const OutsideBanner&) const = default;
};
// None for `Clear`.
std::optional<OutsideBanner> outside_banner(const OutsideState& state);

// Path order: component by component, each compared by its bytes; negative, zero or positive.
int compare_paths(const std::filesystem::path& a, const std::filesystem::path& b);
// Byte-equal, else equal component by component (repeated separators, "." and a trailing
// separator do not count; ".." is kept).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// The parent folders of the given files, sorted in path order with repeats dropped; paths
// without a parent add nothing.
std::vector<std::filesystem::path> watched_folders(const std::vector<std::filesystem::path>& files);
// Same length and pairwise the same path.
bool same_folders(const std::vector<std::filesystem::path>& a, const std::vector<std::filesystem::path>& b);

// A note of the watcher: a change somewhere in a watched folder, or the watch's error text.
struct WatchNote {
  std::optional<std::string> error;
};
// What a batch of notes asks for: the last error text among them, none when all were changes.
std::optional<std::string> batch_error(const std::vector<WatchNote>& notes, std::optional<std::string> first);
// Whether an event of the folder watch wakes the loop: a plain access does not.
bool event_counts(const orv::FolderEvent& event);

// The watches over a list of folders, non-recursive, all sending into one queue. Dropping the
// watcher closes the queue, which ends the loop that reads it.
class OutsideWatcher {
 public:
  struct Started;
  // The first folder that cannot be watched fails the whole call.
  static orv::Result<Started> start(const std::vector<std::filesystem::path>& folders);
  ~OutsideWatcher();
  OutsideWatcher(const OutsideWatcher&) = delete;
  OutsideWatcher& operator=(const OutsideWatcher&) = delete;

 private:
  OutsideWatcher() = default;
  std::vector<std::unique_ptr<orv::FolderWatch>> watches_;
};
struct OutsideWatcher::Started {
  std::unique_ptr<OutsideWatcher> watcher;
  orv_gui::Receiver<WatchNote> notes;
};

// Takes a file's stamp; tests put another in its place to make a file that never holds still.
using StampReader = std::function<orv::Result<FileStamp>(const std::filesystem::path&)>;
// Up to 5 back-to-back attempts of stamp, read, stamp; the first attempt whose two stamps agree
// is decoded. Fails with "the file kept changing while read" when none does.
orv::Result<DiskRead> read_disk(const std::filesystem::path& path, const StampReader& stamp = {});

// The outside bookkeeping of one tab.
struct OutsideTab {
  OutsideState state;
  std::uint64_t read_generation = 0;
  bool recheck = false;  // a check was postponed because a save ran
  // The text last loaded from or saved to disk, once known.
  std::optional<std::string> base_text;
};

// The desk's part: the records by tab, the folders watched and the running watcher.
struct OutsideBook {
  std::map<TabId, OutsideTab> tabs;
  std::vector<std::filesystem::path> watched;
  std::unique_ptr<OutsideWatcher> watcher;
  // Raised by every batch of notes the watch loop hands to the desk: the watch reached it.
  std::uint64_t batches_taken = 0;

  OutsideTab& of(TabId id) { return tabs[id]; }
  // The state of a tab, `Clear` for one never seen.
  const OutsideState& state_of(TabId id) const;
  void forget(TabId id) { tabs.erase(id); }
};

}  // namespace orv_zivu::features
