/*
 * Draws a side pane and answers its clicks. Each render asks the host for a fresh SideWindow and
 * hands it to the files, outline or search pane; without a `read` function it draws the plain list
 * of open documents instead. Searches start from Enter in the field, from a change of scope, or
 * from a window change that makes the results stale, and all of them go through Side::search,
 * whose state search_pane draws. Click handlers outlive the drawing that made them, so they hold
 * copies or weak handles, never references to that drawing's data.
 */
#include <orv_zivu/features/side.hpp>

#include <orv_zivu/features/folder_search_run.hpp>
#include <orv_zivu/menus/selectors.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/buttons/segmented.hpp>
#include <orv_tavu_component/feedback/states.hpp>
#include <orv_tavu_component/forms/input.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/layout/scroll.hpp>
#include <orv_tavu_component/lists/files/file_tree.hpp>
#include <orv_tavu_component/lists/select/selectable_list.hpp>
#include <orv_tavu_component/lists/outline/outline.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/window.hpp>

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <limits>

namespace orv_zivu::features {

namespace kit = orv_tavu_component;
namespace stdfs = std::filesystem;
using kit::forms::text::TextInput;
using kit::forms::text::TextInputEvent;
using kit::icons::IconName;

namespace {

std::string tr(const orv_gui::App& cx, std::string_view key, std::initializer_list<orv_ui::i18n::Arg> args = {}) {
  return *orv_ui::i18n::text(cx, key, args);
}

// Gives "notes.md" for "/a/notes.md", and an empty text for "/" or a path that ends in a slash, as
// neither has a file name. The result is for display: bytes that are not UTF-8 are replaced.
std::string last_component(const stdfs::path& p) {
  return p.has_filename() ? orv::lossy_utf8(p.filename().native()) : std::string();
}

orv_gui::Div column() {
  return orv_gui::div().with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.row_gap = orv_gui::rem(0.5f);
    s.width = orv_gui::full();
    s.flex_grow = 1;
    // A flex item does not normally shrink below its content; a minimum of zero lets a long list
    // be squeezed to the room left, so that it can scroll.
    s.min_height = orv_gui::px(0);
  });
}

// A titled list of rows with a label and a detail: the keys walk it, and a click or Enter on a
// row hands its id on. Each row's element is "{list}-row:{id}".
using RowFn = std::function<void(const std::string&, orv_gui::Window&, orv_gui::App&)>;

orv_gui::AnyElement titled_rows(std::string_view list_id, std::string title, std::vector<kit::lists::select::ListRow> rows,
                                RowFn on_choose) {
  // The list's name goes in front so that rows of two lists with equal ids stay apart: id "3" in
  // "zivu-hits" becomes "zivu-hits-row:3". The id itself is unchanged, and it is what on_choose
  // receives.
  for (kit::lists::select::ListRow& r : rows) r.element_id = fmt::format("{}-row:{}", list_id, r.id);
  return orv_gui::AnyElement(kit::lists::select::SelectableList(orv_gui::ElementId(std::string(list_id)), std::move(rows))
                                 .title(std::move(title))
                                 .fill(true)
                                 .activate_on_click(true)
                                 .on_activate([f = std::move(on_choose)](std::string id, orv_gui::Window& w, orv_gui::App& a) {
                                   f(id, w, a);
                                 }));
}

kit::lists::select::ListRow list_row(std::string id, std::string label, std::string detail) {
  kit::lists::select::ListRow r;
  r.id = std::move(id);
  r.label = std::move(label);
  r.detail = std::move(detail);
  return r;
}

}  // namespace

std::vector<OutlineHeading> outline_of(const kit::documents::model::MarkdownDocument& doc, const orv_gui::App& cx) {
  std::vector<OutlineHeading> out;
  const auto headings = doc.headings(cx);
  // A text without headings (every text too long to be read) is not copied at each frame.
  if (headings.empty()) return out;
  const std::string text = doc.text(cx);
  // Headings come in document order: each one's line is counted on from the one before, not
  // from the top, which took the square of the headings of a long document.
  std::size_t counted = 0;
  // Together with `counted` this keeps one rule: `line` is the number of newlines in the text
  // before offset `counted`.
  std::uint64_t line = 0;
  for (const auto& h : headings) {
    // A start past the end of the text is cut back to the end, so the iterators below stay in
    // range.
    const std::size_t at = std::min(h.start, text.size());
    // A heading that starts before the last one would give a backward range, so the count begins
    // again from the top.
    if (at < counted) counted = 0, line = 0;
    line += static_cast<std::uint64_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                                  text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    counted = at;
    out.push_back({h.title, h.level, line});
  }
  return out;
}

// The field must exist before it can be subscribed to, and the subscription is kept in a member so
// that it lasts as long as the pane. The watch on the window is not set here but in `create`, so a
// Side built directly does not follow window changes.
Side::Side(SideHost host, orv_gui::Window& window, Cx& cx) : host_(std::move(host)) {
  input_ = cx.new_entity<TextInput>([&](orv_gui::Context<TextInput>& c) { return TextInput(window, c); });
  // Only Enter starts a search: typing alone changes nothing.
  input_events_ = cx.subscribe<TextInputEvent>(input_, [](Side& s, orv_gui::Entity<TextInput>, const TextInputEvent& e, Cx& c) {
    if (e == TextInputEvent::Submit) s.search(c);
  });
}

void Side::show(std::vector<SideEntry> next, Cx& cx) {
  // Equal lists, the current mark included, cause no redraw, so the caller may pass the whole list
  // after any change.
  if (next == entries) return;
  entries = std::move(next);
  cx.notify();
}

void Side::choose_pane(std::string_view value, Cx& cx) {
  pane_ = menus::pane_of_choice(value);
  cx.notify();
}

void Side::choose_scope(std::string_view value, Cx& cx) {
  // The scope has to be stored first, because the search that follows works on search_.
  search_.choose_scope(value);
  search(cx);
}

void Side::search(Cx& cx) {
  // A missing function and a window that is already gone both end as no desk, and then the old
  // results stay as they are.
  std::optional<SearchDesk> desk = host_.search_desk ? host_.search_desk(cx) : std::nullopt;
  if (!desk) return;
  // The query is read from the field at this moment, so a search started by a scope or window
  // change also picks up text typed since the last Enter. run_search gets the member pointer to
  // search_, the state that search_pane draws.
  run_search(*this, &Side::search_, cx, input_.read(cx).text(), *desk);
}

void Side::window_changed(Cx& cx) {
  // The host hears of the change before the desk is taken and before the redraw, so whatever it
  // updates is already in place for both.
  if (host_.changed) host_.changed(cx);
  if (host_.search_desk) {
    std::optional<SearchDesk> desk = host_.search_desk(cx);
    // wants_search compares the present desk with the state of the last search; without this test
    // every window change would start a new search. search() then takes a desk of its own.
    if (desk && search_.wants_search(*desk)) search(cx);
  }
  // Needed even when no search starts, because the files and outline panes show window data that
  // is read only in render.
  cx.notify();
}

orv_gui::AnyElement Side::render(orv_gui::Window& window, Cx& cx) {
  // A default-built Side has no host functions, so it shows the entries given through `show`.
  if (!host_.read) return open_documents(cx);
  std::optional<SideWindow> w = host_.read(cx);
  // The host gives nothing once its window is gone; an empty element is drawn rather than old
  // data.
  if (!w) return orv_gui::AnyElement(orv_gui::div());
  // Weak, so that a click handler stored in the element does not keep the pane alive.
  auto weak = cx.weak_entity();
  menus::Segments panes = menus::pane_segments(cx);
  // The segment shown selected is the one whose value chooses the pane shown now.
  std::string selected;
  for (const auto& seg : panes)
    if (menus::pane_of_choice(seg.key) == pane_) selected = seg.key;
  kit::buttons::segmented::SegmentedControl pane_switch(orv_gui::ElementId(std::string(menus::kPaneSelector)), std::move(panes));
  // The cast builds a separate object from the chain's result before assigning it. If the chain
  // returns a reference to pane_switch itself, this avoids moving the object onto itself. The same
  // form is used for the other builders here.
  pane_switch = decltype(pane_switch)(std::move(pane_switch)
                    .selected(std::move(selected))
                    .on_select([weak](const std::string& value, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& a) {
                      (void)weak.update(a, [&](Side& s, Cx& c) { s.choose_pane(value, c); });
                    }));
  // Files is the fallback for any value that is neither Outline nor Search.
  orv_gui::AnyElement content = pane_ == SidePane::Outline ? outline_pane(*w, cx)
                                : pane_ == SidePane::Search ? search_pane(*w, cx)
                                                            : files_pane(*w, cx);
  (void)window;
  const kit::theme::Theme& t = kit::theme::Theme::global(cx);
  return orv_gui::AnyElement(orv_gui::div()
                                 .id("zivu-side")
                                 .with_style([&](orv_gui::StyleRefinement& s) {
                                   s.flex_direction = orv_gui::FlexDirection::Column;
                                   s.row_gap = orv_gui::rem(0.5f);
                                   s.width = orv_gui::full();
                                   s.height = orv_gui::full();
                                   s.padding = {orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f)};
                                   s.text.font_family = t.ui_font;
                                   // Thirteen sixteenths of a rem, times the theme's text scale:
                                   // at scale 1 this is 0.8125 rem, or 13 pixels where a rem is
                                   // 16.
                                   s.text.font_size = orv_gui::rem(13.0f / 16.0f * t.text_scale);
                                   s.text.color = kit::theme::to_gui(t.colors.palette.fg);
                                 })
                                 .child(orv_gui::AnyElement(std::move(pane_switch)))
                                 .child(std::move(content)));
}

// Carries the same element id as the full pane, so "zivu-side" finds whichever of the two is
// drawn; render never draws both.
orv_gui::AnyElement Side::open_documents(Cx& cx) {
  const kit::theme::Theme& t = kit::theme::Theme::global(cx);
  const kit::theme::Palette& p = t.colors.palette;
  orv_gui::Div list = orv_gui::div().id("zivu-side").with_style([&](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.width = orv_gui::full();
    s.height = orv_gui::full();
    s.padding = {orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f), orv_gui::rem(0.5f)};
    s.row_gap = orv_gui::rem(0.125f);
    s.text.font_family = t.ui_font;
    s.text.font_size = orv_gui::rem(13.0f / 16.0f * t.text_scale);
    s.text.color = kit::theme::to_gui(p.fg_muted);
  });
  for (const SideEntry& e : entries) {
    // Copying the shared pointer keeps the callback alive for the click, even if on_pick is
    // replaced after this drawing.
    auto pick = on_pick;
    // Copied out because `e` refers into `entries`, which `show` may replace before the click
    // comes.
    const std::uint64_t id = e.id;
    list = decltype(list)(std::move(list).child(
        orv_gui::div()
            .id(orv_gui::ElementId("zivu-side-entry", static_cast<int64_t>(e.id)))
            .with_style([&](orv_gui::StyleRefinement& s) {
              s.padding = {orv_gui::rem(0.25f), orv_gui::rem(0.5f), orv_gui::rem(0.25f), orv_gui::rem(0.5f)};
              if (e.current) s.background = kit::theme::to_gui(p.selection);
            })
            .on_click([pick, id](const orv_gui::ClickEvent&, orv_gui::EventContext& ec) {
              // Both the callback and the window can be absent; the click is then ignored.
              if (pick && ec.window) (*pick)(id, *ec.window, *ec.app);
            })
            .child(orv_gui::text(e.name))));
  }
  return orv_gui::AnyElement(std::move(list));
}

// An open folder takes precedence: its file tree is shown and the recent list is not. Without a
// folder there is either the recent list with a button to clear it, or, when that list is empty, a
// notice with a button to open a file.
orv_gui::AnyElement Side::files_pane(const SideWindow& w, Cx& cx) {
  // A copy for the handlers below, which run after this call has returned and so cannot rely on
  // `this`.
  SideHost host = host_;
  if (w.folder) {
    std::vector<kit::lists::files::FileMark> marks;
    // The kind crosses to the tree as a bare number, so the numbering of FolderMark's kinds must
    // match what the tree expects.
    for (const FolderMark& m : w.marks) marks.push_back({m.path, static_cast<std::uint8_t>(m.kind)});
    // Copied for the handler, since `w` belongs to a single render call.
    const stdfs::path folder = *w.folder;
    return orv_gui::AnyElement(
        kit::lists::files::FileTree(orv_gui::ElementId("zivu-files"), w.folder_files)
            .marks(std::move(marks))
            .with_style([](orv_gui::StyleRefinement& s) {
              s.flex_grow = 1;
              s.min_height = orv_gui::px(0);
            })
            .on_open([host, folder](std::string id, orv_gui::Window& win, orv_gui::App& a) {
              // The tree's ids are the names relative to the folder: with folder "/notes", id
              // "sub/a.md" opens "/notes/sub/a.md".
              if (host.open_place) host.open_place(folder / id, win, a);
            }));
  }
  if (w.recent.empty()) {
    return orv_gui::AnyElement(
        kit::feedback::states::EmptyState(orv_gui::ElementId("zivu-no-recent"), IconName::History, tr(cx, "zivu.recent.none"))
            .action(kit::buttons::Button(orv_gui::ElementId("zivu-open"), tr(cx, "command.file.open"))
                        .on_click([](const orv_gui::ClickEvent&, orv_gui::Window& win, orv_gui::App&) {
                          (void)win.dispatch_action("office::Open");
                        })));
  }
  std::vector<kit::lists::select::ListRow> rows;
  // "/notes/a.md" gives the label "a.md" and the detail "/notes". A bare "a.md" has no parent and
  // gets no detail. The root is its own parent, so the comparison with `p` keeps it from being
  // listed as its own detail.
  for (const stdfs::path& p : w.recent)
    rows.push_back(list_row(orv::lossy_utf8(p.native()), last_component(p),
                            p.has_parent_path() && p.parent_path() != p ? orv::lossy_utf8(p.parent_path().native())
                                                                        : std::string()));
  return orv_gui::AnyElement(
      column()
          .child(titled_rows("zivu-recent", tr(cx, "zivu.recent"), std::move(rows),
                             [host](const std::string& id, orv_gui::Window& win, orv_gui::App& a) {
                               // An unset std::function throws when called, so the host's
                               // functions are tested before use here and in the other handlers.
                               if (host.open_place) host.open_place(stdfs::path(id), win, a);
                             }))
          .child(orv_gui::AnyElement(kit::buttons::Button(orv_gui::ElementId("zivu-clear-recent"), tr(cx, "zivu.recent.clear"))
                                         .on_click([host](const orv_gui::ClickEvent&, orv_gui::Window& win, orv_gui::App& a) {
                                           if (host.clear_recent) host.clear_recent(win, a);
                                         }))));
}

orv_gui::AnyElement Side::outline_pane(const SideWindow& w, Cx& cx) {
  // No document means no active tab, or a tab whose view is gone; this is told apart from a
  // document that merely has no headings.
  if (!w.document) {
    return orv_gui::AnyElement(kit::feedback::states::EmptyState(orv_gui::ElementId("zivu-no-outline"), IconName::FileText,
                                                                 tr(cx, "command.blocked.no_document")));
  }
  // This local list hides the member `entries`, which holds open documents and has nothing to do
  // with headings.
  std::vector<OutlineHeading> entries = outline_of(w.document->read(cx), cx);
  if (entries.empty()) {
    // A text past the reading limit is never read into blocks, so its headings are not known.
    const bool unread = w.document->read(cx).source.read(cx).text().size() > kit::documents::model::kReadLimit;
    return orv_gui::AnyElement(kit::feedback::states::EmptyState(orv_gui::ElementId("zivu-no-headings"), IconName::Heading,
                                                                 tr(cx, unread ? "zivu.outline.unread" : "zivu.outline.none")));
  }
  kit::lists::outline::Outline outline(orv_gui::ElementId(std::string(menus::kOutline)));
  // Ids are positions in the list, so two headings with the same title stay distinct. A level of 0
  // is raised to 1.
  for (size_t i = 0; i < entries.size(); ++i)
    outline = decltype(outline)(std::move(outline).entry(std::to_string(i), entries[i].text, std::max<std::uint32_t>(entries[i].level, 1)));
  // A weak handle: an outline still on screen does not keep a closed document alive.
  auto doc = w.document->downgrade();
  // The headings move into the handler, so a pick is looked up in the list that was drawn. This
  // must come after the loop above, which still reads them.
  outline = decltype(outline)(std::move(outline).on_select([entries = std::move(entries), doc](std::string id, orv_gui::Window&, orv_gui::App& a) {
    // Turns the id back into a position, with the list's size as the bound; an id that gives none
    // is ignored.
    std::optional<std::size_t> i = menus::outline_pick(id, entries.size());
    if (!i) return;
    const std::uint64_t line = entries[*i].line;
    (void)doc.update(a, [&](kit::documents::model::MarkdownDocument& d, kit::documents::model::MarkdownDocument::Cx& dc) {
      // The view is scrolled to the heading's line and the caret put at its first column, in one
      // update of the document.
      d.scroll_to_line(line, dc);
      d.move_caret_to(line, 0, dc);
    });
  }));
  // The outline scrolls its own rows and builds only those in view.
  return orv_gui::AnyElement(std::move(outline));
}

orv_gui::AnyElement Side::search_pane(const SideWindow& w, Cx& cx) {
  auto weak = cx.weak_entity();
  // The folder's segment is offered only while a folder is open.
  menus::Segments scopes = menus::scope_segments(cx);
  // Must run before the selected segment is looked up and before `scopes` is moved into the
  // control.
  std::erase_if(scopes, [&](const auto& seg) { return menus::scope_is_folder(seg.key) && !w.folder; });
  std::string selected;
  for (const auto& seg : scopes)
    if (menus::scope_is_folder(seg.key) == search_.folder_scope) selected = seg.key;
  kit::buttons::segmented::SegmentedControl scope(orv_gui::ElementId(std::string(menus::kScopeSelector)), std::move(scopes));
  scope = decltype(scope)(std::move(scope)
              .selected(std::move(selected))
              .on_select([weak](const std::string& value, const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& a) {
                (void)weak.update(a, [&](Side& s, Cx& c) { s.choose_scope(value, c); });
              }));
  std::vector<kit::lists::select::ListRow> rows;
  // Files that could not be searched come first, so that they are seen above a long list of hits.
  // Their ids, such as "missed-0", are not decimal numbers, so the handler below ignores a click
  // on them, while hits use their bare position as id.
  for (size_t i = 0; i < search_.missed.size(); ++i) {
    const MissedFile& m = search_.missed[i];
    rows.push_back(list_row(fmt::format("missed-{}", i), tr(cx, "zivu.search.missed", {{"name", last_component(m.path)}}),
                            m.error));
  }
  for (size_t i = 0; i < search_.hits.size(); ++i) {
    const SearchHit& h = search_.hits[i];
    rows.push_back(list_row(std::to_string(i), h.text, fmt::format("{}:{}", last_component(h.path), h.line)));
  }
  // The handler acts on the hits drawn, even if a newer result lands before the click.
  auto hits = std::make_shared<const std::vector<SearchHit>>(search_.hits);
  SideHost host = host_;
  orv_gui::Div pane = column()
                          .child(orv_gui::AnyElement(orv_gui::div()
                                                                   .id("zivu-search")
                                                                   .with_style([](orv_gui::StyleRefinement& s) {
                                                                     // The field spans the pane.
                                                                     s.flex_direction = orv_gui::FlexDirection::Column;
                                                                   })
                                                                   .child(
                              orv_gui::AnyElement(kit::forms::input::Input(input_).clearable(false)))))
                          .child(orv_gui::AnyElement(std::move(scope)))
                          .child(titled_rows("zivu-hits", tr(cx, "zivu.search"), std::move(rows),
                                             [hits, host](const std::string& id, orv_gui::Window& win, orv_gui::App& a) {
                                               std::optional<std::uint64_t> i = menus::read_decimal(id);
                                               // The position is checked against the hits captured
                                               // with this drawing, not against search_, which may
                                               // have changed in size since.
                                               if (!i || *i >= hits->size() || !host.open_at) return;
                                               const SearchHit& h = (*hits)[*i];
                                               host.open_at(h.tab, stdfs::path(h.path), h.line - 1, h.column, win, a);
                                             }));
  // A result that fills the limit exactly is taken as cut short. The count in the message is a
  // fixed text, not derived from kSearchHitLimit, so the two have to be changed together.
  if (search_.hits.size() == kSearchHitLimit)
    pane = decltype(pane)(std::move(pane).child(
        orv_gui::AnyElement(orv_gui::div().id("zivu-search-more").child(orv_gui::text(tr(cx, "zivu.search.more", {{"count", "500"}}))))));
  return orv_gui::AnyElement(std::move(pane));
}

}  // namespace orv_zivu::features
