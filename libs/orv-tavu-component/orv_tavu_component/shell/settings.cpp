/*
 * Builds the parts of a settings window as element trees and turns what the user picks back into
 * calls to the owner. One table of appearances feeds the name and key lookups, the segments of the
 * theme control and the search for a picked key, so those agree with one another. In the layout, a
 * pick in the section list goes through open_section to the owner's handler; in the theme control
 * it goes through select. The compose methods move handlers and child elements out of their
 * object, so an object is good for one composition and is built anew for the next.
 */
#include <orv_tavu_component/shell/settings.hpp>

#include <orv_tavu_component/buttons/segmented.hpp>
#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/lists/select/selectable_list.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace orv_tavu_component::shell::settings {

namespace {

// One appearance with its two texts: the key identifies the segment and looks up its translated
// label, while the name is fixed English for the log. The views point at string literals, so they
// stay valid for the whole run.
struct Choice {
  Appearance appearance;
  std::string_view key, name;
  icons::IconName icon;
};

// The order here is the order of the segments on screen. System has to stay at index 2, because
// choice() falls back to that position.
constexpr std::array<Choice, 3> choices{{{Appearance::Light, "theme.light", "Light", icons::IconName::Sun},
                                         {Appearance::Dark, "theme.dark", "Dark", icons::IconName::Moon},
                                         {Appearance::System, "theme.system", "System", icons::IconName::Monitor}}};

// Linear search by enum value. The result refers into the constant table, so callers may keep the
// reference or the views in it.
const Choice& choice(Appearance a) {
  for (const Choice& c : choices)
    if (c.appearance == a) return c;
  // Reached only by a value outside the enum, such as a number cast to Appearance; it is treated
  // as System.
  return choices[2];
}

// A box whose text size is given in pixels at a 16-pixel rem and then follows the theme's text
// scale: 12 at scale 1 gives 0.75 rem, at scale 1.5 it gives 1.125 rem. Without a colour the
// style's colour is left unset.
orv_gui::Div small_text(const theme::Theme& t, float px, std::optional<theme::Hsla> color) {
  return orv_gui::div().with_style([&](orv_gui::StyleRefinement& s) {
    s.text.font_size = orv_gui::rem(t.text_scale * px / 16.0f);
    if (color) s.text.color = theme::to_gui(*color);
  });
}

}  // namespace

std::string_view appearance_name(Appearance a) { return choice(a).name; }
std::string_view appearance_key(Appearance a) { return choice(a).key; }

void open_section(const SectionFn& on_select, const std::string& key, orv_gui::Window& window, orv_gui::App& cx) {
  // Logged before the handler is tested, so a pick leaves a trace even when the owner passed no
  // handler.
  orv::log_info(log_target, "settings: open {}", key);
  if (on_select) on_select(key, window, cx);
}

orv_gui::AnyElement SettingsLayout::compose(orv_gui::ElementContext&) {
  std::vector<lists::select::ListRow> rows;
  for (const SettingsSectionEntry& e : sections_)
    rows.push_back({e.key, e.label, false, e.icon, fmt::format("section-{}", e.key)});
  // An open key the list does not offer marks nothing as open rather than a stale row.
  std::vector<std::string> open;
  // Checked against the entries by exact key. With sections "general" and "keys", a selected
  // "keys" goes into the open list; "about" leaves it empty and logs an error on each composition
  // until the owner passes a listed key.
  if (std::any_of(sections_.begin(), sections_.end(), [&](const SettingsSectionEntry& e) { return e.key == selected_; }))
    open.push_back(selected_);
  else
    orv::log_error(section_log_target, "settings layout: no section {}; none open", selected_);
  // Both callbacks below need the handler, which has been moved out of the object, so they share
  // one copy that lives as long as either of them.
  auto on_select = std::make_shared<SectionFn>(std::move(on_select_));
  orv_gui::AnyElement list =
      lists::select::SelectableList("sections", std::move(rows))
          .selected(std::move(open))
          .on_change([on_select](std::vector<std::string> keys, orv_gui::Window& w, orv_gui::App& a) {
            // A change can arrive with no keys, and then nothing is reported: the owner hears of
            // sections opened, not of a selection cleared. Of several keys only the first counts.
            if (!keys.empty()) open_section(*on_select, keys.front(), w, a);
          })
          .on_activate([on_select](std::string key, orv_gui::Window& w, orv_gui::App& a) { open_section(*on_select, key, w, a); });

  // Sizing common to both columns: they grow from a zero basis instead of from their content, but
  // not below 10 rem. With the 1.5 rem gap, the two need 10 + 1.5 + 10 = 21.5 rem to stay side by
  // side; below that the content wraps under the list.
  auto share = [](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = orv_gui::px(0);
    s.min_width = orv_gui::rem(10.0f);
  };
  return orv_gui::div()
      .with_style([](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Row;
        // On a narrow window the content goes below the list.
        s.flex_wrap = orv_gui::FlexWrap::Wrap;
        s.align_items = orv_gui::AlignItems::Start;
        s.column_gap = orv_gui::rem(1.5f);
        s.row_gap = orv_gui::rem(1.5f);
      })
      .child(orv_gui::div()
                 .with_style([&](orv_gui::StyleRefinement& s) {
                   share(s);
                   // Stops the list from taking half of a wide window; the content column has no
                   // such cap and receives the rest.
                   s.max_width = orv_gui::rem(12.5f);
                 })
                 .child(std::move(list)))
      .child(orv_gui::div().with_style(share).child(std::move(content_)));
}

orv_gui::AnyElement SettingsSection::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  orv_gui::Div column = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.row_gap = orv_gui::rem(0.25f);
  });
  // The builder calls work on an rvalue, so the column is moved into the call and assigned back
  // from its result. The same pattern recurs wherever a child is added conditionally.
  column = orv_gui::Div(std::move(column).child(
      orv_gui::div().with_style([](orv_gui::StyleRefinement& s) { s.text.font_weight = 600; }).child(orv_gui::text(title_))));
  // Without a description no child is added, so the column's gap is not spent on an empty line.
  if (description_)
    column = orv_gui::Div(std::move(column).child(small_text(t, 12, t.colors.palette.fg_muted).child(orv_gui::text(*description_))));
  return std::move(column).child(orv_gui::div()
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                       s.padding.top = orv_gui::rem(0.5f);
                                     })
                                     .children(std::move(rows_)));
}

orv_gui::AnyElement SettingsRow::compose(orv_gui::ElementContext& cx) {
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  // The labels take the width the control leaves free. Their 10 rem minimum makes the row wrap the
  // control onto its own line instead of squeezing the text to nothing.
  orv_gui::Div labels = orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = orv_gui::px(0);
    s.min_width = orv_gui::rem(10.0f);
  });
  labels = orv_gui::Div(std::move(labels).child(small_text(t, 12, std::nullopt).child(orv_gui::text(label_))));
  if (description_) labels = orv_gui::Div(std::move(labels).child(small_text(t, 11, p.fg_muted).child(orv_gui::text(*description_))));

  orv_gui::Div row = orv_gui::div()
                         .id(fmt::format("settings-row-{}", label_))
                         .with_style([&](orv_gui::StyleRefinement& s) {
                           s.flex_direction = orv_gui::FlexDirection::Row;
                           s.flex_wrap = orv_gui::FlexWrap::Wrap;
                           s.align_items = orv_gui::AlignItems::Center;
                           s.justify_content = orv_gui::JustifyContent::SpaceBetween;
                           s.column_gap = orv_gui::rem(1.0f);
                           s.row_gap = orv_gui::rem(0.5f);
                           s.padding.top = orv_gui::rem(0.75f);
                           s.padding.bottom = orv_gui::rem(0.75f);
                           s.border_widths.bottom = 1.0f;
                           s.border_color = theme::to_gui(p.border);
                         })
                         .child(std::move(labels));
  // A row without a control is complete here, with the labels alone and the same padding and
  // border.
  if (!control_) return row;
  // The control keeps its natural size, neither growing nor shrinking, but is capped at the row's
  // width so that a wide one stays within the row once it has wrapped.
  return std::move(row).child(orv_gui::div()
                                  .with_style([](orv_gui::StyleRefinement& s) {
                                    s.flex_grow = 0.0f;
                                    s.flex_shrink = 0.0f;
                                    s.flex_basis = orv_gui::auto_length();
                                    s.min_width = orv_gui::px(0);
                                    s.max_width = orv_gui::full();
                                  })
                                  .child(std::move(*control_)));
}

// Maps the segment key back to its table entry: "theme.dark" finds the Dark entry, logs "Dark" and
// calls on_change with Appearance::Dark. An empty on_change is allowed and leaves only the log
// line.
void ThemeSelector::select(const AppearanceFn& on_change, std::string_view key, orv_gui::Window& window, orv_gui::App& cx) {
  const Choice* picked = nullptr;
  for (const Choice& c : choices)
    if (c.key == key) picked = &c;
  // Has to come before the log line and the callback, since both dereference the entry.
  ORV_ASSERT(picked != nullptr, "an appearance the control offers");
  orv::log_info(log_target, "theme selector: {}", picked->name);
  if (on_change) on_change(picked->appearance, window, cx);
}

orv_gui::AnyElement ThemeSelector::compose(orv_gui::ElementContext& cx) {
  // Segments carry the table's keys unchanged, so a key coming back from the control is one that
  // select can find. Only the label is translated.
  std::vector<buttons::segmented::Segment> segments;
  for (const Choice& c : choices)
    segments.push_back({std::string(c.key), *i18n::tr(cx.app(), c.key), c.icon});
  return buttons::segmented::SegmentedControl(id_, std::move(segments))
      .selected(std::string(appearance_key(appearance_)))
      .on_select([f = std::move(on_change_)](const std::string& key, const orv_gui::ClickEvent&, orv_gui::Window& w,
                                              orv_gui::App& a) { select(f, key, w, a); });
}

}  // namespace orv_tavu_component::shell::settings
