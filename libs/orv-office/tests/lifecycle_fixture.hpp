// The office window over real files for saving, Save As and closing: files put in a temporary
// folder (and on a small disk of its own where the machine lets the test mount one), opened
// through the real open road, typed into, saved and closed, with the panel's answers scripted.
#pragma once

#include "office_fixture.hpp"

#include <orv_office/close.hpp>

#include <orv_gui/window/portal_fake.hpp>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace orv_office::testing {

namespace stdfs = std::filesystem;

class OfficeLifecycle : public OfficeWindow {
 protected:
  void SetUp() override {
    dir = stdfs::temp_directory_path() / ("orv-office-life-" + std::to_string(::getpid()));
    stdfs::remove_all(dir);
    stdfs::create_directories(dir / "docs");
    stdfs::create_directories(small_disk());
    // A small disk of its own needs the right to mount; without it those cases are left out.
    can_mount = ::mount("tmpfs", small_disk().c_str(), "tmpfs", 0, "size=64k") == 0;
    work_root = dir / "app" / "work";
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
      if (const char* v = std::getenv(name)) saved_env[name] = v;
    documents_at(dir / "Documents");
    start(language, "info");
    attach_root();
    panel = std::make_shared<orv_gui::RecordingDesktop>();
    orv_gui::install_desktop_services(cx.app(), panel);
  }
  void TearDown() override {
    OfficeWindow::TearDown();
    if (can_mount) ::umount2(small_disk().c_str(), MNT_DETACH);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      if (saved_env.count(name)) {
        ::setenv(name, saved_env[name].c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
    stdfs::remove_all(dir);
  }

  // The desktop's folder list names this documents folder, or none; without a home there is no
  // folder list either.
  void documents_at(std::optional<stdfs::path> documents, bool home_there = true) {
    stdfs::path home = home_there ? dir / "home" : dir / "no-home";
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", home.c_str(), 1);
    if (!home_there) return;
    stdfs::create_directories(home / ".config");
    std::ofstream list(home / ".config" / "user-dirs.dirs");
    list << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
    if (documents) {
      stdfs::create_directories(*documents);
      list << "XDG_DOCUMENTS_DIR=\"" << documents->string() << "\"\n";
    }
  }
  stdfs::path small_disk() const { return dir / "small"; }
  stdfs::path put(const std::string& name, std::string_view bytes) {
    stdfs::path p = dir / "docs" / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  stdfs::path put_on_small_disk(const std::string& name, std::string_view bytes) {
    stdfs::path p = small_disk() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  template <typename F>
  decltype(auto) act(F&& f) {
    return desk->update(cx.app(), [&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { return f(dd, c); });
  }
  const TestDesk& d() { return desk->read(cx.app()); }

  // Opens the file through the open road and returns its tab.
  TabId open_file(const stdfs::path& path) {
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { open_path(dd, path, "", *window, c); });
    cx.drain_until_idle();
    const OfficeTab* tab = office().current_tab();
    EXPECT_NE(tab, nullptr);
    return tab ? tab->id : 0;
  }
  // A new document in its work folder, as the New command makes one.
  TabId open_untitled() {
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { open_in_work_dir(dd, "untitled.md", *window, c); });
    cx.drain_until_idle();
    return office().current_tab()->id;
  }
  FakeText& fake(TabId id) { return static_cast<FakeText&>(*office().find_tab(id)->text); }
  std::string text_of(TabId id) { return fake(id).text(); }
  // What the view's bookkeeping does for an edit: new text, edited, a dirty session, one change.
  void type(TabId id, std::string text) {
    fake(id).set_text(std::move(text));
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>&) {
      OfficeTab* tab = dd.office.find_tab(id);
      tab->edited = true;
      tab->session.note_edit();
      ++dd.changes[tab->view.entity_id()];
    });
  }
  void save(TabId id, CloseScope then = CloseScope::None) {
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { save_document(dd, id, then, *window, c); });
    cx.drain_until_idle();
  }
  void close_quietly(TabId id) {
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { close_tab_now(dd, id, *window, c); });
    cx.drain_until_idle();
  }
  std::vector<std::string> asked_matching(std::string_view start) {
    std::vector<std::string> out;
    for (const auto& a : d().asked)
      if (a.starts_with(start)) out.push_back(a);
    return out;
  }
  void clear_asked() {
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>&) { dd.asked.clear(); });
  }
  void clear_lines() {
    std::lock_guard lock(lines_mutex);
    lines.clear();
  }

  stdfs::path dir;
  std::string language = "en-US";
  bool can_mount = false;
  std::map<std::string, std::string> saved_env;
  std::shared_ptr<orv_gui::RecordingDesktop> panel;
};

}  // namespace orv_office::testing
