/*
 * Shows a three-way merge as a scrolling table with ours, base and theirs side by side. merge_rows
 * flattens the regions into rows, one header before each conflict and then its lines. compose
 * builds the labels and a list of equal row heights, whose callback asks rows() for the range it
 * needs; this makes a header with choice buttons or a line of three cells. A conflict's number
 * runs from merge_rows through the buttons to the take callback, and is the index into the choices
 * as well.
 */
#include <orv_tavu_component/git/three_way_merge.hpp>

#include <orv_tavu_component/feedback/conflict_buttons.hpp>
#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/list_element.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_tavu_component::git {
namespace {

using orv_gui::rem;
using orv_gui::StyleRefinement;

// Past the end gives no value, which is different from a blank line: "\n" gives an empty string.
// Breaks are stripped since a row shows one line, so "a\r\n" becomes "a".
std::optional<std::string> line_at(const std::vector<std::string>& lines, size_t i) {
  if (i >= lines.size()) return std::nullopt;
  std::string s = lines[i];
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The row height of the theme's density: 1.25, 1.5 or 1.75 rem.
float row_rem(const theme::Theme& t) { return 1.25f + 0.25f * static_cast<float>(std::min<uint8_t>(t.density, 2)); }

// `i` is the row's place in the whole list, while `k` is the conflict's number from zero, shown to
// the user from one.
orv_gui::AnyElement header_row(const orv_gui::App& cx, const orv_gui::ElementId& id, size_t i, uint64_t k,
                               const MergeChoices& choices, const std::shared_ptr<const TakeCallback>& on_take,
                               float height) {
  const theme::Theme& t = theme::Theme::global(cx);
  const theme::Palette& p = t.colors.palette;
  const uint8_t choice = k < choices.size() ? choices[k] : kUndecided;
  const std::string n = fmt::format("{}", k + 1);
  std::string label;
  // Catches the open value and any unknown one, which also keeps the index into side_keys below
  // within its three entries.
  if (choice > static_cast<uint8_t>(TakeSide::Both)) {
    label = *i18n::tr(cx, "git.merge.conflict", {{"n", n}});
  } else {
    // The order must follow the values of TakeSide: 0 ours, 1 theirs, 2 both.
    static constexpr std::string_view side_keys[] = {"git.merge.ours", "git.merge.theirs", "git.merge.both"};
    const std::string side = *i18n::tr(cx, side_keys[choice]);
    label = *i18n::tr(cx, "git.merge.took", {{"n", n}, {"side", side}});
  }
  feedback::conflict::ChoiceFn choose;
  // Without a callback `choose` stays empty and is passed to the buttons like that. Otherwise the
  // lambda shares ownership of the callback, so it lives as long as the buttons' handler. The side
  // is cast by number, so ConflictSide and TakeSide must keep the same values.
  if (on_take)
    choose = std::make_shared<std::function<void(uint64_t, feedback::conflict::ConflictSide, orv_gui::Window&, orv_gui::App&)>>(
        [on_take](uint64_t conflict, feedback::conflict::ConflictSide side, orv_gui::Window& w, orv_gui::App& app) {
          (*on_take)(conflict, static_cast<TakeSide>(side), w, app);
        });
  using Side = feedback::conflict::ConflictSide;
  orv_gui::Div buttons = orv_gui::div()
                             .with_style([](StyleRefinement& s) {
                               s.flex_direction = orv_gui::FlexDirection::Row;
                               s.column_gap = rem(0.25f);
                             })
                             .child(feedback::conflict::conflict_choice_button(id, k, Side::Ours, *i18n::tr(cx, "git.merge.take_ours"), choose))
                             .child(feedback::conflict::conflict_choice_button(id, k, Side::Theirs, *i18n::tr(cx, "git.merge.take_theirs"), choose))
                             .child(feedback::conflict::conflict_choice_button(id, k, Side::Both, *i18n::tr(cx, "git.merge.take_both"), choose));
  return orv_gui::div()
      .id(fmt::format("row-{}", i))
      .with_style([&](StyleRefinement& s) {
        s.width = orv_gui::full();
        // The same height as a line row, because the list is given a single height for all its
        // rows.
        s.height = orv_gui::px(height);
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.align_items = orv_gui::AlignItems::Center;
        s.padding.left = rem(0.5f);
        s.padding.right = rem(0.5f);
        s.column_gap = rem(0.5f);
        s.border_widths.bottom = 1;
        s.border_color = theme::to_gui(p.border);
        // The list around the rows sets the code font; a header is prose and goes back to the
        // interface font.
        s.text.font_family = t.ui_font;
      })
      .child(primitives::icon::Icon(primitives::icon::IconName::TriangleAlert).color(p.warning))
      .child(orv_gui::div()
                 .with_style([&](StyleRefinement& s) {
                   s.flex_grow = 1;
                   s.flex_shrink = 1;
                   // Lets the label shrink below the width of its text, so a long one is truncated
                   // and the buttons keep their place.
                   s.min_width = orv_gui::px(0);
                   s.text.color = theme::to_gui(p.fg_muted);
                 })
                 .child(orv_gui::text(std::move(label)).truncate()))
      .child(std::move(buttons));
}

// Builds one row of three cells in the order ours, base, theirs; `tints` and `texts` share that
// index.
orv_gui::AnyElement line_row(const orv_gui::App& cx, size_t i, const row::Line& line, float height) {
  const theme::Palette& p = theme::Theme::global(cx).colors.palette;
  auto tint = [&](theme::Hsla c, float alpha) {
    // Scales the palette colour's own alpha, so an opaque colour with 0.10 ends at 0.10 and a half
    // transparent one at 0.05. The colour is a copy, and the palette stays unchanged.
    c.a *= alpha;
    return theme::to_gui(c);
  };
  // Which of the three cells the region's kind tints.
  std::array<std::optional<orv_gui::Hsla>, 3> tints;
  switch (line.kind) {
    case RegionKind::Unchanged: break;
    // The tint marks the side that differs from the base. When both made the same change the outer
    // cells are tinted and the base is not; a conflict tints all three in the warning colour.
    case RegionKind::Ours: tints[0] = tint(p.success, 0.10f); break;
    case RegionKind::Theirs: tints[2] = tint(p.success, 0.10f); break;
    case RegionKind::Both: tints[0] = tints[2] = tint(p.success, 0.10f); break;
    case RegionKind::Conflict: tints[0] = tints[1] = tints[2] = tint(p.warning, 0.14f); break;
  }
  // Points into `line`, which outlives this call, so the strings are not copied here.
  const std::array<const std::optional<std::string>*, 3> texts = {&line.ours, &line.base, &line.theirs};
  orv_gui::Div row = orv_gui::div().id(fmt::format("row-{}", i)).with_style([&](StyleRefinement& s) {
    s.width = orv_gui::full();
    s.height = orv_gui::px(height);
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.align_items = orv_gui::AlignItems::Center;
    s.column_gap = orv_gui::px(1);
  });
  for (size_t c = 0; c < 3; ++c) {
    orv_gui::Div cell = orv_gui::div().with_style([&](StyleRefinement& s) {
      s.flex_grow = 1;
      s.flex_shrink = 1;
      // A zero basis with equal growth gives the cells equal widths whatever their text. The
      // column labels in compose use the same values and the same one pixel gap, which keeps them
      // above their columns.
      s.flex_basis = orv_gui::px(0);
      s.min_width = orv_gui::px(0);
      s.height = orv_gui::full();
      s.padding.left = rem(0.5f);
      s.padding.right = rem(0.5f);
      s.flex_direction = orv_gui::FlexDirection::Row;
      s.align_items = orv_gui::AlignItems::Center;
      s.overflow_x = orv_gui::Overflow::Hidden;
      s.overflow_y = orv_gui::Overflow::Hidden;
      if (tints[c]) s.background = *tints[c];
    });
    // A side without a line here keeps its empty cell, so the others do not move over. Long lines
    // are not wrapped, since the row's height is fixed; the cell cuts them off.
    if (*texts[c]) cell = orv_gui::Div(std::move(cell).child(orv_gui::text(**texts[c]).no_wrap()));
    row = orv_gui::Div(std::move(row).child(std::move(cell)));
  }
  return row;
}

}  // namespace

std::vector<MergeRow> merge_rows(const std::vector<MergeRegion>& regions) {
  std::vector<MergeRow> out;
  uint64_t k = 0;
  for (const MergeRegion& r : regions) {
    // Counts conflicts in region order, the same way merged_text does, so the number picks the
    // same entry of the choices in both.
    if (r.kind == RegionKind::Conflict) out.emplace_back(row::ConflictHeader{k++});
    // The longest side sets the number of rows, and shorter ones run out into cells with no line.
    // A conflict with one base line, three of ours and two of theirs gives a header and three
    // rows, the last with text in ours alone.
    const size_t n = std::max({r.base.size(), r.ours.size(), r.theirs.size()});
    for (size_t i = 0; i < n; ++i) out.emplace_back(row::Line{line_at(r.ours, i), line_at(r.base, i), line_at(r.theirs, i), r.kind});
  }
  return out;
}

// Builds the rows [first, last), with `last` cut to the end of the list. The index handed on is
// the one in the whole list, so a row keeps its id wherever the range starts.
std::vector<orv_gui::AnyElement> ThreeWayMerge::rows(const orv_gui::App& cx, const orv_gui::ElementId& id,
                                                     const std::vector<MergeRow>& rows, const MergeChoices& choices,
                                                     const std::shared_ptr<const TakeCallback>& on_take, float row_height,
                                                     size_t first, size_t last) {
  std::vector<orv_gui::AnyElement> out;
  for (size_t i = first; i < last && i < rows.size(); ++i) {
    if (const auto* h = std::get_if<row::ConflictHeader>(&rows[i]))
      out.push_back(header_row(cx, id, i, h->conflict, choices, on_take, row_height));
    else
      out.push_back(line_row(cx, i, std::get<row::Line>(rows[i]), row_height));
  }
  return out;
}

orv_gui::AnyElement ThreeWayMerge::compose(orv_gui::ElementContext& cx) {
  const orv_gui::App& app = cx.app();
  const theme::Theme& t = theme::Theme::global(app);
  const theme::Palette& p = t.colors.palette;
  // Shared with the list's callback, which can run after this function has returned. With no
  // regions set the list has no rows.
  auto all = std::make_shared<const std::vector<MergeRow>>(regions_ ? merge_rows(*regions_) : std::vector<MergeRow>{});
  // From rem to pixels: at the middle density and a rem of 16 pixels, 1.5 * 16 gives 24.
  const float row_height = row_rem(t) * cx.rem();
  orv_gui::Div header = orv_gui::div().with_style([&](StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Row;
    s.column_gap = orv_gui::px(1);
    s.background = theme::to_gui(p.hover);
    s.text.font_weight = 500;
    s.text.color = theme::to_gui(p.fg_muted);
  });
  // The labels appear in their stored order, which has to be that of the cells: ours, base,
  // theirs.
  for (const std::string& label : labels_)
    header = orv_gui::Div(std::move(header).child(orv_gui::div()
                                                      .with_style([](StyleRefinement& s) {
                                                        s.flex_grow = 1;
                                                        s.flex_shrink = 1;
                                                        s.flex_basis = orv_gui::px(0);
                                                        s.min_width = orv_gui::px(0);
                                                        s.padding = {rem(0.25f), rem(0.5f), rem(0.25f), rem(0.5f)};
                                                      })
                                                      .child(orv_gui::text(label).truncate())));
  orv_gui::ElementId id = id_;
  // The callback keeps this bare pointer, so the App must outlive the list.
  const orv_gui::App* app_ptr = &app;
  // The callback captures copies of the id, choices and take callback instead of `this`, so it
  // does not depend on this component staying alive. The copied choices are those of this compose;
  // a later choice shows once compose runs again with it.
  orv_gui::UniformList list(orv_gui::ElementId("rows"), all->size(), row_height,
                            [app_ptr, id, all, choices = choices_, on_take = on_take_, row_height](size_t first, size_t last) {
                              return rows(*app_ptr, id, *all, choices, on_take, row_height, first, last);
                            });
  list = orv_gui::UniformList(std::move(list).with_style([](StyleRefinement& s) {
    s.width = orv_gui::full();
    s.height = orv_gui::full();
  }));
  // The theme's scale works on a base of 0.375 rem: a scale of 2 gives 0.75 rem, and 0 gives
  // square corners.
  const orv_gui::Length radius = rem(0.375f * t.radius_scale);
  return orv_gui::div()
      .id(id_)
      .with_style([&](StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.width = orv_gui::full();
        s.height = orv_gui::full();
        s.border_widths = theme::borders(1);
        s.border_color = theme::to_gui(p.border);
        s.corner_radii = {radius, radius, radius, radius};
        s.overflow_x = orv_gui::Overflow::Hidden;
        s.overflow_y = orv_gui::Overflow::Hidden;
        s.text.font_size = rem(0.75f * t.text_scale);
      })
      .child(std::move(header))
      .child(orv_gui::div()
                 .with_style([&](StyleRefinement& s) {
                   s.flex_direction = orv_gui::FlexDirection::Column;
                   s.flex_grow = 1;
                   // Lets this box become smaller than its rows, so the list gets the height left
                   // under the labels and does not stretch the frame.
                   s.min_height = orv_gui::px(0);
                   s.text.font_family = t.code_font;
                   // Replaces the frame's 0.75 rem for the rows; the labels sit outside this box
                   // and keep the larger size.
                   s.text.font_size = rem(0.6875f * t.text_scale);
                 })
                 .child(std::move(list)));
}

}  // namespace orv_tavu_component::git
