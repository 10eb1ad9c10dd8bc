// The storage section against folders the test fills: the sizes shown, the clear buttons, the
// question before anything is cleared and what each answer removes, failed clearings, and the
// recovery limits with their refusals, their failed writes and quick successive changes.
#include "settings_window.hpp"

#include <orv_ui/settings_window/storage.hpp>

namespace orv_ui::test {
namespace {

using settings_window::LimitKind;
using settings_window::StoragePart;

// Checks the storage section against real files in the app's folder, from the sizes shown to what
// is left on disk after a clearing. Pressing a clear button only raises a question; confirming it
// empties the log at once, but leaves a marker for the recovery copies, which are removed at the
// next start. The recovery limits take another path: a choice is parsed, applied to the limits
// shown and written to the settings file under its lock. Tests put files in place before opening
// the section, because the sizes are measured from disk.
class StorageSection : public SettingsWindowTest {
 protected:
  fs::path log() const { return app_folder() / "orv.log"; }
  fs::path recovery() const { return app_folder() / "recovery"; }
  void open_storage() {
    open();
    open_section("storage");
  }
  // Row ids are built from the visible label, so the lookups below depend on the English catalogue
  // that SetUp installs.
  std::string row_text(std::string_view label) { return text_of(fmt::format("settings-row-{}", label)); }
};

TEST_F(StorageSection, TheSizesAreTheFilesBelowEachPartInKibibytesRoundedUp) {
  struct Case {
    // No value means that there is no log file, while 0 means an empty one. Both show 0 KB.
    std::optional<std::size_t> log_bytes;
    std::vector<std::pair<std::string, std::size_t>> recovery_files;
    std::string log_size, recovery_size;
  };
  // The sum is rounded, not each file. In the last case 3000 + 100 + 900 = 4000 bytes give 4 KB,
  // where rounding each file first would give 3 + 1 + 1 = 5. That case also shows that nested
  // folders are counted.
  const Case cases[] = {
      {std::nullopt, {}, "0 KB", "0 KB"},
      {0, {}, "0 KB", "0 KB"},
      {1, {{"a.point", 1024}}, "1 KB", "1 KB"},
      {1024, {{"a.point", 1025}}, "1 KB", "2 KB"},
      {1025, {{"doc-1/a.point", 3000}, {"doc-1/b.point", 100}, {"doc-2/deep/c.point", 900}}, "2 KB", "4 KB"},
  };
  for (const Case& c : cases) {
    fs::remove_all(app_folder());
    if (c.log_bytes) write_file(log(), std::string(*c.log_bytes, 'x'));
    for (const auto& [name, bytes] : c.recovery_files) write_file(recovery() / name, std::string(bytes, 'p'));
    open_storage();
    EXPECT_NE(row_text("This app's log").find(c.log_size), std::string::npos) << row_text("This app's log");
    EXPECT_NE(row_text("Recovery copies").find(c.recovery_size), std::string::npos) << row_text("Recovery copies");
    // There is nothing to clear when the log is missing or empty, so its button is disabled in
    // both cases.
    EXPECT_EQ(disabled("storage-clear-Log"), c.log_bytes.value_or(0) == 0);
    EXPECT_EQ(disabled("storage-clear-Recovery"), c.recovery_files.empty());
    EXPECT_EQ(text_of("storage-clear-Log"), "Clear");
    EXPECT_EQ(text_of("storage-clear-Recovery"), "Clear at next start");
    ASSERT_TRUE(window->simulate_close_request());
    cx.drain_until_idle();
  }
}

TEST_F(StorageSection, ClearingTheLogAsksFirstAndEmptiesOnlyTheLog) {
  // The two lines are 7 and 13 bytes with their line breaks, which gives the 20 checked below.
  write_file(log(), "a line\nanother line\n");
  write_file(recovery() / "doc" / "a.point", std::string(2000, 'p'));
  open_storage();

  click("storage-clear-Log");
  ASSERT_TRUE(shown("storage-ask"));
  EXPECT_NE(text_of("storage-ask").find("Clear This app's log?"), std::string::npos) << text_of("storage-ask");
  EXPECT_NE(text_of("storage-ask").find("This app's log is deleted now. This cannot be undone."), std::string::npos);
  EXPECT_EQ(fs::file_size(log()), 20u) << "asking removes nothing";

  click("storage-ask/cancel");
  EXPECT_FALSE(shown("storage-ask"));
  // Cancelling must drop the remembered part as well as hide the question.
  EXPECT_FALSE(state().pending_clear.has_value());
  EXPECT_EQ(fs::file_size(log()), 20u);

  click("storage-clear-Log");
  EXPECT_EQ(text_of("storage-ask/confirm"), "Delete");
  click("storage-ask/confirm");
  EXPECT_FALSE(shown("storage-ask"));
  // The log is emptied but stays in place, since file_size would throw if the file were gone.
  EXPECT_EQ(fs::file_size(log()), 0u);
  EXPECT_EQ(fs::file_size(recovery() / "doc" / "a.point"), 2000u);
  // The marker belongs to the recovery copies. Clearing the log must not leave one, or the copies
  // would go at the next start.
  EXPECT_FALSE(fs::exists(app_folder() / ".clear-recovery"));
  EXPECT_EQ(count("storage: Log cleared"), 1u);
  // The part is measured again after the clearing, so the row and the button follow the new size
  // without reopening the section.
  EXPECT_NE(row_text("This app's log").find("0 KB"), std::string::npos);
  EXPECT_TRUE(disabled("storage-clear-Log"));
}

TEST_F(StorageSection, ClearingTheRecoveryCopiesOnlyMarksThemForTheNextStart) {
  write_file(log(), "kept\n");
  write_file(recovery() / "doc" / "a.point", std::string(2000, 'p'));
  open_storage();
  click("storage-clear-Recovery");
  EXPECT_NE(text_of("storage-ask").find("Clear Recovery copies?"), std::string::npos);
  EXPECT_NE(text_of("storage-ask").find("Recovery copies is deleted the next time this app starts, before anything opens."),
            std::string::npos);
  click("storage-ask/confirm");
  // The request is kept on disk as an empty file beside the recovery folder, so it outlasts this
  // run of the app.
  EXPECT_TRUE(fs::exists(app_folder() / ".clear-recovery"));
  EXPECT_EQ(fs::file_size(app_folder() / ".clear-recovery"), 0u);
  EXPECT_EQ(fs::file_size(recovery() / "doc" / "a.point"), 2000u);
  // Only the start is compared, so lines added to the log in the meantime do not matter.
  EXPECT_EQ(read_file(log()).substr(0, 5), "kept\n");
  EXPECT_NE(row_text("Recovery copies").find("2 KB"), std::string::npos) << "the size stays until the next start";
  // The button gives way to a disabled notice, so the same clearing cannot be asked for twice.
  EXPECT_FALSE(shown("storage-clear-Recovery"));
  EXPECT_EQ(text_of("storage-waiting-Recovery"), "Clears at next start");
  EXPECT_TRUE(disabled("storage-waiting-Recovery"));
  EXPECT_FALSE(disabled("storage-clear-Log"));
}

TEST_F(StorageSection, AClearingThatFailsSaysSoUntilOneSucceeds) {
  // A folder where the log should be: it measures, but cannot be emptied.
  write_file(log() / "stray", "xyz");
  open_storage();
  // The stray file's 3 bytes count towards the size, so the button is enabled and the clearing
  // gets as far as failing.
  click("storage-clear-Log");
  click("storage-ask/confirm");
  ASSERT_TRUE(shown("storage-failed"));
  EXPECT_TRUE(text_of("storage-failed").starts_with("Not done: ")) << text_of("storage-failed");
  EXPECT_NE(text_of("storage-failed").find(log().string()), std::string::npos);

  fs::remove_all(log());
  write_file(log(), "x");
  // The log was replaced on disk behind the window's back, so the section is selected again before
  // the next clearing.
  open_section("storage");
  click("storage-clear-Log");
  click("storage-ask/confirm");
  EXPECT_FALSE(shown("storage-failed"));
}

TEST_F(StorageSection, ALimitOutsideItsRangeShowsTheReadingErrorAndNoChoices) {
  struct Case {
    std::string section;
    std::string message_start;
  };
  // The limits are tried just outside their ranges: 0 and 101 for keep, 0 and 4097 for megabytes.
  // 2.5 is refused because a limit must be a whole number.
  const Case cases[] = {
      {R"({"keep": 0, "megabytes": 64})", "settings: recovery keep cannot be "},
      {R"({"keep": 101, "megabytes": 64})", "settings: recovery keep cannot be "},
      {R"({"keep": 2.5, "megabytes": 64})", "settings: recovery keep cannot be "},
      {R"({"keep": 20, "megabytes": 0})", "settings: recovery megabytes cannot be "},
      {R"({"keep": 20, "megabytes": 4097})", "settings: recovery megabytes cannot be "},
  };
  for (const Case& c : cases) {
    write_app_settings(fmt::format(R"({{"version": 1, "recovery": {}}})", c.section));
    open_storage();
    ASSERT_TRUE(shown("storage-limits")) << c.section;
    EXPECT_TRUE(text_of("storage-limits").starts_with(c.message_start)) << text_of("storage-limits");
    EXPECT_FALSE(shown("storage-keep"));
    EXPECT_FALSE(shown("storage-space"));
    // A limits change while the reading failed does nothing.
    settings_window::apply_recovery_choice(view().downgrade(), "storage-keep", LimitKind::Keep, "50", cx.app());
    settle();
    // The stored section is still there word for word. Writing the change would have replaced a
    // file that could not be read.
    EXPECT_NE(read_file(app_folder() / "settings.json").find(c.section), std::string::npos);
    ASSERT_TRUE(window->simulate_close_request());
    cx.drain_until_idle();
  }
}

TEST_F(StorageSection, AChosenLimitIsParsedAsAWholeNumberOrLoggedAndDropped) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> value;
  };
  // One leading plus is accepted, but not two, nor a sign alone, a minus, a trailing space, an
  // exponent or digits outside ASCII. The largest 64-bit value parses, and one more gives no value
  // instead of wrapping to 0. "0" parses too, because the range is not checked here.
  const Case cases[] = {
      {"50", 50},     {"+32", 32},    {"0", 0},     {"18446744073709551615", 18446744073709551615ull},
      {"", {}},       {"+", {}},      {"-5", {}},   {"18446744073709551616", {}},
      {"5 ", {}},     {"1e3", {}},    {"++5", {}},  {"٣", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(settings_window::parse_limit_choice(c.text), c.value) << c.text;

  open_storage();
  // The text is handed over directly, since it is not one of the choices the control shows.
  settings_window::apply_recovery_choice(view().downgrade(), "storage-space", LimitKind::Megabytes, "lots", cx.app());
  settle();
  EXPECT_EQ(count("settings: storage-space offered lots"), 1u);
  EXPECT_EQ(picked("storage-space"), "64");
  // A choice that cannot be parsed causes no write, so the file is not even created.
  EXPECT_FALSE(fs::exists(app_folder() / "settings.json"));
}

TEST_F(StorageSection, AFailedLimitsWriteIsShownWhileTheChosenValuesStay) {
  open_storage();
  // A folder in place of the lock file: the write cannot take the lock.
  fs::create_directories(app_folder() / ".settings.lock");
  pick("storage-keep", "50");
  ASSERT_TRUE(shown("storage-unsaved"));
  EXPECT_TRUE(text_of("storage-unsaved").starts_with("Not done: ")) << text_of("storage-unsaved");
  EXPECT_EQ(picked("storage-keep"), "50") << "the change still waiting to be written is shown";

  fs::remove_all(app_folder() / ".settings.lock");
  // The new limit is applied to the limits shown, which still hold the unsaved 50. This one write
  // therefore stores both changes, and its success removes the failure line.
  pick("storage-space", "32");
  EXPECT_FALSE(shown("storage-unsaved"));
  EXPECT_EQ(read_file(app_folder() / "settings.json"),
            "{\n  \"recovery\": {\n    \"keep\": 50,\n    \"megabytes\": 32\n  },\n  \"version\": 1\n}");
}

TEST_F(StorageSection, TwoQuickLimitChangesStoreBothAndOnlyTheLaterWrites) {
  open_storage();
  {
    // While the lock is held the first write cannot finish, so the second change arrives before
    // anything is stored.
    HeldLock held(app_folder());
    auto v = view().downgrade();
    settings_window::apply_recovery_choice(v, "storage-keep", LimitKind::Keep, "10", cx.app());
    // This change builds on the 10 just chosen, not on the stored limits. Its write carries both
    // values, so the first write can be given up without losing anything.
    settings_window::apply_recovery_choice(v, "storage-space", LimitKind::Megabytes, "256", cx.app());
  }
  // The lock is released at the end of the block, so the waiting write can go on from here.
  settle();
  EXPECT_EQ(read_file(app_folder() / "settings.json"),
            "{\n  \"recovery\": {\n    \"keep\": 10,\n    \"megabytes\": 256\n  },\n  \"version\": 1\n}");
  EXPECT_EQ(count("settings: recovery overtaken while waiting"), 1u);
  EXPECT_EQ(count("settings: recovery saved in"), 1u);
  EXPECT_EQ(picked("storage-keep"), "10");
  EXPECT_EQ(picked("storage-space"), "256");
}

TEST_F(StorageSection, AMeasuringThatFailsShowsItsMessageAndTheLimitsStill) {
  open_storage();
  // The result is handed straight to the view, which makes the measuring fail without needing an
  // unreadable folder. The limits arrive beside it as a separate value and are valid.
  view().update(cx.app(), [](SettingsView& v, orv_gui::Context<SettingsView>& c) {
    v.storage_loaded({orv::fail(orv::ErrorKind::PermissionDenied, "/data/recovery: permission denied"),
                      orv_platform::RecoveryLimits{50, 32}},
                     c);
  });
  settle();
  EXPECT_EQ(text_of("storage-unread"), "/data/recovery: permission denied");
  // With no sizes known there is no clear button, yet the limits below still show their choices.
  EXPECT_FALSE(shown("storage-clear-Log"));
  EXPECT_EQ(picked("storage-keep"), "50");
  EXPECT_EQ(picked("storage-space"), "32");
}

}  // namespace
}  // namespace orv_ui::test
