#include <orv_ui/run.hpp>

#include <orv_ui/clipboard_bridge.hpp>
#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/commands/commands.hpp>
#include <orv_ui/shell/root.hpp>
#include <orv_ui/shell/shell.hpp>
#include <orv_ui/termination.hpp>
#include <orv_ui/settings/frame.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/theme/theme.hpp>
#include <orv_ui/updates/helper.hpp>
#include <orv_ui/updates/updates.hpp>

#include <orv_platform/graphics.hpp>
#include <orv_platform/instance.hpp>
#include <orv_platform/logging.hpp>
#include <orv_platform/startup.hpp>

#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/lib.hpp>

#include <orv/env.hpp>
#include <orv/file_io.hpp>
#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime/pool_limit.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/window/closed_windows.hpp>

#include <cstdint>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orv_ui::run {

namespace {

constexpr std::string_view kTarget = "orv_ui::run";
constexpr auto kStallTick = std::chrono::milliseconds(20);
constexpr auto kStallLimit = std::chrono::milliseconds(100);

[[noreturn]] void fatal(AppId app, std::string_view reason) { orv_platform::fatal_startup_report(app, reason); }

orv_gui::Task<void> stall_watch_task(orv_gui::AsyncApp cx) {
  for (;;) {
    auto start = cx.now();
    if (!start) co_return;
    auto tick = cx.timer(kStallTick);
    co_await tick;
    auto end = cx.now();
    if (!end) co_return;
    if (auto late = stall_lateness_ms(*end - *start))
      orv::log_warn(kTarget, "ui: the main thread was busy {} ms", *late);
  }
}

// The editor's content inside the window shell, until the editor window draws its own shell.
struct FramedPage {
  orv_gui::AnyView page;
  orv_gui::FocusHandle focus;
  AppId app;
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<FramedPage>&) {
    return shell::Shell(std::string(orv_platform::app_display_name(app)), focus, true).child(orv_gui::view_element(page));
  }
};

// The window's root view: the content's own when it built one, else a root around it.
orv_gui::AnyView window_root(AppId app, orv_gui::AnyView content, orv_gui::Window& win, orv_gui::App& cx) {
  if (content.entity().downcast<shell::Root>()) return content;
  orv_gui::FocusHandle focus;
  // The framed page is content that focuses itself, so the office keys reach the root from the start.
  win.input().focus(focus);
  auto framed = cx.new_entity<FramedPage>([&](orv_gui::Context<FramedPage>&) { return FramedPage{content, focus, app}; });
  return shell::Root::create(app, orv_gui::AnyView(framed), commands::file_commands(), {}, true, win, cx);
}

// Fresh memory is slow to fault in on some machines (tens of microseconds a page): the window's
// buffer alone is about 800 pages, most of the first paint. Allocations up to a few megabytes are
// kept on the heap (glibc's own adaptive threshold moves up to 32 MB), and heap room for the buffer
// is made at once and marked for huge pages. Returns that room, which the start's helper thread
// faults in while the main thread is busy elsewhere. Best effort: without huge pages the heap room
// is ordinary memory.
struct HeapRoom {
  void* begin = nullptr;
  std::size_t size = 0;
};

HeapRoom prepare_heap_for_window(float width, float height) {
#ifdef __GLIBC__
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const auto buffer = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // Room for the buffer wherever the heap's top lies relative to a huge page.
  const std::size_t room = (buffer + 2 * kHugePage - 1) / kHugePage * kHugePage;
  // Larger than the room, so the buffer comes from it and freeing it does not hand it back.
  (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(room + kHugePage));
  (void)mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * room));
  void* block = std::malloc(room);
  if (!block) return {};
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + room) & ~(kHugePage - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  std::free(block);
  // The freed room stays mapped as the heap's top (the trim threshold is above it).
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t to = (begin + room) & ~(page - 1);
  if (to <= from) return {};
  return {reinterpret_cast<void*>(from), to - from};
#else
  (void)width;
  (void)height;
  return {};
#endif
}

// Faults the room in without writing to it: its contents, some of which the heap may already
// use, stay as they are. A kernel without the request leaves it to the first writes.
void fault_in(HeapRoom room) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
  if (room.size) (void)madvise(room.begin, room.size, MADV_POPULATE_WRITE);
#else
  (void)room;
#endif
}

}  // namespace

SmokeMode smoke_mode_of(const std::optional<std::string>& value) {
  if (!value) return SmokeMode::Off;
  if (*value == "1") return SmokeMode::Once;
  if (*value == "hold") return SmokeMode::Hold;
  orv::log_warn(kTarget, "run: ORV_SMOKE={} is not 1 or hold, ignored", *value);
  return SmokeMode::Off;
}

SmokeMode smoke_mode() {
  const char* raw = std::getenv("ORV_SMOKE");
  // A value that is not UTF-8 counts as unset.
  if (!raw || !orv::is_valid_utf8(raw)) return SmokeMode::Off;
  return smoke_mode_of(std::string(raw));
}

orv_gui::WindowOptions main_window_options(AppId app, orv_gui::App&, float width, float height) {
  orv_gui::WindowOptions o;
  o.mode = orv_gui::WindowMode::Windowed;
  o.bounds.reset();
  o.size = {width, height};
  o.min_size = orv_gui::Size{minimum_width, minimum_height};
  o.title = std::string(orv_platform::app_display_name(app));
  o.app_id = std::string(orv_platform::app_folder_name(app));
  // The application draws its own title bar; the control position the Part names has no meaning here.
  o.client_decorations = true;
  o.focus_on_open = true;
  o.inactive_frame_interval = std::chrono::milliseconds(250);
  return o;
}

void apply_smoke_mode(orv_gui::WindowOptions& o, SmokeMode smoke) {
  if (smoke == SmokeMode::Hold) o.inactive_frame_interval.reset();
  if (smoke != SmokeMode::Off) o.focus_on_open = false;
}

void apply_restored_place(orv_gui::WindowOptions& o, const orv_gui::WindowPlace& p) {
  o.mode = p.mode;
  o.bounds = orv_gui::Bounds{{p.x, p.y}, {p.width, p.height}};
}

void on_main_window_first_frame(SmokeMode smoke, AppId app, orv_gui::App& cx) {
  orv_platform::note_first_frame();
  if (smoke == SmokeMode::Once) {
    std::string line = fmt::format("ready {}\n", orv_platform::app_display_name(app));
    (void)orv::write_all(1, line);
    cx.quit();
  }
  // Once the frame is out, what waited in the pool's queue (the icons' pictures, mostly) gets
  // its threads.
  orv_gui::limit_pool_threads(*cx.state().scheduler, std::nullopt);
}

void on_first_frame(orv_gui::Window& window, SmokeMode smoke, AppId app) {
  window.on_first_frame([smoke, app](orv_gui::Window&, orv_gui::App& cx) { on_main_window_first_frame(smoke, app, cx); });
}

void quit_with_main_window(orv_gui::App& cx, orv_gui::Window& main_window) {
  // The window's own close route (the editor asks about unsaved tabs first) decides whether it
  // closes; once it has closed, the application goes with it.
  orv_gui::observe_closed_windows(cx, [main = main_window.id()](orv_gui::WindowId closed, orv_gui::App& c) {
    if (closed == main) c.quit();
  }).detach();
}

std::optional<std::uint64_t> stall_lateness_ms(orv_gui::Duration passed) {
  auto late = passed > kStallTick ? passed - kStallTick : orv_gui::Duration::zero();
  if (late <= kStallLimit) return std::nullopt;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(late).count());
}

void watch_stalls(orv_gui::App& cx) {
  cx.spawn([](orv_gui::AsyncApp a) { return stall_watch_task(a); }).detach();
}

void run_app(StartState state, const DeskBuilder& desk, orv_gui::App& cx) {
  const AppId app = state.app;
  // Up to the first frame one pool thread does the background work: nothing the frame shows
  // waits for the pool, and each thread more took the frame's cores and pages.
  orv_gui::limit_pool_threads(*cx.state().scheduler, 1);
  if (auto started = orv_tavu_component::init_before_fonts(cx); !started)
    fatal(app, fmt::format("the components did not start: {}", started.error().text()));
  settings::settings_init(app, cx);
  if (auto opened = orv_platform::open_storage(app); !opened)
    fatal(app, fmt::format("the data you asked to clear could not be deleted, so it is not opened; the next start "
                           "tries again: {}",
                           opened.error().text()));
  // Motion is asked at the first frame, which it does not change: its child process would share
  // the cores with the frame.
  theme::theme_init(cx, false);
  i18n::i18n_init(cx, settings::global_current_settings(cx).shared.language);
  updates::init_updates(app, cx);
  commands::register_office_actions();
  commands::check_updates_listener(cx);
  commands::bind_office_keys(cx);
  commands::quit_listener(cx);
  commands::open_settings_listener(app, cx);
  quit_on_termination(cx);
  // The fonts last before the window, which is the first to need them: the font configuration
  // read since the top of run has had the rest of the start to finish.
  if (auto fonts = orv_tavu_component::register_embedded_fonts(cx); !fonts)
    fatal(app, fmt::format("the components did not start: {}",
                           std::move(fonts).error().context("orv: embedded fonts failed to register").text()));

  orv_gui::WindowOptions options = main_window_options(app, cx, default_width, default_height);
  apply_smoke_mode(options, state.smoke);
  if (auto place = settings::frame::restore_window_frame(app, cx)) apply_restored_place(options, *place);

  const SmokeMode smoke = state.smoke;
  auto opened = orv_gui::open_window(cx, options, [&](orv_gui::Window& win, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
    win.on_first_frame([](orv_gui::Window&, orv_gui::App& a) { theme::apply_motion(a); });
    on_first_frame(win, smoke, app);
    theme::observe_system_appearance(win, c);
    settings::frame::watch_window_frame(app, win, c);
    auto view = desk(app, win, c);
    if (!view) fatal(app, fmt::format("the window did not open: {}", view.error().text()));
    return window_root(app, std::move(*view), win, c);
  });
  // The framework's error already reads "the window did not open: {}".
  if (!opened) fatal(app, opened.error().text());

  opening::listen_for_handovers(std::move(state.handovers), std::move(state.open_tx), *opened, cx);
  if (orv_gui::Window* main = orv_gui::find_open_window(cx, opened->window_id())) quit_with_main_window(cx, *main);
  // Activation in a normal run: the framework takes no action on Linux, as the desktop decides.
  if (orv::env_flag("ORV_STALLS").value_or(false)) watch_stalls(cx);
  orv::log_info(kTarget, "{} window open", orv_platform::app_display_name(app));
}

int run(AppId app, int argc, const char* const* argv, DeskBuilder desk) {
  if (auto helper = updates::installer_helper_mode(app, argc, argv); helper.handled) return helper.status;

  auto launch = opening::launch_arguments(argc, argv);
  if (!launch) fatal(app, fmt::format("a launch argument has no place: {}", launch.error().message()));

  auto lock = orv_platform::instance::take_instance_lock(app, *launch);
  if (!lock) fatal(app, lock.error().text());
  if (std::holds_alternative<orv_platform::instance::HandedOver>(*lock)) return 0;
  auto door = std::get<orv_platform::instance::Held>(std::move(*lock)).door;
  // The first copy only: the font configuration is read while the platform and the rest start,
  // and then the heap room of the window's buffer is faulted in.
  const HeapRoom room = prepare_heap_for_window(default_width, default_height);
  orv_gui::preload_font_configuration([room] { fault_in(room); });

  if (auto logging = orv_platform::init_app_logging(app); !logging)
    fatal(app, fmt::format("logging did not start: {}", logging.error().text()));
  if (auto probed = orv_platform::probe_graphics(); !probed) fatal(app, probed.error().text());
  orv_platform::install_first_frame_panic_hook(app);
  SmokeMode smoke = smoke_mode();

  orv_gui::Application application(orv_gui::desktop_platform());
  application.with_assets(std::make_shared<orv_tavu_component::Assets>());

  auto ends = opening::open_handover_door(application.app(), *launch, door);
  if (!ends) fatal(app, fmt::format("the door for other copies did not open: {}", ends.error().text()));

  auto open_rx = std::make_shared<orv_gui::Receiver<std::string>>(std::move(ends->open_rx));
  auto handovers = std::make_shared<orv_gui::Receiver<opening::HandOver>>(std::move(ends->handovers));
  auto scheduler = application.state()->scheduler;
  application.run([&](orv_gui::App& cx) {
    // The platform's clipboard calls come from any thread; the bridge carries them to this one.
    install_clipboard_bridge(scheduler);
    opening::install_asked(cx, std::move(*open_rx));
    run_app(StartState{app, smoke, std::move(*handovers), ends->open_tx}, desk, cx);
  });
  // The platform's end reads the font configuration too.
  orv_gui::await_font_configuration();
  return 0;
}

}  // namespace orv_ui::run
