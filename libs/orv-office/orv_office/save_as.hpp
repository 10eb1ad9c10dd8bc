// Save As: the save panel asks for a file, the choice is checked (a saved format, no other tab's
// file, the tab's own file only in its own format), the engine's copy is written there, and the
// tab moves over to the new file with its session, claim and name. Other formats are refused,
// never converted.
#pragma once

#include <orv_office/lifecycle.hpp>
#include <orv_office/start_folder.hpp>

#include <orv/log.hpp>

namespace orv_office {

namespace detail {
// The coroutine that sees one save panel through: it opens the panel, waits for the answer and
// hands it to save_panel_result. Its parameters are taken by value because the frame lives on
// after save_as_panel has returned.
template <KeepsDocuments D>
orv_gui::Task<void> save_panel_task(orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx, TabId id, CloseScope then,
                                    orv_gui::SavePanelOptions options) {
  auto panel = cx.update([&](orv_gui::App& a) { return orv_gui::save_panel(a, std::move(options)); });
  if (!panel) co_return;
  orv_gui::Task<orv_gui::PanelAnswer> asked = std::move(*panel);
  orv_gui::PanelAnswer answer = co_await asked;
  // The desk is held weakly and its window can close while the panel is up. The update then fails
  // instead of running the lambda, and the answer is only logged.
  auto done = update_desk_async(desk, cx, [&](D& d, orv_gui::Window& w, orv_gui::Context<D>& c) {
    save_panel_result(d, id, then, std::move(answer), w, c);
  });
  if (!done) orv::log_info(kSaveTarget, "office: the save panel of tab {} answered after its window: {}", id, done.error().text());
}

// Shows a failure notice and stops the close or quit the Save As belonged to.
template <KeepsDocuments D>
void refuse_save_as(D& desk, SharedString message, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  office_notice(desk.office, std::move(message), NoticeKind::Failure, cx);
  // With None no close or quit is waiting for this save, so there is no walk to stop.
  if (then != CloseScope::None) stop_quit(desk, window, cx);
}
}  // namespace detail

// Starts a Save As for the tab. Control then goes from the panel's answer to save_panel_result,
// save_as_checked and the save job. `then` travels along the whole way, so that a refusal at each
// stage can still stop the close that asked for the save.
template <KeepsDocuments D>
void save_as_panel(D& desk, TabId id, CloseScope then, orv_gui::Window& window, orv_gui::Context<D>& cx) {
  OfficeTab* tab = desk.office.find_tab(id);
  if (!tab) return;
  auto folder = panel_start_folder(*tab);
  if (!folder)
    // Leaving a close half-walked here would keep the quitting flag set with nothing to finish it.
    return detail::refuse_save_as(desk, office_text(cx, "office.error.panel", {{"error", std::string(kNoDocumentsFolder)}}),
                                  then, window, cx);
  orv_gui::SavePanelOptions options{folder->string(), suggested_save_name(tab->title ? *tab->title : std::string())};
  orv::log_info(kSaveTarget, "office: asks where to save tab {}", id);
  // The task is detached because nothing here waits for it. The lambda is mutable so that it can
  // move the options on into the coroutine.
  cx.spawn([id, then, options = std::move(options)](orv_gui::WeakEntity<D> self, orv_gui::AsyncApp a) mutable {
      return detail::save_panel_task<D>(std::move(self), std::move(a), id, then, std::move(options));
    })
      .detach();
}

// Sorts the panel's answer: a chosen path goes on to the checks, a failure is shown, and what
// remains is a cancel. An answer of kind Paths with an empty list also ends up as a cancel.
template <KeepsDocuments D>
void save_panel_result(D& desk, TabId id, CloseScope then, orv_gui::PanelAnswer answer, orv_gui::Window& window,
                       orv_gui::Context<D>& cx) {
  using Kind = orv_gui::PanelAnswer::Kind;
  if (answer.kind == Kind::Paths && !answer.paths.empty())
    return save_as_checked(desk, id, std::filesystem::path(answer.paths.front()), then, window, cx);
  if (answer.kind == Kind::Failed || answer.kind == Kind::Dropped) {
    std::string error = answer.kind == Kind::Failed ? answer.error : std::string("the panel went away without answering");
    return detail::refuse_save_as(desk, office_text(cx, "office.error.panel", {{"error", error}}), then, window, cx);
  }
  orv::log_info(kSaveTarget, "office: the save panel was cancelled");
  if (then != CloseScope::None) stop_quit(desk, window, cx);
}

// Checks the chosen file and starts the save only when every check passes. The resolved path and
// its format are checked before the tab is known to exist, so a bad choice is reported even when
// the tab has closed meanwhile.
template <KeepsDocuments D>
void save_as_checked(D& desk, TabId id, std::filesystem::path chosen, CloseScope then, orv_gui::Window& window,
                     orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  OfficeTab* tab = detail::tab_with_view(office, id);
  // While another save of this tab is running, the request is handed over as a pending one, chosen
  // path included, and nothing is checked in this call.
  if (tab && detail::wait_for_running_save(office, *tab, {id, PendingSave::Kind::SaveAsCheck, then, chosen})) return;
  // The tab may be null here and its title unset; both give an empty name in the message.
  auto name = [&] { return tab && tab->title ? *tab->title : std::string(); };
  // The later checks and the save itself use the resolved path, not the spelling that the panel
  // returned.
  auto resolved = files::canonical_path(chosen);
  if (!resolved)
    return detail::refuse_save_as(desk,
                                  office_text(cx, "office.error.save", {{"name", name()}, {"error", resolved.error().text()}}),
                                  then, window, cx);
  const files::AppFormats& formats = files::markdown_formats();
  auto format = files::format_of(formats.saved, *resolved);
  if (!format) {
    std::string joined;
    // The separator brings the dot for each name after the first: "md" and "txt" become "md,
    // .txt", with no dot before "md".
    for (const std::string& f : formats.saved) joined += (joined.empty() ? "" : ", .") + f;
    return detail::refuse_save_as(desk, office_text(cx, "office.error.format", {{"formats", joined}}), then, window, cx);
  }
  if (!tab) {
    orv::log_info(kSaveTarget, "office: tab {} closed before its save", id);
    return;
  }
  // The answer has two layers: the outer one fails when the lookup fails, the inner one is empty
  // when no tab holds the path.
  auto holder = tab_holding_path(office, *resolved);
  if (!holder)
    return detail::refuse_save_as(desk,
                                  office_text(cx, "office.error.save", {{"name", name()}, {"error", holder.error().text()}}),
                                  then, window, cx);
  if (*holder && **holder != id)
    return detail::refuse_save_as(desk, office_text(cx, "office.error.taken", {{"name", files::file_name_text(chosen)}}),
                                  then, window, cx);
  // Only the tab itself can be the holder from here on. Its present format is looked up among the
  // opened formats, which need not all be saved ones. Writing over the own file goes ahead only
  // without a recorded risk and with the same format.
  if (*holder) {
    auto own = tab->session.path() ? files::format_of(formats.opened, *tab->session.path()) : std::nullopt;
    if (tab->risk || own != format)
      return detail::refuse_save_as(desk, office_text(cx, "office.error.convert"), then, window, cx);
  }
  // A tab about to close is not worth reopening, so this is set only for a Save As on its own,
  // from a tab marked Signed or Repaired.
  bool reopen = then == CloseScope::None && (tab->risk == Risk::Signed || tab->risk == Risk::Repaired);
  detail::start_save_job(desk, detail::SaveJob{id, then, 0, detail::WriteKind::SaveAs, *resolved, reopen}, *format,
                         window, cx);
}

// Moves the tab to the file just written, replacing its claim, risk and title. It relies on
// outcome.path naming a file that already exists on disk, since that file is inspected here.
template <KeepsDocuments D>
void adopt_saved_path(D& desk, TabId id, const orv_files::save::SaveOutcome& outcome, orv_gui::Window&,
                      orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  OfficeTab* tab = office.find_tab(id);
  if (!tab) return;
  // The old claim goes before the new one is requested, so a tab saved over its own file does not
  // still hold it. The reset keeps a removed id from staying in the tab when the request fails.
  if (tab->claim) office.sessions.remove(*tab->claim);
  tab->claim.reset();
  auto claim = office.sessions.open(outcome.path, false);
  if (!claim) {
    // The notice of a failed save, but the file was written: the session stays as saved.
    std::string name = tab->title ? *tab->title : std::string();
    office_notice(office, office_text(cx, "office.error.save", {{"name", name}, {"error", claim.error().text()}}),
                  NoticeKind::Failure, cx);
  } else {
    tab->claim = claim->id;
  }
  auto inspection = files::inspect_file(files::markdown_formats(), outcome.path);
  // The old file's risk does not carry over: only macros found in the new file set one, and a
  // failed inspection leaves none.
  tab->risk = inspection && inspection->macros ? std::optional<Risk>(Risk::Macros) : std::nullopt;
  tab->title = std::make_shared<const std::string>(files::file_name_text(outcome.path));
}

}  // namespace orv_office
