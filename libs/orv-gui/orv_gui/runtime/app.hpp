// The application context: entities, globals, observers and events, deferred calls, executors,
// timers and the quit route. Callbacks receive an App&; inside an entity's update they receive
// its Context<T>, which is an App with the entity at hand. AsyncApp is the handle a task keeps
// across awaits; its calls fail with "app was released" or "app is quitting" instead of stopping.
//
// Timing: notify, emit, global changes and releases raised inside an update are queued and
// delivered after the outermost update returns, in the order raised; what handlers raise joins
// the same flush. Outside any update a notify, emit or global change flushes at once. Tasks
// spawned anywhere start in a later turn of the foreground queue.
#pragma once

#include <orv_gui/runtime/clock.hpp>
#include <orv_gui/runtime/detail/app_state.hpp>
#include <orv_gui/runtime/entity.hpp>
#include <orv_gui/runtime/scheduler.hpp>
#include <orv_gui/runtime/subscription.hpp>
#include <orv_gui/runtime/task.hpp>

#include <orv/result.hpp>
#include <orv/stop.hpp>

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace orv_gui {

class AsyncApp;

// An entity type T declares the events it emits by deriving from EventEmitter<E> (once per E).
template <typename E>
struct EventEmitter {};
template <typename T, typename E>
concept Emits = std::is_base_of_v<EventEmitter<E>, T>;

namespace detail {
template <typename R>
struct BackgroundCell {
  std::mutex m;
  std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
  std::optional<Waker> waiter;

  template <typename... V>
  void set(V&&... v) {
    std::unique_lock lock(m);
    if constexpr (std::is_void_v<R>) value.emplace(true);
    else value.emplace(std::forward<V>(v)...);
    std::optional<Waker> w = std::move(waiter);
    waiter.reset();
    lock.unlock();
    if (w) std::move(*w).wake();
  }
};

template <typename R>
struct BackgroundAwaiter {
  std::shared_ptr<BackgroundCell<R>> cell;
  bool await_ready() {
    std::lock_guard lock(cell->m);
    return cell->value.has_value();
  }
  template <typename P>
  bool await_suspend(std::coroutine_handle<P> h) {
    std::lock_guard lock(cell->m);
    if (cell->value) return false;
    cell->waiter = make_waker(h, root_of(h));
    return true;
  }
  R await_resume() {
    std::lock_guard lock(cell->m);
    if constexpr (!std::is_void_v<R>) return std::move(*cell->value);
  }
};

// The awaiters are named locals: g++ 12 destroys a temporary awaiter inside `co_return co_await`
// twice.
template <typename R>
Task<R> await_background(std::shared_ptr<BackgroundCell<R>> cell) {
  BackgroundAwaiter<R> awaiter{std::move(cell)};
  R value = co_await awaiter;
  co_return value;
}
inline Task<void> await_background_void(std::shared_ptr<BackgroundCell<void>> cell) {
  BackgroundAwaiter<void> awaiter{std::move(cell)};
  co_await awaiter;
}

// Ends an update when it leaves scope, also when the closure throws.
struct UpdateScope {
  AppState* s;
  EntityCell* cell;
  ~UpdateScope() {
    if (cell) s->end_update(*cell);
    else s->end_app_update();
  }
};
}  // namespace detail

// Runs work on the foreground thread.
class ForegroundExecutor {
 public:
  explicit ForegroundExecutor(std::shared_ptr<Scheduler> s) : s_(std::move(s)) {}
  // Starts `t` in a later turn of the queue; the returned handle cancels it when dropped.
  template <typename T>
  Task<T> spawn(Task<T> t, orv::SourcePlace where = {}) const {
    return detail::start_root(s_, std::move(t), where);
  }
  Timer timer(Duration d) const { return Timer(s_, s_->now() + d); }
  Instant now() const { return s_->now(); }

 private:
  std::shared_ptr<Scheduler> s_;
};

// Runs blocking work on the pool; the job gets copies, never entities.
class BackgroundExecutor {
 public:
  explicit BackgroundExecutor(std::shared_ptr<Scheduler> s) : s_(std::move(s)) {}
  // The job starts at once; the task yields its value on the foreground. Dropping the task only
  // drops the value: the job runs to its end.
  template <typename F>
  auto spawn(F&& f, orv::SourcePlace where = {}) const {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto cell = std::make_shared<detail::BackgroundCell<R>>();
    s_->spawn_background(
        [cell, f = std::forward<F>(f)]() mutable {
          if constexpr (std::is_void_v<R>) {
            f();
            cell->set();
          } else {
            cell->set(f());
          }
        },
        fmt::format("{}:{}", where.file ? where.file : "?", where.line));
    if constexpr (std::is_void_v<R>) return detail::await_background_void(std::move(cell));
    else return detail::await_background<R>(std::move(cell));
  }

 private:
  std::shared_ptr<Scheduler> s_;
};

class App {
 public:
  explicit App(detail::AppState* s) : s_(s) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- entities ---
  // build(Context<T>&) returns the value; the constructor runs as an update of the new entity.
  template <typename T, typename F>
  Entity<T> new_entity(F&& build) {
    return insert_entity(reserve_entity<T>(), std::forward<F>(build));
  }
  template <typename T>
  Reservation<T> reserve_entity() {
    return Reservation<T>(Entity<T>(s_->new_cell(typeid(T))));
  }
  template <typename T, typename F>
  Entity<T> insert_entity(Reservation<T> r, F&& build);

  // Runs f(App&) as an update: effects raised inside are delivered when it returns.
  template <typename F>
  decltype(auto) update(F&& f) {
    s_->begin_app_update();
    detail::UpdateScope scope{s_, nullptr};
    return std::forward<F>(f)(*this);
  }

  void notify(EntityId id) { s_->push_effect(detail::Effect{detail::Effect::Kind::Notify, id, nullptr, {}}); }

  // f(Entity<T>, App&) after each notify of `e`.
  template <typename T, typename F>
  Subscription observe(const Entity<T>& e, F&& f) {
    auto h = std::make_shared<detail::ObserverHandler>();
    h->fn = [weak = e.downgrade(), f = std::forward<F>(f)](App& cx) mutable {
      auto strong = weak.upgrade();
      if (!strong) return false;
      f(std::move(*strong), cx);
      return true;
    };
    s_->observers[e.entity_id()].push_back(h);
    return Subscription(h);
  }

  // f(Entity<T>, const E&, App&) once per emit of an E by `e`.
  template <typename E, typename T, typename F>
    requires Emits<T, E>
  Subscription subscribe(const Entity<T>& e, F&& f) {
    auto h = std::make_shared<detail::EventHandler>();
    h->event = &typeid(E);
    h->fn = [weak = e.downgrade(), f = std::forward<F>(f)](App& cx, const std::any& ev) mutable {
      auto strong = weak.upgrade();
      if (!strong) return false;
      f(std::move(*strong), *std::any_cast<E>(&ev), cx);
      return true;
    };
    s_->subscribers[e.entity_id()].push_back(h);
    return Subscription(h);
  }

  // f(T& value, App&) when `e` is released, before its value is dropped.
  template <typename T, typename F>
  Subscription observe_release(const Entity<T>& e, F&& f) {
    auto h = std::make_shared<detail::ReleaseHandler>();
    h->fn = [f = std::forward<F>(f)](void* v, App& cx) mutable { f(*static_cast<T*>(v), cx); };
    s_->release_handlers[e.entity_id()].push_back(h);
    return Subscription(h);
  }

  // --- globals: application-wide values looked up by type, replaced whole ---
  template <typename G>
  void set_global(G value) {
    s_->set_global(typeid(G), std::unique_ptr<void, void (*)(void*)>(new G(std::move(value)), [](void* p) {
                     delete static_cast<G*>(p);
                   }));
  }
  // A missing global is a broken rule.
  template <typename G>
  const G& global() const {
    void* p = s_->global_ptr(typeid(G));
    if (!p) s_->missing_global(typeid(G));
    return *static_cast<const G*>(p);
  }
  template <typename G>
  const G* try_global() const {
    return static_cast<const G*>(s_->global_ptr(typeid(G)));
  }
  template <typename G>
  bool has_global() const {
    return try_global<G>() != nullptr;
  }
  // f(G&, App&) in place; global observers run afterwards.
  template <typename G, typename F>
  decltype(auto) update_global(F&& f) {
    detail::GlobalSlot& slot = s_->lease_global(typeid(G));
    s_->begin_app_update();
    struct End {
      detail::AppState* s;
      ~End() {
        s->unlease_global(typeid(G));
        s->push_effect(detail::Effect{detail::Effect::Kind::Global, 0, &typeid(G), {}});
        s->end_app_update();
      }
    } end{s_};
    return std::forward<F>(f)(*static_cast<G*>(slot.value.get()), *this);
  }
  // The value, created with its default constructor on first use.
  template <typename G>
  const G& global_or_default() {
    if (!has_global<G>()) set_global<G>(G{});
    return global<G>();
  }
  template <typename G, typename F>
  decltype(auto) update_default_global(F&& f) {
    if (!has_global<G>()) set_global<G>(G{});
    return update_global<G>(std::forward<F>(f));
  }
  // f(App&) after each set or update of G.
  template <typename G, typename F>
  Subscription observe_global(F&& f) {
    auto h = std::make_shared<detail::ObserverHandler>();
    h->fn = [f = std::forward<F>(f)](App& cx) mutable {
      f(cx);
      return true;
    };
    s_->global_observers[std::type_index(typeid(G))].push_back(h);
    return Subscription(h);
  }

  // Runs f once the current flush of effects is over.
  void defer(std::move_only_function<void(App&)> f);

  // --- executors and time ---
  ForegroundExecutor foreground_executor() const { return ForegroundExecutor(s_->scheduler); }
  BackgroundExecutor background_executor() const { return BackgroundExecutor(s_->scheduler); }
  // f(AsyncApp) -> Task<R>; f is kept alive with the task, so its captures may be used in it.
  template <typename F>
  auto spawn(F&& f, orv::SourcePlace where = {});
  template <typename F>
  auto background_spawn(F&& f, orv::SourcePlace where = {}) const {
    return background_executor().spawn(std::forward<F>(f), where);
  }
  Timer timer(Duration d) const { return Timer(s_->scheduler, s_->scheduler->now() + d); }
  Instant now() const { return s_->scheduler->now(); }
  AsyncApp to_async() const;

  // --- quit ---
  // Runs the quit hooks in registration order, awaits their tasks (at most 5 s), then releases
  // every entity (release callbacks run) and ends the loop.
  void quit() { s_->quit(); }
  bool is_quitting() const { return s_->quitting; }
  bool is_released() const { return s_->released; }
  Subscription on_app_quit(std::function<Task<void>(App&)> f, orv::SourcePlace where = {});

  // --- desktop requests and preferences held for the program ---
  Subscription on_open_urls(std::function<void(const std::vector<std::string>&, App&)> f);
  void open_urls(std::vector<std::string> urls);
  void set_appearance_preference(AppearancePreference p) { s_->appearance_preference = p; }
  AppearancePreference appearance_preference() const { return s_->appearance_preference; }
  void set_desktop_appearance(Appearance a) { s_->desktop_appearance = a; }
  Appearance desktop_appearance() const { return s_->desktop_appearance; }
  void set_reduce_motion(bool on) { s_->reduce_motion = on; }
  bool reduce_motion() const { return s_->reduce_motion; }
  const std::shared_ptr<AssetSource>& asset_source() const { return s_->assets; }
  // Notifies delivered so far to each live entity, by entity id (for the inspection dump).
  std::vector<std::pair<EntityId, uint64_t>> notify_counts() const;

  App& app() { return *this; }
  detail::AppState& state() const { return *s_; }

 protected:
  detail::AppState* s_;
};

// The context inside an update of (or the construction of) one entity.
template <typename T>
class Context : public App {
 public:
  Context(detail::AppState* s, WeakEntity<T> self, EntityId id) : App(s), self_(std::move(self)), id_(id) {}

  EntityId entity_id() const { return id_; }
  const WeakEntity<T>& weak_entity() const { return self_; }
  Entity<T> entity() const {
    auto e = self_.upgrade();
    ORV_ASSERT(e.has_value(), "an entity's context outlived the entity");
    return *e;
  }

  void notify() { App::notify(id_); }

  template <typename E>
    requires Emits<T, E>
  void emit(E event) {
    s_->push_effect(detail::Effect{detail::Effect::Kind::Emit, id_, &typeid(E), std::any(std::move(event))});
  }

  // f(T&, Entity<U>, Context<T>&) after each notify of `e`, while this entity lives.
  template <typename U, typename F>
  Subscription observe(const Entity<U>& e, F&& f) {
    auto h = std::make_shared<detail::ObserverHandler>();
    h->fn = [self = self_, weak = e.downgrade(), f = std::forward<F>(f)](App& cx) mutable {
      auto me = self.upgrade();
      auto other = weak.upgrade();
      if (!me || !other) return false;
      me->update(cx, [&](T& v, Context<T>& c) { f(v, std::move(*other), c); });
      return true;
    };
    s_->observers[e.entity_id()].push_back(h);
    return Subscription(h);
  }

  // f(T&, Entity<U>, const E&, Context<T>&) per emit of `e`, while both entities live.
  template <typename E, typename U, typename F>
    requires Emits<U, E>
  Subscription subscribe(const Entity<U>& e, F&& f) {
    auto h = std::make_shared<detail::EventHandler>();
    h->event = &typeid(E);
    h->fn = [self = self_, weak = e.downgrade(), f = std::forward<F>(f)](App& cx, const std::any& ev) mutable {
      auto me = self.upgrade();
      auto other = weak.upgrade();
      if (!me || !other) return false;
      me->update(cx, [&](T& v, Context<T>& c) { f(v, std::move(*other), *std::any_cast<E>(&ev), c); });
      return true;
    };
    s_->subscribers[e.entity_id()].push_back(h);
    return Subscription(h);
  }

  // f(T&, Context<T>&) after each set or update of G, while this entity lives.
  template <typename G, typename F>
  Subscription observe_global(F&& f) {
    auto h = std::make_shared<detail::ObserverHandler>();
    h->fn = [self = self_, f = std::forward<F>(f)](App& cx) mutable {
      auto me = self.upgrade();
      if (!me) return false;
      me->update(cx, [&](T& v, Context<T>& c) { f(v, c); });
      return true;
    };
    s_->global_observers[std::type_index(typeid(G))].push_back(h);
    return Subscription(h);
  }

  // f(T&, App&) when this entity is released.
  template <typename F>
  Subscription on_release(F&& f) {
    auto h = std::make_shared<detail::ReleaseHandler>();
    h->fn = [f = std::forward<F>(f)](void* v, App& cx) mutable { f(*static_cast<T*>(v), cx); };
    s_->release_handlers[id_].push_back(h);
    return Subscription(h);
  }

  // f(WeakEntity<T>, AsyncApp) -> Task<R>.
  template <typename F>
  auto spawn(F&& f, orv::SourcePlace where = {});

  // f(T&, Context<T>&) -> Task<void> when the app quits, while this entity lives.
  template <typename F>
  Subscription on_app_quit(F&& f, orv::SourcePlace where = {}) {
    return App::on_app_quit(
        [self = self_, f = std::forward<F>(f)](App& cx) mutable -> Task<void> {
          auto me = self.upgrade();
          if (!me) return Task<void>::ready();
          return me->update(cx, [&](T& v, Context<T>& c) { return f(v, c); });
        },
        where);
  }

 private:
  WeakEntity<T> self_;
  EntityId id_;
};

// The application handle a task holds across awaits.
class AsyncApp {
 public:
  explicit AsyncApp(std::weak_ptr<detail::AppState> s) : s_(std::move(s)) {}

  // f(App&) inside an update; "app was released" or "app is quitting" otherwise.
  template <typename F>
  auto update(F&& f) const -> orv::Result<std::invoke_result_t<F, App&>> {
    auto s = s_.lock();
    if (!s || s->released) return orv::fail(orv::ErrorKind::Other, "app was released");
    if (s->quitting) return orv::fail(orv::ErrorKind::Other, "app is quitting");
    if constexpr (std::is_void_v<std::invoke_result_t<F, App&>>) {
      s->app->update(std::forward<F>(f));
      return {};
    } else {
      return s->app->update(std::forward<F>(f));
    }
  }

  // f(T&, Context<T>&) on a weakly held entity: "entity released", then the app's failures.
  template <typename T, typename F>
  auto update_entity(const WeakEntity<T>& e, F&& f) const
      -> orv::Result<std::invoke_result_t<F, T&, Context<T>&>> {
    auto strong = e.upgrade();
    if (!strong) return orv::fail(entity_released());
    return update([&](App& cx) { return strong->update(cx, std::forward<F>(f)); });
  }

  // A timer of a released app never fires.
  Timer timer(Duration d) const {
    auto s = s_.lock();
    ORV_ASSERT(s != nullptr, "a timer was asked of a released app");
    return Timer(s->scheduler, s->scheduler->now() + d);
  }
  orv::Result<Instant> now() const {
    auto s = s_.lock();
    if (!s || s->released) return orv::fail(orv::ErrorKind::Other, "app was released");
    return s->scheduler->now();
  }
  // The job runs on the pool; the task yields its value here.
  template <typename F>
  auto background_spawn(F&& f, orv::SourcePlace where = {}) const {
    auto s = s_.lock();
    ORV_ASSERT(s != nullptr, "background work was asked of a released app");
    return BackgroundExecutor(s->scheduler).spawn(std::forward<F>(f), where);
  }
  bool is_released() const {
    auto s = s_.lock();
    return !s || s->released;
  }

 private:
  std::weak_ptr<detail::AppState> s_;
};

// --- definitions that need the whole context ---

inline AsyncApp App::to_async() const { return AsyncApp(s_->weak_from_this()); }

template <typename F>
auto App::spawn(F&& f, orv::SourcePlace where) {
  using Fn = std::decay_t<F>;
  auto holder = std::make_shared<Fn>(std::forward<F>(f));
  auto task = (*holder)(to_async());
  return detail::start_root(s_->scheduler, std::move(task), where, std::shared_ptr<void>(holder));
}

template <typename T>
template <typename F>
auto Context<T>::spawn(F&& f, orv::SourcePlace where) {
  using Fn = std::decay_t<F>;
  auto holder = std::make_shared<Fn>(std::forward<F>(f));
  auto task = (*holder)(self_, to_async());
  return detail::start_root(s_->scheduler, std::move(task), where, std::shared_ptr<void>(holder));
}

template <typename T, typename F>
Entity<T> App::insert_entity(Reservation<T> r, F&& build) {
  Entity<T> e = std::move(r.entity_);
  detail::EntityCell& cell = *e.cell();
  ORV_ASSERT(!cell.value, "an entity was inserted twice");
  s_->begin_app_update();
  {
    detail::UpdateScope scope{s_, nullptr};
    Context<T> cx(s_, e.downgrade(), cell.id);
    T* value = new T(std::forward<F>(build)(cx));
    cell.value = std::unique_ptr<void, void (*)(void*)>(value, [](void* p) { delete static_cast<T*>(p); });
  }
  return e;
}

template <typename T>
const T& Entity<T>::read(const App& cx) const {
  cx.state().check_readable(*cell_);
  return *static_cast<const T*>(cell_->value.get());
}

template <typename T>
template <typename F>
decltype(auto) Entity<T>::update(App& cx, F&& f) const {
  detail::AppState& s = cx.state();
  s.begin_update(*cell_);
  detail::UpdateScope scope{&s, cell_.get()};
  Context<T> ecx(&s, WeakEntity<T>(cell_), cell_->id);
  return std::forward<F>(f)(*static_cast<T*>(cell_->value.get()), ecx);
}

template <typename T>
template <typename F>
auto WeakEntity<T>::update(App& cx, F&& f) const {
  using R = std::invoke_result_t<F, T&, Context<T>&>;
  auto strong = upgrade();
  if (!strong) return orv::Result<R>(orv::fail(entity_released()));
  if constexpr (std::is_void_v<R>) {
    strong->update(cx, std::forward<F>(f));
    return orv::Result<R>();
  } else {
    return orv::Result<R>(strong->update(cx, std::forward<F>(f)));
  }
}

template <typename T>
template <typename F>
auto WeakEntity<T>::read_with(App& cx, F&& f) const {
  using R = std::invoke_result_t<F, const T&, App&>;
  auto strong = upgrade();
  if (!strong) return orv::Result<R>(orv::fail(entity_released()));
  if constexpr (std::is_void_v<R>) {
    std::forward<F>(f)(strong->read(cx), cx);
    return orv::Result<R>();
  } else {
    return orv::Result<R>(std::forward<F>(f)(strong->read(cx), cx));
  }
}

}  // namespace orv_gui
