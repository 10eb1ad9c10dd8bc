// The application's state behind App, visible to the templates of app.hpp only.
#pragma once

#include <orv_gui/assets/asset_source.hpp>
#include <orv_gui/runtime/entity.hpp>
#include <orv_gui/runtime/scheduler.hpp>
#include <orv_gui/runtime/task.hpp>

#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace orv_gui {
class App;
class Platform;
enum class AppearancePreference { FollowDesktop, Light, Dark };
enum class Appearance { Light, Dark };
}  // namespace orv_gui

namespace orv_gui::detail {

// A registered callback; a subscription value that goes only marks it dead, and lists are
// compacted between deliveries.
struct Handler {
  bool alive = true;
  virtual ~Handler() = default;
};

// Returns false when the handler's own entity is gone, which ends it.
struct ObserverHandler : Handler {
  std::function<bool(App&)> fn;
};
struct EventHandler : Handler {
  const std::type_info* event = nullptr;
  std::function<bool(App&, const std::any&)> fn;
};
struct ReleaseHandler : Handler {
  std::function<void(void* value, App&)> fn;
};
struct QuitHandler : Handler {
  std::function<Task<void>(App&)> fn;
  orv::SourcePlace where;
};
struct UrlHandler : Handler {
  std::function<void(const std::vector<std::string>&, App&)> fn;
};

struct Effect {
  enum class Kind { Notify, Emit, Global, Release } kind;
  EntityId id = 0;
  const std::type_info* type = nullptr;
  std::any event;
};

struct GlobalSlot {
  std::unique_ptr<void, void (*)(void*)> value{nullptr, nullptr};
  bool leased = false;
};

struct AppState : std::enable_shared_from_this<AppState> {
  explicit AppState(Clock clock);
  ~AppState();

  std::unique_ptr<App> app;  // the context handed to callbacks
  std::shared_ptr<Scheduler> scheduler;
  std::unique_ptr<Platform> platform;
  std::shared_ptr<AssetSource> assets;
  std::thread::id foreground;

  EntityId next_entity = 1;
  std::unordered_map<EntityId, std::shared_ptr<EntityCell>> entities;
  int update_depth = 0;
  bool flushing = false;
  bool flush_posted = false;
  bool tearing_down = false;
  bool quitting = false;
  bool released = false;
  std::deque<Effect> effects;
  std::vector<std::move_only_function<void(App&)>> deferred;

  std::unordered_map<EntityId, std::vector<std::shared_ptr<ObserverHandler>>> observers;
  std::unordered_map<EntityId, std::vector<std::shared_ptr<EventHandler>>> subscribers;
  std::unordered_map<EntityId, std::vector<std::shared_ptr<ReleaseHandler>>> release_handlers;
  // Notifies delivered so far per live entity (the inspection dump reads them).
  std::unordered_map<EntityId, uint64_t> notify_counts;
  std::unordered_map<std::type_index, std::vector<std::shared_ptr<ObserverHandler>>> global_observers;
  std::unordered_map<std::type_index, GlobalSlot> globals;
  std::vector<std::shared_ptr<QuitHandler>> quit_handlers;
  std::vector<std::shared_ptr<UrlHandler>> url_handlers;

  // Windows whose last frame rendered or read the entity mark themselves dirty through this.
  std::function<void(EntityId)> window_notify_hook;

  AppearancePreference appearance_preference = AppearancePreference::FollowDesktop;
  Appearance desktop_appearance = Appearance::Light;
  bool reduce_motion = false;

  // --- used by the templates ---
  void check_foreground() const;
  std::shared_ptr<EntityCell> new_cell(const std::type_info& type);
  void begin_update(EntityCell& cell);
  void end_update(EntityCell& cell);
  void check_readable(const EntityCell& cell) const;
  void begin_app_update() { ++update_depth; }
  void end_app_update();
  void push_effect(Effect e);
  void strong_dropped(EntityCell& cell);
  void flush();
  void post_flush();
  void* global_ptr(const std::type_info& t) const;
  void set_global(const std::type_info& t, std::unique_ptr<void, void (*)(void*)> value);
  GlobalSlot& lease_global(const std::type_info& t);
  void unlease_global(const std::type_info& t);
  [[noreturn]] void missing_global(const std::type_info& t) const;

  // --- the quit route and teardown ---
  void quit();
  void finish_quit();
  void release_everything();

 private:
  void apply(Effect& e);
  void release_entity(EntityId id);
  bool quit_finished_ = false;
  std::vector<Task<void>> quit_tasks_;
  std::optional<Scheduler::TimerKey> quit_timer_;
};

template <typename Map, typename Key, typename Call>
void deliver(Map& map, const Key& key, Call&& call) {
  auto it = map.find(key);
  if (it == map.end()) return;
  auto& list = it->second;  // nodes stay put; only the vector's buffer may move
  size_t n = list.size();
  bool dead = false;
  for (size_t i = 0; i < n; ++i) {
    auto* h = list[i].get();
    if (!h->alive) {
      dead = true;
      continue;
    }
    if (!call(*h)) {
      h->alive = false;
      dead = true;
    }
  }
  if (dead) std::erase_if(list, [](const auto& h) { return !h->alive; });
}

}  // namespace orv_gui::detail
