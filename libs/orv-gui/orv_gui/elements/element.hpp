// Elements: what a view's render returns, rebuilt every frame. A frame takes the tree through its
// phases in order: request_layout (each element makes its layout node, children first), the
// layout itself, prepaint (bounds are known: hitboxes, element state that paint needs) and paint.
// AnyElement is the type-erased element; an empty one takes no room and draws nothing.
#pragma once

#include <orv_gui/layout/layout.hpp>

#include <concepts>
#include <memory>
#include <utility>
#include <vector>

namespace orv_gui {

class AnyElement;
class ElementContext;

// Elements nest this deep at most: a container at this depth lays out its deeper descendants as
// its own children, flattened, so the phases (each a walk down the tree) stay within the stack.
inline constexpr size_t kElementDepth = 1000;

// The base of every element kind.
class Element {
 public:
  virtual ~Element() = default;
  // Makes this element's layout node (and its children's) and returns it.
  virtual LayoutId request_layout(ElementContext& cx) = 0;
  // After layout, with the bounds of the node request_layout returned.
  virtual void prepaint(ElementContext& cx) { (void)cx; }
  virtual void paint(ElementContext& cx) { (void)cx; }
  // The children this element holds, for the walks that must not recurse (freeing a tree,
  // flattening past kElementDepth); none for an element that holds no list of children.
  virtual std::vector<AnyElement>* owned_children() { return nullptr; }
};

class AnyElement {
 public:
  AnyElement() = default;
  explicit AnyElement(std::unique_ptr<Element> e) : e_(std::move(e)) {}
  // Any element kind, taken by value.
  template <typename E>
    requires std::derived_from<std::decay_t<E>, Element>
  AnyElement(E&& e)  // NOLINT: elements convert to the erased form where a child is expected
      : e_(std::make_unique<std::decay_t<E>>(std::forward<E>(e))) {}

  bool is_empty() const { return e_ == nullptr; }
  Element* get() const { return e_.get(); }

  // The phases; an empty element has no layout node and skips the rest.
  LayoutId request_layout(ElementContext& cx) { return e_ ? e_->request_layout(cx) : kNoLayoutNode; }
  void prepaint(ElementContext& cx) {
    if (e_) e_->prepaint(cx);
  }
  void paint(ElementContext& cx) {
    if (e_) e_->paint(cx);
  }

 private:
  std::unique_ptr<Element> e_;
};

// The element that draws nothing and takes no room.
inline AnyElement empty_element() { return AnyElement(); }

// A list of child elements that frees its elements without recursing, however deep they nest.
class ChildElements : public std::vector<AnyElement> {
 public:
  ChildElements() = default;
  ChildElements(ChildElements&&) noexcept = default;
  ChildElements& operator=(ChildElements&& other) noexcept {
    if (this != &other) {
      release();
      std::vector<AnyElement>::operator=(std::move(other));
    }
    return *this;
  }
  ChildElements(const ChildElements&) = delete;
  ChildElements& operator=(const ChildElements&) = delete;
  ~ChildElements() { release(); }

 private:
  void release() noexcept;
};

}  // namespace orv_gui
