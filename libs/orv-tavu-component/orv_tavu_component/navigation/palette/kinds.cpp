/*
 * Chooses what the command palette shows for the current query and passes it to the shared list. A
 * blank query gives the browse view, built by `browse_sections` from the recent ids and the
 * groups; other text goes to the matcher, which filters and ranks. Both paths end in the same
 * section type, so `palette_list` draws them alike and handles keys, picks and closing.
 */
#include <orv_tavu_component/navigation/palette/kinds.hpp>

#include <orv_tavu_component/i18n/tr.hpp>

#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::navigation::palette {

namespace {

PaletteRow plain_row(const PaletteItem& item) { return PaletteRow{item.id, item.label, {}, item.hint, item.icon}; }

// Strips only these six ASCII characters at both ends and returns a view into the caller's text,
// not a copy.
std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

BrowseSections browse_sections(const std::vector<PaletteGroup>& groups, const std::vector<std::string>& recent,
                               const std::string& recent_title) {
  BrowseSections out;
  PaletteSection recent_section{recent_title, {}, 0};
  for (const std::string& id : recent) {
    // Points into `groups`, which stays unchanged during the call, so the item is copied only
    // once, into its row.
    const PaletteItem* found = nullptr;
    for (const PaletteGroup& g : groups) {
      for (const PaletteItem& i : g.items)
        if (i.id == id) {
          found = &i;
          break;
        }
      // The inner break leaves just one group's items; this one ends the search, so the first
      // group holding the id wins.
      if (found) break;
    }
    if (found)
      recent_section.rows.push_back(plain_row(*found));
    else
      out.gone.push_back(id);
  }
  // Without this test a recent title would stand over no rows. A recent item is also listed again
  // in its own group below.
  if (!recent_section.rows.empty()) out.sections.push_back(std::move(recent_section));
  for (const PaletteGroup& g : groups) {
    if (g.items.empty()) continue;
    PaletteSection s{g.title, {}, 0};
    for (const PaletteItem& i : g.items) s.rows.push_back(plain_row(i));
    out.sections.push_back(std::move(s));
  }
  return out;
}

orv_gui::AnyElement CommandPalette::compose(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  orv_gui::Window& window = cx.window();
  const std::string placeholder = *i18n::tr(app, "palette.command.placeholder");
  // The field is made only when no state exists under this id; later frames get the same entity,
  // which is how typed text survives a redraw.
  orv_gui::Entity<forms::text::TextInput> query = cx.with_id(id_, [&] {
    return cx.element_state<orv_gui::Entity<forms::text::TextInput>>("query", orv_gui::StateLifetime::Frame, [&] {
      return app.new_entity<forms::text::TextInput>([&](orv_gui::Context<forms::text::TextInput>& c) {
        forms::text::TextInput field(window, c);
        field.placeholder = placeholder;
        return field;
      });
    });
  });
  const std::string_view text = trimmed(query.read(app).text());
  std::vector<PaletteSection> sections;
  if (text.empty()) {
    BrowseSections b = browse_sections(groups_, recent_, *i18n::tr(app, "palette.recent"));
    // Ids without an item are logged on each compose with a blank query, not once per opening.
    for (const std::string& gone : b.gone)
      orv::log_error(kinds_log_target, "command palette {}: recent {} is gone", id_.debug(), gone);
    sections = std::move(b.sections);
  } else {
    sections = palette_rank_groups(text, groups_);
  }
  return palette_list(cx, PaletteList{id_, std::move(sections), *i18n::tr(app, "palette.command.empty"), query,
                                      on_close_, on_pick_, 0});
}

}  // namespace orv_tavu_component::navigation::palette
