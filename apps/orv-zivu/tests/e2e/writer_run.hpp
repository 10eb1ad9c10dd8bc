// A writer's run of the real editor: notes.md on a fresh home that, like most fresh desktops, has
// no folder list, driven by a script that ends by saving and quitting; the saved bytes are the answer.
#pragma once

#include "editor_run.hpp"

#include <string>
#include <string_view>

namespace orv_zivu::e2e {

inline constexpr std::string_view kWriterSaveAndQuit =
    "key secondary-s\n"
    "wait-parked\n"
    "wait-text zivu-state Saved\n"
    "quit\n";

class WriterRun : public EditorRun {
 protected:
  void SetUp() override {
    EditorRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Nothing here may lean on a desktop folder list.
    fs::remove(root() / "config" / "user-dirs.dirs");
  }

  // Runs `script` over notes.md holding `text`, then saves and quits; answers the saved bytes and
  // keeps the run's log in `last_log_`. A refusal of any command is a failure: the script typed
  // nothing a person would see refused.
  std::string saved_after(std::string_view text, const std::string& script) {
    const fs::path file = work() / "notes.md";
    fs::remove_all(app_folder());
    write_text(file, text);
    Ran r = run(script + std::string(kWriterSaveAndQuit), {"notes.md"});
    EXPECT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
    EXPECT_EQ(r.log.find(" refused: "), std::string::npos) << r.log;
    last_log_ = r.log;
    return file_text(file);
  }

  std::string last_log_;
};

}  // namespace orv_zivu::e2e
