/*
 * Keeps `OmarchyState` in step with the theme folder and has `apply_theme` put each change on
 * screen. `watch_omarchy` reads once, then starts a folder watch whose callback only logs errors
 * or puts a signal into a channel. `omarchy_watch_task` receives the signals, lets a burst settle
 * and calls `follow_omarchy_theme`, so files are read and globals changed there and not in the
 * callback. A failed read returns before the state is touched, while a missing colors.toml clears
 * it.
 */
#include <orv_ui/theme/watch.hpp>

#include <orv_ui/theme/omarchy/colors.hpp>
#include <orv_ui/theme/omarchy/palette.hpp>
#include <orv_ui/theme/theme.hpp>

#include <orv/file_io.hpp>
#include <orv/log.hpp>
#include <orv/text.hpp>
#include <orv/utf8.hpp>

#include <fmt/ranges.h>

#include <memory>
#include <system_error>

namespace orv_ui::theme {

namespace {

constexpr std::string_view kWatchTarget = "orv_ui::theme::watch";
namespace fs = std::filesystem;

// The file's text; none when it does not exist.
orv::Result<std::optional<std::string>> read_optional(const fs::path& path) {
  auto text = orv::read_file(path);
  if (!text) {
    if (text.error().kind() == orv::ErrorKind::NotFound) return std::optional<std::string>();
    return orv::fail(std::move(text).error().context(fmt::format("cannot read {}", path.string())));
  }
  if (!orv::is_valid_utf8(*text))
    return orv::fail(orv::Error(orv::ErrorKind::InvalidData, "stream did not contain valid UTF-8")
                         .context(fmt::format("cannot read {}", path.string())));
  return std::optional<std::string>(std::move(*text));
}

struct Read {
  std::optional<OmarchyTheme> theme;  // none: no colors.toml
};

orv::Result<Read> read_theme(const fs::path& folder) {
  fs::path colors = folder / "theme" / "colors.toml";
  auto text = ORV_TRY(read_optional(colors));
  if (!text) return Read{};
  auto name_text = ORV_TRY(read_optional(folder / "theme.name"));
  std::error_code ec;
  // With `ec` given, a marker that cannot be looked up counts as absent instead of throwing.
  bool light_marker = fs::exists(folder / "theme" / "light.mode", ec);
  bool dark = false;
  // Parsing and palette building share one lambda: ORV_TRY leaves only the lambda, so both kinds
  // of failure get the same "not a usable theme" context below. `dark` is copied out because the
  // parsed colours end with the lambda.
  auto usable = [&]() -> orv::Result<omarchy::OmarchyPalette> {
    auto parsed = ORV_TRY(omarchy::parse_omarchy_colors(*text, light_marker));
    dark = parsed.dark;
    return omarchy::build_omarchy_palette(parsed);
  }();
  if (!usable) return orv::fail(std::move(usable).error().context(fmt::format("{} is not a usable theme", colors.string())));
  OmarchyTheme theme;
  theme.lacking = std::move(usable->lacking);
  if (name_text) theme.name = std::string(orv::trim_white_space(*name_text));
  theme.palette = std::move(usable->colors);
  theme.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
  return Read{std::move(theme)};
}

// The unnamed first parameter keeps the folder watch alive for as long as this coroutine runs;
// without it the watch would end and no more signals would come.
orv_gui::Task<void> omarchy_watch_task(std::shared_ptr<orv::FolderWatch> /*held*/,
                                       std::shared_ptr<orv_gui::Receiver<std::monostate>> signals, fs::path folder,
                                       orv_gui::AsyncApp cx) {
  for (;;) {
    auto next = signals->recv();
    std::optional<std::monostate> signal = co_await next;
    if (!signal) co_return;
    // The wait starts at the first signal and is not prolonged by later ones. Draining comes after
    // the wait but before the read, so a change made during the read leaves a fresh signal and
    // brings another round.
    auto wait = cx.timer(omarchy_quiet);
    co_await wait;
    (void)signals->drain();
    if (!cx.update([&](orv_gui::App& app) { follow_omarchy_theme(folder, app); })) co_return;
  }
}

}  // namespace

void follow_omarchy_theme(const fs::path& folder, orv_gui::App& cx) {
  auto read = read_theme(folder);
  if (!read) {
    orv::log_error(kWatchTarget, "theme: omarchy theme ignored, the current colors stay: {}", read.error().text());
    return;
  }
  if (!read->theme) {
    // Without a theme before or now nothing changes, so the fade and the log line are skipped.
    if (!cx.global<OmarchyState>().theme) return;
    cx.set_global(OmarchyState{});
    orv::log_info(kWatchTarget, "theme: omarchy theme has no colors.toml, Orv's own colors again");
    apply_theme(cx, false);
    return;
  }
  OmarchyTheme& theme = *read->theme;
  if (!theme.lacking.empty())
    orv::log_warn(kWatchTarget, "theme: omarchy {} lacks {}, Orv's colors stand in", theme.name.value_or("unnamed"),
                  fmt::join(theme.lacking, ", "));
  // The theme is moved into the global here, so the warning that names it has to come first;
  // `apply_theme` then reads the new state.
  cx.set_global(OmarchyState{std::move(theme)});
  apply_theme(cx, false);
}

void omarchy_watch_handler(const orv::Result<orv::FolderEvent>& event, const orv_gui::Sender<std::monostate>& signals) {
  if (!event) {
    orv::log_warn(kWatchTarget, "theme: watching omarchy failed: {}", event.error().text());
    return;
  }
  if (event->kind == orv::FolderEvent::Kind::Access) return;
  (void)signals.send(std::monostate{});
}

void watch_omarchy(const fs::path& folder, orv_gui::App& cx) {
  follow_omarchy_theme(folder, cx);
  auto [tx, rx] = orv_gui::channel<std::monostate>();
  auto watch = orv::FolderWatch::start(folder, [tx = tx](const orv::Result<orv::FolderEvent>& e) { omarchy_watch_handler(e, tx); });
  // Without a watch the theme read above stays in use, but no task is started to follow it.
  if (!watch) {
    // The watch's error already says "cannot start the file watcher" or "cannot watch {folder}".
    orv::log_error(kWatchTarget, "theme: omarchy sync does not follow changes: {}", watch.error().text());
    return;
  }
  std::shared_ptr<orv::FolderWatch> held(std::move(*watch));
  auto signals = std::make_shared<orv_gui::Receiver<std::monostate>>(std::move(rx));
  cx.spawn([held, signals, folder](orv_gui::AsyncApp a) { return omarchy_watch_task(held, signals, folder, a); }).detach();
}

}  // namespace orv_ui::theme
