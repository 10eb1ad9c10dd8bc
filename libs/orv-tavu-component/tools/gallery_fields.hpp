// The gallery's fields scene: text fields in the installed Theme. The name field holds the focus
// with its surname selected; beside it a masked password, an empty field showing its
// placeholder, a disabled one, a multi-line note with Chinese text and a combining accent, and an
// open block's field coloured as Markdown source.
#pragma once

#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <string>
#include <utility>
#include <vector>

namespace gallery {

namespace text = orv_tavu_component::forms::text;

// Builds six text fields in different states and draws each one under its label. make() does the
// one-time work: it creates the entities, fills them, selects part of the first and gives it the
// focus. render() then only reads them, so a redraw changes no text, selection or focus. What the
// two share is rows: its order is the order on screen, and its first entry has to stay the name
// field, because make() selects and focuses by index 0.
struct FieldsScene {
  struct Row {
    std::string label;
    // Handle to the entity that holds the text, selection and flags; render() reads it for the
    // box's colours and also embeds it as the view inside the box.
    orv_gui::Entity<text::TextInput> field;
  };
  std::vector<Row> rows;

  static FieldsScene make(orv_gui::Window& w, orv_gui::App& cx) {
    FieldsScene s;
    // Creates one field and appends its row. setup runs inside the entity's builder, on the local
    // field before it is returned, so it has the field's own context for set_text and may even
    // replace the whole object, as "Block" does.
    auto add = [&](std::string label, auto&& setup) {
      auto field = cx.new_entity<text::TextInput>([&](orv_gui::Context<text::TextInput>& c) {
        text::TextInput f(w, c);
        setup(f, c);
        return f;
      });
      s.rows.push_back({std::move(label), std::move(field)});
    };
    using Cx = orv_gui::Context<text::TextInput>;
    add("Name", [](text::TextInput& f, Cx& c) {
      f.label = "Name";
      // The selection made below depends on this exact text: "Ada " fills offsets 0 to 3 and
      // "Lovelace" 4 to 11, so the range {4, 12} with its end excluded covers the surname. Change
      // both together.
      f.set_text("Ada Lovelace", c);
    });
    add("Password", [](text::TextInput& f, Cx& c) {
      f.masked = true;
      // The ö takes two bytes in UTF-8, so these 13 characters are 14 bytes; a mask that counted
      // bytes would show one sign too many.
      f.set_text("correct hörse", c);
    });
    // No text is set here, since the placeholder stands in for an empty field.
    add("Search", [](text::TextInput& f, Cx&) { f.placeholder = "Search the folder…"; });
    add("Locked", [](text::TextInput& f, Cx& c) {
      f.disabled = true;
      f.set_text("read only", c);
    });
    add("Notes", [](text::TextInput& f, Cx& c) {
      f.multi_line = std::pair<std::uint64_t, std::uint64_t>{3, 6};
      // The escape keeps the combining accent as a code point of its own after the plain e,
      // whatever an editor does to the file's other characters.
      f.set_text("你好，世界 — a café (e\u0301) note that runs over more than one line and wraps inside its box.", c);
    });
    add("Block", [](text::TextInput& f, Cx& c) {
      // The call consumes the field and its result is assigned back over it, so it comes first;
      // the line limits and the text are then set on the field that stays.
      f = std::move(f).with_markdown_highlights();
      f.multi_line = std::pair<std::uint64_t, std::uint64_t>{1, 3};
      f.set_text("A block with **strong**, *slanted*, ~~struck~~ and `code` text", c);
    });
    // The name field is focused with "Lovelace" selected.
    s.rows[0].field.update(cx, [&](text::TextInput& f, Cx& c) { f.select_range({4, 12}, c); });
    w.input().focus(s.rows[0].field.read(cx).focus_handle());
    return s;
  }

  orv_gui::AnyElement render(orv_gui::Window& w, orv_gui::Context<FieldsScene>& cx) {
    const auto& t = orv_tavu_component::theme::Theme::global(cx);
    const auto& p = t.colors.palette;
    // The theme and the GUI library each have their own Hsla type, so the four components are
    // copied across.
    auto ui = [](const orv_tavu_component::theme::Hsla& c) { return orv_gui::Hsla{c.h, c.s, c.l, c.a}; };
    std::vector<orv_gui::AnyElement> items;
    for (const Row& r : rows) {
      const text::TextInput& f = r.field.read(cx);
      // The window's answer holds from the moment focus moved, before the field hears of it.
      bool focused = w.input().is_focused(f.focus_handle());
      float radius = 6.0f * t.radius_scale;
      // The box's id uses items.size(), read while the argument is still being built and so before
      // push_back grows the vector: the first row gets 0 and the sixth gets 5.
      items.push_back(orv_gui::div()
                          .with_style([&](orv_gui::StyleRefinement& s) {
                            s.flex_direction = orv_gui::FlexDirection::Column;
                            s.row_gap = orv_gui::px(4);
                          })
                          .child(orv_gui::text(r.label).with_text_style([&](orv_gui::TextStyleRefinement& s) {
                            s.font_size = orv_gui::px(12 * t.text_scale);
                            s.font_weight = 600;
                            s.color = ui(p.fg_muted);
                          }))
                          .child(orv_gui::div()
                                     .id(orv_gui::ElementId("field", static_cast<int64_t>(items.size())))
                                     .with_style([&](orv_gui::StyleRefinement& s) {
                                       s.width = orv_gui::full();
                                       s.padding = {orv_gui::px(6), orv_gui::px(10), orv_gui::px(6), orv_gui::px(10)};
                                       s.background = ui(f.disabled ? p.surface : p.bg);
                                       s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
                                       // Focus changes only the border's colour. The width is 1 in
                                       // either case, so moving the focus does not shift the
                                       // layout.
                                       s.border_color = ui(focused ? p.focus : p.border);
                                       s.corner_radii = {orv_gui::px(radius), orv_gui::px(radius), orv_gui::px(radius),
                                                         orv_gui::px(radius)};
                                       s.overflow_x = orv_gui::Overflow::Hidden;
                                       s.overflow_y = orv_gui::Overflow::Hidden;
                                       s.text.color = ui(f.disabled ? p.fg_disabled : p.fg);
                                     })
                                     .child(orv_gui::AnyView(r.field))));
    }
    return orv_gui::div()
        .id("fields")
        .with_style([&](orv_gui::StyleRefinement& s) {
          s.width = orv_gui::full();
          s.height = orv_gui::full();
          s.flex_direction = orv_gui::FlexDirection::Column;
          s.row_gap = orv_gui::px(14);
          s.padding = {orv_gui::px(24), orv_gui::px(28), orv_gui::px(24), orv_gui::px(28)};
          s.background = ui(p.bg);
          s.text.font_family = t.ui_font;
          s.text.font_size = orv_gui::px(14 * t.text_scale);
          // Font size and line height grow by the same factor, which keeps their ratio: at a text
          // scale of 1.5 they are 21 and 30. The paddings and gaps around them stay fixed.
          s.text.line_height = orv_gui::LineHeight::of(orv_gui::px(20 * t.text_scale));
          s.text.color = ui(p.fg);
        })
        .child(orv_gui::text("Text fields").with_text_style([&](orv_gui::TextStyleRefinement& s) {
          s.font_size = orv_gui::px(20 * t.text_scale);
          s.font_weight = 700;
        }))
        .children(std::move(items));
  }
};

}  // namespace gallery
