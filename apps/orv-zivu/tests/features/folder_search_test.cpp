// The side pane's search: lines of one text, the background search over open texts and files,
// and the search state with its generations, partial results and stopping.
#include "feature_support.hpp"

#include <orv_zivu/features/folder_search.hpp>
#include <orv_zivu/features/opened_folder.hpp>
#include <orv_zivu/search_fold.hpp>

#include <orv/text.hpp>

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace orv_zivu::features {
namespace {

using testing::TempDir;
using testing::write_file;
namespace stdfs = std::filesystem;

std::vector<LineHit> lines_of(std::string_view text, std::string_view query) {
  std::vector<LineHit> hits;
  search_file_lines("f.md", text, query, hits);
  return hits;
}

TEST(SearchFileLines, FindsTheFirstMatchOfEachLine) {
  struct Case {
    const char* name;
    std::string text, query;
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> want;  // line, column, text
  };
  const std::string sigma_upper = "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3";  // ΣΟΦΟΣ
  const std::vector<Case> cases{
      {"final and medial sigma fold alike", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82\n\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x83", sigma_upper,
       {{1, 0, "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82"}, {2, 0, "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x83"}}},
      {"lower-casing is no full case folding", "stra\xC3\x9F" "e", "STRASSE", {}},
      {"the column counts the untrimmed line", "   Hello world", "WORLD", {{1, 9, "Hello world"}}},
      {"one hit per line, at its first match", "ab ab", "ab", {{1, 0, "ab ab"}}},
      {"CR LF ends a line without its CR", "a\r\nb", "B", {{2, 0, "b"}}},
      {"a last line feed makes no empty line", "a\n", "a", {{1, 0, "a"}}},
      {"a lone CR stays in the line", "x\ry\r", "y", {{1, 2, "x\ry"}}},
      {"lines that do not match still count", "x\nfoo\nx\nFOO\n", "foo", {{2, 0, "foo"}, {4, 0, "FOO"}}},
      {"a character that lowers to two keeps one column", "\xC4\xB0x \xC4\xB0X", "X", {{1, 1, "\xC4\xB0x \xC4\xB0X"}}},
      {"columns in characters, not bytes", "\xE6\x97\xA5\xE6\x9C\xAC \xC3\x9Cn\xC3\xAF", "\xC3\xBCN\xC3\x8F", {{1, 3, "\xE6\x97\xA5\xE6\x9C\xAC \xC3\x9Cn\xC3\xAF"}}},
      {"a sign that lowers to a plain letter", "1 \xE2\x84\xAA", "k", {{1, 2, "1 \xE2\x84\xAA"}}},
      {"the query is trimmed", "a b c", "  b  ", {{1, 2, "a b c"}}},
      {"a query of white space finds nothing", "   \n \xE3\x80\x80", " \xE3\x80\x80 ", {}},
      {"an empty text has no lines", "", "a", {}},
      {"the query spans no line end", "ab\ncd", "b\nc", {}},
      {"Unicode white space is trimmed from the hit", "\xE3\x80\x80" "found\xC2\xA0\t", "FOUND", {{1, 1, "found"}}},
  };
  for (const Case& c : cases) {
    std::vector<LineHit> got = lines_of(c.text, c.query);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      auto [line, column, text] = c.want[i];
      EXPECT_EQ(got[i], (LineHit{"f.md", text, line, column})) << c.name << " #" << i;
    }
  }
}

TEST(SearchFileLines, Limits) {
  std::string long_line = "  " + std::string(150, 'x') + "\xC3\xA9" + std::string(148, 'y') + " needle";
  std::vector<LineHit> one = lines_of(long_line, "needle");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].text, std::string(150, 'x') + "\xC3\xA9" + std::string(9, 'y'));  // 160 characters from the start
  EXPECT_EQ(one[0].column, 302u);

  std::string many;
  for (int i = 0; i < 600; ++i) many += fmt::format("line {} Match\n", i);
  std::vector<LineHit> hits = lines_of(many, "match");
  ASSERT_EQ(hits.size(), 500u);
  EXPECT_EQ(hits.back().line, 500u);

  // The limit counts what the list already holds.
  std::vector<LineHit> filled(498, LineHit{"earlier.md", "x", 1, 0});
  search_file_lines("f.md", many, "match", filled);
  EXPECT_EQ(filled.size(), 500u);
  EXPECT_EQ(filled.back(), (LineHit{"f.md", "line 1 Match", 2, 7}));
}

// The lines folded one at a time, the plain reading of the rule, to hold the whole-text search to.
std::vector<LineHit> line_by_line(std::string_view text, std::string_view query) {
  std::vector<LineHit> hits;
  std::string q;
  fold_for_search(orv::trim_white_space(query), q);
  if (q.empty()) return hits;
  std::uint64_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    else if (end > start && text[end - 1] == '\r') --end;
    std::string_view line = text.substr(start, end - start);
    start = next;
    ++number;
    std::string folded;
    std::vector<std::uint32_t> map;
    fold_for_search(line, folded, map);
    std::size_t at = folded.find(q);
    if (at == std::string::npos) continue;
    std::string_view trimmed = orv::trim_white_space(line);
    std::string cut;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < trimmed.size() && chars < kHitTextChars; ++chars) {
      std::size_t len = 1;
      while (i + len < trimmed.size() && (static_cast<unsigned char>(trimmed[i + len]) & 0xC0) == 0x80) ++len;
      cut.append(trimmed.substr(i, len));
      i += len;
    }
    hits.push_back(LineHit{"f.md", cut, number, map[at]});
  }
  return hits;
}

TEST(SearchFileLines, AgreesWithFoldingLineByLine) {
  // Pieces that lower to other lengths, CRs in every place, white space of several kinds.
  const std::vector<std::string> pieces{"a", "A", "b", " ", "\r", "\n", "\r\n", "\xC4\xB0", "i\xCC\x87", "\xCE\xA3", "\xCF\x82",
                                        "\xCF\x83", "\xE2\x84\xAA", "k", "\xE3\x80\x80", "\xC3\x9F", "\xE1\xBA\x9E", "\t"};
  const std::vector<std::string> queries{"a", "AB", "\xC4\xB0", "i\xCC\x87" "a", "\xCF\x82", "k", "b\ra", "\xC3\x9F", " a b "};
  std::mt19937 rng(52);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (std::size_t n = rng() % 60; n > 0; --n) text += pieces[rng() % pieces.size()];
    for (const std::string& q : queries) ASSERT_EQ(lines_of(text, q), line_by_line(text, q)) << "round " << round << " query " << q;
  }
}

std::string hit_key(const SearchHit& h) {
  return fmt::format("{}|{}|{}:{}|{}", h.tab ? std::to_string(*h.tab) : "-", h.path, h.line, h.column, h.text);
}

std::vector<std::string> keys(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(hit_key(h));
  return out;
}

TEST(FolderSearchTask, OpenTextsFilesAndMisses) {
  TempDir dir;
  write_file(dir / "a.md", "alpha\r\nfind me\r\n");
  write_file(dir / "open.md", "on disk: find\n");
  write_file(dir / "latin1.md", "caf\xE9 find\n");
  write_file(dir / "wide.md", "\xFF\xFE" "f\0i\0n\0d\0");
  stdfs::create_directories(dir / "folder.md");
  write_file(dir / "z.md", "Find at the end");
  const std::vector<SearchFile> files{
      {std::nullopt, dir / "a.md"},      {7, dir / "open.md"},   {std::nullopt, dir / "latin1.md"},
      {std::nullopt, dir / "wide.md"},   {std::nullopt, dir / "gone.md"},
      {std::nullopt, dir / "folder.md"}, {9, dir / "z.md"},  // tab 9 has no open text: read from disk
  };
  const std::vector<OpenText> texts{{(dir / "open.md").string(), 7, "unsaved\nFIND here\n"}};
  SearchOutcome out = search_folder_task(files, texts, "find", nullptr);
  EXPECT_EQ(keys(out.hits), (std::vector<std::string>{
                                "-|" + (dir / "a.md").string() + "|2:0|find me",
                                "7|" + (dir / "open.md").string() + "|2:0|FIND here",
                                "9|" + (dir / "z.md").string() + "|1:0|Find at the end",
                            }));
  ASSERT_EQ(out.missed.size(), 4u);
  EXPECT_EQ(out.missed[0], (MissedFile{(dir / "latin1.md").string(), "not UTF-8 at byte 3"}));
  EXPECT_EQ(out.missed[1], (MissedFile{(dir / "wide.md").string(), "UTF-16 text is not read"}));
  EXPECT_EQ(out.missed[2].path, (dir / "gone.md").string());
  EXPECT_EQ(out.missed[2].error, "no such file or directory");
  EXPECT_EQ(out.missed[3].path, (dir / "folder.md").string());
  EXPECT_EQ(out.missed[3].error, "is a directory");
}

TEST(FolderSearchTask, StopsAtFiveHundredHits) {
  TempDir dir;
  std::string many;
  for (int i = 0; i < 300; ++i) many += "hit\n";
  write_file(dir / "1.md", many);
  write_file(dir / "2.md", many);
  write_file(dir / "3.md", "hit\n");
  const std::vector<SearchFile> files{{std::nullopt, dir / "1.md"}, {std::nullopt, dir / "2.md"},
                                      {std::nullopt, dir / "gone.md"}, {std::nullopt, dir / "3.md"}};
  SearchControl control;
  SearchOutcome out = search_folder_task(files, {}, "HIT", &control);
  ASSERT_EQ(out.hits.size(), 500u);
  EXPECT_EQ(out.hits[299].path, (dir / "1.md").string());
  EXPECT_EQ(out.hits[300], (SearchHit{std::nullopt, (dir / "2.md").string(), "hit", 1, 0}));
  EXPECT_EQ(out.hits[499].line, 200u);
  EXPECT_TRUE(out.missed.empty());  // the files after the limit are not even read
  EXPECT_EQ(control.files_done(), 2u);
}

// A window with tabs over real files in a folder.
struct Window {
  TempDir dir;
  std::map<TabId, std::string> texts;
  SearchDesk desk;

  Window() {
    desk.tab_text = [this](TabId id) -> std::optional<std::string> {
      auto it = texts.find(id);
      if (it == texts.end()) return std::nullopt;
      return it->second;
    };
  }
  void tab(TabId id, std::string title, std::optional<stdfs::path> path, std::string text) {
    desk.tabs.push_back({id, std::move(title), std::move(path)});
    texts[id] = std::move(text);
  }
};

SearchOutcome run(const SearchJob& job) { return search_folder_task(job.files, job.texts, job.query, job.control.get()); }

TEST(SearchState, ScopesAndOpenTabs) {
  Window w;
  write_file(w.dir / "notes/a.md", "word on disk\n");
  write_file(w.dir / "notes/sub/b.md", "no match\n");
  write_file(w.dir / "notes/c.md", "word saved\n");
  w.tab(1, "Untitled 1", std::nullopt, "a word in an untitled tab\n");
  // The open tab names its file through a link; the folder list names it plainly.
  stdfs::create_symlink(w.dir / "notes", w.dir / "link");
  w.tab(2, "c.md", w.dir / "link/c.md", "unsaved\nword edited\n");
  w.desk.active_tab = 1;
  w.desk.folder = w.dir / "notes";
  w.desk.folder_files = {"a.md", "c.md", "sub/b.md"};
  w.desk.folder_revision = 4;

  SearchState state;
  // "This file" searches the active tab's text, and its hits carry the title as path.
  std::optional<SearchJob> job = state.start("  Word ", w.desk);
  ASSERT_TRUE(job);
  EXPECT_EQ(state.query, "Word");
  EXPECT_EQ(state.tab, std::optional<TabId>(1));
  EXPECT_EQ(state.folder_revision, 4u);
  ASSERT_EQ(job->files.size(), 1u);
  EXPECT_EQ(job->files[0].tab, std::optional<TabId>(1));
  EXPECT_TRUE(job->files[0].path.empty());
  EXPECT_TRUE(state.finish(job->generation, run(*job)));
  EXPECT_EQ(keys(state.hits), (std::vector<std::string>{"1|Untitled 1|1:2|a word in an untitled tab"}));

  // "Folder" reads the listed files, but an open one in its unsaved text, with its tab.
  state.choose_scope("folder");
  job = state.start("word", w.desk);
  ASSERT_TRUE(job);
  ASSERT_EQ(job->files.size(), 3u);
  EXPECT_EQ(job->files[1].tab, std::optional<TabId>(2));
  EXPECT_TRUE(state.finish(job->generation, run(*job)));
  EXPECT_EQ(keys(state.hits), (std::vector<std::string>{
                                  "-|" + (w.dir / "notes/a.md").string() + "|1:0|word on disk",
                                  "2|" + (w.dir / "link/c.md").string() + "|2:0|word edited",
                              }));

  // A folder opened through a link still finds the open tab of its file.
  w.desk.folder = w.dir / "link";
  job = state.start("word", w.desk);
  ASSERT_EQ(job->files.size(), 3u);
  EXPECT_EQ(job->files[0].path, w.dir / "link/a.md");
  EXPECT_EQ(job->files[1].tab, std::optional<TabId>(2));
  EXPECT_EQ(job->files[0].tab, std::nullopt);

  // Without an opened folder the folder scope falls back to the active tab; without one, nothing.
  w.desk.folder.reset();
  job = state.start("word", w.desk);
  ASSERT_EQ(job->files.size(), 1u);
  w.desk.active_tab = 99;
  job = state.start("word", w.desk);
  EXPECT_TRUE(job->files.empty());

  // An empty query clears the results at once and starts nothing.
  ASSERT_FALSE(state.hits.empty());
  std::uint64_t before = state.generation;
  EXPECT_FALSE(state.start(" \t\xE3\x80\x80", w.desk));
  EXPECT_EQ(state.generation, before + 1);
  EXPECT_TRUE(state.hits.empty());
  EXPECT_TRUE(state.query.empty());
}

TEST(SearchState, OnlyTheNewestSearchIsShown) {
  Window w;
  w.tab(1, "one", std::nullopt, "apple\nbanana\n");
  w.desk.active_tab = 1;
  SearchState state;
  SearchJob first = *state.start("apple", w.desk);
  SearchJob second = *state.start("banana", w.desk);
  EXPECT_TRUE(first.control->stopped());  // replaced, so it may end early
  EXPECT_FALSE(second.control->stopped());
  SearchOutcome late = search_folder_task(first.files, first.texts, first.query);  // as if it had run on
  EXPECT_TRUE(state.finish(second.generation, run(second)));
  EXPECT_FALSE(state.finish(first.generation, late));
  EXPECT_FALSE(state.add(first.generation, late));
  EXPECT_EQ(keys(state.hits), (std::vector<std::string>{"1|one|2:0|banana"}));

  // An empty query makes every running search stale.
  SearchJob third = *state.start("apple", w.desk);
  EXPECT_FALSE(state.start("", w.desk));
  EXPECT_FALSE(state.finish(third.generation, run(third)));
  EXPECT_TRUE(state.hits.empty());
}

TEST(SearchState, WhenTheWindowChanges) {
  struct Case {
    const char* name;
    bool folder_scope;
    std::string query;
    std::optional<TabId> active_then, active_now;
    std::uint64_t revision_now;
    bool want;
  };
  const std::vector<Case> cases{
      {"file scope, another tab", false, "q", 1, 2, 3, true},
      {"file scope, a tab after none", false, "q", std::nullopt, 2, 3, true},
      {"file scope, no tab after one", false, "q", 1, std::nullopt, 3, true},
      {"file scope, the same tab and a new listing", false, "q", 1, 1, 4, false},
      {"file scope, no tab before and after", false, "q", std::nullopt, std::nullopt, 3, false},
      {"file scope without a query", false, "", 1, 2, 3, false},
      {"folder scope, a new listing", true, "q", 1, 1, 4, true},
      {"folder scope, another tab", true, "q", 1, 2, 3, false},
      {"folder scope without a query", true, "", 1, 1, 4, false},
  };
  for (const Case& c : cases) {
    Window w;
    w.tab(1, "one", std::nullopt, "q\n");
    w.desk.active_tab = c.active_then;
    w.desk.folder_revision = 3;
    SearchState state;
    state.choose_scope(c.folder_scope ? "folder" : "file");
    state.start(c.query, w.desk);
    w.desk.active_tab = c.active_now;
    w.desk.folder_revision = c.revision_now;
    EXPECT_EQ(state.wants_search(w.desk), c.want) << c.name;
  }
  SearchState state;
  for (auto [value, folder] : std::vector<std::pair<std::string, bool>>{{"folder", true}, {"file", false}, {"Folder", false}}) {
    state.choose_scope(value);
    EXPECT_EQ(state.folder_scope, folder) << value;
  }
}

// Hands the partial results of a search running on its own thread to the test, which may hold
// the search at its first report.
class Reports {
 public:
  SearchControl::Progress sink() {
    return [this](const SearchOutcome& more) {
      std::unique_lock lock(mutex_);
      parts_.push_back(more);
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
    };
  }
  // Waits for the first report; the search stays held in it until release(). A search that
  // never reports fails the test after a minute instead of holding it.
  std::optional<SearchOutcome> first() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::minutes(1), [&] { return !parts_.empty(); })) return std::nullopt;
    return parts_.front();
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return parts_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SearchOutcome> parts_;
  bool released_ = false;
};

// Ten thousand Markdown files in a hundred folders; every hundredth holds the word.
class BigFolder : public ::testing::Test {
 protected:
  static constexpr int kFiles = 10000;
  void SetUp() override {
    for (int i = 0; i < kFiles; ++i) {
      std::string name = fmt::format("d{:02}/note{:05}.md", i % 100, i);
      std::string text = fmt::format("# Note {}\n\nSome text of note {} with nothing in it.\n", i, i);
      if (i % 100 == 37) text += fmt::format("- a Needle in note {}\n", i);
      write_file(dir_ / name, text);
      names_.push_back(name);
    }
    std::sort(names_.begin(), names_.end());
    desk_.folder = dir_.path();
    auto listed = list_markdown_files(dir_.path());
    ASSERT_TRUE(listed) << listed.error().text();
    ASSERT_EQ(*listed, names_);
    desk_.folder_files = std::move(*listed);
    desk_.folder_revision = 1;
    state_.choose_scope("folder");
  }
  // A search on a thread of its own, held in its first report until end().
  struct Held {
    Reports reports;
    SearchJob job;
    SearchOutcome outcome;
    std::optional<SearchOutcome> first;
    std::thread worker;
    void end() {
      reports.release();
      worker.join();
    }
    // A test that stops early still lets the search go and waits for it.
    ~Held() {
      if (worker.joinable()) end();
    }
  };
  std::unique_ptr<Held> start_held(std::string_view query) {
    auto held = std::make_unique<Held>();
    held->job = *state_.start(query, desk_, held->reports.sink());
    held->worker = std::thread([h = held.get()] { h->outcome = run(h->job); });
    held->first = held->reports.first();
    return held;
  }

  TempDir dir_;
  std::vector<std::string> names_;
  SearchDesk desk_;
  SearchState state_;
};

TEST_F(BigFolder, ResultsArriveWhileItRuns) {
  auto held = start_held("needle");
  ASSERT_EQ(held->job.files.size(), static_cast<std::size_t>(kFiles));
  // The search is held in its first report: the rest of the folder is still ahead of it.
  std::size_t done_then = held->job.control->files_done();
  bool shown = held->first && state_.add(held->job.generation, *held->first);
  std::size_t hits_then = state_.hits.size();
  held->end();
  ASSERT_TRUE(held->first);
  EXPECT_EQ(done_then, 3701u);  // the word is first in d37/note00037.md, after 37 folders of 100
  EXPECT_EQ(held->first->hits.size(), 1u);
  EXPECT_TRUE(shown);
  EXPECT_EQ(hits_then, 1u);

  const SearchOutcome& outcome = held->outcome;
  EXPECT_EQ(held->job.control->files_done(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(held->reports.count(), 100u);
  ASSERT_EQ(outcome.hits.size(), 100u);
  EXPECT_TRUE(outcome.missed.empty());
  for (std::size_t i = 1; i < outcome.hits.size(); ++i) EXPECT_LT(outcome.hits[i - 1].path, outcome.hits[i].path);
  EXPECT_EQ(outcome.hits[0].text, "- a Needle in note 37");
  EXPECT_EQ(outcome.hits[0].line, 4u);
  EXPECT_EQ(outcome.hits[0].column, 4u);
  EXPECT_TRUE(state_.finish(held->job.generation, outcome));
  EXPECT_EQ(state_.hits.size(), 100u);
}

TEST_F(BigFolder, CancellingEndsTheSearchAfterTheFileItIsIn) {
  auto held = start_held("needle");
  std::size_t done = held->job.control->files_done();
  state_.cancel();
  held->end();
  ASSERT_TRUE(held->first);
  EXPECT_EQ(held->job.control->files_done(), done);
  ASSERT_EQ(held->outcome.hits.size(), 1u);
  // What was found stays: the cancelled search's outcome is still its own generation's.
  EXPECT_TRUE(state_.finish(held->job.generation, held->outcome));
  EXPECT_EQ(state_.hits.size(), 1u);
}

TEST_F(BigFolder, ANewSearchStopsTheOneItReplaces) {
  auto held = start_held("needle");
  SearchJob new_job = *state_.start("note 9999", desk_);
  held->end();
  ASSERT_TRUE(held->first);
  EXPECT_LT(held->job.control->files_done(), static_cast<std::size_t>(kFiles));
  EXPECT_FALSE(state_.finish(held->job.generation, held->outcome));
  EXPECT_TRUE(state_.finish(new_job.generation, run(new_job)));
  // "# Note 9999" and "… of note 9999 …" are two lines of one file.
  ASSERT_EQ(state_.hits.size(), 2u);
  EXPECT_EQ(state_.hits[1].column, 13u);
}

}  // namespace
}  // namespace orv_zivu::features
