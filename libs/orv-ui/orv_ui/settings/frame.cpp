/*
 * Restores the main window's place at start and saves it again as the window moves, resizes or
 * changes mode. The observer set up in watch_window_frame records each change in a shared Frame
 * entity and starts a delayed task for it, and only the task of the newest change writes. A quit
 * hook writes whatever those tasks have not yet saved. The counters in Frame tie the three
 * together: changes numbers the latest place, saved the last one written.
 */
#include <orv_ui/settings/frame.hpp>

#include <orv_ui/settings/settings.hpp>

#include <orv/log.hpp>

#include <nlohmann/json.hpp>

namespace orv_ui::settings::frame {

namespace {

constexpr std::string_view kTarget = "orv_ui::settings::frame";
constexpr auto kQuiet = std::chrono::milliseconds(500);

// The inverse of mode_text: a mode added to one needs the same word in the other, or a saved place
// is refused on the next read.
std::optional<WindowMode> mode_of(std::string_view text) {
  if (text == "windowed") return WindowMode::Windowed;
  if (text == "maximized") return WindowMode::Maximized;
  if (text == "fullscreen") return WindowMode::Fullscreen;
  return std::nullopt;
}

// The framework does not list its displays yet: with none known the saved place is taken as it is.
std::optional<std::vector<orv_gui::Bounds>> known_displays(orv_gui::App&) { return std::nullopt; }

orv::Result<> write_place(orv_platform::AppId app, const WindowPlace& place) {
  auto path = orv_platform::app_settings_path(app);
  if (!path) return orv::fail(std::move(path).error());
  return orv_platform::save_settings_section(*path, "window", window_section(place));
}

void store_window_frame(Frame& frame, std::uint64_t change, const orv::Result<>& outcome, orv_gui::App& cx) {
  if (outcome) {
    // Records the number that was written, not the current one. If change 4 was being written
    // while the window moved on to 5, saved becomes 4 and the quit hook still sees a place to
    // write.
    frame.saved = change;
    note_settings_problem("window", std::nullopt, cx);
    return;
  }
  std::string text = outcome.error().text();
  orv::log_error(kTarget, "settings: the window place is not saved: {}", text);
  note_settings_problem("window", std::move(text), cx);
}

void save_window_frame(Frame& frame) {
  // Equal counters mean the latest place is on disk. The write below runs directly on the calling
  // thread, so it is finished before the quit hook returns.
  if (!frame.place || frame.changes == frame.saved) return;
  auto outcome = write_place(frame.app, *frame.place);
  if (outcome) frame.saved = frame.changes;
  else orv::log_error(kTarget, "settings: the window place is not saved at quit: {}", outcome.error().text());
}

orv_gui::Task<void> window_place_save_task(std::uint64_t change, WindowPlace place, orv_platform::AppId app,
                                           orv_gui::WeakEntity<Frame> frame, orv_gui::AsyncApp cx) {
  auto wait = cx.timer(kQuiet);
  co_await wait;
  // Each change has its own timer, so a drag giving changes 1, 2 and 3 within half a second wakes
  // three tasks; the first two find changes at 3 and stop. The task also stops when the Frame is
  // gone.
  auto current = cx.update_entity(frame, [&](Frame& f, orv_gui::Context<Frame>&) { return f.changes == change; });
  if (!current || !*current) co_return;
  // The closure carries copies of app and place, so the background thread never touches the Frame.
  auto write = cx.background_spawn([app, place] { return write_place(app, place); });
  orv::Result<> outcome = co_await write;
  (void)cx.update_entity(frame, [&](Frame& f, orv_gui::Context<Frame>& c) { store_window_frame(f, change, outcome, c); });
}

}  // namespace

std::string_view mode_text(WindowMode mode) {
  switch (mode) {
    case WindowMode::Windowed: return "windowed";
    case WindowMode::Maximized: return "maximized";
    case WindowMode::Fullscreen: return "fullscreen";
  }
  return "windowed";
}

// Three outcomes: no section is a success without a place, a malformed one is an error, and a
// complete one gives the place. One missing or mistyped key refuses the whole section, so a
// half-read place is never returned.
orv::Result<std::optional<WindowPlace>> read_window_section(const orv_platform::SettingsDocument& doc) {
  auto it = doc.find("window");
  if (it == doc.end()) return std::optional<WindowPlace>();
  const auto& w = *it;
  auto refuse = [&] {
    return orv::fail(orv::ErrorKind::InvalidData, "the window place cannot be {}", orv_platform::compact_json(w));
  };
  if (!w.is_object()) return refuse();
  float numbers[4];
  const char* keys[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    auto v = w.find(keys[i]);
    if (v == w.end() || !v->is_number()) return refuse();
    numbers[i] = static_cast<float>(v->get<double>());
  }
  auto m = w.find("mode");
  if (m == w.end() || !m->is_string()) return refuse();
  auto mode = mode_of(m->get_ref<const std::string&>());
  if (!mode) return refuse();
  return std::optional<WindowPlace>(WindowPlace{*mode, numbers[0], numbers[1], numbers[2], numbers[3]});
}

orv_platform::SettingsDocument window_section(const WindowPlace& p) {
  orv_platform::SettingsDocument o = orv_platform::SettingsDocument::object();
  o["mode"] = std::string(mode_text(p.mode));
  // Widening a float to double is exact, and read_window_section narrows it back.
  o["x"] = static_cast<double>(p.x);
  o["y"] = static_cast<double>(p.y);
  o["width"] = static_cast<double>(p.width);
  o["height"] = static_cast<double>(p.height);
  return o;
}

// Judges by the centre, so a window partly off a display still counts. With x 1800 and width 400
// the centre is at 2000: outside a display spanning 0 to 1920, inside a neighbour starting at
// 1920. Right and bottom edges are exclusive, so a centre on a shared edge belongs to one display
// only.
bool centre_on_displays(const WindowPlace& p, const std::vector<orv_gui::Bounds>& displays) {
  float cx = p.x + 0.5f * p.width, cy = p.y + 0.5f * p.height;
  for (const auto& d : displays)
    if (d.left() <= cx && cx < d.right() && d.top() <= cy && cy < d.bottom()) return true;
  return false;
}

std::optional<WindowPlace> restore_window_frame(orv_platform::AppId app, orv_gui::App& cx) {
  auto place = [&]() -> orv::Result<std::optional<WindowPlace>> {
    auto doc = load_app_settings(app);
    if (!doc) return orv::fail(std::move(doc).error());
    return read_window_section(*doc);
  }();
  if (!place) {
    std::string text = place.error().text();
    orv::log_error(kTarget, "settings: the window place is unreadable: {}", text);
    note_unreadable("window", std::move(text), cx);
    return std::nullopt;
  }
  // A missing section is no error: nothing is noted and the caller keeps its default size.
  if (!*place) return std::nullopt;
  auto displays = known_displays(cx);
  if (displays && !centre_on_displays(**place, *displays)) return std::nullopt;
  return *place;
}

void watch_window_frame(orv_platform::AppId app, orv_gui::Window& window, orv_gui::App& cx) {
  auto frame = cx.new_entity<Frame>([app](orv_gui::Context<Frame>&) { return Frame{0, 0, std::nullopt, app}; });
  auto weak = frame.downgrade();
  cx.on_app_quit([weak](orv_gui::App& c) {
      (void)weak.update(c, [](Frame& f, orv_gui::Context<Frame>&) { save_window_frame(f); });
      return orv_gui::Task<void>::ready();
    }).detach();
  // The window's first placement is where it opened, not a change the user made.
  const WindowPlace opened = window.place();
  window.observe_bounds([weak, opened](const WindowPlace& place, orv_gui::Window&, orv_gui::App& c) {
          auto task = weak.update(c, [&](Frame& f, orv_gui::Context<Frame>& fc) {
            // Ignored only until the first real change. After a move, returning to the opening
            // place counts as a change, since the file may already hold the other one.
            if (f.changes == 0 && place == opened) return;
            std::uint64_t change = ++f.changes;
            // Stored at once, before the delay, so that quitting within the half second still
            // saves it.
            f.place = place;
            fc.spawn([change, place, app = f.app](orv_gui::WeakEntity<Frame> self, orv_gui::AsyncApp a) {
                return window_place_save_task(change, place, app, self, a);
              }).detach();
          });
          (void)task;
        })
      .detach();
  // The hook, the observer and the tasks hold only weak handles; this strong one keeps the Frame
  // alive after the function returns.
  cx.update_default_global<Frames>([&](Frames& f, orv_gui::App&) { f.frames.push_back(frame); });
}

}  // namespace orv_ui::settings::frame
