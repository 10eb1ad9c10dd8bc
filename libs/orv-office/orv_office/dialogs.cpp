/*
 * Turns the office's dialog slot into the title, body and buttons that the desk draws, and checks
 * a typed password before it is used. Nothing here changes the office: the view is built afresh
 * from the slot on each call. The button ids are the contract with `press_dialog_button`, which
 * compares them as text.
 */
#include <orv_office/dialogs.hpp>

namespace orv_office {

namespace {
// Gives an empty name when the tab is gone or has no title, so the question can still be drawn.
std::string tab_title(const Office& office, TabId id) {
  const OfficeTab* tab = office.find_tab(id);
  return tab && tab->title ? *tab->title : std::string();
}
DialogButton button(const orv_gui::App& cx, std::string id, std::string_view key) { return {std::move(id), office_text(cx, key)}; }
}  // namespace

std::optional<DialogView> office_dialog_view(const Office& office, const orv_gui::App& cx) {
  if (const auto* unsaved = std::get_if<UnsavedDialog>(&office.dialog)) {
    // An id changed here must change in `press_dialog_button` too; an id it does not know just
    // puts the dialog back.
    return DialogView{"office-unsaved",
                      office_text(cx, "office.unsaved.title", {{"name", tab_title(office, unsaved->tab)}}),
                      office_text(cx, "office.unsaved.detail"),
                      {button(cx, "office-dialog-cancel", "office.cancel"),
                       button(cx, "office-unsaved-discard", "office.unsaved.discard"),
                       button(cx, "office-unsaved-save", "office.unsaved.save")},
                      false};
  }
  if (const auto* conflict = std::get_if<ConflictDialog>(&office.dialog)) {
    return DialogView{"office-conflict",
                      office_text(cx, "office.conflict.title", {{"name", tab_title(office, conflict->tab)}}),
                      office_text(cx, "office.conflict.detail"),
                      {button(cx, "office-dialog-cancel", "office.cancel"),
                       button(cx, "office-conflict-reload", "office.conflict.reload"),
                       button(cx, "office-conflict-copy", "office.conflict.copy"),
                       button(cx, "office-conflict-keep", "office.conflict.keep")},
                      false};
  }
  if (const auto* locked = std::get_if<LockedDialog>(&office.dialog)) {
    // The first request and a retry share this prompt; only the body differs. Open is answered by
    // `open_locked`, not by `press_dialog_button`.
    return DialogView{"office-locked",
                      office_text(cx, "office.locked.title", {{"name", files::file_name_text(locked->path)}}),
                      office_text(cx, locked->wrong_password ? "office.locked.wrong" : "office.locked.label"),
                      {button(cx, "office-locked-open", "office.locked.open")},
                      true};
  }
  return std::nullopt;
}

std::optional<SharedString> locked_password_error(std::string_view typed, const orv_gui::App& cx) {
  // Only emptiness is checked, so a single space passes; whether the password fits shows when the
  // document is opened.
  if (typed.empty()) return office_text(cx, "office.locked.empty");
  return std::nullopt;
}

}  // namespace orv_office
