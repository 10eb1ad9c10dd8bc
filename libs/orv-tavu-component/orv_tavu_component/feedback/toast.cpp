/*
 * Runs the life of each toast: push adds an entry and starts its clock, dismiss marks it as
 * leaving, and remove erases it once the exit time has passed. An entry's single timer slot holds
 * first the auto-dismiss task and then the removal task, so the two never run side by side for one
 * toast. Holding the toaster stops the clocks and keeps the time left, and releasing it arms them
 * again. Tasks refer to a toast by id, since entries move within the vector.
 */
#include <orv_tavu_component/feedback/toast.hpp>

#include <orv_tavu_component/motion/motion.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <algorithm>

namespace orv_tavu_component::feedback::toast {

namespace {

std::string_view tone_name(Tone t) {
  switch (t) {
    case Tone::Success: return "Success";
    case Tone::Warning: return "Warning";
    case Tone::Danger: return "Danger";
    case Tone::Info: break;
  }
  return "Info";
}

// Waits `delay`, then runs `step` on the toaster; a toaster released meanwhile is logged.
template <typename Step>
orv_gui::Task<void> after(orv_gui::WeakEntity<Toaster> self, orv_gui::AsyncApp app, std::uint64_t id,
                          orv_gui::Duration delay, Step step) {
  // The parameters are taken by value because the coroutine is suspended here long after its
  // caller has returned.
  orv_gui::Timer wait = app.timer(delay);
  co_await wait;
  auto done = app.update_entity(self, [&](Toaster& t, Toaster::Cx& c) { step(t, c); });
  if (!done) orv::log_error(log_target, "toast {}: the toaster went first: {}", id, done.error().text());
}

}  // namespace

std::string tone_debug(std::optional<Tone> tone) {
  return tone ? "Some(" + std::string(tone_name(*tone)) + ")" : std::string("None");
}

// A leaving toast counts as gone, so it can't be dismissed twice. The pointer goes into entries_
// and is valid only until the vector grows or shrinks.
ToastEntry* Toaster::find_live(std::uint64_t id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [id](const ToastEntry& e) { return e.id == id && !e.leaving; });
  return it == entries_.end() ? nullptr : &*it;
}

std::uint64_t Toaster::push(Toast toast, Cx& cx) {
  const std::uint64_t id = next_id_++;
  orv::log_info(log_target, "toast {}: {}", id, tone_debug(toast.tone));
  // Read before toast is moved into the entry; a toast without a duration gets zero, which
  // arm_timer never uses.
  const orv_gui::Duration full = toast.duration.value_or(orv_gui::Duration::zero());
  ToastEntry entry{.remaining = full, .toast = std::move(toast), .id = id};
  // While held, the clock is not started; set_held(false) arms this entry with the others.
  if (!held_) arm_timer(entry, cx);
  entries_.push_back(std::move(entry));

  std::vector<std::uint64_t> visible;
  for (const ToastEntry& e : entries_)
    if (!e.leaving) visible.push_back(e.id);
  // Each push adds one live toast, so dismissing the oldest is enough to get back to the cap;
  // those already leaving don't count.
  if (visible.size() > visible_cap) dismiss(visible.front(), cx);
  cx.notify();
  return id;
}

void Toaster::dismiss(std::uint64_t id, Cx& cx) {
  ToastEntry* entry = find_live(id);
  if (!entry) {
    orv::log_debug(log_target, "toast {}: already gone", id);
    return;
  }
  orv::log_info(log_target, "toast {}: dismissed", id);
  entry->leaving = true;
  const orv_gui::Duration exit = theme::Theme::global(cx).reduce_motion ? motion::reduced_duration : exit_time;
  // Replacing the timer cancels a running auto-dismiss, and may drop the very task that called us:
  // the framework ends that task only once its current step returns.
  entry->timer = cx.spawn([id, exit](orv_gui::WeakEntity<Toaster> self, orv_gui::AsyncApp app) {
    return after(std::move(self), std::move(app), id, exit, [id](Toaster& t, Cx& c) { t.remove(id, c); });
  });
  cx.notify();
}

void Toaster::set_held(bool held, Cx& cx) {
  if (held == held_) return;
  held_ = held;
  orv::log_debug(log_target, "toasts: {}", held ? "held" : "running");
  const orv_gui::Instant now = cx.now();
  for (ToastEntry& e : entries_) {
    if (e.leaving) continue;
    if (held) {
      // Toasts without a duration never started a clock, so there is nothing to pause.
      if (!e.started) continue;
      const orv_gui::Duration elapsed = now - *e.started;
      // A 5 s toast held after 2 s keeps 3 s; one already overdue keeps zero instead of a negative
      // time and goes soon after release.
      e.remaining = elapsed >= e.remaining ? orv_gui::Duration::zero() : e.remaining - elapsed;
      e.started.reset();
      e.timer.reset();
    } else {
      arm_timer(e, cx);
    }
  }
  cx.notify();
}

void Toaster::arm_timer(ToastEntry& entry, Cx& cx) {
  // Without a duration the toast stays until something dismisses it.
  if (!entry.toast.duration) return;
  entry.started = cx.now();
  ++entry.arm_count;
  const std::uint64_t id = entry.id;
  const orv_gui::Duration left = entry.remaining;
  entry.timer = cx.spawn([id, left](orv_gui::WeakEntity<Toaster> self, orv_gui::AsyncApp app) {
    return after(std::move(self), std::move(app), id, left, [id](Toaster& t, Cx& c) { t.dismiss(id, c); });
  });
}

// Searches by id alone, because the entry is already leaving and find_live would skip it.
void Toaster::remove(std::uint64_t id, Cx& cx) {
  // The removal task being erased here is the one running: it ends once this step returns.
  std::erase_if(entries_, [id](const ToastEntry& e) { return e.id == id; });
  // Nothing is left under the pointer to hold, so the next toast's clock starts at once.
  if (entries_.empty()) held_ = false;
  cx.notify();
}

void press_toast_button(const orv_gui::Entity<Toaster>& toaster, std::uint64_t id, const Handler& handler,
                        orv_gui::Window& window, orv_gui::App& app) {
  const std::vector<ToastEntry>& entries = toaster.read(app).entries();
  // Checked before the handler runs, so a second press during the exit does not repeat the action.
  const bool live = std::any_of(entries.begin(), entries.end(), [id](const ToastEntry& e) { return e.id == id && !e.leaving; });
  if (!live) {
    orv::log_debug(log_target, "toast {}: pressed while leaving", id);
    return;
  }
  if (handler && *handler) (*handler)(window, app);
  // The handler may have dismissed the toast itself; dismiss then finds no live entry and only
  // logs.
  toaster.update(app, [id](Toaster& t, Toaster::Cx& c) { t.dismiss(id, c); });
  window.refresh();
}

}  // namespace orv_tavu_component::feedback::toast
