// An editor window in the framework's test mode over files the test writes: the log lines, a
// temporary folder for the documents and the desk's own files, and short ways to open, dispatch
// and look at what was drawn.
#pragma once

#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_zivu/actions.hpp>
#include <orv_zivu/desk/desk.hpp>
#include <orv_zivu/desk/harness.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_gui/input/synthetic_input.hpp>

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

namespace orv_zivu::test {

namespace fs = std::filesystem;
using desk::Desk;
using view::ZivuView;

class DeskTest : public ::testing::Test {
 protected:
  explicit DeskTest(orv_gui::TestAppContext::Options options = {}) : cx(options) {}

  orv_gui::TestAppContext cx;
  std::unique_ptr<desk::DeskWindow> w;
  fs::path root_;
  std::vector<std::string> lines_;
  std::optional<std::string> saved_home_;
  std::optional<std::string> saved_config_home_;

  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    orv::reset_logger_for_tests();
    orv::LogSink sink;
    sink.callback = [this](std::string_view line) { lines_.emplace_back(line); };
    ASSERT_TRUE(orv::install_logger(orv::LogFilter(), {sink}).has_value());
    char tmpl[] = "/tmp/orv-zivu-desk-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    w = std::make_unique<desk::DeskWindow>(cx);
    ASSERT_TRUE(w->prepare(real_text(), locale()).has_value());
    before_open(root_ / "app");
    ASSERT_TRUE(w->open(root_ / "app").has_value());
  }
  // What the last run left in the desk's folder, written before the window opens.
  virtual void before_open(const fs::path& app_folder) { (void)app_folder; }
  // A new window over a fresh app folder as the last run left it: session.json with these kept
  // records, session.lock with this text when given, and one recovery point per slot.
  void start_over(const std::string& kept, std::optional<std::string> lock = std::nullopt,
                  const std::vector<std::pair<std::string, std::string>>& points = {}) {
    w.reset();
    lines_.clear();
    const fs::path app = root_ / ("app" + std::to_string(++starts_));
    fs::create_directories(app);
    std::ofstream(app / "session.json") << "{\"tabs\":[" << kept << "]}";
    if (lock) std::ofstream(app / "session.lock") << *lock;
    for (const auto& [slot, text] : points) {
      fs::create_directories(app / "recovery" / slot / "points");
      std::ofstream(app / "recovery" / slot / "points" / "1000000000.bin") << text;
    }
    w = std::make_unique<desk::DeskWindow>(cx);
    ASSERT_TRUE(w->prepare(real_text(), locale()).has_value());
    before_open(app);
    ASSERT_TRUE(w->open(app).has_value());
  }
  int starts_ = 0;
  // Texts are shaped and painted only where a test presses at places inside them.
  virtual bool real_text() const { return false; }
  virtual std::string locale() const { return "en-US"; }
  void TearDown() override {
    w.reset();
    if (saved_home_) {
      if (saved_home_->empty()) ::unsetenv("HOME");
      else ::setenv("HOME", saved_home_->c_str(), 1);
      ::unsetenv("XDG_CONFIG_HOME");
      if (saved_config_home_) ::setenv("XDG_CONFIG_HOME", saved_config_home_->c_str(), 1);
    }
    orv::reset_logger_for_tests();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A home of the test's own whose desktop folder list names a documents folder, where the save
  // panel of a document without a file starts.
  fs::path documents_folder() {
    if (!saved_home_) {
      const char* home = std::getenv("HOME");
      saved_home_ = home ? std::string(home) : std::string();
      if (const char* config = std::getenv("XDG_CONFIG_HOME")) saved_config_home_ = std::string(config);
    }
    const fs::path home = root_ / "home";
    fs::create_directories(home / ".config");
    fs::create_directories(home / "Documents");
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << (home / "Documents").string() << "\"\n";
    return home / "Documents";
  }
  fs::path write(const std::string& name, const std::string& text) {
    fs::path p = root_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  void open_file(const fs::path& path) {
    w->update([&](Desk& d, Desk::Cx& dc) { d.open_file(path.string(), *d.window, dc); });
    w->settle();
  }
  // Opens a document made of `text` and brings it into `mode`.
  void open_text(const std::string& text, std::uint8_t mode = view::kVisual, const std::string& name = "doc.md") {
    open_file(write(name, text));
    w->update([&](Desk& d, Desk::Cx& dc) { d.set_view_mode(mode, dc); });
  }
  void dispatch(const orv_gui::Action& a) {
    w->window->dispatch_action(a);
    w->settle();
  }
  // Runs frames and the pool until `done` holds, or gives up after a generous while.
  template <typename F>
  bool settle_until(F done) {
    // Long enough for a PDF export through the worker on a loaded 2-core machine; only a hang waits it out.
    const orv_gui::HangClock hang;
    while (!done() && !hang.past(std::chrono::seconds(120))) {
      w->settle();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  // A file's whole content as it is on disk now.
  static std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Types at the caret, as the keyboard would.
  void type(std::string_view text) {
    orv_gui::SyntheticInput input(*w->window, w->clipboard);
    input.type_text(text);
    w->settle();
  }
  // Presses the element with this id as a pointer would.
  void press(const std::string& id) {
    ASSERT_NE(find(id), nullptr) << id;
    orv_gui::SyntheticInput input(*w->window);
    ASSERT_TRUE(input.click(orv_gui::PointerAt(id)).has_value()) << id;
    w->settle();
  }
  // Presses the outside-change banner's button, found by its label.
  void press_banner(const std::string& label) {
    press_match([&](const orv_gui::ElementRecord& r) {
      return r.path.find("zivu-outside/") != std::string::npos && r.text && *r.text == label;
    }, label);
  }
  // Presses the element with this id inside the element `container`, where other controls draw
  // the same ids (the segments of each segmented control, say).
  void press_within(const std::string& container, const std::string& id) {
    press_match([&](const orv_gui::ElementRecord& r) {
      return r.id == id && r.path.find(container + "/") != std::string::npos;
    }, container + ">" + id);
  }
  // Presses the innermost element drawn that `matches`, at its centre.
  template <typename F>
  void press_match(F matches, const std::string& what) {
    const orv_gui::ElementRecord* found = nullptr;
    for (const auto& r : w->window->last_frame().elements)
      if (matches(r)) found = &r;
    ASSERT_NE(found, nullptr) << what;
    orv_gui::SyntheticInput input(*w->window);
    ASSERT_TRUE(input.click(orv_gui::Point{found->bounds.origin.x + found->bounds.size.width / 2,
                                           found->bounds.origin.y + found->bounds.size.height / 2})
                    .has_value());
    w->settle();
  }

  const desk::OfficeTab* tab() { return w->state().active_tab(); }
  orv_gui::Entity<ZivuView> view_entity() { return desk::tab_view(*tab()); }
  const ZivuView& view() { return view_entity().read(cx.app()); }
  std::string text() { return view().document().read(cx.app()).text(cx.app()); }
  const orv_gui::ElementRecord* find(std::string_view id) { return w->window->last_frame().find(id); }
  std::string text_of(std::string_view id) {
    const orv_gui::ElementRecord* r = find(id);
    return r && r->text ? *r->text : std::string();
  }
  size_t count(std::string_view text) const {
    size_t n = 0;
    for (const auto& l : lines_) n += l.find(text) != std::string::npos;
    return n;
  }
};

}  // namespace orv_zivu::test
