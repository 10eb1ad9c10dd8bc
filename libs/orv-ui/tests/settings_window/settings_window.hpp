// A settings window opened as the application opens it, on the virtual clock, with the catalogue,
// the settings in force and a recording desktop; helpers to press controls by id, type into its
// fields, read what it shows and read the settings files back byte for byte.
#pragma once

#include "../startup/log_capture.hpp"

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/settings_window/view.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/a11y/a11y_tree.hpp>
#include <orv_gui/elements.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window.hpp>
#include <orv_gui/window/portal_fake.hpp>

#include <orv/process.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orv_ui::test {

namespace fs = std::filesystem;
using orv_platform::AppId;
using settings_window::SettingsView;
using settings_window::SettingsWindow;

class SettingsWindowTest : public StartupFixture {
 protected:
  orv_gui::TestAppContext cx;
  std::shared_ptr<orv_gui::RecordingDesktop> desktop = std::make_shared<orv_gui::RecordingDesktop>();
  orv_gui::Window* window = nullptr;
  std::unique_ptr<orv_gui::SyntheticInput> input;

  void SetUp() override {
    StartupFixture::SetUp();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    for (const char* v : {"ORV_OMARCHY_DIR", "ORV_APPEARANCE", "ORV_LOCALE", "ORV_GIT", "USERNAME"}) ::unsetenv(v);
    cx.set_idle_timeout(std::chrono::seconds(60));
    orv_gui::install_element_frames();
    orv_tavu_component::theme::Theme::init(cx.app());
    orv_tavu_component::actions::register_actions();
    orv_tavu_component::keys::bind_focus_keys(cx.app());
    orv_tavu_component::keys::bind_input_keys(cx.app());
    i18n::install_catalogue("en-US", cx.app());
    orv_gui::install_desktop_services(cx.app(), desktop);
  }
  void TearDown() override {
    input.reset();
    StartupFixture::TearDown();
  }

  // Loads the settings in force for `app` and opens its settings window.
  void open(AppId app = AppId::OrvZivu) {
    settings::settings_init(app, cx.app());
    cx.drain_until_idle();
    SettingsView::open(app, cx.app());
    attach();
  }
  // Follows the window the global names now.
  void attach() {
    const SettingsWindow* open = cx.app().try_global<SettingsWindow>();
    ASSERT_TRUE(open && open->handle);
    window = orv_gui::find_open_window(cx.app(), open->handle->window_id());
    ASSERT_NE(window, nullptr);
    input = std::make_unique<orv_gui::SyntheticInput>(*window);
    settle();
  }
  void settle() {
    window->refresh();
    cx.drain_until_idle();
    window->draw();
    cx.drain_until_idle();
  }
  orv_gui::Entity<SettingsView> view() {
    return window->root_view()->expect<SettingsView>();
  }
  const SettingsView& state() { return view().read(cx.app()); }

  bool shown(std::string_view id) { return window->last_frame().find(id) != nullptr; }
  std::string text_of(std::string_view id) {
    const orv_gui::ElementRecord* r = window->last_frame().find(id);
    EXPECT_NE(r, nullptr) << id;
    return r && r->text ? *r->text : "";
  }
  // The accessible node whose id path ends in `own_id` (inside `within` when given).
  std::optional<orv_gui::A11yNode> a11y(std::string_view own_id, std::string_view within = "") {
    orv_gui::A11yTree tree = orv_gui::a11y_tree(window->input(), "test");
    for (const orv_gui::A11yNode& n : tree.nodes) {
      if (!n.key.ends_with("/" + std::string(own_id)) && n.key != own_id) continue;
      if (within.empty() || n.key.find("/" + std::string(within) + "/") != std::string::npos) return n;
    }
    return std::nullopt;
  }
  bool disabled(std::string_view id) {
    auto n = a11y(id);
    EXPECT_TRUE(n.has_value()) << id;
    return n && n->info.disabled;
  }
  void click(std::string_view id) {
    ASSERT_TRUE(input->click(std::string(id))) << id;
    settle();
  }
  // The control's segment labelled `label`.
  void pick(std::string_view control, std::string_view label) {
    orv_gui::A11yTree tree = orv_gui::a11y_tree(window->input(), "test");
    for (const orv_gui::A11yNode& n : tree.nodes) {
      if (n.info.role != orv_gui::A11yRole::RadioButton || n.info.name != label) continue;
      if (n.key.find("/" + std::string(control) + "/") == std::string::npos || !n.bounds) continue;
      ASSERT_TRUE(input->click(orv_gui::PointerAt(n.bounds->center())));
      settle();
      return;
    }
    FAIL() << "no segment " << label << " in " << control;
  }
  // The label of the control's checked segment, "" when none is.
  std::string picked(std::string_view control) {
    orv_gui::A11yTree tree = orv_gui::a11y_tree(window->input(), "test");
    for (const orv_gui::A11yNode& n : tree.nodes)
      if (n.info.role == orv_gui::A11yRole::RadioButton && n.info.checked.value_or(false) &&
          n.key.find("/" + std::string(control) + "/") != std::string::npos)
        return n.info.name;
    return "";
  }
  bool toggled(std::string_view id) {
    auto n = a11y(id);
    EXPECT_TRUE(n.has_value()) << id;
    return n && n->info.toggled.value_or(false);
  }
  void open_section(std::string_view id) { click(fmt::format("section-{}", id)); }

  // Types into the field and ends the edit with Enter.
  void type_into(const orv_gui::Entity<settings_window::TextInput>& field, std::string_view text) {
    window->input().focus(field.read(cx.app()).focus_handle());
    settle();
    ASSERT_TRUE(input->key("secondary-a"));
    input->type_text(text);
    ASSERT_TRUE(input->key("enter"));
    settle();
  }

  static std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write_file(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // Holds a folder's settings lock, as another suite program writing would, until it goes.
  struct HeldLock {
    int fd = -1;
    explicit HeldLock(const fs::path& folder) {
      fs::create_directories(folder);
      fd = ::open((folder / ".settings.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      EXPECT_GE(fd, 0);
      EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    }
    ~HeldLock() { ::close(fd); }
  };

  // A program in the test's folder that answers --version with `script`'s output.
  std::string fake_program(std::string_view name, std::string_view script) {
    fs::path p = root_ / "bin" / std::string(name);
    write_file(p, fmt::format("#!/bin/sh\n{}\n", script));
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  std::string fake_git(std::string_view version) {
    return fake_program(fmt::format("git-{}", version), fmt::format("echo 'git version {}'", version));
  }

  fs::path shared_file() const { return root_ / "data" / "OrvOffice" / "settings.json"; }
  fs::path app_dir(AppId app) const { return root_ / "data" / "OrvOffice" / std::string(orv_platform::app_folder_name(app)); }
};

}  // namespace orv_ui::test
