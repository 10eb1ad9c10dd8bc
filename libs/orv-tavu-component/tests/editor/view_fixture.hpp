// The code editor's own view as a window's content, with the library's actions and the editor's
// key table bound and the window's synthetic input: keys, pointer and input method go through
// the framework's dispatcher as a user's would. The monospace text system makes every character
// 10 px wide; the 12 px code font gives rows of round(1.6 x 12) = 19 px.
#pragma once

#include "editor_fixture.hpp"

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>

#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/input/synthetic_input.hpp>

#include <fmt/format.h>

#include <memory>
#include <string>

namespace orv_tavu_component::editor::testing {

class ViewTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    actions::register_actions();
    keys::bind_editor_keys(cx.app());
    keys::bind_input_keys(cx.app());
  }

  // The editor with `marked` text and cursors, drawn by its own view and holding the focus.
  void show(std::string_view marked, std::function<void(CodeEditor&, Cx&)> setup = {}) {
    open(marked, [this] { return orv_gui::AnyElement(orv_gui::layered_root(orv_gui::view_element(orv_gui::AnyView(editor)))); });
    if (setup) edit([&](CodeEditor& e, Cx& c) { setup(e, c); });
    input = std::make_unique<orv_gui::SyntheticInput>(*window, clipboard);
    window->input().focus(ed().focus_handle());
    settle();
    events.clear();
  }
  // A frame now, also while a control's animation frame waits on the virtual clock.
  void settle() {
    window->refresh();
    cx.drain_until_idle();
    // What a frame's effects change asks for the next one; a few rounds settle every layer.
    for (int round = 0; round < 4 && window->is_dirty(); ++round) {
      window->draw();
      cx.drain_until_idle();
    }
  }
  void keys(std::string_view k) {
    ASSERT_TRUE(input->key(k)) << k;
    settle();
  }
  const orv_gui::Frame& frame() { return window->last_frame(); }
  const orv_gui::ElementRecord* find(const std::string& id) { return frame().find(id); }

  // The rows the list built, as "L3" (line 3), "S" (spacer) and so on, top to bottom.
  std::string drawn_rows() {
    std::string out;
    for (std::size_t i = 0; i < ed().rows.size(); ++i) {
      if (!find(fmt::format("editor-row:{}", i))) continue;
      const DisplayRow& r = ed().rows[i];
      if (!out.empty()) out += ' ';
      out += r.kind == RowKind::Line ? fmt::format("L{}", r.a) : r.kind == RowKind::Spacer ? std::string("S") : fmt::format("K{}", r.a);
    }
    return out;
  }
  // The rows wholly inside the row area, as drawn_rows writes them.
  std::string rows_in_view() {
    const orv_gui::ElementRecord* area = find("row-area");
    std::string out;
    if (!area) return out;
    for (std::size_t i = 0; i < ed().rows.size(); ++i) {
      const orv_gui::ElementRecord* r = find(fmt::format("editor-row:{}", i));
      if (!r || r->bounds.origin.y < area->bounds.origin.y - 0.01f ||
          r->bounds.origin.y + r->bounds.size.height > area->bounds.origin.y + area->bounds.size.height + 0.01f)
        continue;
      if (!out.empty()) out += ' ';
      out += fmt::format("L{}", ed().rows[i].a);
    }
    return out;
  }
  // A window point on `line`'s text, `column` advances in (its row must be drawn).
  orv_gui::Point at_line(std::uint64_t line, float column) {
    const std::uint64_t row = row_of_line(ed().rows, line, 0);
    const orv_gui::ElementRecord* r = find(fmt::format("code:{}", row));
    EXPECT_NE(r, nullptr) << "line " << line << " is drawn";
    if (!r) return {};
    return {ed().text_left + column * ed().char_advance, r->bounds.origin.y + r->bounds.size.height / 2};
  }

  std::unique_ptr<orv_gui::SyntheticInput> input;
};

}  // namespace orv_tavu_component::editor::testing
