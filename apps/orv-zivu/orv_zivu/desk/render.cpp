// The editor window drawn from the desk on every frame: the shell with its title, side pane, tab
// strip and status bar; the active document with its banners, or the empty state; the overlays;
// and the listeners through which every command reaches the desk.
#include <orv_zivu/desk/desk.hpp>

#include <orv_zivu/menus/selectors.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_office/tab_strip.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/shell/shell.hpp>

#include <orv_tavu_component/buttons/segmented.hpp>
#include <orv_tavu_component/feedback/messages.hpp>
#include <orv_tavu_component/feedback/states.hpp>
#include <orv_tavu_component/navigation/editor_tabs/editor_tabs.hpp>
#include <orv_tavu_component/shell/status_bar.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>


namespace orv_zivu::desk {

namespace kit = orv_tavu_component;
using kit::feedback::Tone;

namespace {

// Picks text, button and tone from the tab's outside state. A state other than Changed, Deleted or
// NotFollowed gives no banner.
std::optional<orv_gui::AnyElement> outside_banner(const Desk& d, const OfficeTab& tab, const orv_gui::WeakEntity<Desk>& weak,
                                                  orv_gui::App& cx) {
  const OutsideState& state = d.outside_state(tab.id);
  struct Shown {
    std::string_view text, button;
    Tone tone;
    std::string why;
  };
  std::optional<Shown> shown;
  if (std::holds_alternative<outside::Changed>(state))
    shown = Shown{"zivu.outside.changed", "zivu.outside.compare", Tone::Warning, {}};
  else if (std::holds_alternative<outside::Deleted>(state))
    shown = Shown{"zivu.outside.deleted", "zivu.outside.save_as", Tone::Warning, {}};
  else if (const auto* n = std::get_if<outside::NotFollowed>(&state))
    shown = Shown{"zivu.outside.unread", "zivu.outside.refresh", Tone::Danger, n->why};
  if (!shown) return std::nullopt;
  std::string text;
  // Only the unread text takes a reason, so the other two are filled with the tab's name alone.
  if (shown->text == "zivu.outside.unread") text = desk_text(cx, shown->text, {{"name", *tab.title}, {"why", shown->why}});
  else text = desk_text(cx, shown->text, {{"name", *tab.title}});
  // The press can come long after this frame, so the listener keeps the id by value and not a
  // reference to the tab.
  const TabId id = tab.id;
  // The press looks the tab up again: it acts on the state the tab has then, not the one drawn.
  auto press = std::make_shared<std::function<void(orv_gui::Window&, orv_gui::App&)>>(
      [weak, id](orv_gui::Window& w, orv_gui::App& c) {
        (void)weak.update(c, [&](Desk& dd, Desk::Cx& dc) {
          // If the banner was drawn for Changed and the file's state has become Deleted by the
          // time of the press, the press opens the save panel and not the comparison. A tab that
          // is gone, or one in any other state, goes to check_disk.
          const bool open = dd.office.find_tab(id) != nullptr;
          const OutsideState& now = dd.outside_state(id);
          if (open && std::holds_alternative<outside::Changed>(now)) dd.compare_with_disk(id, w, dc);
          else if (open && std::holds_alternative<outside::Deleted>(now)) orv_office::save_as_panel(dd, id, CloseScope::None, w, dc);
          else dd.check_disk(id, w, dc);
        });
      });
  return orv_gui::AnyElement(kit::feedback::messages::Banner(orv_gui::ElementId("zivu-outside"), shown->tone, text)
                                 .action(desk_text(cx, shown->button), press));
}

// The order of the checks matters: no state or Outside gives no badge, NoGit and Unknown are shown
// whether or not the document has a path, and the remaining states need a tab with one.
std::optional<orv_gui::AnyElement> git_badge(const Desk& d, const OfficeTab* tab, const orv_gui::WeakEntity<Desk>& weak,
                                             orv_gui::App& cx) {
  if (!d.git || std::holds_alternative<git::Outside>(*d.git)) return std::nullopt;
  using kit::shell::status_bar::StatusBarItem;
  StatusBarItem item(orv_gui::ElementId("zivu-git"));
  if (std::holds_alternative<git::NoGit>(*d.git)) {
    return orv_gui::AnyElement(std::move(item)
                                   .label(desk_text(cx, "zivu.git.none"))
                                   .tooltip(desk_text(cx, "zivu.git.needs"))
                                   .on_click([weak](const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& c) {
                                     (void)weak.update(c, [&](Desk& dd, Desk::Cx& dc) { dd.notify_git_needs(dc); });
                                   }));
  }
  if (const auto* u = std::get_if<git::Unknown>(&*d.git))
    return orv_gui::AnyElement(std::move(item).label(desk_text(cx, "zivu.git.unknown")).tooltip(u->text));
  // The listener below dereferences the path, so a document that was never given one must leave
  // here.
  if (!tab || !tab->session.path()) return std::nullopt;
  // Unchanged is the fallback: a state that none of the tests below matches is labelled as
  // unchanged, so a new alternative needs its own test here.
  std::string_view key = "zivu.git.unchanged";
  if (std::holds_alternative<git::Changed>(*d.git)) key = "zivu.git.changed";
  else if (std::holds_alternative<git::Untracked>(*d.git)) key = "zivu.git.untracked";
  else if (std::holds_alternative<git::Ignored>(*d.git)) key = "zivu.git.ignored";
  else if (std::holds_alternative<git::Conflicted>(*d.git)) key = "zivu.git.conflicted";
  // The path is copied into the listener, so a click opens the history of the file this badge was
  // drawn for, even if another tab has become current since.
  return orv_gui::AnyElement(std::move(item)
                                 .label(desk_text(cx, key))
                                 .tooltip(desk_text(cx, "zivu.git.open"))
                                 .on_click([weak, path = *tab->session.path()](const orv_gui::ClickEvent&, orv_gui::Window&,
                                                                              orv_gui::App& c) {
                                   (void)weak.update(c, [&](Desk& dd, Desk::Cx& dc) { dd.open_history(path, dc); });
                                 }));
}

}  // namespace

std::string git_state_name(const GitState& state) {
  // Indexed by the variant's position, so the names must stay in the order in which GitState lists
  // its alternatives.
  static constexpr std::string_view kNames[] = {"Outside", "Unchanged", "Changed", "Untracked",
                                                "Ignored", "Conflicted", "NoGit"};
  // Unknown carries a text and has no entry in the table, so it has to be handled before the
  // lookup. With the text timeout the result is Unknown("timeout").
  if (const auto* u = std::get_if<git::Unknown>(&state)) return fmt::format("Unknown(\"{}\")", u->text);
  return std::string(kNames[state.index()]);
}

std::string_view compare_choice_name(CompareChoice choice) {
  switch (choice) {
    case CompareChoice::Disk: return "Disk";
    case CompareChoice::Mine: return "Mine";
    case CompareChoice::Merged: return "Merged";
  }
  // Reached only by a value outside the three enumerators. The switch has no default, so a
  // compiler can warn when a new enumerator isn't handled.
  return "Disk";
}

// Builds from the inside out: the page column first, then the shell around it, then the root
// element with the overlays and action listeners. The builders are used up by each call, so their
// result is assigned back to the same variable through its own type.
orv_gui::AnyElement Desk::render(orv_gui::Window& window, Cx& cx) {
  const kit::theme::Theme& theme = kit::theme::Theme::global(cx);
  const kit::theme::Palette& p = theme.colors.palette;
  auto weak = cx.weak_entity();
  const OfficeTab* tab = office.current_tab();
  std::string title = tab ? *tab->title : std::string("OrvZivu");

  orv_gui::Div page = orv_gui::div().id("zivu-page-column").with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.width = orv_gui::full();
    s.height = orv_gui::full();
    s.flex_grow = 1.0f;
    s.background = kit::theme::to_gui(p.bg);
  });
  // Stays empty when no document view is drawn, and the status bar then leaves out the mode
  // control.
  std::optional<uint8_t> view_mode;
  // Added before anything else, so running exports stand at the top of the page whether a document
  // or the empty state follows.
  if (!running_exports.list.empty()) {
    std::vector<orv_gui::AnyElement> strips;
    export_progress_strips(strips, cx);
    page = decltype(page)(std::move(page).children(std::move(strips)));
  }
  // A tab can exist without a view; it then gets the empty state, though the title and the tab
  // strip still show it.
  if (tab && tab->view) {
    const auto tab_entity = tab_view(*tab);
    const view::ZivuView& v = tab_entity.read(cx);
    view_mode = v.mode();
    page = decltype(page)(std::move(page).child(outside_banner(*this, *tab, weak, cx)));
    const size_t n = v.text_len();
    // A text of exactly kLargeText gets no banner. The size is given in units of 1048576 with one
    // decimal, so a length of 2621440 reads 2.5.
    if (n > view::kLargeText) {
      const std::string size = fmt::format("{:.1f}", static_cast<double>(n) / 1048576.0);
      page = decltype(page)(std::move(page).child(kit::feedback::messages::Banner(orv_gui::ElementId("zivu-large"), Tone::Info,
                                                                   desk_text(cx, "zivu.large", {{"size", size}}))));
    }
    // The find layer lies over the document, placed from the document's own edges: never over
    // the tab strip or the window's controls.
    std::vector<orv_gui::AnyElement> over_document;
    find_overlays(over_document, window, cx);
    page = decltype(page)(std::move(page).child(orv_gui::div()
                                     .id("zivu-document")
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.flex_grow = 1.0f;
                                       // Without a zero minimum the column could not shrink below
                                       // its content, and a long document would push past the
                                       // page.
                                       s.min_height = orv_gui::px(0);
                                       s.width = orv_gui::full();
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                       // Makes this element the reference for absolutely placed
                                       // children, which is what ties the find layer to the
                                       // document's edges.
                                       s.position = orv_gui::Position::Relative;
                                     })
                                     .child(orv_gui::AnyView(tab_entity))
                                     .children(std::move(over_document))));
  } else {
    page = decltype(page)(std::move(page).child(kit::feedback::states::EmptyState(orv_gui::ElementId("zivu-empty"), kit::icons::IconName::File,
                                                                   desk_text(cx, "command.blocked.no_document"))));
  }

  orv_ui::shell::Shell shell(title, office.focus, true);
  // The focus look drops the side pane, tab strip and status bar together; the page and the
  // overlays are added outside this block and stay.
  if (!look.focus) {
    if (auto pane = features_side(window, cx)) shell = decltype(shell)(std::move(shell).left(std::move(*pane)));
    std::vector<kit::navigation::editor_tabs::EditorTab> entries;
    for (const OfficeTab& t : office.tabs)
      entries.push_back(kit::navigation::editor_tabs::EditorTab::make(orv_office::tab_element_id(t.id), *t.title)
                            .with_dirty(orv_office::tab_is_unsaved(t)));
    // Documents still loading come after the open tabs, marked as previews and without an unsaved
    // mark. One whose name isn't known yet gets an empty title.
    for (const orv_office::PendingOpen& o : office.loading) {
      auto e = kit::navigation::editor_tabs::EditorTab::make(orv_office::tab_element_id(o.id), o.name ? *o.name : std::string());
      e.preview = true;
      entries.push_back(std::move(e));
    }
    kit::navigation::editor_tabs::EditorTabs strip(orv_gui::ElementId(std::string(orv_office::kTabStripId)), std::move(entries));
    // Selection and the listeners work with the element id strings made by tab_element_id, so the
    // entries above must use the same ids. With no current tab nothing is selected.
    strip = decltype(strip)(std::move(strip)
                .selected(office.current ? std::optional<std::string>(orv_office::tab_element_id(*office.current)) : std::nullopt)
                .on_select([weak](std::string key, orv_gui::Window&, orv_gui::App& c) {
                  (void)weak.update(c, [&](Desk& d, Cx& dc) {
                    // Cleared before the selection, so that select_tab already runs without it.
                    d.start_front.reset();
                    orv_office::select_tab(d, key, dc);
                  });
                })
                .on_close([weak](std::string key, orv_gui::Window& w, orv_gui::App& c) {
                  // The strip reports its string key, which is turned back into a tab id before
                  // closing. CloseScope::Tab limits the request to this one tab.
                  const TabId id = orv_office::parse_tab_id(key);
                  (void)weak.update(c, [&](Desk& d, Cx& dc) { orv_office::close_tab(d, id, CloseScope::Tab, w, dc); });
                }));
    shell = decltype(shell)(std::move(shell).tabs(orv_gui::AnyElement(std::move(strip))));

    using kit::shell::status_bar::StatusBarItem;
    kit::shell::status_bar::StatusBar bar;
    // Added without a check for a tab, so the bar keeps its state text when no document is open;
    // the git badge and the mode control depend on one.
    bar = decltype(bar)(std::move(bar).left(StatusBarItem(orv_gui::ElementId("zivu-state")).label(orv_office::tab_badge_text(office, cx))));
    if (tab) {
      if (auto badge = git_badge(*this, tab, weak, cx)) bar = decltype(bar)(std::move(bar).left(std::move(*badge)));
      if (view_mode) {
        kit::buttons::segmented::SegmentedControl mode(orv_gui::ElementId(std::string(menus::kModeSelector)),
                                                       menus::mode_segments(cx));
        // The selected segment is matched by the name of the view's mode, so mode_segments has to
        // use the same names as mode_name.
        bar = decltype(bar)(std::move(bar).right(orv_gui::AnyElement(
            std::move(mode)
                .selected(std::string(view::mode_name(*view_mode)))
                .size(kit::buttons::ButtonSize::Small)
                .on_select([weak](const std::string& value, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& c) {
                  (void)weak.update(c, [&](Desk& d, Cx& dc) { d.on_mode_choice(value, dc); });
                }))));
      }
    }
    shell = decltype(shell)(std::move(shell).status_bar(std::move(bar)));
  }
  shell = decltype(shell)(std::move(shell).child(orv_gui::AnyElement(std::move(page))));

  // Tracks the same focus handle that the shell was given. The office key context lets bindings
  // limited to that context apply while focus is inside this element.
  orv_gui::Div root = orv_gui::div()
                          .id("zivu-desk")
                          .key_context("office")
                          .track_focus(office.focus)
                          .with_style([](orv_gui::StyleRefinement& s) {
                            s.flex_direction = orv_gui::FlexDirection::Column;
                            s.width = orv_gui::full();
                            s.height = orv_gui::full();
                          })
                          .child(orv_gui::AnyElement(std::move(shell)));
  // The overlays come after the shell among the children, so they are painted above it.
  root = decltype(root)(std::move(root).children(overlays(window, cx)));
  // The listeners go on the outermost element last, so an action sent from the page, the shell or
  // an overlay can bubble up to them.
  return orv_gui::AnyElement(bind_actions(std::move(root), cx));
}

}  // namespace orv_zivu::desk
