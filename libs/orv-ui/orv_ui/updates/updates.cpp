/*
 * Carries one update from the check to the start of the installer. `init_updates` makes the shared
 * `Updates` entity, whose `offer` pairs a release with its stage: Offered, Fetching, then Fetched,
 * with a failed download going back to Offered. Network, disk and hash work runs in background
 * jobs, and their results come back through a weak handle as updates of the entity. `install_now`
 * merely marks the package; the helper process starts in the quit observer. What the user should
 * read leaves as `UpdateNotice` events, which `follow_updates` turns into messages.
 */
#include <orv_ui/updates/updates.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/settings/settings.hpp>

#include <orv_platform/logging.hpp>
#include <orv_platform/update/download.hpp>
#include <orv_platform/update/records.hpp>

#include <orv_tavu_component/shell/update_banner.hpp>

#include <orv/env.hpp>
#include <orv/file_io.hpp>
#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <orv_gui/window.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; through it the helper inherits the editor's
// environment.
extern char** environ;

namespace orv_ui::updates {

namespace {

constexpr std::string_view kTarget = "orv_ui::updates";
namespace up = orv_platform::update;
namespace banner = orv_tavu_component::shell::update_banner;

orv::Result<fs::path> system_exe() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return orv::fail(orv::Error::from_errno(ec.value(), "/proc/self/exe"));
  return exe;
}

// A function in the `UpdateSetup` global takes the place of the /proc lookup, which lets the setup
// decide which program counts as running.
orv::Result<fs::path> running_exe(orv_gui::App& cx) {
  const UpdateSetup& setup = cx.global_or_default<UpdateSetup>();
  return setup.running_exe ? setup.running_exe() : system_exe();
}

// The note is taken only when it reads whole as UTF-8; an unreadable one stays for a later look.
std::optional<std::string> take_note_file(AppId app) {
  auto folder = orv_platform::app_folder(app);
  if (!folder) return std::nullopt;
  fs::path note = *folder / "updates" / "failed.txt";
  auto text = orv::read_file(note);
  if (!text || !orv::is_valid_utf8(*text)) return std::nullopt;
  // A note that cannot be removed is still returned; it stays on disk and is found again at the
  // next start.
  std::error_code ec;
  fs::remove(note, ec);
  return std::move(*text);
}

banner::UpdateState banner_look(const UpdateStage& stage) {
  if (const auto* f = std::get_if<Fetching>(&stage)) return banner::UpdateState::downloading(f->progress);
  if (std::holds_alternative<Fetched>(stage)) return banner::UpdateState::ready();
  return banner::UpdateState::available();
}

using EntityStep = void (*)(Updates&, orv_gui::Context<Updates>&);

// A banner button runs one step on the entity; a released entity takes no click.
banner::Handler on_entity(orv_gui::WeakEntity<Updates> weak, EntityStep step) {
  return std::make_shared<std::function<void(orv_gui::Window&, orv_gui::App&)>>(
      [weak = std::move(weak), step](orv_gui::Window&, orv_gui::App& cx) { (void)weak.update(cx, step); });
}

// Returns as soon as the child is started. Its process number is not kept and nobody waits for it,
// because the helper has to outlive the editor.
orv::Result<> spawn_helper(const std::vector<std::string>& words) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Destroys both spawn objects on every way out, the early return for a log that does not open
  // included.
  struct Cleanup {
    posix_spawn_file_actions_t* a;
    posix_spawnattr_t* b;
    ~Cleanup() {
      posix_spawn_file_actions_destroy(a);
      posix_spawnattr_destroy(b);
    }
  } cleanup{&actions, &attr};
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  int err_fd = -1;
  if (auto log = orv_platform::logging_started()) {
    // The helper's lines join the editor's log; a log that vanished is not made anew.
    err_fd = ::open(log->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (err_fd < 0) return orv::fail_errno(errno, log->string());
    // The copy made as descriptor 2 stays open in the child, while O_CLOEXEC closes the original
    // there.
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // A group of its own, so that nothing sent to the editor's group reaches the helper.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  std::vector<char*> argv;
  // The pointers refer into `words`, which outlives the call; the cast is only for the signature,
  // as posix_spawn does not write to the strings.
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // argv[0] is used as a path without a search in PATH. posix_spawn returns its error number
  // instead of setting errno, hence `rc` below.
  int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  if (err_fd >= 0) ::close(err_fd);
  if (rc != 0) return orv::fail_errno(rc, words[0]);
  return {};
}

}  // namespace

// Climbs from the program to the nearest folder whose name ends in ".app". For
// /opt/Orv.app/bin/orv it passes "orv" and "bin", finds the dot of "Orv.app" at 3 with "app"
// behind it, and returns /opt/Orv.app. A name that is only ".app" has its dot at 0 and does not
// count. The root is its own parent, which ends the climb.
std::optional<fs::path> bundle_of(const fs::path& exe) {
  for (fs::path p = exe; !p.empty(); p = p.parent_path()) {
    std::string name = p.filename().string();
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "app") return p;
    if (p == p.parent_path()) break;
  }
  return std::nullopt;
}

std::string stage_text(const UpdateStage& stage) {
  if (std::holds_alternative<Offered>(stage)) return "Offered";
  if (std::holds_alternative<Fetching>(stage)) return "Fetching";
  std::string out = "Fetched(\"";
  for (unsigned char c : std::get<Fetched>(stage).path.string()) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out += static_cast<char>(c);
    }
  }
  return out + "\")";
}

// Compares address and hash besides the version, so a release published again under the same
// version with another package counts as a different one.
bool same_release(const UpdateOffer& a, const UpdateOffer& b) {
  return a.version == b.version && a.url == b.url && a.sha256 == b.sha256;
}

// 50 of 200 bytes give 0.25. An unknown or zero total gives 0, which also avoids a division by
// zero.
float download_fraction(std::uint64_t written, std::optional<std::uint64_t> total) {
  if (!total || *total == 0) return 0.0f;
  float f = static_cast<float>(written) / static_cast<float>(*total);
  // A body longer than it declared would pass 1, which the progress bar does not take.
  return std::clamp(f, 0.0f, 1.0f);
}

std::optional<orv_gui::Entity<Updates>> updates_entity(const orv_gui::App& cx) {
  if (const UpdatesHandle* h = cx.try_global<UpdatesHandle>()) return h->entity;
  return std::nullopt;
}

// Each early return leaves `UpdatesHandle` unset, so `updates_entity` is empty and the later
// checks, the banner slot and `follow_updates` do nothing. Only a program inside an ".app" folder
// that no package manager owns gets the entity.
void init_updates(AppId app_id, orv_gui::App& cx) {
  auto exe = running_exe(cx);
  if (!exe) {
    orv::log_warn(kTarget, "update: the running app is not found: {}", exe.error().message());
    return;
  }
  auto bundle = bundle_of(*exe);
  if (!bundle) {
    orv::log_info(kTarget, "update: a dev build; no check");
    return;
  }
  if (up::package_managed_path(*exe)) {
    orv::log_info(kTarget, "update: the package manager updates this app");
    return;
  }
  // Taken only after the checks above, so a run that gets no entity leaves the note on disk.
  std::optional<std::string> note = take_note_file(app_id);
  auto entity = cx.new_entity<Updates>([&](orv_gui::Context<Updates>& c) {
    Updates u;
    u.app = *bundle;
    u.failure_note = std::move(note);
    u.app_id = app_id;
    // The observer is stored in the entity so that it lasts as long as the entity does. The helper
    // is started within the call itself, so the task returned is already finished and the quit has
    // nothing to wait for.
    u.quit_observer = c.on_app_quit([](Updates& me, orv_gui::Context<Updates>& mc) {
      me.install_update_at_quit(mc);
      return orv_gui::Task<void>::ready();
    });
    return u;
  });
  // The handle is installed before the first check, whose outcome arrives later through the
  // entity.
  cx.set_global(UpdatesHandle{entity});
  const settings::Current* current = cx.try_global<settings::Current>();
  if (current && current->shared.check_updates) {
    entity.update(cx, [](Updates& u, orv_gui::Context<Updates>& c) { u.start_update_check(false, c); });
  } else {
    orv::log_info(kTarget, "update: no check at launch; it is off in settings");
  }
}

// The check a user asks for: unlike the one at launch, it answers with a notice even when it fails
// or finds nothing newer.
void updates_entity_update_2(orv_gui::App& cx) {
  if (auto e = updates_entity(cx))
    e->update(cx, [](Updates& u, orv_gui::Context<Updates>& c) { u.start_update_check(true, c); });
}

// To be called when a quit that `install_now` began does not go through; otherwise the marked
// package would install at some later quit.
void updates_entity_update(orv_gui::App& cx) {
  if (auto e = updates_entity(cx))
    e->update(cx, [](Updates& u, orv_gui::Context<Updates>& c) { u.quit_stopped_install(c); });
}

// Hands the note out once: the exchange leaves nothing for a second caller.
std::optional<std::string> Updates::take_failure_note() { return std::exchange(failure_note, std::nullopt); }

// Asks for a newer release unless a package is being fetched or is already on disk. In that case a
// user's question only brings a dismissed banner back, since that banner is the answer.
void Updates::start_update_check(bool asked_by_user, orv_gui::Context<Updates>& cx) {
  if (offer && !std::holds_alternative<Offered>(offer->second)) {
    orv::log_info(kTarget, "update: a release is already on its way");
    if (asked_by_user) {
      dismissed = false;
      cx.notify();
    }
    return;
  }
  const UpdateSetup& setup = cx.global_or_default<UpdateSetup>();
  // Copied out because the job runs in the background and must not read the global or the entity
  // from there.
  std::string version = setup.version, endpoint = setup.endpoint;
  AppId id = app_id;
  cx.spawn([version, endpoint, id, asked_by_user](orv_gui::WeakEntity<Updates> self,
                                                 orv_gui::AsyncApp a) -> orv_gui::Task<void> {
      auto job = a.background_spawn([version, endpoint, id] { return update_check_task(version, endpoint, id); });
      CheckResult result = co_await job;
      (void)a.update_entity(self, [&](Updates& u, orv_gui::Context<Updates>& c) {
        u.launch_check_done(std::move(result), asked_by_user, c);
      });
    }).detach();
}

// The version is parsed first, so a malformed one fails before anything is fetched. A manifest
// given in ORV_UPDATE_MANIFEST replaces the download and goes through the same `check_manifest`.
CheckResult update_check_task(const std::string& version, const std::string& endpoint, AppId app_id) {
  auto current = up::parse_version(version);
  if (!current) return orv::fail(current.error());
  std::string manifest;
  if (auto given = orv::env_var_text("ORV_UPDATE_MANIFEST")) {
    manifest = std::move(*given);
  } else {
    auto found = up::fetch_latest_release(endpoint, up::manifest_file_name(orv_platform::app_folder_name(app_id)));
    if (!found) return orv::fail(found.error());
    manifest = std::move(*found);
  }
  return up::check_manifest(*current, manifest);
}

// An error and "nothing newer" become notices only for a user who asked; the launch check just
// logs them. A notice with text reports a failure, one without text says the version is the
// latest.
void Updates::launch_check_done(CheckResult result, bool asked_by_user, orv_gui::Context<Updates>& cx) {
  if (!result) {
    std::string text = up::error_chain(result.error());
    if (asked_by_user) cx.emit(UpdateNotice{text});
    else orv::log_warn(kTarget, "update: the launch check failed: {}", text);
    return;
  }
  if (!*result) {
    if (asked_by_user) cx.emit(UpdateNotice{});
    else orv::log_info(kTarget, "update: nothing newer at launch");
    return;
  }
  // A package on its way or on disk is not swapped for a release found meanwhile.
  if (offer && !std::holds_alternative<Offered>(offer->second)) return;
  // Replaces an older offer that was not yet fetched and shows the banner again, even if the user
  // had dismissed the earlier one.
  offer.emplace(std::move(**result), Offered{});
  dismissed = false;
  cx.notify();
}

// Starts the download of the offered release. The stage becomes Fetching before the job is
// started, so a second click finds no Offered stage and returns.
void Updates::offer_update_from_settings(orv_gui::Context<Updates>& cx) {
  if (!offer || !std::holds_alternative<Offered>(offer->second)) return;
  offer->second = Fetching{0};
  cx.notify();
  auto [tx, rx] = orv_gui::channel<float>();
  // The job and the final step work with this copy; `updates_state_changed` compares it with the
  // offer held by then.
  UpdateOffer copy = offer->first;
  AppId id = app_id;
  auto stall = cx.global_or_default<UpdateSetup>().stall;
  auto job = std::make_shared<orv_gui::Task<DownloadResult>>(cx.background_spawn(
      [copy, tx = std::move(tx), id, stall]() mutable { return update_download_task(copy, std::move(tx), id, stall); }));
  cx.spawn([rx = std::move(rx), job, copy](orv_gui::WeakEntity<Updates> self,
                                          orv_gui::AsyncApp a) mutable -> orv_gui::Task<void> {
      // The download job owns the sender, so the channel closes when the job ends and the loop
      // stops. Only then is the result awaited, which puts all progress steps before the final
      // stage.
      for (;;) {
        auto next = rx.recv();
        std::optional<float> fraction = co_await next;
        if (!fraction) break;
        (void)a.update_entity(self, [&](Updates& u, orv_gui::Context<Updates>& c) { u.set_download_progress(*fraction, c); });
      }
      DownloadResult result = co_await *job;
      (void)a.update_entity(self, [&](Updates& u, orv_gui::Context<Updates>& c) {
        u.updates_state_changed(std::move(result), copy, c);
      });
    }).detach();
}

// Runs in the background and returns the package's path, or the error as text for a notice. The
// download folder is emptied first, so packages of earlier tries do not pile up. The failure note
// lives in the same folder; `init_updates` looks for it before it makes the entity that starts
// downloads.
DownloadResult update_download_task(const UpdateOffer& offer, orv_gui::Sender<float> progress, AppId app_id,
                                    orv_platform::update::Millis stall) {
  auto folder = orv_platform::app_folder(app_id);
  if (!folder) return up::error_chain(folder.error());
  fs::path dir = *folder / "updates";
  std::error_code ec;
  // `symlink_status` looks at the entry itself, so a link in the folder's place is removed as a
  // link and a real folder is made instead of it.
  if (fs::symlink_status(dir, ec).type() != fs::file_type::not_found && !ec) {
    fs::remove_all(dir, ec);
    if (ec) return up::error_chain(orv::Error::from_errno(ec.value(), dir.string()));
  }
  fs::create_directories(dir, ec);
  if (ec) return up::error_chain(orv::Error::from_errno(ec.value(), dir.string()));
  // Nothing cancels a download once it runs.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto saved = up::download_update(offer, dir, cancel, stall, [&](std::uint64_t written, std::optional<std::uint64_t> total) {
    (void)progress.send(download_fraction(written, total));
  });
  if (!saved) return up::error_chain(saved.error());
  if (saved->cancelled) return std::string("the download stopped");
  // The finished file is hashed from disk, and its path is returned only if the hash matches the
  // offer's; otherwise the stage goes back to Offered.
  if (auto checked = up::hash_file_sha256(saved->path, offer.sha256); !checked) return up::error_chain(checked.error());
  return saved->path;
}

// Progress counts only during Fetching, so a step arriving at another stage cannot change it.
void Updates::set_download_progress(float fraction, orv_gui::Context<Updates>& cx) {
  if (!offer) return;
  auto* fetching = std::get_if<Fetching>(&offer->second);
  if (!fetching) return;
  fetching->progress = std::clamp(fraction, 0.0f, 1.0f);
  cx.notify();
}

// Ends a download. A result for a release that is no longer the one on offer is dropped. A failure
// goes back to Offered, from where the download can be started again, and sends its text as a
// notice; a success keeps the path for `install_now`.
void Updates::updates_state_changed(DownloadResult result, const UpdateOffer& offered, orv_gui::Context<Updates>& cx) {
  if (!offer || !same_release(offer->first, offered)) {
    orv::log_warn(kTarget, "update: a download for another release was dropped");
    return;
  }
  if (auto* text = std::get_if<std::string>(&result)) {
    offer->second = Offered{};
    cx.emit(UpdateNotice{*text});
  } else {
    offer->second = Fetched{std::get<fs::path>(result)};
  }
  orv::log_info(kTarget, "update: {} is {}", offer->first.version.text(), stage_text(offer->second));
  cx.notify();
}

// Marks the fetched package and asks the application to quit; `install_update_at_quit` starts the
// installer once the quit really happens. At another stage the call does nothing.
void Updates::install_now(orv_gui::Context<Updates>& cx) {
  if (!offer) return;
  const auto* fetched = std::get_if<Fetched>(&offer->second);
  if (!fetched) return;
  install_at_quit = fetched->path;
  // The quit route updates this entity, so it runs once this update is over.
  cx.defer([](orv_gui::App& c) {
    if (const QuitRoute* route = c.try_global<QuitRoute>(); route && route->run) {
      // A copy is called, so the function stays alive even if the `QuitRoute` global is replaced
      // while it runs.
      auto run = route->run;
      run(c);
      return;
    }
    c.quit();
  });
}

void Updates::quit_stopped_install(orv_gui::Context<Updates>&) {
  if (std::exchange(install_at_quit, std::nullopt)) orv::log_info(kTarget, "update: the quit stopped; nothing installs");
}

// The order is a contract with `installer_helper_mode`, which wants exactly five words and reads
// the package at 2, the application at 3 and the process number at 4.
std::vector<std::string> helper_command(const fs::path& exe, const fs::path& package, const fs::path& app, long pid) {
  return {exe.string(), "--orv-install-update", package.string(), app.string(), std::to_string(pid)};
}

// Runs at every quit, and without a marked package it does nothing. The mark is taken before the
// attempt, so a failed start is not repeated. The helper gets this process's own number and waits
// for it to end before it touches the application.
void Updates::install_update_at_quit(orv_gui::Context<Updates>& cx) {
  auto package = std::exchange(install_at_quit, std::nullopt);
  if (!package) return;
  auto exe = running_exe(cx);
  if (!exe) {
    orv::log_error(kTarget, "update: the installer did not start: {}", exe.error().message());
    return;
  }
  auto started = spawn_helper(helper_command(*exe, *package, app, static_cast<long>(::getpid())));
  if (!started) {
    orv::log_error(kTarget, "update: the installer did not start: {}", started.error().message());
    return;
  }
  orv::log_info(kTarget, "update: installs after this quit");
}

// Hides the banner without touching the stage: a running download goes on. A newly found offer or
// a check the user asks for shows it again.
void Updates::dismiss_update_banner(orv_gui::Context<Updates>& cx) {
  dismissed = true;
  cx.notify();
}

orv_gui::AnyElement Updates::render(orv_gui::Window&, orv_gui::Context<Updates>& cx) {
  if (!offer || dismissed) return orv_gui::empty_element();
  auto look = banner_look(offer->second);
  auto weak = cx.weak_entity();
  // "Later" and closing the banner share this one handler.
  auto later = on_entity(weak, [](Updates& u, orv_gui::Context<Updates>& c) { u.dismiss_update_banner(c); });
  banner::UpdateBanner b("update-banner", look, offer->first.version.text());
  auto built = std::move(b)
                   .on_download(on_entity(weak, [](Updates& u, orv_gui::Context<Updates>& c) { u.offer_update_from_settings(c); }))
                   .on_later(later)
                   .on_dismiss(later);
  // Only a fetched package gets the restart handler, matching the stage that `install_now`
  // requires.
  if (look.kind == banner::UpdateState::Kind::Ready)
    return orv_gui::AnyElement(
        std::move(built).on_restart(on_entity(weak, [](Updates& u, orv_gui::Context<Updates>& c) { u.install_now(c); })));
  return orv_gui::AnyElement(std::move(built));
}

std::optional<orv_gui::AnyView> update_banner_slot(orv_gui::App& cx) {
  if (auto e = updates_entity(cx)) return orv_gui::AnyView(*e);
  return std::nullopt;
}

// Connects a window to the entity's messages; without an entity there is nothing to follow. The
// flag given to `show` is true for failures and false for the answer that the version is the
// latest.
void follow_updates(ShowNotice show, orv_gui::Window& window, orv_gui::App& cx) {
  auto entity = updates_entity(cx);
  if (!entity) return;
  cx.subscribe<UpdateNotice>(*entity, [show](orv_gui::Entity<Updates>, const UpdateNotice& notice, orv_gui::App& c) {
      const std::string app_name(orv_platform::app_display_name(AppId::OrvZivu));
      auto message = notice.text ? i18n::text(c, "updates.failed", {{"error", *notice.text}})
                                 : i18n::text(c, "updates.latest", {{"app", app_name}, {"version", build_version}});
      show(message, notice.text.has_value(), c);
    }).detach();
  // Taking the note empties it, so among several windows only the first to get here shows the last
  // install's failure.
  auto note = entity->update(cx, [](Updates& u, orv_gui::Context<Updates>&) { return u.take_failure_note(); });
  if (!note) return;
  // Shown once the window is ready; a window gone by then shows nothing.
  cx.defer([show = std::move(show), id = window.id(), note = std::move(*note)](orv_gui::App& c) {
    if (!orv_gui::find_open_window(c, id)) return;
    show(i18n::text(c, "updates.failed", {{"error", note}}), true, c);
  });
}

}  // namespace orv_ui::updates
