/*
 * Supports the following of outside changes with the parts that need no window. Paths are split
 * into components, and that one form decides their order, their equality and which folders are
 * watched. Each folder's watch turns events into notes on a shared channel, whose reader uses
 * batch_error to tell failures from plain changes. read_disk then fetches a file's text together
 * with a stamp that held still during the read.
 */
#include <orv_zivu/features/outside.hpp>

#include <orv/file_io.hpp>

#include <algorithm>
#include <string_view>
#include <utility>

namespace orv_zivu::features {

namespace stdfs = std::filesystem;

namespace {

// The components that make a path: "/" for a root, no empty ones, no "." but a leading one.
std::vector<std::string_view> components(std::string_view p) {
  // The views point into `p`, so the path must outlive them. "/a//b/./c/" gives "/", "a", "b",
  // "c", and "./a" keeps its dot, which makes it differ from "a".
  std::vector<std::string_view> out;
  if (!p.empty() && p.front() == '/') out.emplace_back("/");
  size_t at = 0;
  while (at < p.size()) {
    size_t end = p.find('/', at);
    if (end == std::string_view::npos) end = p.size();
    std::string_view part = p.substr(at, end - at);
    if (!part.empty() && !(part == "." && !out.empty())) out.push_back(part);
    at = end + 1;
  }
  return out;
}

// state_of returns a reference, so a tab without a record needs an object that outlives the call.
const OutsideState kClear = outside::Clear{};

}  // namespace

std::optional<OutsideBanner> outside_banner(const OutsideState& state) {
  if (std::holds_alternative<outside::Changed>(state))
    return OutsideBanner{"zivu.outside.changed", "zivu.outside.compare", false, {}};
  if (std::holds_alternative<outside::Deleted>(state))
    return OutsideBanner{"zivu.outside.deleted", "zivu.outside.save_as", false, {}};
  if (const auto* unread = std::get_if<outside::Unread>(&state))
    return OutsideBanner{"zivu.outside.unread", "zivu.outside.refresh", true, unread->why};
  return std::nullopt;
}

int compare_paths(const stdfs::path& a, const stdfs::path& b) {
  auto ca = components(a.native());
  auto cb = components(b.native());
  // The first differing component decides. "/a/b" comes before "/a-b" because "a" is shorter than
  // "a-b"; comparing the whole strings would reverse them, as "-" sorts below "/".
  for (size_t k = 0; k < ca.size() && k < cb.size(); ++k)
    if (int c = ca[k].compare(cb[k]); c != 0) return c < 0 ? -1 : 1;
  if (ca.size() == cb.size()) return 0;
  return ca.size() < cb.size() ? -1 : 1;
}

bool same_path(const stdfs::path& a, const stdfs::path& b) {
  return a.native() == b.native() || components(a.native()) == components(b.native());
}

std::vector<stdfs::path> watched_folders(const std::vector<stdfs::path>& files) {
  std::vector<stdfs::path> folders;
  for (const stdfs::path& file : files) {
    auto parts = components(file.native());
    if (parts.size() < 2) continue;  // a root or a bare name has no parent folder
    stdfs::path folder;
    // Joins all but the last component, so the folder also loses doubled separators: "/a//b/x.md"
    // gives "/a/b", and "/x.md" gives "/".
    for (size_t k = 0; k + 1 < parts.size(); ++k) folder /= stdfs::path(parts[k]);
    folders.push_back(std::move(folder));
  }
  std::stable_sort(folders.begin(), folders.end(),
                   [](const stdfs::path& a, const stdfs::path& b) { return compare_paths(a, b) < 0; });
  // Only neighbours are compared, so the sort has to come first.
  folders.erase(std::unique(folders.begin(), folders.end(),
                            [](const stdfs::path& a, const stdfs::path& b) { return compare_paths(a, b) == 0; }),
                folders.end());
  return folders;
}

bool same_folders(const std::vector<stdfs::path>& a, const std::vector<stdfs::path>& b) {
  if (a.size() != b.size()) return false;
  // Position matters: the lists need the sorted order that watched_folders gives, or equal sets
  // would look different.
  for (size_t k = 0; k < a.size(); ++k)
    if (!same_path(a[k], b[k])) return false;
  return true;
}

std::optional<std::string> batch_error(const std::vector<WatchNote>& notes, std::optional<std::string> first) {
  std::optional<std::string> error = std::move(first);
  for (const WatchNote& note : notes)
    if (note.error) error = note.error;
  return error;
}

// Reading a file can itself raise an access event, so counting those could let read_disk wake the
// loop again.
bool event_counts(const orv::FolderEvent& event) { return event.kind != orv::FolderEvent::Kind::Access; }

orv::Result<OutsideWatcher::Started> OutsideWatcher::start(const std::vector<stdfs::path>& folders) {
  auto [sender, receiver] = orv_gui::channel<WatchNote>();
  std::unique_ptr<OutsideWatcher> watcher(new OutsideWatcher());
  for (const stdfs::path& folder : folders) {
    // Each callback holds its own copy of the sender and the local one ends with this call, so the
    // queue's life depends on the watches alone.
    auto watch = orv::FolderWatch::start(folder, [sender](const orv::Result<orv::FolderEvent>& event) {
      // A note sent after the loop went is dropped with its queue.
      if (!event) (void)sender.send(WatchNote{event.error().text()});
      else if (event_counts(*event)) (void)sender.send(WatchNote{});
    });
    // Returning here destroys `watcher` and with it the watches already started.
    if (!watch) return orv::fail(watch.error());
    watcher->watches_.push_back(std::move(*watch));
  }
  return Started{std::move(watcher), std::move(receiver)};
}

OutsideWatcher::~OutsideWatcher() = default;

orv::Result<DiskRead> read_disk(const stdfs::path& path, const StampReader& stamp) {
  auto take = [&](const stdfs::path& p) { return stamp ? stamp(p) : FileStamp::of(p); };
  for (int attempt = 0; attempt < 5; ++attempt) {
    FileStamp before = ORV_TRY(take(path));
    std::string bytes = ORV_TRY(orv::read_file(path));
    FileStamp after = ORV_TRY(take(path));
    // Differing stamps mean a write may have fallen between them and the bytes may mix two
    // versions, so they are dropped. Only this case uses up an attempt; a failed stamp, read or
    // decode ends the call at once.
    if (before != after) continue;
    DecodedFile file = ORV_TRY(decode_text_file(std::move(bytes)));
    return DiskRead{before, std::move(file)};
  }
  return orv::fail(orv::ErrorKind::Other, "the file kept changing while read");
}

const OutsideState& OutsideBook::state_of(TabId id) const {
  // A lookup that adds nothing, unlike of(), which creates a record for an unknown tab.
  auto it = tabs.find(id);
  return it == tabs.end() ? kClear : it->second.state;
}

}  // namespace orv_zivu::features
