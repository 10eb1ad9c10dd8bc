// A window on the virtual clock whose root view is a small desk holding an `Office`, with the
// catalogue in a chosen language, a window root with its toaster, tabs made to order, and the
// log lines.
#pragma once

#include <orv_office/office.hpp>
#include <orv_office/open.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/shell/root.hpp>

#include <orv_tavu_component/feedback/toast.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window.hpp>

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace orv_office::testing {

// A file's whole content, or empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Stands in for a tab's view: only its identity and redraws matter here.
struct TestView {
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<TestView>&) { return orv_gui::empty_element(); }
};

class FakeText;

// The desk's text file as far as opening goes: the text after a byte-order mark.
struct TestTextFile {
  std::string text;
  bool bom = false;
};

struct TestDesk {
  Office office;
  int redraws = 0;
  // What the office asked of the desk while opening, in order.
  std::vector<std::string> asked;
  // Makes the engine's link fail.
  std::optional<orv::Error> link_failure;
  // The text each linked view was built from, by view entity id.
  std::map<orv_gui::EntityId, std::string> linked;

  using TextFile = TestTextFile;
  static orv::Result<TextFile> decode_text_file(std::string bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
      return orv::fail(orv::ErrorKind::InvalidData, "UTF-16 text is not read");
    bool bom = bytes.starts_with("\xEF\xBB\xBF");
    if (bom) bytes.erase(0, 3);
    if (!orv::is_valid_utf8(bytes)) {
      size_t good = 0;
      while (good < bytes.size() && orv::is_valid_utf8(std::string_view(bytes).substr(0, good + 1))) ++good;
      return orv::fail(orv::ErrorKind::InvalidData, "not UTF-8 at byte {}", good + (bom ? 3 : 0));
    }
    return TextFile{std::move(bytes), bom};
  }
  orv::Result<LinkedDocument> link_document(TextFile file, orv_gui::Window&, orv_gui::Context<TestDesk>& cx);
  void watch_document_view(const orv_gui::AnyEntity& view, std::uint64_t changes, TabId id, orv_gui::Window&,
                           orv_gui::Context<TestDesk>&) {
    asked.push_back(fmt::format("watch view {} from change {} as tab {}", view ? "set" : "none", changes, id));
  }
  void focus_view(const orv_gui::AnyEntity&, orv_gui::Window&, orv_gui::Context<TestDesk>&) { asked.push_back("focus"); }
  void request_password(std::string path, bool wrong, bool work_folder, orv_gui::Window&, orv_gui::Context<TestDesk>&) {
    asked.push_back(fmt::format("password for {} wrong {} work folder {}", path, wrong, work_folder));
  }

  // What saving and closing ask of the desk, recorded in `asked` where the order matters.
  bool quitting = false;
  std::map<orv_gui::EntityId, std::uint64_t> changes;  // each view's change counter
  std::map<orv_gui::EntityId, std::string> saved_fingerprints;
  std::uint64_t view_changes(const orv_gui::AnyEntity& view, const orv_gui::App&) {
    auto it = changes.find(view.entity_id());
    return it == changes.end() ? 0 : it->second;
  }
  void store_saved_fingerprint(const orv_gui::AnyEntity& view, std::string fingerprint, orv_gui::Window&,
                               orv_gui::Context<TestDesk>&) {
    saved_fingerprints[view.entity_id()] = std::move(fingerprint);
  }
  void reopen_saved_tab(TabId id, orv_gui::Window&, orv_gui::Context<TestDesk>&) { asked.push_back(fmt::format("reopen {}", id)); }
  void check_disk(TabId id, orv_gui::Window&, orv_gui::Context<TestDesk>&) { asked.push_back(fmt::format("check disk {}", id)); }
  void keep_session(orv_gui::Window&, orv_gui::Context<TestDesk>&) {
    std::string kept;
    for (const auto& t : office.tabs) kept += (kept.empty() ? "" : ",") + *t.title;
    asked.push_back(fmt::format("keep session [{}] quitting {}", kept, quitting));
  }
  void tab_closed(const OfficeTab& tab, orv_gui::Window&, orv_gui::Context<TestDesk>&) {
    asked.push_back(fmt::format("closed {}", *tab.title));
  }
  void keep_closed_tab(const OfficeTab& tab, orv_gui::Window&, orv_gui::Context<TestDesk>&) {
    asked.push_back(fmt::format("kept closed {}", *tab.title));
  }
  void notify_quit_stopped(orv_gui::Window&, orv_gui::Context<TestDesk>&) { asked.push_back("quit stopped"); }
  void close_window(orv_gui::Window&, orv_gui::Context<TestDesk>&) { asked.push_back("close window"); }
  void quit_app(orv_gui::Window&, orv_gui::Context<TestDesk>&) { asked.push_back("quit"); }
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<TestDesk>&) { return orv_gui::empty_element(); }
};

// A tab text whose save copy is the text itself, with hooks for what a test needs to see.
class FakeText : public TabText {
 public:
  explicit FakeText(std::string text) : text_(std::move(text)) {}
  std::string snapshot() override {
    std::lock_guard lock(m_);
    return "fp:" + text_;
  }
  orv::Result<std::string> write_save_copy(const std::filesystem::path&, std::string_view format) override {
    int inside = ++inside_;
    int seen = most_inside_.load();
    while (inside > seen && !most_inside_.compare_exchange_weak(seen, inside)) {
    }
    if (during_write) during_write();
    --inside_;
    // The engine writes only its own two format words.
    if (format != "md" && format != "markdown") return orv::fail(orv::ErrorKind::Unsupported, "writing .{}", format);
    std::lock_guard lock(m_);
    if (write_failure) return orv::fail(*write_failure);
    return text_;
  }
  // What the user typed since.
  void set_text(std::string text) {
    std::lock_guard lock(m_);
    text_ = std::move(text);
  }
  std::string text() {
    std::lock_guard lock(m_);
    return text_;
  }
  std::function<void()> during_write;
  std::optional<orv::Error> write_failure;  // set and read under the lock
  void fail_writes(orv::Error e) {
    std::lock_guard lock(m_);
    write_failure = std::move(e);
  }
  int most_inside() const { return most_inside_.load(); }

 private:
  std::mutex m_;
  std::string text_;
  std::atomic<int> inside_{0};
  std::atomic<int> most_inside_{0};
};

inline orv::Result<LinkedDocument> TestDesk::link_document(TextFile file, orv_gui::Window&, orv_gui::Context<TestDesk>& cx) {
  if (link_failure) return orv::fail(*link_failure);
  auto view = cx.new_entity<TestView>([](orv_gui::Context<TestView>&) { return TestView{}; });
  linked[view.entity_id()] = file.text;
  std::string fingerprint = "fp:" + file.text;
  return LinkedDocument{std::make_shared<FakeText>(std::move(file.text)), view, std::move(fingerprint), 0};
}

class OfficeWindow : public ::testing::Test {
 protected:
  orv_gui::TestAppContext cx;
  orv_gui::Window* window = nullptr;
  std::optional<orv_gui::Entity<TestDesk>> desk;
  std::optional<orv_gui::Entity<orv_ui::shell::Root>> root;
  std::vector<std::string> lines;
  std::mutex lines_mutex;
  std::filesystem::path work_root = "/nonexistent/work";

  // The offscreen platform also when the program runs by hand, outside CTest's environment.
  explicit OfficeWindow(orv_gui::TestAppContext::Options options = {})
      : cx((setenv("QT_QPA_PLATFORM", "offscreen", 0), options)) {}

  template <typename F>
  decltype(auto) update(F&& f) {
    return desk->update(cx.app(), [&](TestDesk& d, orv_gui::Context<TestDesk>& c) { return f(d.office, c); });
  }

  void SetUp() override { start("en-US", "info"); }
  void TearDown() override {
    desk.reset();
    root.reset();
    orv::reset_logger_for_tests();
  }

  void start(std::string_view language, std::string_view filter) {
    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse(filter), {orv::LogSink{-1, false, [this](std::string_view l) {
                                                                       std::lock_guard lock(lines_mutex);
                                                                       lines.emplace_back(l);
                                                                     }}}));
    orv_gui::install_element_frames();
    // The toaster's exits read the theme's motion.
    orv_tavu_component::theme::Theme::init(cx.app());
    orv_ui::i18n::install_catalogue(language, cx.app());
    auto h = orv_gui::open_window(cx.app(), {}, [this](orv_gui::Window&, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
      desk = app.new_entity<TestDesk>([this](orv_gui::Context<TestDesk>& c) {
        return TestDesk{Office::make(WorkerLock(), work_root, c)};
      });
      return orv_gui::AnyView(*desk);
    });
    ASSERT_TRUE(h.has_value());
    window = orv_gui::find_open_window(cx.app(), h->window_id());
    ASSERT_NE(window, nullptr);
    handle.emplace(*h);
  }

  // Gives the office its window and a root with a toaster, as the desk's start-up step does.
  void attach_root() {
    auto toaster = cx.app().new_entity<orv_ui::shell::Toaster>(
        [](orv_gui::Context<orv_ui::shell::Toaster>&) { return orv_ui::shell::Toaster(); });
    root = cx.app().new_entity<orv_ui::shell::Root>([&](orv_gui::Context<orv_ui::shell::Root>&) {
      orv_ui::shell::Root r;
      r.toaster = toaster;
      return r;
    });
    update([&](Office& o, orv_gui::Context<TestDesk>&) { o.root = root->downgrade(); });
    attach_window();
  }
  void attach_window() {
    update([&](Office& o, orv_gui::Context<TestDesk>&) { o.window = *handle; });
  }

  const Office& office() { return desk->read(cx.app()).office; }

  // A tab with a fresh view, pushed as an open does.
  TabId open_tab(std::string title, orv_files::session::SessionState state = orv_files::session::SessionState::Saved,
                 std::shared_ptr<TabText> text = nullptr) {
    auto view = cx.app().new_entity<TestView>([](orv_gui::Context<TestView>&) { return TestView{}; });
    return update([&](Office& o, orv_gui::Context<TestDesk>&) {
      auto session = orv_files::session::Session::without_file();
      session.set_flags_for_tests(false, true, state);
      OfficeTab tab{std::move(session), std::nullopt, {}, "", o.work_root / "doc", std::make_shared<const std::string>(title),
                    view, text ? text : std::make_shared<FakeText>(title), o.take_tab_id()};
      TabId id = tab.id;
      o.push_tab(std::move(tab));
      return id;
    });
  }

  struct Shown {
    std::string text;
    orv_ui::shell::ToastTone tone;
    std::optional<orv_gui::Duration> duration;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> toasts() {
    std::vector<Shown> out;
    for (const auto& e : root->read(cx.app()).toaster.read(cx.app()).entries())
      out.push_back({e.toast.title, *e.toast.tone, e.toast.duration});
    return out;
  }
  size_t count_logged(std::string_view part) {
    std::lock_guard lock(lines_mutex);
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }

  std::optional<orv_gui::AnyWindowHandle> handle;
};

}  // namespace orv_office::testing
