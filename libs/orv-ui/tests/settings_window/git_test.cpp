// The tree application's Git program field: programs that fail their check are refused with the
// check's own words and nothing is stored, an empty field stores "" without running anything, an
// unchanged path runs nothing, a stored value that is not a text shows the reading error, and of
// two quick edits only the second decides.
#include "settings_window.hpp"

namespace orv_ui::test {
namespace {

// Exercises the Git program field with small shell scripts that stand in for Git and print
// whatever version text a case needs. An edit is trimmed and compared with the stored path; a new
// path is run with --version, and it is written to the tree application's settings file when the
// check passes. The tests watch the error line, that file, and a marker file which a script
// creates if it is run. type_into waits for an edit to finish, while end_edit returns at once so
// that two edits can overlap.
class GitField : public SettingsWindowTest {
 protected:
  fs::path tree_settings() const { return app_dir(AppId::OrvTree) / "settings.json"; }
  void open_git() {
    open(AppId::OrvTree);
    open_section("git");
  }
  void end_edit(std::string_view path) {
    state().git_field->update(cx.app(), [&](settings_window::TextInput& t, orv_gui::Context<settings_window::TextInput>& c) {
      // The text is set and the blur event emitted without settling, so the check this starts can
      // still be under way when the next edit comes.
      t.set_text(path, c);
      c.emit(settings_window::TextInputEvent::Blur);
    });
  }
};

TEST_F(GitField, AProgramThatFailsItsCheckIsRefusedWithTheChecksWords) {
  struct Case {
    std::string name, script;
    std::string message;  // {} is the program's path
  };
  const Case cases[] = {
      {"old", "echo 'git version 2.39.5'", "git version 2.39.5 at {} is older than 2.40"},
      {"junk", "echo 'hello there'", "{} is no Git: hello there"},
      {"nominor", "echo 'git version 2'", "{} is no Git: git version 2"},
      {"fails", "echo boom >&2; exit 3", "{} --version failed ("},
  };
  open_git();
  for (const Case& c : cases) {
    const std::string program = fake_program(c.name, c.script);
    type_into(*state().git_field, program);
    ASSERT_TRUE(shown("settings-git-error")) << c.name;
    // The pattern comes from the table at run time, so fmt::runtime is needed to pass it. The
    // "fails" pattern ends at its bracket because only the start of the line is compared.
    const std::string message = fmt::format(fmt::runtime(c.message), program);
    EXPECT_EQ(text_of("settings-git-error").rfind(fmt::format("{} is not Git 2.40 or later: {}", program, message), 0), 0u)
        << text_of("settings-git-error");
    // No settings file exists when the test starts, so its absence after each case shows that the
    // refused path was not stored.
    EXPECT_FALSE(fs::exists(tree_settings())) << c.name;
  }
  // Counted before the missing program is tried below, so there is one refusal for each case.
  EXPECT_EQ(count("settings: Git setting refused: "), std::size(cases));
  // The last case's line is still on screen, and it carries what the program wrote to its error
  // output.
  EXPECT_NE(text_of("settings-git-error").find("boom"), std::string::npos);

  const std::string missing = (root_ / "bin" / "no-such-git").string();
  type_into(*state().git_field, missing);
  EXPECT_TRUE(text_of("settings-git-error").starts_with(missing + " is not Git 2.40 or later: "));

  // Git 2.40 passes and clears the line.
  type_into(*state().git_field, fake_git("2.40.0"));
  EXPECT_FALSE(shown("settings-git-error"));
  EXPECT_TRUE(fs::exists(tree_settings()));
}

TEST_F(GitField, AnEmptyFieldStoresTheEmptyTextWithoutRunningAnything) {
  // The script leaves a file named "ran" when it is executed, so the absence of that file proves
  // that the program was not started.
  const std::string program = fake_program("marker", fmt::format("touch {}; echo 'git version 2.45.1'", (root_ / "ran").string()));
  write_file(tree_settings(), fmt::format(R"({{"version": 1, "git": "{}"}})", program));
  open_git();
  EXPECT_EQ(state().git_field->read(cx.app()).text(), program);
  // Blank text is trimmed to nothing, which counts as an empty field.
  type_into(*state().git_field, "   ");
  // The key stays with an empty text in place of the old path, instead of being removed.
  EXPECT_EQ(read_file(tree_settings()), "{\n  \"version\": 1,\n  \"git\": \"\"\n}");
  EXPECT_FALSE(fs::exists(root_ / "ran"));
  EXPECT_FALSE(shown("settings-git-error"));
}

TEST_F(GitField, AnUnchangedPathClearsTheLineAndRunsAndWritesNothing) {
  const std::string program = fake_program("marker", fmt::format("touch {}; echo 'git version 2.45.1'", (root_ / "ran").string()));
  write_file(tree_settings(), fmt::format(R"({{"version": 1, "git": "{}"}})", program));
  open_git();
  // A refused edit puts an error line up and stores nothing, so the marker program remains the
  // stored value for the next step.
  type_into(*state().git_field, fake_git("2.1.0"));
  ASSERT_TRUE(shown("settings-git-error"));
  const auto written = read_file(tree_settings());
  // The spaces are trimmed before the comparison, so this equals the stored path and needs neither
  // a check nor a write.
  type_into(*state().git_field, "  " + program + " ");
  EXPECT_FALSE(shown("settings-git-error"));
  EXPECT_FALSE(fs::exists(root_ / "ran"));
  EXPECT_EQ(read_file(tree_settings()), written);
}

TEST_F(GitField, AStoredValueThatIsNoTextShowsTheReadingErrorUnderAnEmptyField) {
  struct Case {
    std::string value, message;
  };
  const Case cases[] = {{"12", "settings: git cannot be 12"}, {"true", "settings: git cannot be true"}};
  for (const Case& c : cases) {
    // The value goes in without quotes, so the JSON holds a number or a boolean where a text is
    // expected.
    write_file(tree_settings(), fmt::format(R"({{"version": 1, "git": {}}})", c.value));
    EXPECT_EQ(settings_window::read_git_setting().error().text(), c.message);
    open_git();
    EXPECT_EQ(state().git_field->read(cx.app()).text(), "");
    EXPECT_EQ(text_of("settings-git-error"), "The settings file cannot be read, so changes are not saved: " + c.message);
    EXPECT_GE(count("settings: the Git setting is unreadable: " + c.message), 1u);
    // The window is closed so that the next case opens a new one, which reads the rewritten file.
    ASSERT_TRUE(window->simulate_close_request());
    cx.drain_until_idle();
  }
}

TEST_F(GitField, OfTwoQuickEditsOnlyTheSecondIsShownAndStored) {
  open_git();
  const std::string good = fake_git("2.44.0");
  const std::string old = fake_git("2.10.0");
  {
    // Another program holds the lock: the first check passes and waits to write.
    HeldLock held(app_dir(AppId::OrvTree));
    end_edit(good);
    end_edit(old);
  }
  // The lock went with the block above, so both edits can now run to their end.
  settle();
  EXPECT_EQ(count("settings: Git check 1 was overtaken"), 1u);
  ASSERT_TRUE(shown("settings-git-error"));
  EXPECT_TRUE(text_of("settings-git-error").starts_with(old + " is not Git 2.40 or later: "));
  // Version 2.10.0 is refused and stores nothing, so a settings file here could only come from the
  // first edit, whose 2.44.0 had passed.
  EXPECT_FALSE(fs::exists(tree_settings())) << "the overtaken write did not happen";
}

}  // namespace
}  // namespace orv_ui::test
