// Views: entities that render themselves. A view type T has
//     AnyElement render(Window& window, Context<T>& cx);
// with mutable access to itself and the window. AnyView is the type-erased strong handle of a
// view (with its render entry), AnyWeakView its weak form; the window renders its root view and
// embedded views through render_view().
#pragma once

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/elements/element.hpp>
#include <orv_gui/runtime/entity.hpp>

#include <optional>

namespace orv_gui {

class Window;

template <typename T>
concept Render = requires(T& v, Window& w, Context<T>& cx) {
  { v.render(w, cx) } -> std::same_as<AnyElement>;
};

class AnyView {
 public:
  using RenderFn = AnyElement (*)(const AnyEntity&, Window&, App&);

  template <Render T>
  AnyView(Entity<T> e)  // NOLINT: a view handle is an entity handle with its render entry
      : entity_(std::move(e)), render_(&render_as<T>) {}

  EntityId entity_id() const { return entity_.entity_id(); }
  const AnyEntity& entity() const { return entity_; }
  template <typename T>
  Entity<T> expect() const {
    return entity_.expect<T>();
  }
  // Renders the view inside an update of its entity.
  AnyElement render_view(Window& w, App& cx) const { return render_(entity_, w, cx); }

  class Weak;
  Weak downgrade() const;

 private:
  AnyView(AnyEntity e, RenderFn fn) : entity_(std::move(e)), render_(fn) {}
  template <typename T>
  static AnyElement render_as(const AnyEntity& e, Window& w, App& cx) {
    return e.expect<T>().update(cx, [&](T& v, Context<T>& c) { return v.render(w, c); });
  }
  AnyEntity entity_;
  RenderFn render_;
};

class AnyView::Weak {
 public:
  std::optional<AnyView> upgrade() const {
    auto e = entity_.upgrade();
    if (!e) return std::nullopt;
    return AnyView(std::move(*e), render_);
  }
  // The view of a released entity where one is required is a broken rule.
  AnyView expect() const {
    auto v = upgrade();
    ORV_ASSERT(v.has_value(), "a view handle of a released entity was used");
    return std::move(*v);
  }

 private:
  friend class AnyView;
  Weak(AnyWeakEntity e, RenderFn fn) : entity_(std::move(e)), render_(fn) {}
  AnyWeakEntity entity_;
  RenderFn render_;
};

using AnyWeakView = AnyView::Weak;

inline AnyView::Weak AnyView::downgrade() const { return Weak(entity_.downgrade(), render_); }

// The view that renders nothing (a drag preview that shows nothing, an empty shell slot).
struct EmptyView {
  AnyElement render(Window&, Context<EmptyView>&) { return empty_element(); }
};

}  // namespace orv_gui
