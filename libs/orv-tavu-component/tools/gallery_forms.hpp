// The gallery's forms scene: a window that draws its own frame (the resize border) around a page
// frame with a title bar of traffic lights, a side column of check boxes in each state, and a
// scrolled main column with switches, a label being renamed in place and enough text to scroll;
// the column starts scrolled a little, so its bars and both edge shadows show.
#pragma once

#include <orv_tavu_component/forms/check.hpp>
#include <orv_tavu_component/forms/inline.hpp>
#include <orv_tavu_component/forms/switch.hpp>
#include <orv_tavu_component/layout/page.hpp>
#include <orv_tavu_component/layout/scroll.hpp>
#include <orv_tavu_component/shell/chrome.hpp>
#include <orv_tavu_component/shell/frame.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gallery {

namespace kit = orv_tavu_component;

// Draws a whole window from a few pieces of lasting state: the rename in progress, the scroll
// handle and two switch values. make() creates the editing entity and starts the rename, so the
// first render() already finds a field to show. Each render() builds its elements anew from that
// state, and the switches' callbacks write back into it and ask for a redraw. The first draws also
// wait for the scrolled column to be measured before moving it. At the end the title bar, side
// column, main column and bottom line are moved into the page shell, and the resize border goes
// around that.
struct FormsScene {
  // Owns the rename: make() begins it, and render() asks it for the field to show, which may be
  // absent.
  orv_gui::Entity<kit::forms::inline_edit::Editing> editing;
  // The same handle is given to the ScrollArea in render(), so the extent read from it and the
  // offset set on it are those of the main column.
  orv_gui::ScrollHandle scroll;
  // Shared rather than plain members because the switches' callbacks live on after render()
  // returns, and the scene itself is moved out of make(). Callback and scene thus point at the
  // same value. Wi-Fi starts on and the dark switch off.
  std::shared_ptr<bool> wifi = std::make_shared<bool>(true), dark = std::make_shared<bool>(false);
  // Drawn at the rename's place when editing has no field. The edit itself starts from another
  // text, "draft notes.md".
  std::string label = "notes.md";
  // Set once the starting offset has been applied. Without it each redraw would put the column
  // back to that offset and undo the user's scrolling.
  bool scrolled = false;

  static FormsScene make(orv_gui::Window& w, orv_gui::App& cx) {
    FormsScene s;
    // The entity has to exist before the rename can start, because begin() needs the entity's own
    // context, which update() supplies.
    s.editing = cx.new_entity<kit::forms::inline_edit::Editing>(
        [](orv_gui::Context<kit::forms::inline_edit::Editing>&) { return kit::forms::inline_edit::Editing{}; });
    s.editing.update(cx, [&](kit::forms::inline_edit::Editing& e, orv_gui::Context<kit::forms::inline_edit::Editing>& c) {
      e.begin("draft notes.md", {}, w, c);
    });
    return s;
  }

  orv_gui::AnyElement render(orv_gui::Window& w, orv_gui::Context<FormsScene>& cx) {
    const kit::theme::Theme& t = kit::theme::Theme::global(cx);
    const kit::theme::Palette& p = t.colors.palette;
    using kit::theme::to_gui;
    // Scrolled once the area knows its content, so the first frames show the bars and shadows.
    if (!scrolled && scroll.max_offset().height > 0) {
      // A negative y moves the content up. With 100 px of overflow, for example, 24 px then lie
      // hidden above and 76 px below, so there is something to cast a shadow at both edges.
      scroll.set_offset({0, -24});
      scrolled = true;
    } else if (!scrolled) {
      // The extent is still zero before the first layout, so another frame is asked for and the
      // test above runs again. The requests end once the column overflows, so its content must
      // stay taller than its space.
      w.refresh();
    }
    // One styled run of text. Callers pass the size at scale 1 and it is multiplied here: 13
    // becomes 16.25 at a text scale of 1.25. Sizes passed in must therefore not be scaled already.
    auto words = [&](std::string s, float size, uint16_t weight, const kit::theme::Hsla& c) {
      return orv_gui::AnyElement(orv_gui::text(std::move(s)).with_text_style([&](orv_gui::TextStyleRefinement& r) {
        r.font_family = t.ui_font;
        r.font_size = orv_gui::px(size * t.text_scale);
        r.font_weight = weight;
        r.color = to_gui(c);
      }));
    };
    auto row = [](std::vector<orv_gui::AnyElement> items) {
      return orv_gui::AnyElement(orv_gui::div()
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.flex_direction = orv_gui::FlexDirection::Row;
                                       s.align_items = orv_gui::AlignItems::Center;
                                       s.column_gap = orv_gui::px(8);
                                     })
                                     .children(std::move(items)));
    };

    // The title bar: the three lights, their glyphs shown while the pointer is over them.
    auto on_close = std::make_shared<kit::shell::chrome::CloseFn>([](orv_gui::Window& win, orv_gui::App&) { win.remove(); });
    std::vector<orv_gui::AnyElement> lights;
    using Kind = kit::shell::chrome::WindowControlKind;
    // The three lights get the same close callback and differ in glyph, colour and kind. The name
    // "traffic-1" is also the group of the div that wraps them in the title bar; keep the two
    // equal, since the hover that reveals the glyphs is the group's.
    lights.push_back(kit::shell::chrome::traffic_light_button(on_close, t, w.is_active(), p, "traffic-1", "×", p.danger, Kind::Close));
    lights.push_back(kit::shell::chrome::traffic_light_button(on_close, t, w.is_active(), p, "traffic-1", "−", p.warning, Kind::Minimize));
    lights.push_back(kit::shell::chrome::traffic_light_button(on_close, t, w.is_active(), p, "traffic-1", "+", p.success, Kind::Maximize));
    std::vector<orv_gui::AnyElement> title;
    title.push_back(words("Forms", 13, 600, p.fg));
    title.push_back(words("check boxes, switches, inline editing, scrolling", 12, 400, p.fg_muted));
    // The click handler is handed an EventContext and no window, so it captures a pointer to the
    // window this bar is drawn in.
    orv_gui::AnyElement top =
        orv_gui::div()
            .id("title-bar")
            .on_click([win = &w](const orv_gui::ClickEvent& e, orv_gui::EventContext&) { kit::shell::chrome::title_bar_click(e, *win); })
            .with_style([&](orv_gui::StyleRefinement& s) {
              s.flex_direction = orv_gui::FlexDirection::Row;
              s.align_items = orv_gui::AlignItems::Center;
              s.column_gap = orv_gui::px(16);
              s.height = orv_gui::px(36);
              s.padding = {orv_gui::px(0), orv_gui::px(12), orv_gui::px(0), orv_gui::px(12)};
              s.background = to_gui(p.surface);
              s.border_widths.bottom = 1.0f;
              s.border_color = to_gui(p.border);
            })
            .child(orv_gui::div().id("traffic-1").group("traffic-1").child(*kit::shell::chrome::title_bar_section(std::move(lights))))
            .child(*kit::shell::chrome::title_bar_section(std::move(title)));

    // The side column: a check box in each state, focused and unavailable ones too.
    using kit::forms::check::CheckState;
    struct Box {
      // Focus here is a flag handed to the drawing function and not the window's real focus, so a
      // focused box can be shown while the focus is elsewhere.
      const char* name;
      CheckState state;
      bool focused, disabled;
    };
    const Box boxes[] = {{"Unchecked", CheckState::Unchecked, false, false}, {"Checked", CheckState::Checked, false, false},
                         {"Indeterminate", CheckState::Indeterminate, false, false}, {"Focused", CheckState::Unchecked, true, false},
                         {"Unavailable", CheckState::Checked, false, true}};
    std::vector<orv_gui::AnyElement> side_rows;
    side_rows.push_back(words("Check boxes", 12, 600, p.fg_muted));
    // Counts the rows to give each its own element id, 0 to 4 for the five boxes.
    int n = 0;
    for (const Box& b : boxes) {
      std::vector<orv_gui::AnyElement> items;
      items.push_back(kit::forms::check::check_box_render(b.state, b.focused, b.disabled, 0, w));
      // The label dims along with its box, so an unavailable row reads as one.
      items.push_back(words(b.name, 13, 400, b.disabled ? p.fg_disabled : p.fg));
      side_rows.push_back(orv_gui::div().id(orv_gui::ElementId("box-row", n++)).child(row(std::move(items))));
    }
    orv_gui::AnyElement side = orv_gui::div()
                                   .with_style([&](orv_gui::StyleRefinement& s) {
                                     s.flex_direction = orv_gui::FlexDirection::Column;
                                     s.row_gap = orv_gui::px(12);
                                     s.width = orv_gui::px(180);
                                     s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(16));
                                     s.background = to_gui(p.sunken);
                                     s.border_widths.right = 1.0f;
                                     s.border_color = to_gui(p.border);
                                   })
                                   .children(std::move(side_rows));

    // The main column: switches, the rename in progress, and text to scroll through.
    std::vector<orv_gui::AnyElement> body;
    body.push_back(words("Switches", 12, 600, p.fg_muted));
    // Makes a callback that holds its own share of the value. Turning Wi-Fi off calls it with
    // false: it stores false, asks for a redraw, and the next render() passes false to on().
    // Without the refresh the new value would wait for some other cause to redraw.
    auto flip = [](std::shared_ptr<bool> v) {
      return [v](bool on, orv_gui::Window& win, orv_gui::App&) {
        *v = on;
        win.refresh();
      };
    };
    body.push_back(kit::forms::switches::Switch("wifi").on(*wifi).label("Wi-Fi").on_change(flip(wifi)));
    body.push_back(kit::forms::switches::Switch("dark").on(*dark).label("Dark appearance").on_change(flip(dark)));
    // Fixed on and without a callback, as no state stands behind it.
    body.push_back(kit::forms::switches::Switch("locked").on(true).disabled(true).label("Managed by the administrator"));
    body.push_back(words("Renaming in place", 12, 600, p.fg_muted));
    // Fetched anew on each draw, because the field is there only while a rename is in progress;
    // the child below falls back to the plain label when it is empty.
    auto field = editing.read(cx).field();
    // The Escape handler sits on the box around the field and gets a weak handle, so that the
    // element does not keep the editing entity alive.
    body.push_back(orv_gui::div()
                       .id("rename")
                       .on_key_down(kit::forms::inline_edit::cancel_on_escape(editing.downgrade()))
                       .with_style([&](orv_gui::StyleRefinement& s) {
                         s.width = orv_gui::px(260);
                         s.padding = {orv_gui::px(4), orv_gui::px(8), orv_gui::px(4), orv_gui::px(8)};
                         s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
                         s.border_color = to_gui(p.focus);
                         s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(6));
                         s.background = to_gui(p.surface);
                         s.text.font_family = t.ui_font;
                         s.text.font_size = orv_gui::px(13 * t.text_scale);
                         s.text.color = to_gui(p.fg);
                       })
                       .child(field ? orv_gui::AnyElement(orv_gui::view_element(orv_gui::AnyView(*field))) : words(label, 13, 400, p.fg)));
    body.push_back(words("Scrolled text", 12, 600, p.fg_muted));
    // Fourteen lines make the column taller than its space; the starting offset, the bars and the
    // shadows depend on that overflow.
    for (int i = 1; i <= 14; ++i)
      body.push_back(words(fmt::format("Line {} of a column that scrolls: its bars fade 0.9 s after the last movement.", i),
                           13, 400, p.fg));
    orv_gui::AnyElement main_column =
        kit::layout::scroll::ScrollArea("forms-scroll")
            .handle(scroll)
            .vertical_only()
            .shadows()
            .with_style([](orv_gui::StyleRefinement& s) {
              s.flex_grow = 1.0f;
              // A flex item by default does not shrink below its content. With a minimum of zero
              // the area can be shorter than the text in it, which is what leaves something to
              // scroll.
              s.min_height = orv_gui::px(0);
            })
            .child(orv_gui::div()
                       .with_style([](orv_gui::StyleRefinement& s) {
                         s.flex_direction = orv_gui::FlexDirection::Column;
                         s.row_gap = orv_gui::px(12);
                         // The padding belongs to the scrolled content and not to the area, so it
                         // moves with the text and the bars stay at the area's edge.
                         s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(20));
                       })
                       .children(std::move(body)));

    orv_gui::AnyElement bottom = orv_gui::div()
                                     .with_style([&](orv_gui::StyleRefinement& s) {
                                       s.height = orv_gui::px(24);
                                       s.padding = {orv_gui::px(4), orv_gui::px(12), orv_gui::px(4), orv_gui::px(12)};
                                       s.background = to_gui(p.surface);
                                       s.border_widths.top = 1.0f;
                                       s.border_color = to_gui(p.border);
                                     })
                                     .child(words("The window's edges resize it; its corners too.", 11, 400, p.fg_muted));

    // The resize border is the outermost element, so its edges surround the title bar and the
    // bottom line as well as the columns.
    return orv_gui::into_element(kit::shell::frame::ResizeBorder().child(orv_gui::into_element(
        kit::layout::page::AppShell().top(std::move(top)).side(std::move(side)).child(std::move(main_column)).bottom(std::move(bottom)))));
  }
};

}  // namespace gallery
