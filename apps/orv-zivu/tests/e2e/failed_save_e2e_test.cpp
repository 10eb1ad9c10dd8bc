// Saves that cannot go through, in the real program: each shows what went wrong, keeps the typed
// text as unsaved and never reports success, and the file on disk keeps what it held.
#include "editor_run.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace orv_zivu::e2e {
namespace {

constexpr std::string_view kNotes = "# Notes\n\nSome text.\n";

struct FailedSave {
  const char* what;
  // Done to the document while the editor shows it with the typed text.
  void (*under_it)(const fs::path& file);
  // What the user sees of the change before saving; none: the change is made before the start.
  const char* seen;
  std::string shown;        // in the notices after the save; empty: no failure notice
  std::string state;        // the state in the status bar after the save
  std::string file_after;   // what the file holds at the end
};

class FailedSaveE2e : public EditorRun {
 protected:
  // Opens doc/notes.md, types, lets the case change things under the document and saves.
  void run_case(const FailedSave& c) {
    const fs::path folder = work() / "doc";
    const fs::path file = folder / "notes.md";
    fs::remove_all(app_folder());
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    write_text(file, kNotes);
    hand_over(folder);
    ::chmod(file.c_str(), 0644);
    hand_over(file);
    const fs::path cue = root() / "typed.json";
    fs::remove(cue);
    std::string script = type_at_end("Mine.") + "dump " + cue.string() + "\n";
    if (c.seen) script += std::string(c.seen) + "\n";
    script += "key secondary-s\nwait-parked\n";
    if (!c.shown.empty()) script += "wait-text toast-viewport " + c.shown + "\n";
    script += "wait-text zivu-state " + c.state + "\n" + dump_line("after") + "quit\n";
    // The program's folders and files change hands before it starts, not while it runs.
    if (!c.seen) c.under_it(file);
    auto app = program(script, {"doc/notes.md"}).stdout_to(orv::Stdio::Null).stderr_to(orv::Stdio::Null).spawn();
    ASSERT_TRUE(app.has_value()) << app.error().text();
    if (c.seen) {
      ASSERT_TRUE(wait_until([&] { return fs::exists(cue); })) << log();
      c.under_it(file);
    }
    auto end = finish(*app);
    ASSERT_TRUE(end.has_value()) << end.error().text();
    EXPECT_TRUE(end->status.success()) << end->status.text() << "\n" << log();
    EXPECT_EQ(file_text(file), c.file_after);
    EXPECT_EQ(log().find("office: saved "), std::string::npos) << "no save was reported";
    if (fs::exists(folder)) ::chmod(folder.c_str(), 0755);
  }
};

TEST_F(FailedSaveE2e, EachFailureIsShownAndTheTextStaysUnsaved) {
  const FailedSave cases[] = {
      // A save writes a new file beside the old one and renames it over: what the user may not
      // change is the folder.
      {"the document's folder is read-only", [](const fs::path& f) { ::chmod(f.parent_path().c_str(), 0555); }, nullptr,
       "notes.md did not save: ", "Save failed", std::string(kNotes)},
      {"another program changed the file", [](const fs::path& f) { write_text(f, "# Theirs\n"); }, "wait-for zivu-outside", "",
       "Changed on disk", "# Theirs\n"},
      // Nothing on screen tells of a removed folder before the pause in typing saves on its own.
      {"the document's folder was removed", [](const fs::path& f) { fs::remove_all(f.parent_path()); },
       "wait-text toast-viewport notes.md did not save: no such file or directory",
       "notes.md did not save: no such file or directory", "Save failed", "(missing)"},
  };
  if (!run_unprivileged()) GTEST_SKIP() << "running as root without setpriv: a read-only folder is written all the same";
  for (const FailedSave& c : cases) {
    SCOPED_TRACE(c.what);
    run_case(c);
  }
}

TEST_F(FailedSaveE2e, AFullDiskIsShownAndTheOldFileStaysWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const fs::path folder = work() / "doc";
  fs::create_directories(folder);
  auto mounted = orv::Command("mount").args({"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder.string()}).status();
  if (!mounted || !mounted->success()) GTEST_SKIP() << "no tmpfs can be mounted here";
  struct Unmount {
    fs::path at;
    ~Unmount() { (void)orv::Command("umount").arg(at.string()).status(); }
  } unmount{folder};
  if (!run_unprivileged()) GTEST_SKIP() << "running as root without setpriv";
  // Whatever room is left goes to another file before the editor starts.
  const FailedSave full{"the disk is full",
                  [](const fs::path& f) {
                    std::ofstream filler(f.parent_path() / "filler", std::ios::binary);
                    const std::string block(4096, '.');
                    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
                    }
                  },
                  nullptr, "notes.md did not save: ", "Save failed", std::string(kNotes)};
  run_case(full);
  EXPECT_NE(log().find("no space left on device"), std::string::npos) << log();
}

}  // namespace
}  // namespace orv_zivu::e2e
