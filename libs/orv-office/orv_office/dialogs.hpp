// The office's questions: unsaved changes before a close, which version to keep when a save for a
// close met an outside change, and the password of a locked document. The office holds one in its
// dialog slot; password requests that come while one shows wait their turn. The desk draws the
// slot from `office_dialog_view` and hands each press back to `press_dialog_button`.
#pragma once

#include <orv_office/lifecycle.hpp>

#include <orv_tavu_component/forms/text/text_input.hpp>

#include <orv/log.hpp>

#include <string>
#include <vector>

namespace orv_office {

struct DialogButton {
  std::string id;  // element id
  SharedString label;
};

// What the desk draws for the slot: a dialog with buttons, or the prompt of a locked document.
struct DialogView {
  std::string id;  // "office-unsaved", "office-conflict", "office-locked"
  SharedString title;
  SharedString body;   // the dialog's detail; the prompt's field label for a locked document
  std::vector<DialogButton> buttons;  // in order; the prompt's Open button for a locked document
  bool prompt = false;
};

// The slot's dialog in the current language, or none while the slot is empty.
std::optional<DialogView> office_dialog_view(const Office& office, const orv_gui::App& cx);

// The locked dialog's check of the typed password: the error line, or none to go ahead.
std::optional<SharedString> locked_password_error(std::string_view typed, const orv_gui::App& cx);

namespace detail {
template <KeepsDocuments D>
void answer_walk_question(D& desk, CloseScope then, bool stop, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  if (stop && then != CloseScope::None) stop_quit(desk, window, cx);
}
}  // namespace detail

template <KeepsDocuments D>
void request_password(D& desk, std::string path, bool wrong, bool work_folder, orv_gui::Window& window,
                      orv_gui::Context<D>& cx) {
  // The typed password never reaches the log: only the path and whether one failed.
  orv::log_info(kDialogsTarget, "office: {} is locked, a password failed: {}", path, wrong);
  Office& office = desk.office;
  if (!std::holds_alternative<std::monostate>(office.dialog)) {
    office.locked_queue.push_back({std::move(path), wrong, work_folder});
    return;
  }
  using orv_tavu_component::forms::text::TextInput;
  auto field = cx.template new_entity<TextInput>([&](orv_gui::Context<TextInput>& fc) {
    TextInput input(window, fc);
    input.masked = true;
    return input;
  });
  office.dialog = LockedDialog{std::move(path), std::move(field), wrong, work_folder};
  cx.notify();
}

template <KeepsDocuments D>
void dismiss_dialog(D& desk, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  office.dialog = std::monostate{};
  if (!office.locked_queue.empty()) {
    LockedRequest next = std::move(office.locked_queue.front());
    office.locked_queue.pop_front();
    request_password(desk, std::move(next.path), next.wrong_password, next.more, window, cx);
  }
  cx.notify();
}

// Carries out the press of a dialog button by its element id ("office-dialog-cancel" also for
// closing the dialog any other way). A press that does not fit the slot does nothing.
template <KeepsDocuments D>
void press_dialog_button(D& desk, std::string_view button, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  OfficeDialog shown = std::move(office.dialog);
  office.dialog = std::monostate{};
  auto finish = [&] {
    if (std::holds_alternative<std::monostate>(office.dialog)) dismiss_dialog(desk, window, cx);
  };
  if (const auto* unsaved = std::get_if<UnsavedDialog>(&shown)) {
    if (button == "office-dialog-cancel") {
      stop_quit(desk, window, cx);
    } else if (button == "office-unsaved-discard") {
      close_tab_now(desk, unsaved->tab, window, cx);
      close_next(desk, unsaved->then, window, cx);
    } else if (button == "office-unsaved-save") {
      save_document(desk, unsaved->tab, unsaved->then, window, cx);
    } else {
      office.dialog = std::move(shown);
      return;
    }
    return finish();
  }
  if (const auto* conflict = std::get_if<ConflictDialog>(&shown)) {
    if (button == "office-dialog-cancel") {
      detail::answer_walk_question(desk, conflict->then, true, window, cx);
    } else if (button == "office-conflict-reload") {
      detail::answer_walk_question(desk, conflict->then, true, window, cx);
      reload_tab(desk, conflict->tab, window, cx);
    } else if (button == "office-conflict-copy") {
      save_as_panel(desk, conflict->tab, conflict->then, window, cx);
    } else if (button == "office-conflict-keep") {
      write_document(desk, conflict->tab, conflict->then, window, cx);
    } else {
      office.dialog = std::move(shown);
      return;
    }
    return finish();
  }
  if (std::holds_alternative<LockedDialog>(shown) && button == "office-dialog-cancel") return dismiss_dialog(desk, window, cx);
  office.dialog = std::move(shown);
}

// The locked dialog's Open with the typed text: the document is opened again with it. Returns
// the error line to show instead when the text is empty.
template <KeepsDocuments D>
std::optional<SharedString> open_locked(D& desk, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  const auto* locked = std::get_if<LockedDialog>(&desk.office.dialog);
  if (!locked) return std::nullopt;
  std::string typed = locked->password.read(cx).text();
  if (auto error = locked_password_error(typed, cx)) return error;
  std::filesystem::path path = locked->path;
  if (locked->more) {
    begin_open(desk, OpenScratchUnlock{std::move(path), std::move(typed)}, window, cx);
  } else {
    open_path(desk, std::move(path), std::move(typed), window, cx);
  }
  return std::nullopt;
}

}  // namespace orv_office
