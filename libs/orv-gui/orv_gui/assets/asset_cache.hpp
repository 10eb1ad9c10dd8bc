// The application-wide asset cache: values made by typed loaders (an image by path, an asset
// image, a diagram, a formula…), keyed by loader type and key. A key is loaded once per
// application, as a background job; every frame asks a hold for its state (loading, loaded or
// failed); the entry goes when its last hold is dropped, which is how images are released once no
// element shows them (element state keeps the holds).
//
// A loader type L gives `Key` (ordered), `Value`, and `static auto job(App&, const Key&)`: called
// on the foreground, it returns a callable run on the pool that yields `orv::Result<Value>`. The
// job gets copies, never entities.
#pragma once

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/runtime/entity.hpp>
#include <orv_gui/runtime/task.hpp>

#include <orv/result.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace orv_gui {

template <typename L>
concept AssetLoader = requires(App& app, const typename L::Key& key) {
  typename L::Value;
  { L::job(app, key)() } -> std::same_as<orv::Result<typename L::Value>>;
};

template <typename V>
struct AssetState {
  enum class Kind { Loading, Loaded, Failed };
  Kind kind = Kind::Loading;
  std::shared_ptr<const V> value;  // when loaded
  std::string error;               // when failed
  bool loading() const { return kind == Kind::Loading; }
  bool loaded() const { return kind == Kind::Loaded; }
  bool failed() const { return kind == Kind::Failed; }
};

namespace detail {

struct AssetCacheState;

template <typename L>
struct AssetEntry {
  using Key = typename L::Key;
  Key key;
  AssetState<typename L::Value> state;
  std::vector<EntityId> waiting;  // notified when the load ends, so their windows redraw
  std::weak_ptr<AssetCacheState> cache;
  ~AssetEntry();
};

struct AssetTableBase {
  virtual ~AssetTableBase() = default;
  virtual size_t live() const = 0;
};

template <typename L>
struct AssetTable : AssetTableBase {
  std::map<typename L::Key, std::weak_ptr<AssetEntry<L>>> entries;
  size_t loads = 0;  // loader jobs started, for tests ("two identical diagrams load once")
  size_t live() const override { return entries.size(); }
};

struct AssetCacheState {
  std::unordered_map<std::type_index, std::unique_ptr<AssetTableBase>> tables;
  std::function<void(App&)> on_loaded;  // the windows' redraw request, when one is installed

  template <typename L>
  AssetTable<L>& table() {
    auto& slot = tables[std::type_index(typeid(L))];
    if (!slot) slot = std::make_unique<AssetTable<L>>();
    return static_cast<AssetTable<L>&>(*slot);
  }
};

template <typename L>
AssetEntry<L>::~AssetEntry() {
  if (auto c = cache.lock()) {
    auto& t = c->template table<L>();
    auto it = t.entries.find(key);
    if (it != t.entries.end() && it->second.expired()) t.entries.erase(it);
  }
}

}  // namespace detail

// What an element keeps while it shows an asset; copies share the entry.
template <typename L>
class AssetHold {
 public:
  AssetHold() = default;
  explicit AssetHold(std::shared_ptr<detail::AssetEntry<L>> e) : e_(std::move(e)) {}
  const AssetState<typename L::Value>& state() const { return e_->state; }
  const typename L::Key& key() const { return e_->key; }
  explicit operator bool() const { return e_ != nullptr; }
  void reset() { e_.reset(); }

 private:
  std::shared_ptr<detail::AssetEntry<L>> e_;
};

class AssetCache {
 public:
  AssetCache() : s_(std::make_shared<detail::AssetCacheState>()) {}

  // The entry for `key`, its load started as a background job the first time. `requester`, when
  // given, is notified once the load ends (the view that draws the asset).
  template <AssetLoader L>
  AssetHold<L> hold(App& app, const typename L::Key& key, std::optional<EntityId> requester = std::nullopt) const {
    auto& table = s_->template table<L>();
    if (auto it = table.entries.find(key); it != table.entries.end()) {
      if (auto e = it->second.lock()) {
        if (requester && e->state.loading()) e->waiting.push_back(*requester);
        return AssetHold<L>(std::move(e));
      }
    }
    auto e = std::make_shared<detail::AssetEntry<L>>();
    e->key = key;
    e->cache = s_;
    if (requester) e->waiting.push_back(*requester);
    table.entries[key] = e;
    ++table.loads;
    auto job = L::job(app, key);
    std::weak_ptr<detail::AssetEntry<L>> weak = e;
    std::weak_ptr<detail::AssetCacheState> cache = s_;
    // Detached: an entry released before its answer only makes the answer go unused.
    app.spawn([job = std::move(job), weak, cache](AsyncApp cx) mutable -> Task<void> {
      auto bg = cx.background_spawn(std::move(job));
      orv::Result<typename L::Value> r = co_await std::move(bg);
      auto entry = weak.lock();
      if (!entry) co_return;
      if (r) {
        entry->state.kind = AssetState<typename L::Value>::Kind::Loaded;
        entry->state.value = std::make_shared<const typename L::Value>(std::move(*r));
      } else {
        entry->state.kind = AssetState<typename L::Value>::Kind::Failed;
        entry->state.error = r.error().text();
      }
      std::vector<EntityId> waiting = std::move(entry->waiting);
      auto c = cache.lock();
      (void)cx.update([&](App& app) {
        for (EntityId id : waiting) app.notify(id);
        if (c && c->on_loaded) c->on_loaded(app);
      });
    }).detach();
    return AssetHold<L>(std::move(e));
  }

  // Loader jobs started for L, and the entries of L still held.
  template <typename L>
  size_t loads() const {
    return s_->template table<L>().loads;
  }
  template <typename L>
  size_t live() const {
    return s_->template table<L>().live();
  }
  size_t live_total() const {
    size_t n = 0;
    for (const auto& [_, t] : s_->tables) n += t->live();
    return n;
  }

  // Called after every finished load; the windows install their redraw here.
  void set_on_loaded(std::function<void(App&)> f) const { s_->on_loaded = std::move(f); }
  bool has_on_loaded() const { return bool(s_->on_loaded); }

 private:
  std::shared_ptr<detail::AssetCacheState> s_;
};

// The application's cache, made on first use.
inline const AssetCache& asset_cache(App& app) { return app.global_or_default<AssetCache>(); }

}  // namespace orv_gui
