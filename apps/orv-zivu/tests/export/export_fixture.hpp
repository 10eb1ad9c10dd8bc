// A window in the framework's test mode whose content is a small desk with an office, the export
// panel's state and tab texts the test sets; a root with its toaster, recording desktop services,
// a private home folder and the log lines. Exports run the real writers and the real PDF worker.
#pragma once

#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_zivu/export/flow.hpp>
#include <orv_zivu/export/print.hpp>

#include <orv_office/office.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/shell/root.hpp>

#include <orv_tavu_component/feedback/toast.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_files/session.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window.hpp>
#include <orv_gui/window/portal_fake.hpp>

#include <orv/log.hpp>
#include <orv/testing/scoped_env.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace orv_zivu::export_test {

namespace fs = std::filesystem;
using exporting::ExportFormat;

// Stands in for a tab's view: only its identity matters to an export.
struct PlainView {
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<PlainView>&) { return orv_gui::empty_element(); }
};

struct ExportDesk {
  orv_office::Office office;
  std::optional<exporting::ExportPanel> export_panel;
  exporting::RunningExports running_exports;
  // Each view's text and revision; a view without one hands over nothing.
  std::map<orv_gui::EntityId, exporting::ExportSource> texts;

  std::optional<exporting::ExportSource> export_source(const orv_office::OfficeTab& tab, orv_gui::App&) {
    auto it = texts.find(tab.view.entity_id());
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<ExportDesk>&) { return orv_gui::empty_element(); }
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using orv::testing::ScopedEnv;

class ExportWindow : public ::testing::Test {
 protected:
  orv_gui::TestAppContext cx{(::setenv("QT_QPA_PLATFORM", "offscreen", 0), orv_gui::TestAppContext::Options{})};
  orv_gui::Window* window = nullptr;
  std::optional<orv_gui::AnyWindowHandle> handle;
  std::optional<orv_gui::Entity<ExportDesk>> desk;
  std::optional<orv_gui::Entity<orv_ui::shell::Root>> root;
  std::shared_ptr<orv_gui::RecordingDesktop> desktop = std::make_shared<orv_gui::RecordingDesktop>();
  fs::path folder;
  std::optional<ScopedEnv> home, config, worker;
  std::vector<std::string> lines;
  std::mutex lines_mutex;

  template <typename F>
  decltype(auto) update(F&& f) {
    return desk->update(cx.app(), [&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) { return f(d, c); });
  }
  const ExportDesk& state() { return desk->read(cx.app()); }

  void SetUp() override {
    char tmpl[] = "/tmp/orv-zivu-export-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder = tmpl;
    fs::create_directories(folder / "home" / "Documents");
    fs::create_directories(folder / "config");
    home.emplace("HOME", (folder / "home").string());
    config.emplace("XDG_CONFIG_HOME", (folder / "config").string());
    std::ofstream(folder / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
    worker.emplace("ORV_PDF_WORKER", ORV_PDF_WORKER_EXE);

    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("info"), {orv::LogSink{-1, false, [this](std::string_view l) {
                                                                       std::lock_guard lock(lines_mutex);
                                                                       lines.emplace_back(l);
                                                                     }}}));
    orv_gui::install_element_frames();
    orv_tavu_component::theme::Theme::init(cx.app());
    orv_ui::i18n::install_catalogue("en-US", cx.app());
    orv_gui::install_desktop_services(cx.app(), desktop);
    // A PDF export starts a worker and waits for it; a loaded machine is slow at that.
    cx.set_idle_timeout(std::chrono::seconds(120));
    auto h = orv_gui::open_window(cx.app(), {}, [this](orv_gui::Window&, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
      desk = app.new_entity<ExportDesk>([this](orv_gui::Context<ExportDesk>& c) {
        return ExportDesk{orv_office::Office::make(orv_office::WorkerLock(), folder / "work", c), {}, {}};
      });
      return orv_gui::AnyView(*desk);
    });
    ASSERT_TRUE(h.has_value());
    handle.emplace(*h);
    window = orv_gui::find_open_window(cx.app(), h->window_id());
    ASSERT_NE(window, nullptr);
    auto toaster = cx.app().new_entity<orv_ui::shell::Toaster>(
        [](orv_gui::Context<orv_ui::shell::Toaster>&) { return orv_ui::shell::Toaster(); });
    root = cx.app().new_entity<orv_ui::shell::Root>([&](orv_gui::Context<orv_ui::shell::Root>&) {
      orv_ui::shell::Root r;
      r.toaster = toaster;
      return r;
    });
    update([&](ExportDesk& d, orv_gui::Context<ExportDesk>&) {
      d.office.root = root->downgrade();
      d.office.window = *handle;
    });
  }
  void TearDown() override {
    desk.reset();
    root.reset();
    orv::reset_logger_for_tests();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  fs::path write(const std::string& name, const std::string& text) {
    fs::path p = folder / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // A tab over `file` (untitled without one) whose view hands over `text` at `revision`.
  orv_office::TabId open_tab(const std::string& title, const std::string& text, std::optional<fs::path> file = {},
                             std::uint64_t revision = 7) {
    auto view = cx.app().new_entity<PlainView>([](orv_gui::Context<PlainView>&) { return PlainView{}; });
    auto session = file ? orv_files::session::Session::open(*file) : orv_files::session::Session::without_file();
    EXPECT_TRUE(session.has_value());
    return update([&](ExportDesk& d, orv_gui::Context<ExportDesk>&) {
      const orv_office::TabId id = d.office.take_tab_id();
      orv_office::OfficeTab tab{std::move(*session), std::nullopt, {}, "", folder / "work" / fmt::format("tab-{}", id),
                                std::make_shared<const std::string>(title), view, nullptr, id};
      d.texts[view.entity_id()] = exporting::ExportSource{text, revision};
      d.office.push_tab(std::move(tab));
      return id;
    });
  }
  orv_gui::AnyEntity view_of(orv_office::TabId id) { return state().office.find_tab(id)->view; }

  // Runs the foreground and the pool until `done` holds, or gives up after a generous while.
  template <typename F>
  bool settle_until(F done) {
    orv_gui::HangClock hang;
    for (;;) {
      cx.drain_until_idle();
      if (done()) return true;
      if (hang.past(std::chrono::seconds(60))) return false;
      // What runs outside the app (the print layer's threads) posts back when it is done.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const auto& e : root->read(cx.app()).toaster.read(cx.app()).entries()) out.push_back(e.toast.title);
    return out;
  }
  std::vector<orv_ui::shell::ToastTone> tones() {
    std::vector<orv_ui::shell::ToastTone> out;
    for (const auto& e : root->read(cx.app()).toaster.read(cx.app()).entries()) out.push_back(*e.toast.tone);
    return out;
  }
  size_t logged(std::string_view part) {
    std::lock_guard lock(lines_mutex);
    size_t n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }

  // The save panel answers `answer` once; the export button is pressed on the open panel.
  void press_export(orv_gui::PanelAnswer answer) {
    desktop->push_answer(std::move(answer));
    update([](ExportDesk& d, orv_gui::Context<ExportDesk>& c) { exporting::export_folder(d, c); });
    cx.drain_until_idle();
  }
  // The whole road of one export of a tab: panel, format, button, destination.
  void export_tab(orv_office::TabId id, ExportFormat format, const fs::path& destination) {
    update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) {
      d.office.focus_tab(id);
      exporting::open_export_panel(d, c);
      exporting::choose_export_format(d, static_cast<std::uint64_t>(format), c);
    });
    press_export(orv_gui::PanelAnswer::with_paths({destination.string()}));
  }
};

}  // namespace orv_zivu::export_test
