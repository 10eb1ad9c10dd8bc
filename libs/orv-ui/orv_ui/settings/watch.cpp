/*
 * Turns folder events into fresh reads of the shared settings. The watch's callback filters events
 * on its own thread and sends empty notes through a channel; a foreground task receives them,
 * waits for quiet, reads in the background and applies the result. The task and its spawning
 * lambda share ownership of the watch.
 */
#include <orv_ui/settings/watch.hpp>

#include <orv_ui/settings/settings.hpp>

#include <orv/log.hpp>

namespace orv_ui::settings {

namespace {

constexpr std::string_view kWatchTarget = "orv_ui::settings";

// The task holds the watch: it lives as long as notes may come.
orv_gui::Task<void> settings_watch_task(std::shared_ptr<orv::FolderWatch> /*watch*/,
                                        std::shared_ptr<orv_gui::Receiver<std::monostate>> notes,
                                        orv_gui::AsyncApp cx) {
  for (;;) {
    auto next = notes->recv();
    std::optional<std::monostate> note = co_await next;
    // No note means the channel has ended; returning also gives up the task's hold on the watch.
    if (!note) co_return;
    auto quiet = cx.timer(settings_quiet);
    co_await quiet;
    (void)notes->drain();
    // The notes are drained before this read, not after it, so a change that lands during the read
    // leaves a note behind and causes another round.
    auto read = cx.background_spawn([] { return report_unreadable_settings(); });
    Loaded loaded = co_await read;
    if (!cx.update([&](orv_gui::App& app) { on_settings_changed(std::move(loaded), app); })) co_return;
  }
}

}  // namespace

void settings_watch_handler(const orv::Result<orv::FolderEvent>& event, const std::filesystem::path& settings_file,
                            const orv_gui::Sender<std::monostate>& notes) {
  if (!event) {
    orv::log_warn(kWatchTarget, "settings: watching failed: {}", event.error().text());
    return;
  }
  // Reading the file can itself raise access events; passing them on would let each read trigger
  // the next.
  if (event->kind == orv::FolderEvent::Kind::Access) return;
  for (const auto& p : event->paths) {
    // One event may carry several paths, as a rename can, but the first match ends the loop, so it
    // sends a single note.
    if (p.filename() == settings_file.filename()) {
      (void)notes.send(std::monostate{});
      return;
    }
  }
}

void start_settings_watch_task(std::unique_ptr<orv::FolderWatch> watch, orv_gui::Receiver<std::monostate> notes,
                               orv_gui::App& cx) {
  std::shared_ptr<orv::FolderWatch> held(std::move(watch));
  auto rx = std::make_shared<orv_gui::Receiver<std::monostate>>(std::move(notes));
  cx.spawn([held, rx](orv_gui::AsyncApp a) { return settings_watch_task(held, rx, a); }).detach();
}

orv::Result<> follow_shared_settings(const std::filesystem::path& settings_file, orv_gui::App& cx) {
  auto [tx, rx] = orv_gui::channel<std::monostate>();
  // The callback keeps its own copy of the path, since it runs after this function has returned
  // and the reference may be gone.
  auto watch = orv::FolderWatch::start(settings_file.parent_path(),
                                       [settings_file, tx = tx](const orv::Result<orv::FolderEvent>& e) {
                                         settings_watch_handler(e, settings_file, tx);
                                       });
  if (!watch) return orv::fail(orv::Error(orv::ErrorKind::Other, watch.error().text()));
  start_settings_watch_task(std::move(*watch), std::move(rx), cx);
  return {};
}

}  // namespace orv_ui::settings
