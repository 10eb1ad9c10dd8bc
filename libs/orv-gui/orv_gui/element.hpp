// AnyElement: what a view's render returns. The element tree, layout and paint phases are built
// on this box; an empty element takes no room.
#pragma once

#include <memory>
#include <utility>

namespace orv_gui {

// The base of every element kind; the layout and paint phases join it with the element tree.
class Element {
 public:
  virtual ~Element() = default;
};

class AnyElement {
 public:
  AnyElement() = default;
  explicit AnyElement(std::unique_ptr<Element> e) : e_(std::move(e)) {}

  bool is_empty() const { return e_ == nullptr; }
  Element* get() const { return e_.get(); }

 private:
  std::unique_ptr<Element> e_;
};

// The element that draws nothing and takes no room.
inline AnyElement empty_element() { return AnyElement(); }

}  // namespace orv_gui
