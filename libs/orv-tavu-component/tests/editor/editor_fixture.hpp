// A code editor in an offscreen test window on the virtual clock, with a monospace text system
// (every character 10 px wide) and an in-memory clipboard, and the notation the tables write
// cursors in: "|" a caret, "[" an anchor and "]" the head of a selection.
#pragma once

#include "captured_log.hpp"

#include <orv_tavu_component/editor/code_editor.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv_tavu_component::editor::testing {

// Every character one 10 px advance, no fonts needed.
class MonoText final : public orv_gui::TextSystem {
 public:
  orv::Result<void> register_fonts(std::span<const std::span<const std::byte>>) override { return {}; }
  bool has_family(std::string_view) override { return true; }
  std::vector<std::string> registered_families() const override { return {}; }
  orv::Result<orv_gui::ShapedLine> shape_line(std::string_view text, std::span<const orv_gui::TextRun> runs,
                                              const orv_gui::ShapeOptions& options) override {
    // As the platform's shaper demands: runs that cover the text exactly, at least one.
    std::uint64_t covered = 0;
    for (const orv_gui::TextRun& r : runs) covered += r.len;
    EXPECT_FALSE(runs.empty()) << "a shaped line needs at least one run";
    EXPECT_EQ(covered, text.size()) << "the runs cover the text";
    orv_gui::ShapedLine line;
    line.text = std::string(text);
    line.size = options.size;
    line.ascent = 10;
    line.descent = 3;
    orv_gui::GlyphRun run;
    float x = 0;
    for (std::uint32_t at = 0; at < text.size(); ++at) {
      if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
      line.stops.push_back({at, x});
      run.glyphs.push_back({1, x, 0, at});
      x += 10;
    }
    line.stops.push_back({static_cast<std::uint32_t>(text.size()), x});
    line.width = x;
    line.runs.push_back(std::move(run));
    return line;
  }
};

struct EditorScene {
  std::function<orv_gui::AnyElement()> draw;
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<EditorScene>&) { return draw ? draw() : orv_gui::AnyElement(orv_gui::div()); }
};

// Text with cursor marks, and the cursors they stand for (in the order written, the last primary).
struct Marked {
  std::string text;
  std::vector<Selection> cursors;
};

inline Marked parse_marked(std::string_view s) {
  Marked m;
  std::optional<std::uint64_t> anchor;
  for (char c : s) {
    if (c == '|') m.cursors.push_back(Selection::caret(m.text.size()));
    else if (c == '[') anchor = m.text.size();
    else if (c == ']') m.cursors.push_back(Selection::range(*anchor, m.text.size()));
    else m.text += c;
  }
  if (m.cursors.empty()) m.cursors.push_back(Selection::caret(0));
  return m;
}

inline std::string show_marked(std::string_view text, const std::vector<Selection>& cursors) {
  std::string out;
  for (std::uint64_t at = 0; at <= text.size(); ++at) {
    for (const Selection& s : cursors) {
      if (s.is_empty() && s.head == at) out += '|';
      else if (!s.is_empty() && s.anchor == at) out += '[';
      else if (!s.is_empty() && s.head == at) out += ']';
    }
    if (at < text.size()) out += text[at];
  }
  return out;
}

class EditorTest : public CapturedLog {
 protected:
  using Cx = CodeEditor::Cx;

  void SetUp() override {
    CapturedLog::SetUp();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    orv_gui::install_element_frames();
    theme::Theme::init(cx.app());
    // Text leaves measure with the platform's text system: fonts every test machine has.
    cx.app().update_global<theme::Theme>([](theme::Theme& t, orv_gui::App&) {
      t.ui_font = "DejaVu Sans";
      t.code_font = "DejaVu Sans Mono";
    });
    forms::text::install_field_text_system(cx.app(), std::make_shared<MonoText>());
    clipboard = std::make_shared<orv_gui::MemoryClipboard>();
    forms::text::install_field_clipboard(cx.app(), clipboard);
  }

  template <typename F>
  decltype(auto) edit(F&& f) {
    struct Settle {
      EditorTest* t;
      ~Settle() { t->cx.drain_until_idle(); }
    } settle{this};
    return editor.update(cx.app(), std::forward<F>(f));
  }
  // Opens the window with an editor holding `marked` text and cursors.
  void open(std::string_view marked, std::function<orv_gui::AnyElement()> draw = {}) {
    Marked m = parse_marked(marked);
    orv_gui::WindowOptions o;
    o.size = {800, 400};
    auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
      editor = app.new_entity<CodeEditor>([&](Cx& c) { return CodeEditor(m.text, w, c); });
      return orv_gui::AnyView(app.new_entity<EditorScene>([draw](orv_gui::Context<EditorScene>&) { return EditorScene{draw}; }));
    });
    ASSERT_TRUE(h.has_value());
    window = orv_gui::find_open_window(cx.app(), h->window_id());
    subscription = cx.app().subscribe<CodeEditorEvent>(editor, [this](orv_gui::Entity<CodeEditor>, const CodeEditorEvent& e, orv_gui::App&) {
      events.push_back(std::string(event_name(e)));
    });
    edit([&](CodeEditor& e, Cx& c) {
      e.char_advance = 10;
      e.row_height = 20;
      e.set_cursors(m.cursors, c);
    });
    events.clear();
  }

  const CodeEditor& ed() { return editor.read(cx.app()); }
  // What a view does each frame, without its gutter: the rows rebuilt and drawn in a column.
  std::function<orv_gui::AnyElement()> rows_view() {
    return [this] {
      return orv_gui::AnyElement(editor.update(cx.app(), [&](CodeEditor& e, Cx& c) {
        e.rebuild_rows(c);
        e.rebuild_line_caches();
        orv_gui::Div list = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
          s.flex_direction = orv_gui::FlexDirection::Column;
          s.width = orv_gui::px(600);
        });
        for (std::uint64_t i = 0; i < e.rows.size(); ++i) std::move(list).child(e.render_row(i, *window, c));
        return orv_gui::AnyElement(std::move(list));
      }));
    };
  }
  std::string shown() { return show_marked(ed().text(), ed().cursors()); }
  void type(std::string_view t) {
    edit([&](CodeEditor& e, Cx& c) { e.replace_text_in_range(std::nullopt, t, c); });
  }

  orv_gui::TestAppContext cx;
  orv_gui::Window* window = nullptr;
  orv_gui::Entity<CodeEditor> editor;
  std::shared_ptr<orv_gui::MemoryClipboard> clipboard;
  std::vector<std::string> events;
  orv_gui::Subscription subscription;
};

}  // namespace orv_tavu_component::editor::testing
