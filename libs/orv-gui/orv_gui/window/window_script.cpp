/*
 * Drives a window from a list of script commands. WindowScriptTarget turns a command into
 * synthetic input or a look at the last frame, while ScriptRun takes the commands one by one on
 * the application's scheduler and handles advancing, waiting and quitting itself, since its target
 * has no test context. A wait reschedules itself until its condition holds or its limit passes,
 * then hands over to the next step. The probe at the end starts the environment's script on the
 * first window and turns a failure into a log entry, a quit and exit status 1.
 */
#include <orv_gui/window/window_script.hpp>

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_gui/scene/paint.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_surface.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace orv_gui {

// --- names of elements ---

std::vector<const ElementRecord*> find_scripted(const Frame& frame, std::string_view reference) {
  // Works link by link: `found` holds the matches of the chain so far, and each further link keeps
  // the elements lying at any depth below one of them. For "list>row" with a list at "root/list",
  // a row at "root/list/item/row" is kept.
  std::vector<const ElementRecord*> found;
  size_t start = 0;
  bool first = true;
  // The bound includes size() so that an empty last link, as in "a>", is still looked up as an
  // empty id; substr accepts that position.
  while (start <= reference.size()) {
    size_t end = reference.find('>', start);
    std::string_view id = reference.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::vector<const ElementRecord*> inside;
    for (const ElementRecord& e : frame.elements) {
      if (e.id != id) continue;
      bool within = first;
      // The size test keeps the index in range, and the '/' test stops a mere name prefix from
      // counting: "root/list2/row" starts with "root/list" but is not inside it.
      for (const ElementRecord* outer : found)
        within = within || (e.path.size() > outer->path.size() && e.path.starts_with(outer->path) &&
                            e.path[outer->path.size()] == '/');
      if (within) inside.push_back(&e);
    }
    found = std::move(inside);
    first = false;
    if (end == std::string_view::npos || found.empty()) break;
    start = end + 1;
  }
  return found;
}

// --- the target ---

WindowScriptTarget::WindowScriptTarget(Window& window, TestAppContext* test)
    : window_(&window), test_(test), input_(window) {}

orv::Result<void> WindowScriptTarget::key(std::string_view k) { return input_.key(k); }
orv::Result<void> WindowScriptTarget::key_down(std::string_view k) { return input_.key_down(k); }
orv::Result<void> WindowScriptTarget::key_up(std::string_view k) { return input_.key_up(k); }
orv::Result<void> WindowScriptTarget::type_text(std::string_view t) {
  input_.type_text(t);
  return {};
}
// A plain id is passed on by name, so a missing one is reported by the synthetic input and not
// here. A chain becomes a fixed point taken from an up-to-date frame, which does not follow the
// element if it moves later.
orv::Result<PointerAt> WindowScriptTarget::pointer_at(std::string_view reference) {
  if (reference.find('>') == std::string_view::npos) return PointerAt(std::string(reference));
  if (window_->is_dirty()) window_->draw();
  auto found = find_scripted(window_->last_frame(), reference);
  if (found.empty()) return orv::fail(orv::ErrorKind::NotFound, "no element {}", reference);
  return PointerAt(found.front()->bounds.center());
}

orv::Result<void> WindowScriptTarget::click(std::string_view id, uint32_t count) {
  return input_.click(ORV_TRY(pointer_at(id)), count);
}
orv::Result<void> WindowScriptTarget::right_click(std::string_view id) {
  return input_.click(ORV_TRY(pointer_at(id)), 1, PointerOptions{.button = MouseButton::Right});
}
orv::Result<void> WindowScriptTarget::scroll_to(std::string_view id, std::string_view target_id) {
  constexpr int kTurns = 400;
  std::optional<Bounds> last;
  for (int turn = 0; turn <= kTurns; ++turn) {
    if (window_->is_dirty()) window_->draw();
    auto areas = find_scripted(window_->last_frame(), id);
    auto targets = find_scripted(window_->last_frame(), target_id);
    if (areas.empty()) return orv::fail(orv::ErrorKind::NotFound, "no element {}", id);
    if (targets.empty()) return orv::fail(orv::ErrorKind::NotFound, "no element {}", target_id);
    // Copied out of the frame, because the records belong to it and the next turn may draw
    // another.
    const Bounds area = areas.front()->bounds, target = targets.front()->bounds;
    // The whole target must lie within the area, edges included. A target larger than the area
    // cannot pass, so such a call ends in failure through the stall check or the turn limit.
    if (target.top() >= area.top() && target.bottom() <= area.bottom() && target.left() >= area.left() &&
        target.right() <= area.right())
      return {};
    if (last && *last == target) break;  // the wheel moves it no more: it cannot come into view
    last = target;
    // A turn towards the user (a negative delta) brings what lies below up into view.
    const float dy = target.bottom() > area.bottom() ? -1.0f : target.top() < area.top() ? 1.0f : 0.0f;
    const float dx = target.right() > area.right() ? -1.0f : target.left() < area.left() ? 1.0f : 0.0f;
    // With an area from 0 to 100 and a target from 140 to 160, dy is -1 on each turn until the
    // target's bottom is at 100 or less.
    ORV_TRY(input_.scroll(area.center(), dx, dy, true));
  }
  return orv::fail(orv::ErrorKind::Other, "the element {} stays outside {}", target_id, id);
}
orv::Result<void> WindowScriptTarget::hover(std::string_view id) { return input_.hover(ORV_TRY(pointer_at(id))); }
orv::Result<void> WindowScriptTarget::drag(std::string_view from, std::string_view to, uint32_t steps) {
  // Both ends are resolved before the drag begins, so a layout change caused by the press does not
  // shift an end that was given as a chain.
  PointerAt a = ORV_TRY(pointer_at(from));
  return input_.drag(a, ORV_TRY(pointer_at(to)), steps);
}
orv::Result<void> WindowScriptTarget::scroll(std::string_view id, float dx, float dy, bool lines) {
  return input_.scroll(ORV_TRY(pointer_at(id)), dx, dy, lines);
}
orv::Result<void> WindowScriptTarget::drop_files(std::string_view id, const std::vector<std::string>& paths) {
  return input_.drop_files(ORV_TRY(pointer_at(id)), paths);
}
// Measured from the top left corner of the first match, where drop_files leaves the place to
// pointer_at: an element at (40, 20) with offset (5, 3) gets the drop at (45, 23).
orv::Result<void> WindowScriptTarget::drop_files_at(std::string_view id, float dx, float dy,
                                                   const std::vector<std::string>& paths) {
  if (window_->is_dirty()) window_->draw();
  auto found = find_scripted(window_->last_frame(), id);
  if (found.empty()) return orv::fail(orv::ErrorKind::NotFound, "no element {}", id);
  const Point corner = found.front()->bounds.origin;
  return input_.drop_files(PointerAt(Point{corner.x + dx, corner.y + dy}), paths);
}
orv::Result<void> WindowScriptTarget::paste(std::string_view text) {
  ClipboardItem item;
  item.text = std::string(text);
  return input_.paste(item);
}
// Fills the platform clipboard without pasting; the item carries HTML and no plain text.
orv::Result<void> WindowScriptTarget::clipboard_html(std::string_view html) {
  ClipboardItem item;
  item.html = std::string(html);
  return platform_clipboard()->write(item);
}
orv::Result<void> WindowScriptTarget::ime_mark(std::string_view t) { return input_.ime_mark(t); }
orv::Result<void> WindowScriptTarget::ime_commit(std::string_view t) { return input_.ime_commit(t); }
orv::Result<void> WindowScriptTarget::ime_cancel() { return input_.ime_cancel(); }
orv::Result<void> WindowScriptTarget::action(std::string_view name) {
  ORV_TRY(input_.dispatch_action(name));
  return {};
}
orv::Result<void> WindowScriptTarget::focus(std::string_view id) { return input_.focus(id); }

orv::Result<void> WindowScriptTarget::advance(uint32_t ms) {
  if (!test_) return orv::fail(orv::ErrorKind::Unsupported, "advance needs a test context or a script run on the loop");
  test_->advance_clock(std::chrono::milliseconds(ms));
  return {};
}

orv::Result<void> WindowScriptTarget::wait_parked() {
  if (!test_) return orv::fail(orv::ErrorKind::Unsupported, "wait-parked needs a test context or a script run on the loop");
  test_->drain_until_idle();
  return {};
}

orv::Result<void> WindowScriptTarget::dump(std::string_view path) {
  if (window_->is_dirty()) window_->draw();
  std::ofstream out{std::string(path), std::ios::binary | std::ios::trunc};
  out << window_->dump_json();
  // Closed before the check because buffered data may fail only when it is flushed. The same check
  // catches a file that did not open.
  out.close();
  if (!out) return orv::fail(orv::ErrorKind::Other, "could not write the dump {}", path);
  return {};
}

orv::Result<void> WindowScriptTarget::shot(std::string_view path) {
  if (window_->is_dirty()) window_->draw();
  auto img = ORV_TRY_CTX(window_->render_image(), fmt::format("no shot of window {}", window_->id()));
  return write_png(img, std::string(path));
}

orv::Result<void> WindowScriptTarget::quit() {
  window_->app().quit();
  return {};
}

// One match among several elements is enough. An empty `text` asks only for the element's
// presence; otherwise an element without text does not count.
orv::Result<bool> WindowScriptTarget::has_element(std::string_view id, std::string_view text) {
  if (window_->is_dirty()) window_->draw();
  for (const ElementRecord* r : find_scripted(window_->last_frame(), id))
    if (text.empty() || (r->text && r->text->find(text) != std::string::npos)) return true;
  return false;
}

namespace {

// The last frame on the screen: a test window shows each frame as it is drawn.
uint64_t frames_shown(const Window& w) { return w.surface() ? w.surface()->frames_shown() : w.frames_drawn(); }

// Whether the screen shows the window's last frame; once it does, the window system is waited
// for, so that another program reading the screen sees it.
bool shows_last_frame(Window& w) {
  // A frame still owed counts as not shown, even if the counters agree. Without a surface both
  // counters are the same number, so only the dirty flag decides.
  if (w.is_dirty() || frames_shown(w) < w.frames_drawn()) return false;
  if (w.surface()) w.surface()->sync();
  return true;
}

orv::Error not_shown(const Window& w) {
  return orv::Error(orv::ErrorKind::TimedOut, fmt::format("the screen shows frame {} of window {}, not frame {}",
                                                          frames_shown(w), w.id(), w.frames_drawn()));
}

}  // namespace

// Outside a loop nothing paints: the frame is on the screen now or never.
orv::Result<void> WindowScriptTarget::wait_shown() {
  if (window_->is_dirty()) window_->draw();
  if (!shows_last_frame(*window_)) return orv::fail(not_shown(*window_));
  return {};
}

// The answer to the request is dropped: a hook that refuses the close does not fail the command.
orv::Result<void> WindowScriptTarget::close() {
  (void)window_->request_close();
  return {};
}

// --- the run on the loop ---

namespace {

constexpr auto kParkLimit = std::chrono::seconds(10);

// A wait's limit, counted on the hang clock: a loaded machine, which delays the window's thread and
// starves the background pool, does not use it up.
struct WaitLimit {
  // Starts counting when the limit is made. Each later look receives the same limit, so it covers
  // the whole wait and not a single look.
  HangClock clock;
  std::chrono::steady_clock::duration length;
  bool passed() const { return clock.past(length); }
};
// A wait for what the window shows covers a file read, a desktop panel or a PDF export through the
// worker on a loaded 2-core machine; only a script that waits for what never comes waits it out.
constexpr auto kSeenLimit = std::chrono::seconds(120);

// Owned by its own scheduled closures: each holds a shared pointer, and the run ends its life when
// none is left. The application must outlive it.
struct ScriptRun : std::enable_shared_from_this<ScriptRun> {
  App* app;
  WindowId window_id;
  // May dangle once the window closes, so it is compared with find_open_window's answer before the
  // window or `target` is used.
  Window* window;
  std::vector<ScriptCommand> commands;
  std::function<void(orv::Result<void>, App&)> done;
  std::unique_ptr<WindowScriptTarget> target;
  // Moved on before the command runs, so during a wait it already names the command after it.
  size_t next = 0;
  bool finished = false;

  Scheduler& scheduler() { return *app->state().scheduler; }

  void finish(orv::Result<void> r) {
    if (finished) return;
    // Set before the callback, so that whatever the callback sets off cannot report a second end.
    finished = true;
    if (done) done(std::move(r), *app);
  }

  void fail(const ScriptCommand& c, orv::Error e) {
    finish(orv::fail(std::move(e).context(fmt::format("script line {}", c.line))));
  }

  void post_step() {
    auto self = shared_from_this();
    scheduler().post([self] { self->step(); });
  }

  void step() {
    // A run whose application is already quitting stops silently, without calling `done`.
    if (finished || app->is_quitting()) return;
    if (find_open_window(*app, window_id) != window) {
      // The window went: what is left of the script has nothing to act on.
      if (next < commands.size()) fail(commands[next], orv::Error(orv::ErrorKind::NotFound, "window not found"));
      else finish({});
      return;
    }
    if (next == commands.size()) {
      finish({});
      return;
    }
    // The reference stays good across the waits below, because `commands` is not changed after the
    // start and the closures keep the run alive.
    const ScriptCommand& c = commands[next++];
    using K = ScriptCommand::Kind;
    switch (c.kind) {
      case K::Advance: {
        // Fixed once from the current time: 250 ms asked for at 1000 means 1250, however many
        // timers fire on the way.
        Instant target_time = scheduler().now() + std::chrono::milliseconds(c.ms);
        if (scheduler().clock().is_manual()) {
          advance_virtual(target_time, WaitLimit{{}, kParkLimit}, c);
        } else {
          auto self = shared_from_this();
          scheduler().add_timer(target_time, [self] { self->step(); });
        }
        return;
      }
      case K::WaitParked: {
        // Zero milliseconds in the command selects the default limit. Both branches are cast so
        // that the conditional has a single type.
        auto limit = c.ms ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::milliseconds(c.ms))
                          : std::chrono::duration_cast<std::chrono::steady_clock::duration>(kParkLimit);
        wait_parked(WaitLimit{{}, limit}, c);
        return;
      }
      case K::WaitFor:
      case K::WaitGone:
      case K::WaitText: wait_seen(WaitLimit{{}, kSeenLimit}, c); return;
      case K::WaitShown: wait_shown(WaitLimit{{}, kSeenLimit}, c); return;
      case K::Quit:
        // Success is reported first, since after the quit a step would return without telling
        // `done`. Commands behind this one do not run.
        finish({});
        app->quit();
        return;
      default: break;
    }
    // The remaining kinds complete within this turn. If one closes the window, the next step
    // notices.
    if (auto r = run_command(c, *target); !r) {
      finish(std::move(r));
      return;
    }
    post_step();
  }

  // The virtual clock goes from deadline to deadline: the timers due at each fire in their
  // order, and what they posted runs, before the clock moves on.
  void advance_virtual(Instant target_time, const WaitLimit& limit, const ScriptCommand& c) {
    if (finished || app->is_quitting()) return;
    // Measured in real time, since a timer that keeps rearming itself for the current virtual time
    // would hold the clock here forever.
    if (limit.passed()) {
      fail(c, orv::Error(orv::ErrorKind::Other, "advance: the timers kept firing for 10 s"));
      return;
    }
    Scheduler& s = scheduler();
    auto self = shared_from_this();
    auto due = s.next_deadline();
    // From 0 to a target of 100 with timers at 30 and 70, the clock stops at 30, at 70 and then
    // goes to 100. A timer due exactly at the target still fires.
    if (due && *due <= target_time) {
      // An overdue deadline lies behind the clock, which must not be turned back for it.
      if (*due > s.now()) s.clock().set(*due);
      // Added after them, this timer fires after every timer already due then.
      s.add_timer(*due, [self, target_time, limit, &c] { self->advance_virtual(target_time, limit, c); });
      return;
    }
    if (target_time > s.now()) s.clock().set(target_time);
    post_step();
  }

  bool parked() {
    Scheduler& s = scheduler();
    // Jobs first: a job posts its result before it counts as finished.
    if (!s.deterministic_background() && s.background_in_flight() > 0) return false;
    // Read after the job count: the other way round, a job finishing between the two reads could
    // post a result that goes unnoticed.
    if (s.queued() > 0) return false;
    // A timer due later does not count as work, so a window with a blink timer pending can still
    // be parked.
    if (auto due = s.next_deadline(); due && *due <= s.now()) return false;
    for (Window* w : open_windows(*app))
      if (w->is_dirty()) return false;
    return true;
  }

  // Looks at the window's frame until it shows what the command waits for.
  void wait_seen(const WaitLimit& limit, const ScriptCommand& c) {
    if (finished || app->is_quitting()) return;
    if (find_open_window(*app, window_id) != window) {
      fail(c, orv::Error(orv::ErrorKind::NotFound, "window not found"));
      return;
    }
    // Draws an owed frame before looking, so the wait does not depend on the loop painting in
    // between.
    auto seen = target->has_element(c.arg, c.arg2);
    if (!seen) {
      fail(c, std::move(seen).error());
      return;
    }
    // For WaitGone the right side is false, so the wait ends when nothing was seen; for the other
    // two it is true and a match ends it.
    if (*seen == (c.kind != ScriptCommand::Kind::WaitGone)) {
      post_step();
      return;
    }
    // Checked after the condition, so a last look that finds what it wants succeeds even past the
    // limit.
    if (limit.passed()) {
      fail(c, script_wait_failure(c));
      return;
    }
    auto self = shared_from_this();
    // The limit is copied because the caller's may be a temporary; the command can be a reference
    // because `self` keeps the list alive.
    auto again = [self, limit, &c] { self->wait_seen(limit, c); };
    // On a manual clock a timer would wait for time that this wait does not move, so the next look
    // goes straight onto the queue. A real clock gets a short pause instead.
    if (scheduler().clock().is_manual()) scheduler().post(again);
    else scheduler().add_timer(scheduler().now() + std::chrono::milliseconds(5), again);
  }

  // Waits until the surface painted the window's last frame and the window system took it: a
  // frame drawn is only on the screen once both happened, which a loaded machine delays.
  void wait_shown(const WaitLimit& limit, const ScriptCommand& c) {
    if (finished || app->is_quitting()) return;
    if (find_open_window(*app, window_id) != window) {
      fail(c, orv::Error(orv::ErrorKind::NotFound, "window not found"));
      return;
    }
    // Does not draw the owed frame itself, unlike the target's own wait_shown: on the loop,
    // painting is left to the turns between the looks.
    if (shows_last_frame(*window)) {
      post_step();
      return;
    }
    if (limit.passed()) {
      fail(c, not_shown(*window));
      return;
    }
    auto self = shared_from_this();
    auto again = [self, limit, &c] { self->wait_shown(limit, c); };
    if (scheduler().clock().is_manual()) scheduler().post(again);
    else scheduler().add_timer(scheduler().now() + std::chrono::milliseconds(2), again);
  }

  void wait_parked(const WaitLimit& limit, const ScriptCommand& c) {
    // The script's window is not looked up here; if it closed during the wait, the next step
    // reports it.
    if (finished || app->is_quitting()) return;
    if (parked()) {
      post_step();
      return;
    }
    if (limit.passed()) {
      Scheduler& s = scheduler();
      size_t dirty = 0;
      for (Window* w : open_windows(*app)) dirty += w->is_dirty() ? 1 : 0;
      fail(c, orv::Error(orv::ErrorKind::Other,
                         fmt::format("wait-parked: still busy after {} s: {} queued runnables, {} background jobs, "
                                     "{} windows owing a frame",
                                     c.ms ? c.ms / 1000 : kParkLimit.count(), s.queued(), s.background_in_flight(), dirty)));
      return;
    }
    auto self = shared_from_this();
    auto again = [self, limit, &c] { self->wait_parked(limit, c); };
    // A real clock looks again a moment later rather than spinning the queue.
    if (scheduler().clock().is_manual()) scheduler().post(again);
    else scheduler().add_timer(scheduler().now() + std::chrono::milliseconds(2), again);
  }
};

}  // namespace

// Returns before any command has run: the first step is only posted, and from then on that closure
// owns the run. The window may close meanwhile, but `done` must stay callable until the end.
void run_window_script(Window& window, std::vector<ScriptCommand> commands,
                       std::function<void(orv::Result<void>, App&)> done) {
  auto run = std::make_shared<ScriptRun>();
  run->app = &window.app();
  run->window_id = window.id();
  run->window = &window;
  run->commands = std::move(commands);
  run->done = std::move(done);
  run->target = std::make_unique<WindowScriptTarget>(window);
  run->post_step();
}

// --- ORV_GUI_SCRIPT ---

namespace detail {

namespace {

// Keeps the outcome of reading the script, error included, until a first frame exists to act on.
struct ScriptProbe {
  orv::Result<std::vector<ScriptCommand>> script;
  bool started = false;
};

// The process ends with status 1 whatever main returns: a probe run that failed must not pass.
void exit_failed_at_end() {
  static bool armed = false;
  if (armed) return;
  armed = true;
  std::atexit([] {
    // _Exit flushes no stdio buffers and skips the exit handlers still to come, so output is
    // flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(1);
  });
}

void script_failed(const orv::Error& e, App& cx) {
  orv::log_error("orv_gui::script", "{}", e.text());
  // Armed before the quit, so the status is settled whatever the shutdown does next.
  exit_failed_at_end();
  cx.quit();
}

}  // namespace

void install_script_probe(App& cx) {
  auto script = script_from_env();
  // No script asked for: without the global, attach_script_probe does nothing. A script that could
  // not be read is stored as an error instead.
  if (script && !*script) return;
  ScriptProbe p{orv::Result<std::vector<ScriptCommand>>(std::vector<ScriptCommand>{}), false};
  if (script) p.script = std::move(**script);
  else p.script = orv::fail(std::move(script).error());
  cx.set_global(std::move(p));
}

void attach_script_probe(App& cx, Window& w) {
  auto* p = const_cast<ScriptProbe*>(cx.try_global<ScriptProbe>());
  if (!p || p->started) return;
  // Set while attaching and not at the first frame, so a second window opened before that frame
  // does not start the script again.
  p->started = true;
  w.on_first_frame([](Window& win, App& c) {
    // Looked up afresh when the frame comes, so no pointer to the global is held in the meantime.
    auto* probe = const_cast<ScriptProbe*>(c.try_global<ScriptProbe>());
    if (!probe) return;
    if (!probe->script) {
      script_failed(probe->script.error(), c);
      return;
    }
    // The commands are moved out, which `started` allows by letting this happen once. Success
    // needs no action here: the application runs on unless the script quit it.
    run_window_script(win, std::move(*probe->script), [](orv::Result<void> r, App& app) {
      if (!r) script_failed(r.error(), app);
    });
  });
}

}  // namespace detail

}  // namespace orv_gui
