// A Markdown document in an offscreen test window on the virtual clock, its background jobs queued
// until the test runs them, and the log lines it writes.
#pragma once

#include "../../editor/captured_log.hpp"

#include <orv_tavu_component/documents/model/markdown_document.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::model::testing {

// An empty root view for the test window. The document is not placed in it, so the tests drive the
// entity and not its drawing.
struct EmptyScene {
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<EmptyScene>&) { return orv_gui::AnyElement(orv_gui::div()); }
};

// A test calls make, acts through with_doc or type, and calls cx.drain_until_idle when background
// jobs should finish. Stopping before the drain is how the tests step in between a job's start and
// its result.
class DocumentTest : public editor::testing::CapturedLog {
 protected:
  using Cx = MarkdownDocument::Cx;

  DocumentTest() : cx(orv_gui::TestAppContext::Options{false, true}) {}

  void SetUp() override {
    CapturedLog::SetUp();
    // The last argument 0 keeps a platform that is already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    orv_gui::install_element_frames();
    theme::Theme::init(cx.app());
  }

  // May be called several times in one test: document and subscription are replaced, but refused
  // and rereads go on growing. It ends with a drain, so the first reading is finished when the
  // test goes on.
  void make(std::string text, ViewMode mode = ViewMode::Visual) {
    orv_gui::WindowOptions o;
    o.size = {800, 400};
    auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
      // The document is made inside the window's callback because its constructor needs the
      // window.
      doc = app.new_entity<MarkdownDocument>([&](Cx& c) { return MarkdownDocument(std::move(text), mode, w, c); });
      return orv_gui::AnyView(app.new_entity<EmptyScene>([](orv_gui::Context<EmptyScene>&) { return EmptyScene{}; }));
    });
    ASSERT_TRUE(h.has_value());
    subscription = cx.app().subscribe<DocumentEvent>(doc, [this](orv_gui::Entity<MarkdownDocument>, const DocumentEvent& e, orv_gui::App&) {
      if (const auto* r = std::get_if<event::Refused>(&e)) refused.push_back(r->refusal);
      if (std::holds_alternative<event::Reread>(e)) ++rereads;
    });
    cx.drain_until_idle();
  }

  template <typename F>
  decltype(auto) with_doc(F&& f) {
    // Runs the ready foreground work after the update has ended and its result is formed, as the
    // destructor runs on leaving with_doc. This way the caller gets the immediate answer and still
    // finds the follow-up work done. Background jobs stay queued.
    struct Settle {
      DocumentTest* t;
      ~Settle() { t->cx.run_ready_foreground(); }
    } settle{this};
    return doc.update(cx.app(), std::forward<F>(f));
  }

  const MarkdownDocument& d() { return doc.read(cx.app()); }
  std::string source_text() { return d().source.read(cx.app()).text(); }
  std::string doc_text() { return d().text(cx.app()); }

  // Types into the open input at its caret.
  void type(std::string_view t) {
    // On failure this leaves only type and not the calling test, which goes on with a failure
    // recorded.
    ASSERT_TRUE(d().open.input.has_value());
    d().open.input->update(cx.app(), [&](forms::text::TextInput& in, orv_gui::Context<forms::text::TextInput>& c) {
      // Replaces the selected range, so selected text is overwritten and a bare caret inserts.
      in.replace_range(in.selected_range(), t, false, c);
    });
    cx.run_ready_foreground();
  }

  // Compares whole messages. Use logged_containing for a part, above all to show that a message
  // with changing details did not appear.
  bool logged(std::string_view message) {
    auto m = messages();
    return std::find(m.begin(), m.end(), message) != m.end();
  }
  bool logged_containing(std::string_view part) {
    auto m = messages();
    return std::any_of(m.begin(), m.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
  }

  orv_gui::TestAppContext cx;
  orv_gui::Entity<MarkdownDocument> doc;
  orv_gui::Subscription subscription;
  std::vector<document::Refusal> refused;
  int rereads = 0;
};

}  // namespace orv_tavu_component::documents::model::testing
