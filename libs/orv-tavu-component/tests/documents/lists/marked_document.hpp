// A document test that reads the open input and the source editor as marked texts, with "‸" at a
// caret and "⟨" "⟩" around a selection.
#pragma once

#include "../model/document_fixture.hpp"

#include <orv_tavu_component/documents/document/drive.hpp>

#include <string>

namespace orv_tavu_component::documents::model::testing {

class MarkedDocumentTest : public DocumentTest {
 protected:
  std::string marked_input() {
    const forms::text::TextInput& in = d().open.input->read(cx.app());
    return document::render_marked(document::MarkedText{in.text(), in.selected_range().first, in.selected_range().second});
  }
  std::string marked_source() {
    const editor::CodeEditor& e = d().source.read(cx.app());
    return document::render_marked(document::MarkedText{e.text(), e.cursors().back().start(), e.cursors().back().end()});
  }
  void undo_in_source() {
    with_doc([](MarkdownDocument& m, Cx& c) {
      m.source.update(c, [](editor::CodeEditor& e, editor::CodeEditor::Cx& ec) { e.undo(ec); });
    });
    cx.drain_until_idle();
  }
};

}  // namespace orv_tavu_component::documents::model::testing
