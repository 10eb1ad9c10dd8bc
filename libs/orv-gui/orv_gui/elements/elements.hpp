// The element kinds of the tree: div (a flex container with a style, state styles, an id and
// children, and the input it declares: listeners, a key context, a tracked focus handle,
// accessibility), text (a measured leaf in the inherited text style), embedded views (rendered in the
// frame under their entity's id scope) and render-once components (consumed by value each frame).
// Setters chain on temporaries: div().id("panel").with_style(...).child(text("hi")); a second call
// of a setter replaces what the first set, while listeners of one kind add up (in order).
#pragma once

#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/style/style.hpp>
#include <orv_gui/elements/view.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace orv_gui {

class Div : public Element {
 public:
  // Out of line: a div's members are many, and building and destroying them inline in every file
  // that makes one is slow to compile.
  Div();
  Div(Div&&) noexcept;
  Div& operator=(Div&&) noexcept;
  ~Div() override;

  Div&& id(ElementId id) &&;
  // The key context this element declares (read by the key map along the focus path).
  Div&& key_context(std::string context) &&;
  template <typename F>
  Div&& with_style(F&& f) && {
    f(style_.base);
    return std::move(*this);
  }
  // State styles: composed over the base while the state holds, later declarations winning; a
  // second call for the same state replaces the first. Hover needs an id, since it is read from
  // the last frame's hitbox under that id.
  template <typename F>
  Div&& hover(F&& f) && {
    return std::move(*this).state(StyleState::Hover, {}, std::nullopt, std::forward<F>(f));
  }
  template <typename F>
  Div&& active(F&& f) && {
    return std::move(*this).state(StyleState::Active, {}, std::nullopt, std::forward<F>(f));
  }
  template <typename F>
  Div&& focus(F&& f) && {
    return std::move(*this).state(StyleState::Focus, {}, std::nullopt, std::forward<F>(f));
  }
  template <typename F>
  Div&& group_hover(std::string group, F&& f) && {
    return std::move(*this).state(StyleState::GroupHover, std::move(group), std::nullopt, std::forward<F>(f));
  }
  template <typename Payload, typename F>
  Div&& drag_over(F&& f) && {
    return std::move(*this).state(StyleState::DragOver, {}, std::type_index(typeid(Payload)), std::forward<F>(f));
  }
  // The hover group this element declares for its descendants' group-hover styles; like hover,
  // it needs an id.
  Div&& group(std::string name) &&;

  template <typename E>
    requires std::derived_from<std::decay_t<E>, Element>
  Div&& child(E&& e) && {
    return std::move(*this).child(AnyElement(std::forward<E>(e)));
  }
  Div&& child(AnyElement e) &&;
  Div&& child(std::optional<AnyElement> e) &&;
  Div&& child(AnyView view) &&;
  Div&& children(std::vector<AnyElement> list) &&;

  // --- input ---
  // Listeners join the frame's dispatch tree under this element's id path; they hold what they
  // capture for the frame they were declared in. Mouse and key listeners act in one phase (bubble
  // unless told otherwise) and, for the mouse, over this element, anywhere, or only outside it.
  // An element with mouse, click, hover, drag or drop listeners takes pointer input: it gets a
  // hitbox over its bounds.
  Div&& on_mouse_down(Listener<MouseDownEvent> f, MouseWhere where = MouseWhere::Over, Phase phase = Phase::Bubble) &&;
  Div&& on_mouse_up(Listener<MouseUpEvent> f, MouseWhere where = MouseWhere::Over, Phase phase = Phase::Bubble) &&;
  Div&& on_mouse_move(Listener<MouseMoveEvent> f, MouseWhere where = MouseWhere::Over, Phase phase = Phase::Bubble) &&;
  // The wheel over this element.
  Div&& on_scroll(Listener<ScrollEvent> f, Phase phase = Phase::Bubble) &&;
  // A press and release on this element, or "enter"/"space" while it holds the focus. Needs an id:
  // the press and the release are matched by it.
  Div&& on_click(Listener<ClickEvent> f) &&;
  // The pointer entered (true) or left (false) this element. Needs an id, like hover styles.
  Div&& on_hover_change(std::function<void(bool, EventContext&)> f) &&;
  // Keys while the focus is on this element or inside it.
  Div&& on_key_down(Listener<KeyEvent> f, Phase phase = Phase::Bubble) &&;
  Div&& on_key_up(Listener<KeyEvent> f, Phase phase = Phase::Bubble) &&;
  // An action of type A passing along the focus path through this element, in `phase`; the call
  // handles it unless it calls ecx.decline().
  template <typename A, typename F>
  Div&& on_action(F&& f, Phase phase = Phase::Bubble) && {
    input().actions.push_back({typeid(A), phase,
                              [f = std::function<void(const A&, EventContext&)>(std::forward<F>(f))](
                                  const Action& a, EventContext& e) { f(static_cast<const A&>(a), e); }});
    return std::move(*this);
  }
  // This element is where `h` is focused: the focus path runs through it, a press on it focuses
  // it, and its focus style holds while `h` is focused.
  Div&& track_focus(FocusHandle h) &&;
  // A press and a move past the threshold drag `payload`, with `preview` under the pointer. Needs
  // an id.
  template <typename T>
  Div&& on_drag(std::shared_ptr<T> payload, DragPreview preview = {}) && {
    input().drag_source = DragPayload{typeid(T), std::move(payload)};
    input().drag_preview = std::move(preview);
    return std::move(*this);
  }
  // Every pointer move of a drag of a T, anywhere in the window, before other listeners; with
  // this element's bounds.
  template <typename T, typename F>
  Div&& on_drag_move(F&& f) && {
    input().drag_move.push_back({typeid(T), [f = std::function<void(const DragMoveEvent&, T&, EventContext&)>(
                                                std::forward<F>(f))](const DragMoveEvent& e, const DragPayload& p,
                                                                     EventContext& c) { f(e, *p.get<T>(), c); }});
    return std::move(*this);
  }
  // A drag of a T released over this element.
  template <typename T, typename F>
  Div&& on_drop(F&& f) && {
    input().drop.push_back({typeid(T), [f = std::function<void(T&, Point, EventContext&)>(std::forward<F>(f))](
                                          const DragPayload& p, Point at, EventContext& c) { f(*p.get<T>(), at, c); }});
    return std::move(*this);
  }
  // Files dropped from another program onto this element.
  Div&& on_file_drop(Listener<FileDropEvent> f) &&;
  // What assistive technology is told of this element.
  Div&& a11y(A11yInfo info) &&;

  const std::optional<ElementId>& element_id() const { return id_; }
  const std::string& declared_key_context() const { return key_context_; }
  const ElementStyle& element_style() const { return style_; }
  // The style in force this frame (after request_layout).
  const Style& computed_style() const { return computed_; }

  LayoutId request_layout(ElementContext& cx) override;
  void prepaint(ElementContext& cx) override;
  void paint(ElementContext& cx) override;
  std::vector<AnyElement>* owned_children() override { return &children_; }

 private:
  // Past kElementDepth: the descendants' containers are dropped and what they hold becomes this
  // element's children, in tree order.
  void flatten_children();
  template <typename F>
  Div&& state(StyleState when, std::string group, std::optional<std::type_index> payload, F&& f) && {
    StateStyle s{when, std::move(group), payload, {}};
    f(s.style);
    return std::move(*this).add_state(std::move(s));
  }
  // A second declaration of the same state replaces the first whole, as a kit helper expects.
  Div&& add_state(StateStyle s) &&;

  std::vector<size_t> paint_order(ElementContext& cx) const;
  // True when the children's z-indices already rise in tree order, the common case.
  bool paints_in_tree_order(ElementContext& cx) const;
  template <typename E>
  static Listener<E> in_phase(Listener<E> f, Phase phase);

  bool takes_pointer() const;

  std::optional<ElementId> id_;
  std::string key_context_;
  std::optional<FocusHandle> focus_;
  // Made by the first listener or input declaration: most elements declare none, and the node is
  // large to build and destroy on every frame.
  std::unique_ptr<DispatchTree::Node> input_;
  DispatchTree::Node& input();
  ElementStyle style_;
  ChildElements children_;
  // This frame's
  Style computed_;
  TextStyle text_;
  bool hovered_ = false;
  LayoutId layout_ = kNoLayoutNode;
  std::vector<LayoutId> child_layouts_;
};

inline Div div() { return Div(); }

class Text : public Element {
 public:
  explicit Text(std::string text);
  Text(const Text&);
  Text(Text&&) noexcept;
  Text& operator=(const Text&);
  Text& operator=(Text&&) noexcept;
  ~Text() override;
  Text&& id(ElementId id) && {
    id_ = std::move(id);
    return std::move(*this);
  }
  template <typename F>
  Text&& with_text_style(F&& f) && {
    f(refinement_);
    return std::move(*this);
  }
  Text&& no_wrap() && {
    refinement_.white_space = WhiteSpace::NoWrap;
    return std::move(*this);
  }
  // One line, ended with "…" when it does not fit.
  Text&& truncate() && {
    refinement_.truncate = true;
    return std::move(*this);
  }

  const std::string& text() const { return text_; }
  const TextStyle& resolved_style() const { return style_; }

  LayoutId request_layout(ElementContext& cx) override;
  void paint(ElementContext& cx) override;

 private:
  std::string text_;
  std::optional<ElementId> id_;
  TextStyleRefinement refinement_;
  TextStyle style_;
  LayoutId layout_ = kNoLayoutNode;
};

inline Text text(std::string s) { return Text(std::move(s)); }

// A view embedded as a child: rendered during the frame under its entity's id scope, so the ids
// inside two views never share element state.
class ViewElement : public Element {
 public:
  explicit ViewElement(AnyView view) : view_(std::move(view)) {}
  LayoutId request_layout(ElementContext& cx) override;
  void prepaint(ElementContext& cx) override;
  void paint(ElementContext& cx) override;

 private:
  AnyView view_;
  AnyElement rendered_;
};

inline AnyElement view_element(AnyView view) { return ViewElement(std::move(view)); }

// A render-once component: a value whose render(Window&, App&) && returns an element.
template <typename C>
concept RenderOnce = requires(C&& c, Window& w, App& cx) {
  { std::move(c).render(w, cx) } -> std::same_as<AnyElement>;
};

template <RenderOnce C>
class ComponentElement : public Element {
 public:
  explicit ComponentElement(C c) : c_(std::move(c)) {}
  LayoutId request_layout(ElementContext& cx) override {
    rendered_ = std::move(c_).render(cx.window(), cx.app());
    return rendered_.request_layout(cx);
  }
  void prepaint(ElementContext& cx) override { rendered_.prepaint(cx); }
  void paint(ElementContext& cx) override { rendered_.paint(cx); }

 private:
  C c_;
  AnyElement rendered_;
};

template <RenderOnce C>
AnyElement into_element(C c) {
  return ComponentElement<C>(std::move(c));
}

}  // namespace orv_gui
