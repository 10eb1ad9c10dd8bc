// Every control of the settings window stores its value and the settings file reads, byte for
// byte, as the store writes it; the control then shows the value read back. An open window
// follows what another process writes into the shared file, without overwriting a name the user
// is typing.
#include "settings_window.hpp"

#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_ui/settings/store.hpp>

#include <nlohmann/json.hpp>

namespace orv_ui::test {
namespace {

class SettingsControls : public SettingsWindowTest {
 protected:
  // After another process wrote: its notes reach the foreground and the quiet time passes on the
  // virtual clock, until `done` holds or half a minute of hang time has gone.
  template <typename F>
  bool follow_until(F done) {
    orv_gui::HangClock hang;
    while (!done() && !hang.past(std::chrono::seconds(30))) {
      cx.run_ready_foreground();
      cx.advance_clock(std::chrono::milliseconds(200));
      settle();
    }
    return done();
  }
  void probe(std::vector<std::string> args) {
    auto out = orv::Command(ORV_PLATFORM_PROBE).args(std::move(args)).output();
    ASSERT_TRUE(out && out->status.success()) << (out ? out->err : out.error().text());
  }
};

std::string entry(std::string_view key, std::string_view json) {
  return fmt::format("{{\n  \"{}\": {},\n  \"version\": 1\n}}", key, json);
}

TEST_F(SettingsControls, EachGeneralControlWritesItsSharedKey) {
  ::setenv("ORV_OMARCHY_DIR", (root_ / "omarchy").c_str(), 1);
  struct Case {
    std::string control;
    std::function<void()> act;
    std::string file;
    std::function<bool()> shown_after;
  };
  const Case cases[] = {
      {"settings-appearance", [&] { pick("settings-appearance", "Dark"); }, entry("appearance", "\"dark\""),
       [&] { return picked("settings-appearance") == "Dark"; }},
      {"settings-appearance", [&] { pick("settings-appearance", "System"); }, entry("appearance", "\"system\""),
       [&] { return picked("settings-appearance") == "System"; }},
      {"settings-language", [&] { pick("settings-language", "简体中文"); }, entry("language", "\"zh-CN\""),
       [&] { return picked("settings-language") == "简体中文"; }},
      {"settings-language", [&] { pick("settings-language", "English"); }, entry("language", "\"en-US\""),
       [&] { return picked("settings-language") == "English"; }},
      {"settings-motion", [&] { pick("settings-motion", "Reduced"); }, entry("motion", "\"reduce\""),
       [&] { return picked("settings-motion") == "Reduced"; }},
      {"settings-motion", [&] { pick("settings-motion", "Full"); }, entry("motion", "\"full\""),
       [&] { return picked("settings-motion") == "Full"; }},
      {"settings-updates", [&] { click("settings-updates"); }, entry("check_updates", "true"),
       [&] { return toggled("settings-updates"); }},
      {"settings-omarchy", [&] { click("settings-omarchy"); }, entry("omarchy_sync", "false"),
       [&] { return !toggled("settings-omarchy"); }},
  };
  open();
  EXPECT_EQ(picked("settings-appearance"), "System") << "nothing stored yet";
  EXPECT_TRUE(toggled("settings-omarchy"));
  for (const Case& c : cases) {
    fs::remove(shared_file());
    c.act();
    EXPECT_EQ(read_file(shared_file()), c.file) << c.control;
    EXPECT_TRUE(c.shown_after()) << c.control;
    // The value read back is in force, so a fresh window starts from it.
    settings::on_settings_changed(settings::report_unreadable_settings(), cx.app());
  }
  EXPECT_EQ(count("not saved"), 0u);
}

TEST_F(SettingsControls, TheOmarchyRowNeedsAnOmarchyFolder) {
  open();
  EXPECT_TRUE(shown("settings-updates"));
  EXPECT_FALSE(shown("settings-omarchy")) << "no ORV_OMARCHY_DIR and no state folder in the home folder";
}

TEST_F(SettingsControls, TheDocumentControlsWriteTheAuthorAndTheAppsAutosave) {
  open(AppId::OrvDoc);
  open_section("documents");
  click("settings-autosave");
  EXPECT_EQ(read_file(app_dir(AppId::OrvDoc) / "settings.json"), entry("autosave", "true"));
  EXPECT_TRUE(toggled("settings-autosave"));

  type_into(state().author_field, "  Ada Lovelace \t");
  EXPECT_EQ(read_file(shared_file()), entry("author", "\"Ada Lovelace\""));
  EXPECT_EQ(settings::global_current_settings(cx.app()).shared.author, "Ada Lovelace");
  EXPECT_EQ(state().synced_author, "Ada Lovelace");

  // Ending an edit again without a change, or with white space only, writes nothing.
  const auto written = fs::last_write_time(shared_file());
  const auto saves = count("settings: author saved in");
  type_into(state().author_field, "Ada Lovelace  ");
  ASSERT_TRUE(input->key("tab"));
  settle();
  EXPECT_EQ(count("settings: author saved in"), saves);
  EXPECT_EQ(fs::last_write_time(shared_file()), written);
}

TEST_F(SettingsControls, TwoQuickAuthorEditsWriteOnlyTheSecond) {
  open(AppId::OrvDoc);
  auto field = state().author_field;
  auto end_edit = [&](std::string_view name) {
    field.update(cx.app(), [&](settings_window::TextInput& t, orv_gui::Context<settings_window::TextInput>& c) {
      t.set_text(name, c);
      c.emit(settings_window::TextInputEvent::Submit);
    });
  };
  {
    // Both edits end while another program holds the lock, so the first write waits behind it.
    HeldLock held(shared_file().parent_path());
    end_edit("Ada");
    end_edit("Grace");
  }
  settle();
  EXPECT_EQ(read_file(shared_file()), entry("author", "\"Grace\""));
  EXPECT_EQ(count("settings: author overtaken while waiting"), 1u);
  EXPECT_EQ(state().synced_author, "Grace");

  // However the two writes ended, the field still follows a change made elsewhere.
  settings::store_shared_setting("author", "Mary", std::nullopt, cx.app()).detach();
  settle();
  EXPECT_EQ(field.read(cx.app()).text(), "Mary");
}

TEST_F(SettingsControls, TheRecoveryLimitsWriteTheAppsRecoverySection) {
  open();
  open_section("storage");
  EXPECT_EQ(picked("storage-keep"), "20");
  EXPECT_EQ(picked("storage-space"), "64");
  pick("storage-keep", "50");
  EXPECT_EQ(read_file(app_dir(AppId::OrvZivu) / "settings.json"),
            "{\n  \"recovery\": {\n    \"keep\": 50,\n    \"megabytes\": 64\n  },\n  \"version\": 1\n}");
  pick("storage-space", "256");
  EXPECT_EQ(read_file(app_dir(AppId::OrvZivu) / "settings.json"),
            "{\n  \"recovery\": {\n    \"keep\": 50,\n    \"megabytes\": 256\n  },\n  \"version\": 1\n}");
  EXPECT_EQ(picked("storage-keep"), "50");
  EXPECT_EQ(picked("storage-space"), "256");
}

TEST_F(SettingsControls, TheGitFieldStoresAProgramThatPassesItsCheck) {
  const std::string git = fake_git("2.40.0");
  open(AppId::OrvTree);
  open_section("git");
  type_into(*state().git_field, " " + git + " ");
  EXPECT_EQ(read_file(app_dir(AppId::OrvTree) / "settings.json"), entry("git", fmt::format("\"{}\"", git)));
  EXPECT_FALSE(shown("settings-git-error"));
}

TEST_F(SettingsControls, AnOpenWindowFollowsWhatAnotherProcessWrites) {
  open(AppId::OrvDoc);
  probe({"settings-save", shared_file().string(), "language", "\"zh-CN\""});
  ASSERT_TRUE(follow_until([&] { return picked("settings-language") == "简体中文"; }));

  probe({"settings-save", shared_file().string(), "author", "\"Grace Hopper\""});
  ASSERT_TRUE(follow_until([&] { return state().author_field.read(cx.app()).text() == "Grace Hopper"; }));
  EXPECT_EQ(state().synced_author, "Grace Hopper");

  // A name being typed and not yet stored is left alone by a change from elsewhere.
  auto field = state().author_field;
  field.update(cx.app(), [](settings_window::TextInput& t, orv_gui::Context<settings_window::TextInput>& c) { t.set_text("Ada", c); });
  probe({"settings-save", shared_file().string(), "author", "\"Margaret\""});
  ASSERT_TRUE(follow_until([&] { return settings::global_current_settings(cx.app()).shared.author == "Margaret"; }));
  EXPECT_EQ(field.read(cx.app()).text(), "Ada");

  // Once the field shows the stored value again, the next change from elsewhere reaches it.
  field.update(cx.app(), [](settings_window::TextInput& t, orv_gui::Context<settings_window::TextInput>& c) {
    t.set_text("Grace Hopper", c);
  });
  probe({"settings-save", shared_file().string(), "author", "\"Mary\""});
  ASSERT_TRUE(follow_until([&] { return field.read(cx.app()).text() == "Mary"; }));
}

}  // namespace
}  // namespace orv_ui::test
