// The gallery's editor scene: a read-only code editor with its banner, relative line numbers, a
// breakpoint, diagnostics, a change strip, a folded region and the inline chat box open, and over
// it the find bar with its replace row.
#pragma once

#include "gallery_registry.hpp"

#include <orv_tavu_component/editor/code_editor.hpp>
#include <orv_tavu_component/editor/find_bar.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <memory>
#include <optional>
#include <string>

namespace gallery {

// Shows a code editor with a find bar laid over it. make creates the editor and the two text
// inputs once, sets the editor's marks and state, and asks for the focus at the first frame.
// render then builds a new find bar around the same inputs at each draw. The bar's callbacks are
// empty, so using its buttons neither searches nor changes the text.
struct EditorScene {
  orv_gui::Entity<orv_tavu_component::editor::CodeEditor> editor;
  orv_gui::Entity<orv_tavu_component::forms::text::TextInput> query, replace;

  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<EditorScene>&) {
    namespace find = orv_tavu_component::editor::find;
    // The position and count are fixed numbers given to the bar; nothing in this scene searches
    // the text for them. What is typed survives a redraw because it lives in the query and replace
    // entities.
    find::FindWidget bar = find::FindWidget("gallery-find", query, 1, 4)
                               .replace_input(replace)
                               .options(find::FindOptions{.match_case = true})
                               .on_options([](find::FindOptions, orv_gui::Window&, orv_gui::App&) {})
                               .on_step([](bool, orv_gui::Window&, orv_gui::App&) {})
                               .on_replace([](bool, orv_gui::Window&, orv_gui::App&) {})
                               .on_toggle_replace([](bool, orv_gui::Window&, orv_gui::App&) {})
                               .on_close([](orv_gui::Window&, orv_gui::App&) {});
    return orv_gui::layered_root(orv_gui::div()
                                     .id("editor-scene")
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.width = orv_gui::full();
                                       s.height = orv_gui::full();
                                       // Makes this box the reference for the absolute insets of
                                       // the find bar inside it.
                                       s.position = orv_gui::Position::Relative;
                                     })
                                     .child(orv_gui::AnyView(editor))
                                     .child(orv_gui::div()
                                                .with_style([](orv_gui::StyleRefinement& s) {
                                                  // Takes the bar out of the normal flow, so it lies
                                                  // over the editor without pushing it down. Only two
                                                  // insets are set, and the width is fixed at 420 px.
                                                  s.position = orv_gui::Position::Absolute;
                                                  s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>{
                                                      orv_gui::px(44), orv_gui::px(20), std::nullopt, std::nullopt};
                                                  s.width = orv_gui::px(420);
                                                  s.flex_direction = orv_gui::FlexDirection::Column;
                                                })
                                                .child(orv_gui::into_element(std::move(bar)))));
  }

  // Builds the editor in two steps: plain fields are set before the entity exists, and calls that
  // need its context follow through update.
  static EditorScene make(orv_gui::Window& win, orv_gui::App& cx) {
    namespace ed = orv_tavu_component::editor;
    using orv_tavu_component::forms::text::TextInput;
    // The diagnostics, fold, breakpoint and chat line below all point into this text by number, so
    // an edit here means adjusting them too.
    const std::string text =
        "fn render(rows: &[Row]) -> Frame {\n"
        "    let mut frame = Frame::new();\n"
        "    for row in rows {\n"
        "        frame.push(row.clone());\n"
        "        frame.mark(row.line);\n"
        "    }\n"
        "    // every row has one height\n"
        "    frame.finish(\"rows\", 42)\n"
        "}\n"
        "\n"
        "fn unused() {}\n";
    auto editor = cx.new_entity<ed::CodeEditor>([&](ed::CodeEditor::Cx& c) {
      ed::CodeEditor e(text, win, c);
      e.line_numbers = 1;
      // Offsets are counted from the start of the text, with the end left out: 227 to 233 covers
      // the name unused in the last function, and 27 to 32 covers Frame in the first line's return
      // type.
      e.diagnostics = {{"unused", 227, 233, 2}, {"type", 27, 32, 3}};
      e.line_marks = {{1, 1, 1}, {6, 2, 0}};
      e.chat_line = 7;
      return e;
    });
    editor.update(cx, [](ed::CodeEditor& e, ed::CodeEditor::Cx& c) {
      e.toggle_breakpoint(3, c);
      e.toggle_fold_at_line(2, c);
      e.select_range({4, 10}, c);
      // Comes last, once the breakpoint, fold and selection are in place.
      e.set_read_only(true, c);
    });
    // Makes a text input with its value and hint. The lambda takes both by value, so the hint can
    // be moved into the placeholder.
    auto field = [&](std::string value, std::string hint) {
      return cx.new_entity<TextInput>([&](orv_gui::Context<TextInput>& c) {
        TextInput t(win, c);
        t.placeholder = std::move(hint);
        t.set_text(value, c);
        return t;
      });
    };
    const orv_gui::FocusHandle focus = editor.read(cx).focus_handle();
    // The handle is copied into the callback, which runs after make has returned. The editor gets
    // the focus, not the find bar.
    win.on_first_frame([focus](orv_gui::Window& w, orv_gui::App&) { w.input().focus(focus); });
    // Members are filled in the order they are declared: the editor, then row as the query, then
    // line as the replacement.
    return EditorScene{editor, field("row", "Find"), field("line", "Replace")};
  }
};

// The stored function captures nothing; the window and app reach make by reference while
// new_entity runs the builder.
inline const SceneRegistration editor_scene{{"editor", orv_gui::Size{900, 420}, false,
                                             [](orv_gui::Window& win, orv_gui::App& cx, const std::optional<std::string>& shot,
                                                int& status) {
                                               shoot_after(win, shot, status);
                                               return orv_gui::AnyView(cx.new_entity<EditorScene>(
                                                   [&](orv_gui::Context<EditorScene>&) { return EditorScene::make(win, cx); }));
                                             }}};

}  // namespace gallery
