// The one way background work reaches the `Desk` in its window, and the save-copy job that saves
// and Save As start for a tab.
#pragma once

#include <orv_office/office.hpp>

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/window/window_handle.hpp>

#include <orv/result.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace orv_office {

// "the documents have no window": a delivery before the desk's start-up step set the window.
orv::Error documents_have_no_window();

// Runs action(desk, window, desk context) inside an update of the office's window and returns its
// result. Fails with "entity released" when the desk is gone, "the documents have no window"
// before the start-up step, "app was released" or "app is quitting", and "window not found" once
// the window closed. The caller logs a failure with a line of its own and shows nothing.
template <HasOffice D, typename F>
auto update_desk_async(const orv_gui::WeakEntity<D>& desk, const orv_gui::AsyncApp& cx, F&& action)
    -> orv::Result<std::invoke_result_t<F&, D&, orv_gui::Window&, orv_gui::Context<D>&>> {
  using R = std::invoke_result_t<F&, D&, orv_gui::Window&, orv_gui::Context<D>&>;
  auto strong = desk.upgrade();
  if (!strong) return orv::fail(orv_gui::entity_released());
  auto outcome = cx.update([&](orv_gui::App& app) -> orv::Result<R> {
    std::optional<orv_gui::AnyWindowHandle> window = static_cast<const Office&>(strong->read(app).office).window;
    if (!window) return orv::fail(documents_have_no_window());
    return window->update(app, [&](orv_gui::Window& w, orv_gui::App& a) -> R {
      return strong->update(a, [&](D& d, orv_gui::Context<D>& c) -> R { return action(d, w, c); });
    });
  });
  if (!outcome) return orv::fail(std::move(outcome).error());
  return std::move(*outcome);
}

// What the write-save-copy step hands back: the bytes the engine wrote and the text snapshot
// taken with them.
struct SaveCopy {
  std::string bytes;
  std::string fingerprint;
};

// The write-save-copy step, on a background thread: under the worker lock the engine writes
// "save.{format}" into the work folder, the bytes are read back and the snapshot is taken.
orv::Result<SaveCopy> write_save_copy_step(const WorkerLock& lock, TabText& text,
                                           const std::filesystem::path& work_folder, const std::string& format);

// The take-snapshot step of a close, on a background thread under the worker lock.
std::string take_snapshot_step(const WorkerLock& lock, TabText& text);

// The release-text step of a close: the tab's last handle of its text goes under the worker lock,
// so no step still running on it sees it vanish.
void release_text_step(const WorkerLock& lock, std::shared_ptr<TabText> text);

namespace detail {
template <HasOffice D, typename Then, typename Lost>
orv_gui::Task<void> engine_job_task(orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx, WorkerLock lock,
                                    std::shared_ptr<TabText> text, std::filesystem::path folder, std::string format,
                                    orv_gui::AnyWeakEntity view, Then then, Lost lost) {
  auto step = cx.background_spawn([lock, text, folder, format]() { return write_save_copy_step(lock, *text, folder, format); });
  orv::Result<SaveCopy> result = co_await step;
  auto delivered = update_desk_async(desk, cx, [&](D& d, orv_gui::Window& w, orv_gui::Context<D>& c) {
    then(d, w, c, std::move(result), view);
  });
  if (!delivered) lost(delivered.error());
}
}  // namespace detail

// Starts a save-copy job for a tab, inside an update of the `Desk`: sets the tab's `saving` flag,
// redraws its view and, on the foreground executor, runs the write-save-copy step in the
// background and hands its result to then(desk, window, context, result, weak view) in the window.
// then clears `saving`. A delivery that fails goes to lost(error). Without the tab nothing happens
// and false is returned.
template <HasOffice D, typename Then, typename Lost>
bool run_engine_job(D& desk, TabId id, std::string format, Then then, Lost lost, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  OfficeTab* tab = office.find_tab(id);
  if (!tab) return false;
  tab->saving = true;
  auto folder = tab->work_folder;
  auto view = tab->view.downgrade();
  auto text = tab->text;
  auto lock = office.worker_lock;
  if (tab->view) cx.App::notify(tab->view.entity_id());
  cx.spawn([folder = std::move(folder), view = std::move(view), text = std::move(text), lock = std::move(lock),
            format = std::move(format), then = std::move(then),
            lost = std::move(lost)](orv_gui::WeakEntity<D> self, orv_gui::AsyncApp a) mutable {
      return detail::engine_job_task<D>(std::move(self), std::move(a), std::move(lock), std::move(text), std::move(folder),
                                        std::move(format), std::move(view), std::move(then), std::move(lost));
    })
      .detach();
  return true;
}

}  // namespace orv_office
