// Entity handles. The framework owns every entity's value; code holds strong handles (the entity
// lives while one exists) and weak ones. Typed handles and type-erased ones with a checked
// downcast. Reading and updating go through the application context (app.hpp).
#pragma once

#include <orv/result.hpp>
#include <orv/stop.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>

namespace orv_gui {

class App;
template <typename T>
class Context;

// Unique for the run, never reused.
using EntityId = uint64_t;

namespace detail {
struct AppState;

struct EntityCell {
  EntityId id = 0;
  const std::type_info* type = nullptr;
  std::unique_ptr<void, void (*)(void*)> value{nullptr, nullptr};
  std::atomic<uint32_t> strong{0};
  bool leased = false;
  bool released = false;
  AppState* app = nullptr;  // cleared when the application goes
};

// Called when the last strong handle of a cell goes: the release is queued as an effect.
void entity_strong_dropped(EntityCell& cell);
// "Desk" for orv_ui::Desk; the readable name of a type for messages and logs.
std::string type_name(const std::type_info& t);
}  // namespace detail

template <typename T>
class Entity;
template <typename T>
class WeakEntity;
class AnyWeakEntity;

// A strong handle of any entity type.
class AnyEntity {
 public:
  AnyEntity() = default;
  explicit AnyEntity(std::shared_ptr<detail::EntityCell> cell) : cell_(std::move(cell)) {
    if (cell_) cell_->strong.fetch_add(1, std::memory_order_relaxed);
  }
  AnyEntity(const AnyEntity& o) : AnyEntity(o.cell_) {}
  AnyEntity(AnyEntity&& o) noexcept : cell_(std::move(o.cell_)) {}
  AnyEntity& operator=(AnyEntity o) noexcept {
    std::swap(cell_, o.cell_);
    return *this;
  }
  ~AnyEntity() { drop(); }

  explicit operator bool() const { return cell_ != nullptr; }
  EntityId entity_id() const { return cell_ ? cell_->id : 0; }
  const std::type_info& entity_type() const { return *cell_->type; }
  AnyWeakEntity downgrade() const;

  template <typename T>
  std::optional<Entity<T>> downcast() const;
  // The typed handle; a wrong type is a broken rule.
  template <typename T>
  Entity<T> expect() const;

  bool operator==(const AnyEntity& o) const { return cell_ == o.cell_; }

  detail::EntityCell* cell() const { return cell_.get(); }
  const std::shared_ptr<detail::EntityCell>& shared_cell() const { return cell_; }

 protected:
  friend class AnyWeakEntity;
  void drop() {
    if (!cell_) return;
    if (cell_->strong.fetch_sub(1, std::memory_order_acq_rel) == 1) detail::entity_strong_dropped(*cell_);
    cell_.reset();
  }
  std::shared_ptr<detail::EntityCell> cell_;
};

template <typename T>
class Entity : public AnyEntity {
 public:
  Entity() = default;
  explicit Entity(std::shared_ptr<detail::EntityCell> cell) : AnyEntity(std::move(cell)) {}

  WeakEntity<T> downgrade() const;

  // The value; reading an entity during its own update is a broken rule.
  const T& read(const App& cx) const;
  // Runs f(value, entity context) and returns its result. Effects raised inside are delivered
  // after the outermost update returns.
  template <typename F>
  decltype(auto) update(App& cx, F&& f) const;
};

// A weak handle of any entity type.
class AnyWeakEntity {
 public:
  AnyWeakEntity() = default;
  explicit AnyWeakEntity(std::weak_ptr<detail::EntityCell> cell) : cell_(std::move(cell)) {}

  // A strong handle while the entity lives.
  std::optional<AnyEntity> upgrade() const {
    auto c = cell_.lock();
    if (!c || c->released || c->app == nullptr) return std::nullopt;
    // A count that reached zero means the release is already queued.
    uint32_t n = c->strong.load(std::memory_order_relaxed);
    while (n != 0) {
      if (c->strong.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) {
        AnyEntity e;
        adopt(e, std::move(c));
        return e;
      }
    }
    return std::nullopt;
  }
  bool is_released() const { return !upgrade().has_value(); }
  EntityId entity_id() const {
    auto c = cell_.lock();
    return c ? c->id : 0;
  }
  bool operator==(const AnyWeakEntity& o) const { return !cell_.owner_before(o.cell_) && !o.cell_.owner_before(cell_); }

  template <typename T>
  std::optional<WeakEntity<T>> downcast() const;

 protected:
  // Takes over one count already added to the cell.
  static void adopt(AnyEntity& e, std::shared_ptr<detail::EntityCell> c) { e.cell_ = std::move(c); }
  std::weak_ptr<detail::EntityCell> cell_;
};

// The error of an update or read through a weak handle whose entity is gone.
inline orv::Error entity_released() { return orv::Error(orv::ErrorKind::Other, "entity released"); }

template <typename T>
class WeakEntity : public AnyWeakEntity {
 public:
  WeakEntity() = default;
  explicit WeakEntity(std::weak_ptr<detail::EntityCell> cell) : AnyWeakEntity(std::move(cell)) {}

  std::optional<Entity<T>> upgrade() const {
    auto any = AnyWeakEntity::upgrade();
    if (!any) return std::nullopt;
    return Entity<T>(any->shared_cell());
  }

  // Fails with "entity released" when the entity is gone; otherwise as Entity::update.
  template <typename F>
  auto update(App& cx, F&& f) const;
  // Calls f(const value&, App&) and returns its result, or "entity released".
  template <typename F>
  auto read_with(App& cx, F&& f) const;
};

inline AnyWeakEntity AnyEntity::downgrade() const { return AnyWeakEntity(cell_); }

template <typename T>
std::optional<Entity<T>> AnyEntity::downcast() const {
  if (!cell_ || *cell_->type != typeid(T)) return std::nullopt;
  return Entity<T>(cell_);
}

template <typename T>
Entity<T> AnyEntity::expect() const {
  ORV_ASSERT(cell_ != nullptr, "an empty entity handle was downcast");
  if (*cell_->type != typeid(T)) {
    orv::stop("entity " + std::to_string(cell_->id) + " is a " + detail::type_name(*cell_->type) + ", not a " +
              detail::type_name(typeid(T)));
  }
  return Entity<T>(cell_);
}

template <typename T>
std::optional<WeakEntity<T>> AnyWeakEntity::downcast() const {
  auto c = cell_.lock();
  if (!c || *c->type != typeid(T)) return std::nullopt;
  return WeakEntity<T>(cell_);
}

template <typename T>
WeakEntity<T> Entity<T>::downgrade() const {
  return WeakEntity<T>(cell_);
}

// The handle of an entity whose value is built after the handle exists; use before insert is a
// broken rule. Dropped without insert, the slot is released.
template <typename T>
class Reservation {
 public:
  explicit Reservation(Entity<T> e) : entity_(std::move(e)) {}
  const Entity<T>& entity() const { return entity_; }
  EntityId entity_id() const { return entity_.entity_id(); }

 private:
  template <typename>
  friend class Context;
  friend class App;
  Entity<T> entity_;
};

}  // namespace orv_gui
