// The gutter cell of a display row: breakpoint or diagnostic marker, line number, fold chevron and
// change strip, all in units of the code font's advance.
#include <orv_tavu_component/editor/gutter.hpp>

#include <orv_tavu_component/editor/code_editor.hpp>
#include <orv_tavu_component/editor/view_geometry.hpp>
#include <orv_tavu_component/primitives/disclosure.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_tavu_component::editor {

// Maps a severity to its weight: 1 is the weakest, then 0, 2 and 3. Values above 3 count as 3,
// which also keeps the index inside the table.
int diagnostic_rank(std::uint8_t severity) {
  static constexpr int ranks[] = {1, 0, 2, 3};
  return ranks[std::min<std::uint8_t>(severity, 3)];
}

std::optional<std::uint8_t> marker_severity(std::span<const Diagnostic> diagnostics, std::uint64_t first,
                                            std::uint64_t last) {
  std::optional<std::uint8_t> won;
  for (const Diagnostic& d : diagnostics) {
    // Both ends are inclusive, so a diagnostic that merely touches first or last counts.
    if (d.start > last || d.end < first) continue;
    // On equal rank the later diagnostic in the list wins.
    if (!won || diagnostic_rank(d.severity) >= diagnostic_rank(*won)) won = d.severity;
  }
  return won;
}

std::string line_number_text(std::uint8_t mode, std::uint64_t line, std::uint64_t current) {
  if (mode == 1 && line != current) return fmt::format("{}", line > current ? line - current : current - line);
  return fmt::format("{}", line + 1);
}

std::optional<std::uint8_t> change_kind(std::span<const DiffHunk> hunks, std::span<const LineMark> marks,
                                        std::uint64_t line) {
  // Hunks win over marks, and the first match in either list decides. A hunk with a count of 0
  // covers no line, so it gives no strip.
  for (const DiffHunk& h : hunks) {
    if (h.first_line <= line && line < h.first_line + h.count) return 0;
  }
  for (const LineMark& m : marks) {
    if (m.first_line <= line && line < m.first_line + m.count) return m.kind;
  }
  return std::nullopt;
}

namespace {

using orv_gui::px;

struct SeverityLook {
  icons::IconName icon;
  theme::Hsla color;
};

SeverityLook severity_look(std::uint8_t severity, const theme::Palette& p) {
  switch (std::min<std::uint8_t>(severity, 3)) {
    case 0: return {icons::IconName::Info, p.info};
    case 1: return {icons::IconName::CircleCheck, p.success};
    case 2: return {icons::IconName::TriangleAlert, p.warning};
    default: return {icons::IconName::CircleAlert, p.danger};
  }
}

// Kind 0 is also what change_kind returns for hunks, so both share a colour. Every kind above 1
// gets the danger colour.
theme::Hsla mark_color(std::uint8_t kind, const theme::Palette& p) {
  if (kind == 0) return p.success;
  if (kind == 1) return p.info;
  return p.danger;
}

// A full-height slot `width` px wide, its content centred both ways.
orv_gui::Div slot(float width) {
  return orv_gui::div().with_style([width](orv_gui::StyleRefinement& s) {
    s.width = px(width);
    s.height = orv_gui::full();
    s.flex_shrink = 0.0f;
    s.align_items = orv_gui::AlignItems::Center;
    s.justify_content = orv_gui::JustifyContent::Center;
  });
}

// Right-aligned text in a column `width` px wide.
orv_gui::Div number_column(std::string text, float width, std::optional<theme::Hsla> color) {
  return orv_gui::div()
      .with_style([&](orv_gui::StyleRefinement& s) {
        s.width = px(width);
        s.flex_shrink = 0.0f;
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.justify_content = orv_gui::JustifyContent::End;
        // Without a colour the text inherits the cell's subtle one.
        if (color) s.text.color = theme::to_gui(*color);
      })
      .child(orv_gui::text(std::move(text)).no_wrap());
}

}  // namespace

// Builds one cell of fixed width for a display row. Blank stops at the empty cell and Removed adds
// only a minus sign in the number column; any other form gets marker, number, chevron and strip in
// that order. The full width is kept in each form, so the text beside the gutter stays aligned.
orv_gui::AnyElement CodeEditor::render_gutter(GutterForm form, std::uint64_t line, std::uint64_t row, Cx& cx) {
  const theme::Palette& p = theme::Theme::global(cx).colors.palette;
  const float a = char_advance;
  const std::uint64_t digits = number_columns(buffer_.line_count());
  // The cell is keyed by row, since a wrapped line can stand behind several rows, while the parts
  // inside are keyed by line.
  orv_gui::Div cell = orv_gui::div().id(orv_gui::ElementId("gutter", static_cast<std::int64_t>(row))).with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.flex_grow = 0.0f;
    s.flex_shrink = 0.0f;
    s.width = px(gutter_width(buffer_.line_count(), line_numbers, a));
    s.height = orv_gui::full();
    s.align_items = orv_gui::AlignItems::Center;
    s.text.color = theme::to_gui(p.fg_subtle);
    if (form == GutterForm::Removed) s.background = theme::to_gui(theme::Hsla{p.danger.h, p.danger.s, p.danger.l, p.danger.a * 0.08f});
  });
  if (form == GutterForm::Blank) return cell;
  if (form == GutterForm::Removed) {
    // Mode 2 has no number column, so the minus sign gets a single advance; otherwise it takes the
    // width of the numbers.
    const float column = line_numbers == 2 ? a : static_cast<float>(digits) * a;
    return std::move(cell).child(slot(2 * a)).child(number_column("\u2212", column, p.danger));
  }

  // The mouse handlers hold a weak handle, so they do not keep the editor alive.
  const orv_gui::WeakEntity<CodeEditor> self = cx.weak_entity();
  const std::uint64_t current = buffer_.line_of_offset(primary().head);
  const auto id = static_cast<std::int64_t>(line);

  orv_gui::Div marker = slot(2 * a)
                            .id(orv_gui::ElementId("breakpoint", id))
                            .with_style([](orv_gui::StyleRefinement& s) { s.cursor = orv_gui::CursorStyle::PointingHand; })
                            .on_mouse_down([self, line](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ec) {
                              if (e.button != orv_gui::MouseButton::Left) return;
                              (void)self.update(*ec.app, [&](CodeEditor& ed, Cx& c) { ed.toggle_breakpoint(line, c); });
                            });
  // A breakpoint takes the slot, so a diagnostic on the same line shows no icon here until it is
  // removed.
  if (breakpoints_.contains(line)) {
    std::move(marker).child(orv_gui::div().id("dot").with_style([&](orv_gui::StyleRefinement& s) {
      s.width = px(1.1f * a);
      s.height = px(1.1f * a);
      s.flex_shrink = 0.0f;
      s.corner_radii = theme::corners(9999);
      s.background = theme::to_gui(p.danger);
    }));
  } else {
    const std::uint64_t first = buffer_.line_start(line);
    const std::uint64_t last = line + 1 < buffer_.line_count() ? buffer_.line_start(line + 1) - 1 : buffer_.len();
    if (std::optional<std::uint8_t> sev = marker_severity(diagnostics, first, last)) {
      const SeverityLook look = severity_look(*sev, p);
      std::move(marker).child(primitives::icon::Icon(look.icon).color(look.color).size(primitives::icon::IconSize::XSmall));
    }
  }
  std::move(cell).child(std::move(marker));

  if (line_numbers != 2) {
    std::optional<theme::Hsla> ink;
    if (line == current) ink = p.fg;
    std::move(cell).child(number_column(line_number_text(line_numbers, line, current), static_cast<float>(digits) * a, ink));
  }

  orv_gui::Div fold = slot(2 * a).id(orv_gui::ElementId("chevron", id));
  // This search needs regions sorted by start. The chevron appears only on a line where a region
  // begins, not on the lines of its body.
  const auto region = std::lower_bound(regions.begin(), regions.end(), line, [](const FoldRegion& r, std::uint64_t l) { return r.start < l; });
  const bool starts_region = region != regions.end() && region->start == line;
  if (starts_region) {
    // The builder calls change fold in place and hand back a reference to it, so a new Div is made
    // first to avoid move-assigning fold from itself.
    fold = orv_gui::Div(std::move(fold)
                            .with_style([](orv_gui::StyleRefinement& s) { s.cursor = orv_gui::CursorStyle::PointingHand; })
                            .on_mouse_down([self, line](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ec) {
                              if (e.button != orv_gui::MouseButton::Left) return;
                              (void)self.update(*ec.app, [&](CodeEditor& ed, Cx& c) { ed.toggle_fold_at_line(line, c); });
                            })
                            .child(primitives::disclosure::Disclosure(orv_gui::ElementId("fold", id), !folds_.contains(line))
                                       .size(primitives::icon::IconSize::XSmall)));
  }
  // Added even when empty, so the strip keeps its column on lines without a region.
  std::move(cell).child(std::move(fold));

  // The strip likewise always takes its width and is coloured only for a changed line.
  const std::optional<std::uint8_t> kind = change_kind(diff_hunks, line_marks, line);
  return std::move(cell).child(orv_gui::div().id("strip").with_style([&](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::rem(0.125f);
    s.height = orv_gui::full();
    s.flex_shrink = 0.0f;
    if (kind) s.background = theme::to_gui(mark_color(*kind, p));
  }));
}

}  // namespace orv_tavu_component::editor
