// A Markdown document drawn as the window's content, with a real text system, the library's key
// bindings and a clipboard of its own, driven through the window's synthetic input.
#pragma once

#include "../../controls/controls_window.hpp"

#include <orv_tavu_component/documents/model/markdown_document.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>

#include <orv_gui/input/clipboard.hpp>

#include <memory>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::model::testing {

struct VisualDocument : orv_tavu_component::testing::ControlsWindow {
  using Cx = MarkdownDocument::Cx;

  orv_gui::Entity<MarkdownDocument> doc;
  std::shared_ptr<orv_gui::MemoryClipboard> clipboard = std::make_shared<orv_gui::MemoryClipboard>();
  std::vector<ExternalContent> external;
  orv_gui::Subscription external_events;

  void SetUp() override {
    ControlsWindow::SetUp();
    keys::bind_input_keys(cx.app());
    keys::bind_editor_keys(cx.app());
    keys::bind_markdown_document_keys(cx.app());
    forms::text::install_field_clipboard(cx.app(), clipboard);
    window->simulate_resize({640, 480});
    window->simulate_active(true);
  }

  void make(std::string text, ViewMode mode = ViewMode::Visual) {
    doc = cx.app().new_entity<MarkdownDocument>(
        [&](Cx& c) { return MarkdownDocument(std::move(text), mode, *window, c); });
    external_events = cx.app().subscribe<ExternalContent>(
        doc, [this](orv_gui::Entity<MarkdownDocument>, const ExternalContent& e, orv_gui::App&) { external.push_back(e); });
    content = [this] { return orv_gui::view_element(orv_gui::AnyView(doc)); };
    redraw();
  }

  // Draws until the list has measured what it shows and nothing asks for another frame.
  void redraw() {
    for (int i = 0; i < 12; ++i) {
      draw_now();
      if (!window->is_dirty()) break;
    }
  }

  template <typename F>
  decltype(auto) with_doc(F&& f) {
    struct Settle {
      VisualDocument* t;
      ~Settle() { t->redraw(); }
    } settle{this};
    return doc.update(cx.app(), std::forward<F>(f));
  }

  const MarkdownDocument& d() { return doc.read(cx.app()); }
  std::string source_text() { return d().source.read(cx.app()).text(); }
  std::string open_text() { return d().open.input ? d().open.input->read(cx.app()).text() : std::string(); }

  void press(const orv_gui::PointerAt& at, orv_gui::MouseButton button = orv_gui::MouseButton::Left) {
    orv_gui::PointerOptions o;
    o.button = button;
    ASSERT_TRUE(input->mouse_down(at, o));
    ASSERT_TRUE(input->mouse_up(at, o));
    redraw();
  }
  void type(std::string_view text) {
    input->type_text(text);
    redraw();
  }
  void keys(std::string_view k) {
    ASSERT_TRUE(input->key(k)) << k;
    redraw();
  }
  // A point inside an element, `dx` px from its left edge, halfway down.
  orv_gui::Point inside(std::string_view id, float dx = 4) {
    const orv_gui::ElementRecord* r = frame().find(id);
    EXPECT_NE(r, nullptr) << id;
    if (!r) return {};
    return {r->bounds.origin.x + dx, r->bounds.origin.y + r->bounds.size.height / 2};
  }
  // A point just inside the left end of the painted line that begins with `text`.
  orv_gui::Point line_start(std::string_view text) {
    for (const auto* l : painted<orv_gui::TextLinePrim>()) {
      if (!l->text().starts_with(text)) continue;
      const orv_gui::Bounds b = l->bounds();
      return {b.origin.x + 1, b.origin.y + b.size.height / 2};
    }
    ADD_FAILURE() << "no painted line begins with " << text;
    return {};
  }
  bool logged(std::string_view part) const { return count_logged(part) > 0; }
};

}  // namespace orv_tavu_component::documents::model::testing
