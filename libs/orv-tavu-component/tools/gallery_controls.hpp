// The gallery's controls scene: every button variant at each size, joined buttons, busy and
// disabled ones, icon buttons, toggles and a segmented control, progress bars and spinners,
// avatars, disclosures, key caps, fitted text and three formulas (one that cannot be set).
#pragma once

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/buttons/group.hpp>
#include <orv_tavu_component/buttons/icon_button.hpp>
#include <orv_tavu_component/buttons/segmented.hpp>
#include <orv_tavu_component/data_display/avatar.hpp>
#include <orv_tavu_component/motion/progress.hpp>
#include <orv_tavu_component/motion/spinner.hpp>
#include <orv_tavu_component/primitives/disclosure.hpp>
#include <orv_tavu_component/primitives/ghost.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>
#include <orv_tavu_component/typography/fit.hpp>
#include <orv_tavu_component/typography/inline.hpp>
#include <orv_tavu_component/typography/latex.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

namespace gallery {

// A list of elements from values, which an initializer list cannot hold (they only move).
template <typename... E>
std::vector<orv_gui::AnyElement> elements(E&&... e) {
  // The comma fold below pushes the arguments from left to right, so they keep their written
  // order, and forwarding moves temporaries instead of copying them. With no arguments the fold
  // does nothing and the vector comes back empty.
  std::vector<orv_gui::AnyElement> v;
  (v.push_back(orv_gui::AnyElement(std::forward<E>(e))), ...);
  return v;
}

// Static helpers each build the content of one panel, and render wraps that content in titled
// sections. The scene has no fields, so toggles, progress values and selections are the same on
// each render; a click on a control does not change what the next render passes in.
struct ControlsScene {
  using Theme = orv_tavu_component::theme::Theme;

  // The gap argument sets the space between neighbours on one line. The space between wrapped
  // lines stays at 8 whatever the caller passes, so row(items, 24) gives 24 across and 8 down.
  static orv_gui::AnyElement row(std::vector<orv_gui::AnyElement> items, float gap = 8) {
    return orv_gui::AnyElement(orv_gui::div()
                                   .with_style([&](orv_gui::StyleRefinement& s) {
                                     s.flex_direction = orv_gui::FlexDirection::Row;
                                     // Items that do not fit the panel's width move to a further
                                     // line, which keeps the wide rows visible in a narrow window.
                                     s.flex_wrap = orv_gui::FlexWrap::Wrap;
                                     s.align_items = orv_gui::AlignItems::Center;
                                     s.column_gap = orv_gui::px(gap);
                                     s.row_gap = orv_gui::px(8);
                                   })
                                   .children(std::move(items)));
  }

  // A titled panel of rows.
  static orv_gui::AnyElement section(const Theme& t, std::string title, std::vector<orv_gui::AnyElement> rows) {
    namespace kit = orv_tavu_component;
    const kit::theme::Palette& p = t.colors.palette;
    // The title is built first and added before the rows, which puts it at the top of the panel.
    // It must not wrap, so a long title stays on one line.
    orv_gui::AnyElement caption(orv_gui::text(std::move(title)).no_wrap().with_text_style([&](orv_gui::TextStyleRefinement& r) {
      r.font_family = t.ui_font;
      r.font_size = orv_gui::px(12 * t.text_scale);
      r.font_weight = 600;
      r.color = kit::theme::to_gui(p.fg_muted);
    }));
    return orv_gui::AnyElement(orv_gui::div()
                                   .with_style([&](orv_gui::StyleRefinement& s) {
                                     s.flex_direction = orv_gui::FlexDirection::Column;
                                     s.row_gap = orv_gui::px(8);
                                     s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::px(12), orv_gui::px(14),
                                                                                                orv_gui::px(12), orv_gui::px(14)};
                                     s.background = kit::theme::to_gui(p.surface);
                                     s.border_widths = kit::theme::borders(1);
                                     s.border_color = kit::theme::to_gui(p.border);
                                     s.corner_radii = kit::theme::corners(8 * t.radius_scale);
                                   })
                                   .child(std::move(caption))
                                   .children(std::move(rows)));
  }

  // Every variant at each size, then buttons with extras, then icon buttons.
  static std::vector<orv_gui::AnyElement> button_rows() {
    namespace b = orv_tavu_component::buttons;
    using orv_tavu_component::icons::IconName;
    // The two tables drive the grid: eight variants times three sizes make 24 buttons. A new
    // variant or size needs only an entry here, with a name that is unique in its table because
    // the button ids are built from the names.
    const std::pair<b::ButtonVariant, const char*> variants[] = {
        {b::ButtonVariant::Primary, "Primary"}, {b::ButtonVariant::Secondary, "Secondary"}, {b::ButtonVariant::Outline, "Outline"},
        {b::ButtonVariant::Ghost, "Ghost"},     {b::ButtonVariant::Soft, "Soft"},           {b::ButtonVariant::Success, "Success"},
        {b::ButtonVariant::Danger, "Danger"},   {b::ButtonVariant::Link, "Link"}};
    const std::pair<b::ButtonSize, const char*> sizes[] = {
        {b::ButtonSize::Small, "small"}, {b::ButtonSize::Medium, "medium"}, {b::ButtonSize::Large, "large"}};
    std::vector<orv_gui::AnyElement> rows;
    // Sizes form the outer loop, so each row holds one size and the variants line up in the same
    // order from row to row.
    for (const auto& [size, size_name] : sizes) {
      std::vector<orv_gui::AnyElement> items;
      // The id joins both names, as in "Primary-small". The variant name alone would occur once
      // per size and clash; it serves as the visible label instead.
      for (const auto& [variant, name] : variants)
        items.push_back(b::Button(fmt::format("{}-{}", name, size_name), name).variant(variant).size(size));
      rows.push_back(row(std::move(items)));
    }
    // The three joined buttons sit in a div of their own because the row would put 8 px between
    // them. Their positions must follow their order, since First, Middle and Last tell each button
    // which place it takes in the group.
    rows.push_back(row(elements(
        b::Button("save", "Save").variant(b::ButtonVariant::Primary).icon(IconName::Save).shortcut("secondary-s"),
        b::Button("export", "Export").variant(b::ButtonVariant::Secondary).trailing_icon(IconName::ChevronDown),
        b::Button("busy", "Uploading").variant(b::ButtonVariant::Primary).busy(true),
        b::Button("off", "Unavailable").variant(b::ButtonVariant::Secondary).disabled(true),
        orv_gui::div()
            .child(b::Button("left", "Left").position(b::GroupPosition::First))
            .child(b::Button("middle", "Middle").position(b::GroupPosition::Middle))
            .child(b::Button("right", "Right").position(b::GroupPosition::Last)))));
    // Icon buttons have no visible text, and the search button shows how a label is supplied. The
    // others vary variant, size and the disabled state one or two at a time.
    rows.push_back(row(elements(
        b::IconButton("i-search", IconName::Search).label("Search"),
        b::IconButton("i-settings", IconName::Settings).variant(b::ButtonVariant::Secondary),
        b::IconButton("i-plus", IconName::Plus).variant(b::ButtonVariant::Primary),
        b::IconButton("i-trash", IconName::Trash2).variant(b::ButtonVariant::Danger).size(b::ButtonSize::Large),
        b::IconButton("i-x", IconName::X).size(b::ButtonSize::Small),
        b::IconButton("i-off", IconName::Copy).disabled(true))));
    return rows;
  }

  static orv_gui::AnyElement toggle_row() {
    namespace b = orv_tavu_component::buttons;
    using orv_tavu_component::icons::IconName;
    // Takes the new state and the click but ignores both. Since on(true) is passed afresh on each
    // render, bold and wrap stay on however often they are pressed.
    auto noop = [](bool, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&) {};
    // Both segmented controls below receive this vector by name, without a move. They are
    // arguments of one call, whose evaluation order the language leaves open, so moving it into
    // either could leave the other with no segments.
    std::vector<b::segmented::Segment> modes = {{"edit", "Edit", IconName::Pencil},
                                                {"split", "Split", IconName::Columns2},
                                                {"preview", "Preview", IconName::Eye}};
    // The two wrapper widths make the same segments behave differently: 300 px leaves about 100 px
    // for each of three, while 110 px leaves under 37, too little for icon and label together.
    return row(elements(
        b::group::ToggleButton("t-bold", "bold").icon(IconName::Bold).on(true).on_change(noop).tooltip("Bold"),
        b::group::ToggleButton("t-italic", "italic").icon(IconName::Italic).on_change(noop),
        b::group::ToggleButton("t-wrap", "wrap").label("Wrap").on(true).on_change(noop),
        b::group::ToggleButton("t-off", "off").label("Disabled"),
        orv_gui::div()
            .with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(300); })
            .child(b::segmented::SegmentedControl("modes", modes).selected("split")),
        orv_gui::div()
            .with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(110); })
            .child(b::segmented::SegmentedControl("narrow", modes).selected("edit").size(b::ButtonSize::Small))));
  }

  static orv_gui::AnyElement progress_row() {
    namespace kit = orv_tavu_component;
    // Gives each bar a width of 200 px, so the four can be compared side by side.
    auto bar = [](orv_gui::AnyElement e) {
      return orv_gui::AnyElement(orv_gui::div().with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(200); }).child(std::move(e)));
    };
    std::vector<orv_gui::AnyElement> spinners;
    // The loop number is cast straight to the spinner kind, and the cast checks nothing: 0 to 5
    // must all be real kinds, and a further kind appears here only when the bound is raised. The
    // same number keeps the ids apart.
    for (int k = 0; k <= 5; ++k)
      spinners.push_back(kit::motion::spinner::Spinner(orv_gui::ElementId("spinner", k))
                             .kind(kit::motion::spinner::SpinnerKind(k))
                             .size(kit::motion::spinner::SpinnerSize::XLarge));
    // Values are fractions of the whole: 0.62 is 62 percent, and the buffer of 0.7 reaches past
    // the progress of 0.3. The last bar gets no value at all, to show work of unknown length. The
    // spinners form a nested row, so they keep their own gap of 14 inside the outer 18.
    return row(elements(
        bar(kit::motion::progress::ProgressBar("p-one", 0.62f)),
        bar(kit::motion::progress::ProgressBar("p-segments", 0.6f).segments(4)),
        bar(kit::motion::progress::ProgressBar("p-buffer", 0.3f).buffer(0.7f)),
        bar(kit::motion::progress::ProgressBar("p-busy")),
        row(std::move(spinners), 14)), 18);
  }

  // The context is needed for the drag ghost alone; the avatars and disclosures are built without
  // it. Avatar sizes run from 0 to 3 and status values from 0 to 2, and one avatar shows an icon
  // in a square instead of a name's initials.
  static orv_gui::AnyElement people_row(orv_gui::App& cx) {
    namespace kit = orv_tavu_component;
    namespace av = kit::data_display::avatar;
    using kit::icons::IconName;
    return row(elements(
        av::Avatar("Ada Lovelace").size(0).id("a0"), av::Avatar("Grace Hopper").size(1).id("a1"),
        av::Avatar("Alan Mathison Turing").size(2).status(0).id("a2"), av::Avatar("emmy noether").size(3).status(1).ring(true).id("a3"),
        av::Avatar("Robot").icon(IconName::Bot).size(3).square(true).status(2).id("a4"),
        kit::primitives::disclosure::Disclosure("d-closed", false),
        kit::primitives::disclosure::Disclosure("d-open", true),
        kit::primitives::ghost::ghost_element(cx, "notes.md", IconName::FileText)), 12);
  }

  // A space inside the second combo separates two keystrokes pressed one after the other, while a
  // hyphen joins the keys of a single keystroke.
  static orv_gui::AnyElement keys_row(const Theme& t) {
    namespace kit = orv_tavu_component;
    return row(elements(
        kit::typography::inline_text::KbdCombo("secondary-shift-s"),
        kit::typography::inline_text::KbdCombo("secondary-k secondary-s"),
        kit::typography::inline_text::KbdCombo("escape"),
        kit::typography::inline_text::KbdCombo("alt-f12"),
        orv_gui::div()
            .with_style([&](orv_gui::StyleRefinement& s) {
              // The fixed width forces the cut: the name has 38 characters, and 170 px would leave
              // each under 4.5 px at a font size of 13. That size ignores the theme's text scale,
              // so the sample does not grow with the captions.
              s.width = orv_gui::px(170);
              s.text.font_family = t.ui_font;
              s.text.font_size = orv_gui::px(13);
              s.text.color = kit::theme::to_gui(t.colors.palette.fg);
            })
            .child(kit::typography::fit::Ellipsis("A rather long file name, cut to fit.md"))), 14);
  }

  // Backslashes are doubled for C++, so the formula engine sees \frac where the source has two.
  // The last formula names a command that does not exist on purpose, to show what a failed formula
  // looks like beside good ones; correcting it would lose that sample.
  static orv_gui::AnyElement formula_row() {
    namespace math = orv_tavu_component::typography::math;
    return row(elements(
        math::Latex("f-euler", "e^{i\\pi} + 1 = 0").size(5),
        math::Latex("f-sum", "\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}").size(5).display(true),
        math::Latex("f-root", "x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}").size(4),
        math::Latex("f-bad", "\\frac{1}{\\nosuch}").size(4)), 24);
  }

  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<ControlsScene>& cx) {
    namespace kit = orv_tavu_component;
    const Theme& t = Theme::global(cx);
    const kit::theme::Palette& p = t.colors.palette;
    // The panels appear in the order they are added. The button helper already returns several
    // rows and is passed on directly, while the other helpers return one element, which elements()
    // turns into the vector that section expects.
    return orv_gui::layered_root(
        orv_gui::div()
            .id("controls")
            .with_style([&](orv_gui::StyleRefinement& s) {
              s.width = orv_gui::full();
              s.height = orv_gui::full();
              s.flex_direction = orv_gui::FlexDirection::Column;
              s.row_gap = orv_gui::px(12);
              s.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::px(18), orv_gui::px(22), orv_gui::px(18),
                                                                         orv_gui::px(22)};
              s.background = kit::theme::to_gui(p.bg);
              s.text.font_family = t.ui_font;
              s.text.color = kit::theme::to_gui(p.fg);
            })
            .child(section(t, "Buttons: every variant at each size; shortcut, trailing icon, busy, disabled, joined; icon buttons",
                           button_rows()))
            .child(section(t, "Toggles and segmented controls (the narrow one shows icons only)", elements(toggle_row())))
            .child(section(t, "Progress bars and spinners", elements(progress_row())))
            .child(section(t, "Avatars, disclosures and a drag ghost", elements(people_row(cx))))
            .child(section(t, "Key labels and fitted text", elements(keys_row(t))))
            .child(section(t, "Formulas (the last cannot be set)", elements(formula_row()))));
  }
};

}  // namespace gallery
