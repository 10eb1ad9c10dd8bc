/*
 * Holds the state behind the app context: entity cells, globals, handler lists and one queue of
 * effects. An update raises update_depth and effects raised meanwhile wait in the queue; when the
 * outermost update ends, flush delivers them in order and then runs the deferred calls. The state
 * belongs to one foreground thread, and work that must not run in the middle of something is
 * posted to the scheduler for a later turn. Quitting runs the hooks, waits for their tasks within
 * a bound, then tears down entities before globals and ends the platform loop.
 */
#include <orv_gui/runtime/app.hpp>
#include <orv_gui/runtime/application.hpp>
#include <orv_gui/runtime/platform.hpp>
#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_handle.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cxxabi.h>

namespace orv_gui {

namespace detail {

namespace {
constexpr const char* kTarget = "orv_gui::app";
constexpr Duration kQuitBound = std::chrono::seconds(5);

std::string place_text(const orv::SourcePlace& p) {
  return fmt::format("{}:{}", p.file ? p.file : "?", p.line);
}

// Wraps one quit task and counts down a counter shared by all of them. With three tasks it goes 3,
// 2, 1, 0, and the watcher that reaches 0 posts finish_quit.
Task<void> watch_quit_task(Task<void> t, std::weak_ptr<AppState> weak, std::shared_ptr<size_t> left) {
  co_await std::move(t);
  if (--*left != 0) co_return;
  // Finishing tears down every task, this one too: leave that to a later turn.
  if (auto s = weak.lock()) s->scheduler->post([weak] {
      if (auto s2 = weak.lock()) s2->finish_quit();
    });
}

}  // namespace

std::string type_name(const std::type_info& t) {
  int status = 0;
  // The demangler allocates its result with malloc, hence the free below; if it fails, the mangled
  // name is used.
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : t.name();
  std::free(d);
  return out;
}

// Handles may outlive the app. Teardown sets cell.app to null, so a late drop does nothing.
void entity_strong_dropped(EntityCell& cell) {
  if (cell.app) cell.app->strong_dropped(cell);
}

AppState::AppState(Clock clock)
    : app(std::make_unique<App>(this)),
      scheduler(std::make_shared<Scheduler>(std::move(clock))),
      foreground(std::this_thread::get_id()) {}

AppState::~AppState() {
  if (!released) release_everything();
  scheduler->close();
  // Cells still held by handles carry a raw pointer to this state, so it is cleared before the
  // state goes.
  for (auto& [id, cell] : entities) cell->app = nullptr;
}

void AppState::check_foreground() const {
  if (std::this_thread::get_id() != foreground) orv::stop("entity code ran off the foreground thread");
}

// The cell starts without a value, which insert_entity fills in later. Until then begin_update and
// check_readable refuse it.
std::shared_ptr<EntityCell> AppState::new_cell(const std::type_info& type) {
  check_foreground();
  ORV_ASSERT(!released, "an entity was created after its app was released");
  auto cell = std::make_shared<EntityCell>();
  cell->id = next_entity++;
  cell->type = &type;
  cell->app = this;
  entities.emplace(cell->id, cell);
  return cell;
}

void AppState::begin_update(EntityCell& cell) {
  check_foreground();
  // Tested before the empty value below, because a release empties the value too and the message
  // would then blame a missing insert.
  if (cell.app == nullptr || cell.released) {
    orv::stop(fmt::format("entity {} ({}) was updated after it was released", cell.id, type_name(*cell.type)));
  }
  if (!cell.value) orv::stop(fmt::format("entity {} ({}) was used before it was inserted", cell.id, type_name(*cell.type)));
  if (cell.leased) orv::stop(fmt::format("entity {} ({}) is already being updated", cell.id, type_name(*cell.type)));
  // The lease makes a nested update or a read of the same entity stop, so the T& given to the
  // closure has no second user through these calls.
  cell.leased = true;
  ++update_depth;
}

void AppState::end_update(EntityCell& cell) {
  cell.leased = false;
  end_app_update();
}

void AppState::end_app_update() {
  // Only the outermost update flushes: depth 2 to 1 does nothing, 1 to 0 does. An update made by a
  // handler also returns to 0, but flushing is set then and the running loop picks up its effects.
  if (--update_depth == 0 && !flushing) flush();
}

void AppState::check_readable(const EntityCell& cell) const {
  check_foreground();
  if (cell.app == nullptr || cell.released) {
    orv::stop(fmt::format("entity {} ({}) was read after it was released", cell.id, type_name(*cell.type)));
  }
  if (!cell.value) orv::stop(fmt::format("entity {} ({}) was used before it was inserted", cell.id, type_name(*cell.type)));
  if (cell.leased) {
    orv::stop(fmt::format("entity {} ({}) cannot be read during its own update", cell.id, type_name(*cell.type)));
  }
}

void AppState::push_effect(Effect e) {
  check_foreground();
  if (tearing_down) return;
  effects.push_back(std::move(e));
  if (update_depth == 0 && !flushing) flush();
}

void AppState::strong_dropped(EntityCell& cell) {
  if (tearing_down || cell.released) return;
  check_foreground();
  // Queued directly, since push_effect would flush on the spot when no update is running.
  effects.push_back(Effect{Effect::Kind::Release, cell.id, nullptr, {}});
  // A handle may go in the middle of anything; the release waits for a calm moment.
  if (update_depth == 0 && !flushing) post_flush();
}

void AppState::post_flush() {
  // Many drops in one turn share a single posted flush. The flag is cleared before that flush
  // starts, so later drops can post another.
  if (flush_posted) return;
  flush_posted = true;
  scheduler->post([weak = weak_from_this()] {
    if (auto s = weak.lock()) {
      s->flush_posted = false;
      if (s->update_depth == 0 && !s->flushing) s->flush();
    }
  });
}

void AppState::flush() {
  if (flushing) return;
  flushing = true;
  for (;;) {
    while (!effects.empty()) {
      Effect e = std::move(effects.front());
      effects.pop_front();
      apply(e);
    }
    if (deferred.empty()) break;
    // The batch is taken out first, so a call deferred by one of these functions lands in the next
    // batch. Effects they raise are delivered after the whole batch has run, before any newer
    // deferred call.
    auto batch = std::move(deferred);
    deferred.clear();
    for (auto& f : batch) f(*app);
  }
  flushing = false;
}

void AppState::apply(Effect& e) {
  switch (e.kind) {
    case Effect::Kind::Notify:
      if (entities.contains(e.id)) ++notify_counts[e.id];
      if (window_notify_hook) window_notify_hook(e.id);
      deliver(observers, e.id, [&](ObserverHandler& h) { return h.fn(*app); });
      break;
    case Effect::Kind::Emit:
      // A handler for another event type is passed over with true, the same answer as one that
      // ran; handlers return false when an entity they need is gone.
      deliver(subscribers, e.id, [&](EventHandler& h) { return *h.event != *e.type || h.fn(*app, e.event); });
      break;
    case Effect::Kind::Global:
      deliver(global_observers, std::type_index(*e.type), [&](ObserverHandler& h) { return h.fn(*app); });
      break;
    case Effect::Kind::Release:
      release_entity(e.id);
      break;
  }
}

void AppState::release_entity(EntityId id) {
  auto it = entities.find(id);
  if (it == entities.end()) return;
  std::shared_ptr<EntityCell> cell = it->second;
  // The queued effect is only a request. The count is read again here, and an entity that has
  // strong handles stays. A second request for a released id finds no entry above.
  if (cell->strong.load() != 0) return;
  // From here reads and updates through handles stop, which is why the release hooks get the raw
  // value pointer instead.
  cell->released = true;
  entities.erase(it);
  notify_counts.erase(id);
  observers.erase(id);
  subscribers.erase(id);
  std::vector<std::shared_ptr<ReleaseHandler>> hooks;
  if (auto rh = release_handlers.find(id); rh != release_handlers.end()) {
    hooks = std::move(rh->second);
    release_handlers.erase(rh);
  }
  if (cell->value) {
    for (auto& h : hooks) {
      if (h->alive) h->fn(cell->value.get(), *app);
    }
  }
  // The value's own handles go now, which may queue further releases.
  auto value = std::move(cell->value);
  value.reset();
}

void* AppState::global_ptr(const std::type_info& t) const {
  auto it = globals.find(std::type_index(t));
  if (it == globals.end()) return nullptr;
  if (it->second.leased) orv::stop(fmt::format("the global {} cannot be read during its own update", type_name(t)));
  return it->second.value.get();
}

void AppState::set_global(const std::type_info& t, std::unique_ptr<void, void (*)(void*)> value) {
  check_foreground();
  auto& slot = globals[std::type_index(t)];
  if (slot.leased) orv::stop(fmt::format("the global {} was set during its own update", type_name(t)));
  // The old value is destroyed after the new one is in place, so code run by its destructor finds
  // the slot already filled.
  auto old = std::move(slot.value);
  slot.value = std::move(value);
  old.reset();
  push_effect(Effect{Effect::Kind::Global, 0, &t, {}});
}

GlobalSlot& AppState::lease_global(const std::type_info& t) {
  check_foreground();
  auto it = globals.find(std::type_index(t));
  if (it == globals.end() || !it->second.value) missing_global(t);
  if (it->second.leased) orv::stop(fmt::format("the global {} is already being updated", type_name(t)));
  it->second.leased = true;
  return it->second;
}

// update_global calls this before it ends its update, so the observers flushed at that point can
// read the global again.
void AppState::unlease_global(const std::type_info& t) {
  auto it = globals.find(std::type_index(t));
  if (it != globals.end()) it->second.leased = false;
}

void AppState::missing_global(const std::type_info& t) const {
  orv::stop(fmt::format("the global {} is not set", type_name(t)));
}

void AppState::quit() {
  check_foreground();
  if (quitting || released) return;
  quitting = true;
  // The hooks run in a later turn, never inside the update that asked to quit.
  scheduler->post([weak = weak_from_this()] {
    auto s = weak.lock();
    if (!s || s->released) return;
    auto left = std::make_shared<size_t>(0);
    std::vector<std::pair<orv::SourcePlace, Task<void>>> tasks;
    // A copy, so a hook that registers another one does not change the list being walked. The
    // alive flag is shared, so a subscription ended by an earlier hook is still respected.
    auto hooks = s->quit_handlers;
    for (auto& h : hooks) {
      if (!h->alive) continue;
      Task<void> t = s->app->update([&](App& cx) { return h->fn(cx); });
      // Hooks whose task is empty or already done need no waiting and are left out of the count.
      if (t.valid() && !t.is_ready()) tasks.emplace_back(h->where, std::move(t));
    }
    if (tasks.empty()) {
      s->finish_quit();
      return;
    }
    *left = tasks.size();
    // The sites list keeps pointers to elements of quit_tasks_, so the vector must not reallocate
    // while it is filled.
    s->quit_tasks_.reserve(tasks.size());
    auto sites = std::make_shared<std::vector<std::pair<std::string, const Task<void>*>>>();
    for (auto& [where, t] : tasks) {
      auto watch = start_root(s->scheduler, watch_quit_task(std::move(t), weak, left), where);
      s->quit_tasks_.push_back(std::move(watch));
      sites->emplace_back(place_text(where), &s->quit_tasks_.back());
    }
    s->quit_timer_ = s->scheduler->add_timer(s->scheduler->now() + kQuitBound, [weak, sites] {
      auto s2 = weak.lock();
      // This check must come before sites is read: finish_quit clears quit_tasks_, and the
      // pointers in sites lead there.
      if (!s2 || s2->quit_finished_) return;
      std::string running;
      for (auto& [where, t] : *sites) {
        if (t->is_ready()) continue;
        if (!running.empty()) running += ", ";
        running += where;
      }
      orv::log_warn(kTarget, "gui: quit tasks still running after 5 s, quitting anyway: {}", running);
      s2->finish_quit();
    });
  });
}

void AppState::finish_quit() {
  // The last watcher, the timer or a quit without pending tasks can each get here; the first one
  // wins.
  if (quit_finished_) return;
  quit_finished_ = true;
  if (quit_timer_) scheduler->cancel_timer(*quit_timer_);
  quit_tasks_.clear();
  release_everything();
  if (platform) platform->quit();
}

void AppState::release_everything() {
  if (released) return;
  // Everything queued so far is delivered while every entity still lives.
  if (update_depth == 0 && !flushing) flush();
  // Release callbacks first, with every entity still usable; new entities join the round.
  std::vector<EntityId> handled_ids;
  // Each round takes the entities not handled yet. With 1 and 2 live, the first round covers both;
  // if 3 appears meanwhile, the next takes just 3, and the one after finds none and ends.
  for (;;) {
    std::vector<EntityId> ids;
    for (auto& [id, cell] : entities) {
      if (!std::binary_search(handled_ids.begin(), handled_ids.end(), id)) ids.push_back(id);
    }
    if (ids.empty()) break;
    std::sort(ids.begin(), ids.end());
    for (EntityId id : ids) {
      auto rh = release_handlers.find(id);
      auto cell = entities.find(id);
      if (rh != release_handlers.end() && cell != entities.end() && cell->second->value) {
        auto hooks = std::move(rh->second);
        release_handlers.erase(id);
        for (auto& h : hooks) {
          if (h->alive) app->update([&](App& cx) { h->fn(cell->second->value.get(), cx); });
        }
      }
      // Inserting at the upper bound keeps the list sorted, which the binary search above relies
      // on.
      handled_ids.insert(std::upper_bound(handled_ids.begin(), handled_ids.end(), id), id);
    }
    flush();
  }
  released = true;
  // From now on push_effect and strong_dropped return early, so destructors below cannot queue
  // more work.
  tearing_down = true;
  std::vector<std::shared_ptr<EntityCell>> cells;
  for (auto& [id, cell] : entities) cells.push_back(cell);
  std::sort(cells.begin(), cells.end(), [](auto& a, auto& b) { return a->id < b->id; });
  // All cells are marked before the first value dies, so a destructor that reaches for another
  // entity meets the released check, whichever of the two goes first.
  for (auto& c : cells) c->released = true;
  for (auto& c : cells) {
    auto v = std::move(c->value);
    v.reset();
  }
  observers.clear();
  subscribers.clear();
  release_handlers.clear();
  global_observers.clear();
  quit_handlers.clear();
  url_handlers.clear();
  effects.clear();
  deferred.clear();
  quit_tasks_.clear();
  scheduler->drop_kept();
  // Globals go after the entity values, whose destructors may still look them up.
  globals.clear();
  for (auto& c : cells) c->app = nullptr;
  entities.clear();
}

// Handles reach windows through the registry, which lives as one of the app's globals.
Window* find_window(AppState& s, WindowId id) { return s.app ? find_open_window(*s.app, id) : nullptr; }

}  // namespace detail

void Subscription::end() {
  // Only marks the handler as dead; its list may still hold it, and the loops here skip it by this
  // flag. Ending twice is harmless.
  if (auto h = h_.lock()) h->alive = false;
  h_.reset();
}

std::vector<std::pair<EntityId, uint64_t>> App::notify_counts() const {
  std::vector<std::pair<EntityId, uint64_t>> out(s_->notify_counts.begin(), s_->notify_counts.end());
  std::sort(out.begin(), out.end());
  return out;
}

void App::defer(std::move_only_function<void(App&)> f) {
  s_->check_foreground();
  s_->deferred.push_back(std::move(f));
  // Outside an update the call waits for a posted flush, so f does not run before defer returns.
  if (s_->update_depth == 0 && !s_->flushing) s_->post_flush();
}

Subscription App::on_app_quit(std::function<Task<void>(App&)> f, orv::SourcePlace where) {
  auto h = std::make_shared<detail::QuitHandler>();
  h->fn = std::move(f);
  h->where = where;
  s_->quit_handlers.push_back(h);
  return Subscription(h);
}

Subscription App::on_open_urls(std::function<void(const std::vector<std::string>&, App&)> f) {
  auto h = std::make_shared<detail::UrlHandler>();
  h->fn = std::move(f);
  s_->url_handlers.push_back(h);
  return Subscription(h);
}

void App::open_urls(std::vector<std::string> urls) {
  auto handlers = s_->url_handlers;
  // One update around all handlers, so the effects they raise are delivered together after the
  // last one. With no handler registered the URLs are dropped, not kept.
  update([&](App& cx) {
    for (auto& h : handlers) {
      if (h->alive) h->fn(urls, cx);
    }
  });
}

Application Application::headless() { return Application(headless_platform()); }

Application::Application(std::unique_ptr<Platform> platform, Clock clock)
    : state_(std::make_shared<detail::AppState>(std::move(clock))) {
  state_->platform = std::move(platform);
}

Application::~Application() {
  // The state is null in an application that was moved from.
  if (!state_) return;
  state_->release_everything();
  state_->scheduler->close();
}

Application& Application::with_assets(std::shared_ptr<AssetSource> source) {
  state_->assets = std::move(source);
  return *this;
}

void Application::run(std::move_only_function<void(App&)> launch) {
  ORV_ASSERT(state_->platform != nullptr, "an application without a platform was run");
  // The thread that runs the loop becomes the foreground thread, even if the application was built
  // on another one.
  state_->foreground = std::this_thread::get_id();
  auto* s = state_.get();
  state_->platform->run(*state_->scheduler, [s, launch = std::move(launch)]() mutable { s->app->update(launch); });
}

}  // namespace orv_gui
