// The side pane's search: one text searched line by line ignoring case, the background search over
// open texts and the opened folder's files, and the pane's search state with its generation
// counter, which keeps only the newest search's results and stops the searches it replaced.
#pragma once

#include <orv_zivu/features/git_status.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu::features {

inline constexpr std::size_t kSearchHitLimit = 500;  // in one outcome
inline constexpr std::size_t kFileHitLimit = 500;    // from one file
inline constexpr std::size_t kHitTextChars = 160;

struct LineHit {
  std::string path;
  std::string text;       // the line trimmed, at most 160 characters
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // from 0, in characters of the untrimmed line
  bool operator==(const LineHit&) const = default;
};

struct SearchHit {
  std::optional<TabId> tab;  // the open tab whose text was searched
  std::string path;          // the file, or an untitled tab's title
  std::string text;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  bool operator==(const SearchHit&) const = default;
};

struct MissedFile {
  std::string path;
  std::string error;
  bool operator==(const MissedFile&) const = default;
};

struct SearchFile {
  std::optional<TabId> tab;
  std::filesystem::path path;  // empty for the active document, found by its tab alone
};

struct OpenText {
  std::string name;  // the tab's file path, or its title while untitled
  TabId tab = 0;
  std::string text;
};

struct SearchOutcome {
  std::vector<SearchHit> hits;
  std::vector<MissedFile> missed;
};

// Appends one hit per line of `text` that holds the query, ignoring case (each character lowered
// on its own, final sigma as sigma), until `hits` holds 500. The query is trimmed here too; an
// empty one finds nothing.
void search_file_lines(std::string_view path, std::string_view text, std::string_view query, std::vector<LineHit>& hits);

// Shared by a running search and the pane that started it: the pane stops it, the search reports
// what it found so far.
class SearchControl {
 public:
  // Called on the search's thread after each file that added hits or missed files, with only the
  // new ones; the receiver hands them to the foreground.
  using Progress = std::function<void(const SearchOutcome& more)>;

  explicit SearchControl(Progress progress = {}) : progress_(std::move(progress)) {}
  void stop() { stopped_.store(true, std::memory_order_relaxed); }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // Files looked at so far (searched or missed).
  std::size_t files_done() const { return files_done_.load(std::memory_order_relaxed); }

 private:
  friend SearchOutcome search_folder_task(const std::vector<SearchFile>&, const std::vector<OpenText>&, std::string_view,
                                          SearchControl*);
  Progress progress_;
  std::atomic<bool> stopped_{false};
  std::atomic<std::size_t> files_done_{0};
};

// The background work: each file in order, from its open text or read from disk and decoded,
// until 500 hits; a stopped search ends after the file it is in.
SearchOutcome search_folder_task(const std::vector<SearchFile>& files, const std::vector<OpenText>& texts,
                                 std::string_view query, SearchControl* control = nullptr);

// What a search needs of the window, copied on the foreground thread.
struct SearchDesk {
  struct Tab {
    TabId id = 0;
    std::string title;
    std::optional<std::filesystem::path> path;
  };
  std::optional<TabId> active_tab;
  std::vector<Tab> tabs;  // in tab order
  // The current text of a tab, read under its text lock; none when no tab has the id.
  std::function<std::optional<std::string>(TabId)> tab_text;
  std::optional<std::filesystem::path> folder;
  std::vector<std::string> folder_files;  // relative names, in listing order
  std::uint64_t folder_revision = 0;
};

// A search to run on the background executor: search_folder_task(files, texts, query, control),
// then SearchState::finish with the generation.
struct SearchJob {
  std::uint64_t generation = 0;
  std::vector<SearchFile> files;
  std::vector<OpenText> texts;
  std::string query;
  std::shared_ptr<SearchControl> control;
};

// The search fields of the side pane.
class SearchState {
 public:
  std::optional<TabId> tab;
  std::vector<SearchHit> hits;
  std::string query;
  std::vector<MissedFile> missed;
  std::uint64_t generation = 0;
  std::uint64_t folder_revision = 0;
  bool folder_scope = false;

  // Starts a search with the search field's text: raises the generation, stops the search it
  // replaces, and gives the job to run; none for an empty query, which clears the results at once.
  // `progress` receives the job's partial results on the search's thread.
  std::optional<SearchJob> start(std::string_view field_text, const SearchDesk& desk, SearchControl::Progress progress = {});

  // The scope switch's value; the caller starts a search afterwards, whatever the query.
  void choose_scope(std::string_view value);

  // After a change of the window: whether to search again (a new folder listing in folder scope, a
  // tab switch in file scope, only with a query).
  bool wants_search(const SearchDesk& desk) const;

  // A partial result on the foreground thread: appended when it belongs to the newest search.
  bool add(std::uint64_t of_generation, SearchOutcome more);
  // The whole outcome on the foreground thread: it replaces the results when it belongs to the
  // newest search; an older one is dropped. True when the pane is to redraw.
  bool finish(std::uint64_t of_generation, SearchOutcome outcome);

  // Stops the running search; what it found so far stays, and its outcome still arrives.
  void cancel();

 private:
  std::shared_ptr<SearchControl> running_;
  std::uint64_t shown_generation_ = 0;  // the search whose results `hits` and `missed` hold
};

}  // namespace orv_zivu::features
