// A Markdown document in an offscreen test window on the virtual clock, for the features that act
// on a document: its text, its source editor and the log lines they write.
#pragma once

#include <orv_zivu/desk/harness.hpp>

#include <orv_tavu_component/documents/model/markdown_document.hpp>
#include <orv_tavu_component/editor/code_editor.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/lib.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_text.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orv_zivu::features::testing {

// Gives tests a Markdown document inside a real window without showing it: the window's root view
// is an empty div, and the document lives beside it as an entity that the test holds. The fixture
// sets up the theme and the en-US catalogue before a test body runs, then opens windows on request
// and drains the queued work before handing the document over. Log lines go through a sink into a
// mutex-guarded list, which tests read as copies. Tests that need real control sizes ask for
// platform text before they open a window.
struct EmptyScene {
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<EmptyScene>&) { return orv_gui::AnyElement(orv_gui::div()); }
};

// Log lines kept in memory while a test runs.
class LogLines {
 public:
  LogLines() {
    orv::reset_logger_for_tests();
    // The sink captures the shared state rather than this object, so the list stays valid for as
    // long as the logger holds the sink.
    auto lines = lines_;
    // The line without its time, level and target, and without its line end.
    (void)orv::install_logger(orv::LogFilter::parse("info"), {orv::LogSink{-1, false, [lines](std::string_view l) {
                                                                // Everything up to the first "] " is cut off; a line
                                                                // without that mark is kept whole. One trailing line
                                                                // break is then dropped, so tests can compare the
                                                                // bare message.
                                                                auto at = l.find("] ");
                                                                std::string m(at == std::string_view::npos ? l : l.substr(at + 2));
                                                                if (!m.empty() && m.back() == '\n') m.pop_back();
                                                                std::lock_guard lock(lines->mutex);
                                                                lines->messages.push_back(std::move(m));
                                                              }}});
  }
  ~LogLines() { orv::reset_logger_for_tests(); }
  std::vector<std::string> messages() const {
    std::lock_guard lock(lines_->mutex);
    return lines_->messages;
  }
  // Matches a whole message exactly, not a part of one, and searches a copy, so the lock is not
  // held while comparing.
  bool has(std::string_view message) const {
    for (const std::string& m : messages())
      if (m == message) return true;
    return false;
  }

 private:
  struct Shared {
    mutable std::mutex mutex;
    std::vector<std::string> messages;
  };
  std::shared_ptr<Shared> lines_ = std::make_shared<Shared>();
};

class DocumentWindow : public ::testing::Test {
 protected:
  using Document = orv_tavu_component::documents::model::MarkdownDocument;
  using Mode = orv_tavu_component::documents::model::ViewMode;

  DocumentWindow() : cx(orv_gui::TestAppContext::Options{false, false}) {
    // The last argument 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    orv_gui::install_element_frames();
    orv_tavu_component::theme::Theme::init(cx.app());
    orv_ui::i18n::install_catalogue("en-US", cx.app());
  }

  // Texts shaped by the platform with the kit's own faces, so that controls have their real sizes.
  void real_text() {
    auto installed = desk::install_real_text(cx, text_system, layouts);
    ASSERT_TRUE(installed) << installed.error().text();
  }

  // The builder moves `text` out and fills `made` by reference. If no window opens, the test is
  // marked failed.
  orv_gui::Entity<Document> make(std::string text, Mode mode = Mode::Source) {
    orv_gui::Entity<Document> made;
    orv_gui::WindowOptions o;
    o.size = {800, 400};
    auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
      // Only the first window is remembered; later calls leave the pointer as it is.
      if (!window) window = &w;
      made = app.new_entity<Document>([&](Document::Cx& c) { return Document(std::move(text), mode, w, c); });
      return orv_gui::AnyView(app.new_entity<EmptyScene>([](orv_gui::Context<EmptyScene>&) { return EmptyScene{}; }));
    });
    EXPECT_TRUE(h.has_value());
    cx.drain_until_idle();
    return made;
  }

  std::string text_of(const orv_gui::Entity<Document>& doc) { return doc.read(cx.app()).text(cx.app()); }
  std::string source_of(const orv_gui::Entity<Document>& doc) {
    return doc.read(cx.app()).source.read(cx.app()).text();
  }

  // Declared before the context, so capturing starts before the context is built and ends only
  // after it is destroyed.
  LogLines log;
  orv_gui::TestAppContext cx;
  std::unique_ptr<orv_gui::TextSystem> text_system;
  std::unique_ptr<orv_gui::TextLayouts> layouts;
  orv_gui::Window* window = nullptr;
};

}  // namespace orv_zivu::features::testing
