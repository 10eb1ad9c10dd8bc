// The tab's file on disk: the desk's side of following outside changes (the state the banner
// draws, the watch over the open files' folders, the steps the flows lend from the desk), the
// comparison dialog and the rename dialog.
#include <orv_zivu/desk/dialog_button.hpp>

#include <orv_zivu/features/outside_run.hpp>
#include <orv_zivu/fingerprint.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/forms/input.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/git/three_way_merge.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv/log.hpp>

namespace orv_zivu::desk {

namespace kit = orv_tavu_component;
using kit::buttons::ButtonVariant;
using kit::overlays::dialog::Dialog;

namespace {

// The result is a copy of the looked-up text, so callers can keep it past the lookup.
std::string tr(const orv_gui::App& cx, std::string_view key, std::initializer_list<orv_ui::i18n::Arg> args = {}) {
  return *orv_ui::i18n::text(cx, key, args);
}

}  // namespace

// --- the steps the outside-change flows lend from the desk ---

SharedTextHandle Desk::disk_shared_text(const OfficeTab& tab, Cx& cx) {
  // A tab can exist without a view; a null handle tells the flows that there is no text to read.
  if (!tab.view) return nullptr;
  return tab_view(tab).read(cx).shared_text();
}

// Without a view there can be no edits to lose, so such a tab counts as saved.
bool Desk::disk_unsaved(const OfficeTab& tab, Cx&) { return tab.view && orv_office::tab_is_unsaved(tab); }

// Brings the view in line with a file that changed on disk. With load_text the view takes over the
// file's text; without it the text on screen stays and only the fingerprint of the saved state
// moves to the file's text. A tab closed in the meantime, or one with no view, is left alone.
void Desk::disk_replaced(TabId id, const TextFile& file, bool load_text, Cx& cx) {
  const OfficeTab* tab = office.find_tab(id);
  if (!tab || !tab->view) return;
  tab_view(*tab).update(cx, [&](view::ZivuView& v, view::ZivuView::Cx& vc) {
    if (load_text) v.replace_text(file, vc);
    else v.set_saved_fingerprint(text_fingerprint(file.text), vc);
  });
}

void Desk::disk_put_text(TabId id, std::string text, Cx& cx) {
  const OfficeTab* tab = office.find_tab(id);
  if (!tab || !tab->view) return;
  tab_view(*tab).update(cx, [&](view::ZivuView& v, view::ZivuView::Cx& vc) { v.put_text(std::move(text), vc); });
}

void Desk::disk_notice(std::string_view key, features::NoticeArgs args, std::uint8_t kind, Cx& cx) {
  // Args refers to this vector by pointer and length, so the vector has to outlive the lookup
  // below.
  std::vector<orv_ui::i18n::Arg> filled;
  for (const auto& [name, value] : args) filled.push_back({name, value});
  notice(*orv_ui::i18n::text(cx, key, orv_ui::i18n::Args(filled.data(), filled.size())), kind, cx);
}

// The check of every open file asks Git again too: a change on disk may be one Git sees.
void Desk::disk_refresh_git(Cx& cx) { refresh_git(cx); }

void Desk::disk_start_autosave(TabId id, Cx& cx) { start_autosave(id, cx); }

void Desk::disk_save(TabId id, Cx& cx) {
  // Saving needs a window to work in; before the desk has one the request is dropped.
  if (!window) return;
  orv_office::save_document(*this, id, CloseScope::None, *window, cx);
}

// A tab that moved to a new path gets the whole upkeep: watch, recent list, view folder.
void Desk::disk_sync_tab(TabId id, Cx& cx) {
  if (const OfficeTab* tab = office.find_tab(id)) sync_tab(id, tab->view, cx);
}

// A renamed file shows under its new name in the side pane's folder.
void Desk::disk_reopen_folder(Cx& cx) { reopen_folder(cx); }

void Desk::disk_watch_folders(Cx& cx) { features::refresh_watch(*this, cx); }

void Desk::disk_recheck(TabId id, Cx& cx) {
  // The lookup uses find, so asking about a tab without a record adds none. The check runs only
  // when the record's recheck flag is set.
  auto record = outside_book.tabs.find(id);
  if (record != outside_book.tabs.end() && record->second.recheck) features::check_disk(*this, id, cx);
}

// --- checks ---

void Desk::check_disk(TabId id, orv_gui::Window&, Cx& cx) { features::check_disk(*this, id, cx); }

void Desk::check_disk_all(orv_gui::Window&, Cx& cx) { features::check_disk_all(*this, cx); }

void Desk::compare_with_disk(TabId id, orv_gui::Window&, Cx& cx) { features::compare_read_texts(*this, id, cx); }

void Desk::settle_compare(features::CompareChoice choice, Cx& cx) { features::compare_with_disk(*this, choice, cx); }

// Translates the state of the flows into the desk's own type, which carries less: Changed and
// Deleted lose any details, and Unread becomes NotFollowed with its reason. Whatever is not named
// here ends as Quiet, so a new state that the banner should show needs its own line.
OutsideState Desk::outside_state(TabId id) const {
  const features::OutsideState& state = outside_book.state_of(id);
  if (std::holds_alternative<features::outside::Changed>(state)) return outside::Changed{};
  if (std::holds_alternative<features::outside::Deleted>(state)) return outside::Deleted{};
  if (const auto* unread = std::get_if<features::outside::Unread>(&state)) return outside::NotFollowed{unread->why};
  return outside::Quiet{};
}

// --- rename ---

void Desk::start_rename(orv_gui::Window& w, Cx& cx) {
  const OfficeTab* tab = office.current_tab();
  if (!tab) return;
  // The title is copied before the field is made, so filling the field does not depend on the tab
  // staying in place.
  const std::string name = *tab->title;
  auto field = cx.new_entity<kit::forms::text::TextInput>(
      [&](orv_gui::Context<kit::forms::text::TextInput>& fc) { return kit::forms::text::TextInput(w, fc); });
  field.update(cx, [&](auto& f, auto& fc) { f.set_text(name, fc); });
  // A rename already open is replaced: the old field goes before the target changes, so what was
  // typed for one tab is not paired with another. The tab's id is kept because the active tab may
  // be a different one when the rename is applied.
  rename_field.reset();
  rename_target = tab->id;
  rename_field = field;
  cx.notify();
}

// An empty field means that no rename is open, so a repeated call does nothing. The text is read
// out before the reset, and the dialog's state is gone before the rename starts, whatever comes of
// it. The close step of the button then finds the field already empty, which does no harm.
void Desk::apply_rename(Cx& cx) {
  if (!rename_field) return;
  std::string wanted = rename_field->read(cx).text();
  rename_field.reset();
  cx.notify();
  features::start_rename_file(*this, rename_target, wanted, cx);
}

std::optional<std::string_view> rename_hint(std::string_view name) { return features::check_rename_name(name); }

// --- dialogs ---

namespace {

// Needs rename_field to be set; disk_overlays tests that first. The name is checked again each
// time the dialog is drawn, and that one result decides the field's invalid mark, the message and
// whether the button is enabled, so the three cannot disagree.
orv_gui::AnyElement rename_dialog(Desk& d, Desk::Cx& cx) {
  auto weak = cx.weak_entity();
  const std::string typed = d.rename_field->read(cx).text();
  std::optional<std::string_view> hint = rename_hint(typed);
  const kit::theme::Palette& p = kit::theme::Theme::global(cx).colors.palette;
  auto dismiss = desk_dismiss(weak, [](Desk& dd, orv_gui::Window&, Desk::Cx& dc) {
    dd.rename_field.reset();
    dc.notify();
  });
  orv_gui::Div body = orv_gui::div().id("zivu-rename-body").with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.row_gap = orv_gui::rem(0.375f);
  });
  body = decltype(body)(std::move(body)
                            .child(orv_gui::text(tr(cx, "zivu.rename.name")).id("zivu-rename-label"))
                            .child(orv_gui::AnyElement(kit::forms::input::Input(*d.rename_field).invalid(hint.has_value()))));
  // The list of formats is passed along with whichever hint came back; the hint itself is a
  // translation key, not text to show.
  if (hint) {
    body = decltype(body)(std::move(body).child(
        orv_gui::text(tr(cx, *hint, {{"formats", std::string(features::rename_formats())}}))
            .id("zivu-rename-hint")
            .with_text_style([&](orv_gui::TextStyleRefinement& s) { s.color = kit::theme::to_gui(p.danger); })));
  }
  // The button is enabled only while there is no hint, so a click on it cannot send a name that
  // this check has just refused.
  return orv_gui::AnyElement(
      Dialog(orv_gui::ElementId("zivu-rename"), tr(cx, "zivu.rename"), dismiss)
          .focus_first(d.rename_field->read(cx).focus_handle())
          .child(orv_gui::AnyElement(std::move(body)))
          .button(desk_button("zivu-rename-apply", tr(cx, "zivu.rename.apply"), ButtonVariant::Primary, weak,
                              [](Desk& dd, orv_gui::Window&, Desk::Cx& dc) { dd.apply_rename(dc); }, !hint.has_value())));
}

orv_gui::AnyElement compare_dialog(Desk& d, Desk::Cx& cx) {
  namespace git = kit::git;
  auto weak = cx.weak_entity();
  // A reference into the desk, good for building the dialog only. The callbacks below must not
  // capture it, because the comparison can be reset before they run; they reach it through the
  // desk again.
  const features::CompareDialog& state = *d.compare;
  const OfficeTab* tab = d.office.find_tab(state.tab);
  // The compared tab may have been closed since; the title is then filled with an empty name
  // instead of reading through a null pointer.
  const std::string name = tab ? *tab->title : std::string();
  auto on_take = std::make_shared<const git::TakeCallback>(
      [weak](std::uint64_t conflict, git::TakeSide side, orv_gui::Window&, orv_gui::App& c) {
        (void)weak.update(c, [&](Desk& dd, Desk::Cx& dc) {
          // A click can arrive after the comparison was dismissed, and the empty optional must not
          // be dereferenced then.
          if (!dd.compare) return;
          features::take_side(*dd.compare, conflict, side);
          dc.notify();
        });
      });
  // Dismissing drops the whole comparison, including the sides taken so far, and leaves both texts
  // as they are.
  auto dismiss = desk_dismiss(weak, [](Desk& dd, orv_gui::Window&, Desk::Cx& dc) {
    dd.compare.reset();
    dc.notify();
  });
  // A settling button never closes the dialog itself: a disk that changed again keeps it open,
  // and a settled comparison is simply not drawn again.
  auto settle = [weak](std::string key, features::CompareChoice choice, ButtonVariant variant, const std::string& label,
                       bool enabled) -> kit::overlays::dialog::ButtonBuilder {
    return [key, choice, variant, label, enabled, weak](const kit::overlays::dialog::SharedCallback&) {
      return kit::buttons::Button(orv_gui::ElementId(key), label)
          .variant(variant)
          .disabled(!enabled)
          .on_click([weak, choice](const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App& c) {
            (void)weak.update(c, [&](Desk& dd, Desk::Cx& dc) { dd.settle_compare(choice, dc); });
          });
    };
  };
  orv_gui::Div body = orv_gui::div().id("zivu-compare-body").with_style([](orv_gui::StyleRefinement& s) {
    s.width = orv_gui::full();
    // A fixed height gives the merge view a bounded area, however many regions there are: 24 rem
    // is 384 pixels when one rem is 16.
    s.height = orv_gui::rem(24);
    s.flex_direction = orv_gui::FlexDirection::Column;
  });
  // The captions are given in the order mine, base, disk. The choices come from the desk's state,
  // so a side taken in on_take shows up with the redraw it asks for.
  body = decltype(body)(std::move(body).child(git::ThreeWayMerge(
      "zivu-compare", state.regions,
      {tr(cx, "zivu.compare.mine"), tr(cx, "zivu.compare.base"), tr(cx, "zivu.compare.disk")}, state.choices, on_take)));
  // Taking the disk's text or keeping one's own is possible at once. The merged text waits for
  // merge_ready, which is asked anew at each draw, so the button follows the sides taken so far.
  return orv_gui::AnyElement(
      Dialog(orv_gui::ElementId("zivu-compare-dialog"), tr(cx, "zivu.compare.title", {{"name", name}}), dismiss)
          .sheet()
          .child(orv_gui::AnyElement(std::move(body)))
          .button(settle("zivu.compare.use_disk", features::CompareChoice::Disk, ButtonVariant::Secondary,
                         tr(cx, "zivu.compare.use_disk"), true))
          .button(settle("zivu.compare.keep_mine", features::CompareChoice::Mine, ButtonVariant::Secondary,
                         tr(cx, "zivu.compare.keep_mine"), true))
          .button(settle("zivu.compare.use_merged", features::CompareChoice::Merged, ButtonVariant::Primary,
                         tr(cx, "zivu.compare.use_merged"), features::merge_ready(state))));
}

}  // namespace

// Each dialog is built only while its optional is set, which the two builders rely on. With both
// set, the comparison is added last and lies above the rename.
void Desk::disk_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window&, Cx& cx) {
  if (rename_field) out.push_back(rename_dialog(*this, cx));
  if (compare) out.push_back(compare_dialog(*this, cx));
}

}  // namespace orv_zivu::desk
