// Unsaved text across ends of the real program, on a fresh home with no folder list: after a
// kill, the text typed into two files (one changed by another program meanwhile) comes back once,
// each in a tab of the name it had beside its file as the disk holds it, and a text that was then
// saved or discarded does not come back at the start after; a termination request ends the run
// as a quit does, cleanly when nothing is unsaved and keeping the text otherwise.
#include "editor_run.hpp"

#include <nlohmann/json.hpp>

#include <csignal>
#include <map>

#include <sys/stat.h>

namespace orv_zivu::e2e {
namespace {

size_t count_of(std::string_view haystack, std::string_view needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The labels of the tab strip in a dump, left to right (each tab's text that names a .md file,
// past its badges and buttons).
std::vector<std::string> tab_labels(const fs::path& dump) {
  std::map<int, std::string> labels;
  const auto frame = nlohmann::json::parse(file_text(dump), nullptr, false);
  if (frame.is_discarded()) return {};
  for (const auto& e : frame["elements"]) {
    if (!e.contains("text") || !e["text"].is_string()) continue;
    const std::string path = e.value("path", "");
    const auto at = path.find("editor-tab-");
    if (at == std::string::npos) continue;
    const int index = std::atoi(path.c_str() + at + 11);
    const std::string text = e["text"].get<std::string>();
    if (labels[index].empty() || (labels[index].find(".md") == std::string::npos && text.find(".md") != std::string::npos))
      labels[index] = text;
  }
  std::vector<std::string> out;
  for (auto& [index, label] : labels) out.push_back(label);
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// About a megabyte of plain lines.
std::string big_text() {
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) text += fmt::format("Line {} of a long document that goes on.\n", i);
  return text;
}

class RecoveryE2e : public EditorRun {
 protected:
  void SetUp() override {
    EditorRun::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // A fresh desktop: no list of user folders at all.
    fs::remove(root() / "config" / "user-dirs.dirs");
  }
  void TearDown() override {
    if (running_) {
      (void)running_->kill();
      (void)running_->wait();
    }
    if (!doc_.empty()) ::chmod(doc_.c_str(), 0755);
    EditorRun::TearDown();
  }
  fs::path home() const { return root() / "home"; }
  fs::path dumped(std::string_view name) const { return root() / fmt::format("{}.json", name); }

  // Starts the program on its own; the test ends it.
  void start(const std::string& script, std::vector<std::string> args) {
    auto child = program(script, std::move(args)).stdout_to(orv::Stdio::Null).stderr_to(orv::Stdio::Null).spawn();
    ASSERT_TRUE(child.has_value()) << child.error().text();
    running_.emplace(std::move(*child));
  }
  // The log written since `mark` (its size at some earlier moment).
  std::string log_since(size_t mark) const {
    const std::string whole = log();
    return whole.size() > mark ? whole.substr(mark) : std::string();
  }
  // Ends the running program as a crash would, or with a signal it may answer.
  orv::ExitStatus end_with(int sig) {
    EXPECT_EQ(::kill(running_->pid(), sig), 0);
    auto ended = finish(*running_);
    running_.reset();
    EXPECT_TRUE(ended.has_value()) << (ended ? "" : ended.error().text());
    return ended ? ended->status : orv::ExitStatus{-1, 0};
  }

  std::optional<orv::Child> running_;
  fs::path doc_;
};

TEST_F(RecoveryE2e, UnsavedTextComesBackOnceBesideItsFileAndNotAfterItWasSavedOrDiscarded) {
  // Saves of the two files cannot go through (their folder is the user's to read only), so the
  // typing stays unsaved however long the editor waits, as it does for a file another program
  // holds or a disk that is full.
  if (!run_unprivileged()) GTEST_SKIP() << "running as root without setpriv: a read-only folder is written all the same";
  doc_ = work() / "doc";
  const fs::path big = doc_ / "big.md", outside = doc_ / "outside.md";
  const std::string big_before = big_text(), outside_before = "# Outside\n\nThe first words.\n";
  constexpr std::string_view kBigTyped = "Typed in the big one.", kOutsideTyped = "Typed in the other one.";
  fs::create_directories(doc_);
  write_text(big, big_before);
  write_text(outside, outside_before);
  hand_over(doc_);
  hand_over(big);
  hand_over(outside);
  ::chmod(doc_.c_str(), 0555);

  // 1. Both files typed into, then the other one changed by another program, then a kill.
  portal().script({0, {"file://" + outside.string()}});
  const fs::path typed = root() / "typed.json";
  start(type_at_end(kBigTyped) +
            "action office::Open\n"
            "wait-text office-tabs outside.md\n"
            "wait-parked\n" +
            type_at_end(kOutsideTyped) + "dump " + typed.string() + "\n",
        {"doc/big.md"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_until([&] { return fs::exists(typed); })) << log();
  ASSERT_TRUE(wait_until([&] {
    return some_point_holds(app_folder() / "recovery", kBigTyped) &&
           some_point_holds(app_folder() / "recovery", kOutsideTyped);
  })) << log();
  const std::string theirs = "# Theirs\n\nAnother program wrote this.\n";
  write_text(outside, theirs);
  end_with(SIGKILL);

  // 2. Each text is back in a tab of its file's name, beside the file as the disk holds it; the
  // text of the file the restore opened last is in front, and it is saved under a new name.
  const fs::path kept = home() / "outside-kept.md";
  portal().script({0, {"file://" + kept.string()}});
  const size_t second_run = log().size();
  // The text came back in the source mode it was typed in; the visual mode draws it as text.
  start("wait-for editor-tab-3\n"
        "wait-parked\n"
        "action zivu::ToggleSource\n"
        "wait-parked\n"
        "wait-text zivu-document " + std::string(kOutsideTyped) + "\n"
        "wait-parked\n" + dump_line("restored") +
            "action office::SaveAs\n"
            "wait-text office-tabs outside-kept.md\n"
            "wait-text zivu-state Saved\n",
        {});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_until([&] { return file_text(kept) == outside_before + std::string(kOutsideTyped); }))
      << file_text(kept) << "\n" << log();
  // The saved text leaves the recovery points; the session lists it under its new file.
  ASSERT_TRUE(wait_until([&] {
    return !some_point_holds(app_folder() / "recovery", kOutsideTyped) &&
           file_text(app_folder() / "session.json").find(kept.string()) != std::string::npos;
  })) << log();
  const std::string second = log_since(second_run);
  EXPECT_EQ(count_of(second, "zivu: the last session ended Crashed"), 1u) << second;
  EXPECT_EQ(count_of(second, "unsaved text from "), 2u) << second;
  EXPECT_EQ(sorted(tab_labels(dumped("restored"))),
            (std::vector<std::string>{"big.md", "big.md", "outside.md", "outside.md"}))
      << file_text(dumped("restored"));
  EXPECT_EQ(file_text(outside), theirs) << "the file stays as the other program left it";
  const auto calls = portal().calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().method, "SaveFile");
  EXPECT_EQ(calls.back().current_name, "outside.md");
  EXPECT_EQ(fs::weakly_canonical(calls.back().current_folder), fs::weakly_canonical(home()))
      << "with no folder list the panel starts at home";
  end_with(SIGKILL);

  // 3. Only the text nobody dealt with comes back; it is discarded.
  const size_t third_run = log().size();
  start("wait-text office-tabs outside-kept.md\n"
        "wait-for editor-tab-3\n"
        "wait-parked\n"
        "action zivu::ToggleSource\n"
        "wait-parked\n"
        "wait-text zivu-document " + std::string(kBigTyped) + "\n"
        "wait-parked\n" + dump_line("third") +
            "action office::CloseTab\n"
            "wait-for office-unsaved\n"
            "click office-unsaved-discard\n"
            "wait-gone office-unsaved\n"
            "wait-parked\n" + dump_line("discarded"),
        {});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_until([&] { return fs::exists(dumped("discarded")); })) << log();
  ASSERT_TRUE(wait_until([&] { return !some_point_holds(app_folder() / "recovery", kBigTyped); })) << log();
  const std::string third = log_since(third_run);
  EXPECT_EQ(count_of(third, "unsaved text from "), 1u) << third;
  EXPECT_EQ(sorted(tab_labels(dumped("third"))),
            (std::vector<std::string>{"big.md", "big.md", "outside-kept.md", "outside.md"}))
      << file_text(dumped("third"));
  end_with(SIGKILL);

  // 4. Nothing comes back.
  const size_t fourth_run = log().size();
  Ran fourth = run("wait-text office-tabs outside-kept.md\nwait-parked\n" + dump_line("fourth") + "quit\n", {});
  ASSERT_TRUE(fourth.status.success()) << fourth.status.text() << "\n" << fourth.err << "\n" << fourth.log;
  const std::string last = log_since(fourth_run);
  EXPECT_EQ(count_of(last, "zivu: the last session ended Crashed"), 1u) << last;
  EXPECT_EQ(count_of(last, "unsaved text from "), 0u) << last;
  EXPECT_EQ(sorted(tab_labels(dumped("fourth"))), (std::vector<std::string>{"big.md", "outside-kept.md", "outside.md"}))
      << file_text(dumped("fourth"));
  EXPECT_EQ(file_text(big), big_before);
  EXPECT_EQ(file_text(outside), theirs);
}

// A termination request quits without questions: with everything saved the run ends cleanly, and
// with unsaved text the lock and a point holding the text stay, so the next start brings it back.
TEST_F(RecoveryE2e, ATerminationRequestEndsAsTheQuitCheckSays) {
  struct Case {
    const char* what;
    bool saved;
  };
  const Case cases[] = {{"everything saved", true}, {"a new document unsaved", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(app_folder());
    const fs::path file = work() / "notes.md";
    write_text(file, "# Notes\n");
    const fs::path cue = root() / "cue.json";
    fs::remove(cue);
    const std::string script = c.saved ? type_at_end("Saved words.") +
                                             "key secondary-s\n"
                                             "wait-text zivu-state Saved\n"
                                       : "action office::New\n"
                                         "wait-text office-tabs Untitled 1\n"
                                         "wait-parked\n" +
                                             type_at_end("Words never saved.");
    start(script + "dump " + cue.string() + "\n", {"notes.md"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until([&] { return fs::exists(cue); })) << log();
    const orv::ExitStatus status = end_with(SIGTERM);
    EXPECT_TRUE(status.success()) << status.text() << "\n" << log();
    EXPECT_NE(log().find("asks the program to end; it quits without questions"), std::string::npos) << log();
    if (c.saved) {
      EXPECT_EQ(file_text(file), "# Notes\nSaved words.");
      EXPECT_FALSE(fs::exists(app_folder() / "session.lock")) << log();
      EXPECT_FALSE(fs::exists(app_folder() / "recovery")) << log();
      continue;
    }
    EXPECT_TRUE(fs::exists(app_folder() / "session.lock")) << log();
    // Typed a moment before the request, long before the next keeping: kept all the same.
    EXPECT_TRUE(some_point_holds(app_folder() / "recovery", "Words never saved.")) << log();
    Ran next = run("wait-text office-tabs Untitled 1\n"
                   "wait-for editor-tab-1\n"
                   "wait-parked\n"
                   "action zivu::ToggleSource\n"
                   "wait-parked\n"
                   "wait-text zivu-document Words never saved.\n" +
                       dump_line("back") + "quit\n",
                   {});
    ASSERT_TRUE(next.status.success()) << next.status.text() << "\n" << next.err << "\n" << next.log;
    EXPECT_NE(next.log.find("zivu: the last session ended Crashed"), std::string::npos) << next.log;
  }
}

}  // namespace
}  // namespace orv_zivu::e2e
