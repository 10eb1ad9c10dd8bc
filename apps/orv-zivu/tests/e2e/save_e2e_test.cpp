// The editor end to end: a copy of a document opened from the command line, text typed into it
// and saved, and the file on disk holds exactly the text; Save As through the desktop's save
// panel to another folder, and a name of another format refused; a new document saved from a
// desktop with no folder list and reopened.
#include "editor_run.hpp"

#include <sys/stat.h>

namespace orv_zivu::e2e {
namespace {

// A document of a few kinds of blocks; the script types at its end, in the source mode, so the
// saved bytes are known exactly.
constexpr std::string_view kSaveNotes =
    "# Notes\n\nA paragraph with **strong** text.\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";

class SaveE2e : public EditorRun {
 protected:
  void SetUp() override {
    EditorRun::SetUp();
    ::umask(022);  // the editor inherits it
  }
  static unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

TEST_F(SaveE2e, TypedTextIsSavedToTheFileExactly) {
  const fs::path file = work() / "notes.md";
  write_text(file, kSaveNotes);
  // A private file stays private when saved.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  Ran r = run(type_at_end("Typed by hand.") +
                  "key secondary-s\n"
                  "wait-parked\n"
                  "wait-text zivu-state Saved\n" +
                  dump_line("saved") + "quit\n",
              {"notes.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
  EXPECT_EQ(file_text(file), std::string(kSaveNotes) + "Typed by hand.");
  EXPECT_EQ(mode_of(file), 0600u);
  // Nothing but the document was written beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(work())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"notes.md"});
}

TEST_F(SaveE2e, SaveAsWritesTheChosenFileAndRefusesAnotherFormat) {
  const fs::path file = work() / "notes.md";
  const fs::path kept = docs() / "kept";
  fs::create_directories(kept);
  struct Case {
    std::string chosen;  // the name the user picks in the panel
    bool written;
  } cases[] = {
      {"copy.txt", false},
      {"copy.md", true},
      {"LOUD.MD", true},  // the extension is compared without case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    fs::remove_all(app_folder());  // no session or recovery of the run before
    write_text(file, kSaveNotes);
    const fs::path chosen = kept / c.chosen;
    portal().script({0, {"file://" + chosen.string()}});
    // A written copy becomes the tab's file: its name is the tab's, and the next plain save goes
    // there too. A refused name leaves the tab as it was, its text still unsaved.
    std::string after = c.written ? fmt::format("wait-text office-tabs {}\n"
                                                "type  Again.\n"
                                                "key secondary-s\n"
                                                "wait-parked\n"
                                                "wait-text zivu-state Saved\n",
                                                c.chosen)
                                  : "wait-text toast-viewport Save As writes .md\n"
                                    "wait-text zivu-state Edited\n";
    Ran r = run(type_at_end(" More.") +
                    "action office::SaveAs\n"
                    "wait-parked\n" +
                    after + "quit\n",
                {"notes.md"});
    ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
    EXPECT_EQ(file_text(file), kSaveNotes) << "the old file stays as it was";
    if (c.written) {
      EXPECT_EQ(file_text(chosen), std::string(kSaveNotes) + " More. Again.");
      // A new document is readable as the mask allows, as other editors' files are.
      EXPECT_EQ(mode_of(chosen), 0644u);
    } else {
      EXPECT_FALSE(fs::exists(chosen));
    }
  }
  // The panel proposes the tab's own name each time.
  auto calls = portal().calls();
  ASSERT_EQ(calls.size(), std::size(cases));
  for (const auto& call : calls) {
    EXPECT_EQ(call.method, "SaveFile");
    EXPECT_EQ(call.current_name, "notes.md");
  }
}

// A new document on a fresh desktop (no list of user folders, as most installs start): Save asks
// where, the panel starts at home with the tab's name, the chosen file holds the typed bytes, and
// the file reopens with them for more typing.
TEST_F(SaveE2e, ANewDocumentSavesFromTheHomeFolderAndReopens) {
  fs::remove(root() / "config" / "user-dirs.dirs");
  const fs::path home = root() / "home";
  const fs::path chosen = home / "note.md";
  portal().script({0, {"file://" + chosen.string()}});
  Ran first = run("action office::New\n"
                  "wait-text office-tabs Untitled 1\n"
                  "wait-parked\n" +
                      type_at_end("A brand new note.") +
                      "key secondary-s\n"
                      "wait-text office-tabs note.md\n"
                      "wait-text zivu-state Saved\n"
                      "quit\n",
                  {});
  ASSERT_TRUE(first.status.success()) << first.status.text() << "\n" << first.err << "\n" << first.log;
  EXPECT_EQ(first.log.find("no documents folder"), std::string::npos) << first.log;
  const auto calls = portal().calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "SaveFile");
  EXPECT_EQ(calls[0].current_name, "Untitled 1.md");
  EXPECT_EQ(fs::weakly_canonical(calls[0].current_folder), fs::weakly_canonical(home));
  EXPECT_EQ(file_text(chosen), "A brand new note.");

  // The reopened file reads "Saved" before any typing: the save waits until the tab counts the
  // typed text as an edit, so the "Saved" after it is this save's own.
  Ran second = run("wait-text zivu-document A brand new note.\n" + type_at_end(" Again.") +
                       "wait-text zivu-state Edited\n"
                       "key secondary-s\n"
                       "wait-parked\n"
                       "wait-text zivu-state Saved\n"
                       "quit\n",
                   {chosen.string()});
  ASSERT_TRUE(second.status.success()) << second.status.text() << "\n" << second.err << "\n" << second.log;
  EXPECT_EQ(file_text(chosen), "A brand new note. Again.");
  EXPECT_EQ(portal().calls().size(), 1u) << "a file of its own saves without asking";
}

}  // namespace
}  // namespace orv_zivu::e2e
