// Actions: named values ("namespace::Name") that key bindings, menus and code dispatch along the
// focus path. Unit actions carry nothing; data-carrying actions build themselves from a JSON text.
// Every type is registered once, by full name, before the program's main work starts.
#pragma once

#include <orv/result.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace orv_gui {

class Action {
 public:
  virtual ~Action() = default;
  // The full name, "namespace::Name".
  virtual std::string_view name() const = 0;
  virtual std::type_index type() const = 0;
  // Equal exactly when the types are equal and, for data-carrying actions, the data too.
  virtual bool equals(const Action& other) const = 0;
  virtual std::unique_ptr<Action> clone() const = 0;
};

// An owned action with value semantics: copying it clones the action.
class BoxedAction {
 public:
  BoxedAction() = default;
  explicit BoxedAction(std::unique_ptr<Action> a) : a_(std::move(a)) {}
  template <typename A>
    requires std::is_base_of_v<Action, A>
  BoxedAction(A a) : a_(std::make_unique<A>(std::move(a))) {}  // NOLINT: implicit by design
  BoxedAction(const BoxedAction& o) : a_(o.a_ ? o.a_->clone() : nullptr) {}
  BoxedAction(BoxedAction&&) noexcept = default;
  BoxedAction& operator=(const BoxedAction& o) {
    if (this != &o) a_ = o.a_ ? o.a_->clone() : nullptr;
    return *this;
  }
  BoxedAction& operator=(BoxedAction&&) noexcept = default;

  explicit operator bool() const { return a_ != nullptr; }
  const Action& operator*() const { return *a_; }
  const Action* operator->() const { return a_.get(); }
  const Action* get() const { return a_.get(); }
  std::string_view name() const { return a_ ? a_->name() : std::string_view(); }
  template <typename A>
  const A* as() const {
    return a_ && a_->type() == std::type_index(typeid(A)) ? static_cast<const A*>(a_.get()) : nullptr;
  }
  bool operator==(const BoxedAction& o) const {
    if (!a_ || !o.a_) return !a_ && !o.a_;
    return a_->equals(*o.a_);
  }

 private:
  std::unique_ptr<Action> a_;
};

// The base of an action without data: `struct Save : UnitAction<Save> { static constexpr
// std::string_view action_name = "office::Save"; };` or the ORV_GUI_ACTION macro.
template <typename Self>
struct UnitAction : Action {
  std::string_view name() const override { return Self::action_name; }
  std::type_index type() const override { return typeid(Self); }
  bool equals(const Action& o) const override { return o.type() == type(); }
  std::unique_ptr<Action> clone() const override { return std::make_unique<Self>(static_cast<const Self&>(*this)); }
  // Any data is ignored.
  static orv::Result<BoxedAction> build(std::string_view /*json*/) { return BoxedAction(Self{}); }
};

// The base of an action with data. Self needs `action_name`, `operator==` and
// `static orv::Result<BoxedAction> build(std::string_view json)`.
template <typename Self>
struct DataAction : Action {
  std::string_view name() const override { return Self::action_name; }
  std::type_index type() const override { return typeid(Self); }
  bool equals(const Action& o) const override {
    return o.type() == type() && static_cast<const Self&>(*this) == static_cast<const Self&>(o);
  }
  std::unique_ptr<Action> clone() const override { return std::make_unique<Self>(static_cast<const Self&>(*this)); }
};

#define ORV_GUI_ACTION(Type, full_name)                              \
  struct Type : ::orv_gui::UnitAction<Type> {                        \
    static constexpr std::string_view action_name = full_name;       \
  }

// The registry of action types by full name. Registering is explicit (from init functions), since
// static registrars in static libraries are dropped by the linker.
class ActionRegistry {
 public:
  using Builder = std::function<orv::Result<BoxedAction>(std::string_view json)>;

  // The registry of the process.
  static ActionRegistry& global();

  // A second registration of one name with another type stops the program; of the same type, it
  // is a no-op.
  void add(std::string_view name, std::type_index type, Builder build);
  template <typename A>
  void add() {
    add(A::action_name, typeid(A), [](std::string_view json) { return A::build(json); });
  }

  bool contains(std::string_view name) const;
  // "no action named {name}" for a name never registered.
  orv::Result<BoxedAction> build(std::string_view name, std::string_view json = "null") const;
  // Every registered name, sorted.
  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::string name;
    std::type_index type;
    Builder build;
  };
  std::vector<Entry> entries_;  // sorted by name
};

}  // namespace orv_gui
