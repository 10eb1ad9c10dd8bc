// Internal to the platform code: one window's accessibility tree exposed through Qt's
// accessibility interfaces, so that screen readers (AT-SPI through Qt's bridge) see the elements.
//
// The window's root interface comes from a factory Qt asks for the QWindow; each element gets an
// interface registered with Qt, keyed by its id path, which lives as long as the element keeps
// appearing in frames. Qt has no live-region attributes: a new alert raises an alert event, a
// status a polite show or name change.
#pragma once

#include <orv_gui/a11y/a11y_tree.hpp>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QWindow>

#include <functional>
#include <map>
#include <string>

namespace orv_gui::platform {

struct FieldText;

class A11yBridge {
 public:
  explicit A11yBridge(QWindow* window);
  ~A11yBridge();
  A11yBridge(const A11yBridge&) = delete;
  A11yBridge& operator=(const A11yBridge&) = delete;

  // The tree of the frame just drawn; tells the platform what changed since the last one.
  void update(A11yTree tree);

  QWindow* window() const { return window_; }
  const A11yTree& tree() const { return tree_; }
  // The window root, as Qt hands it to readers.
  QAccessibleInterface* root() const;
  // The interface of the node at `index` (0: the root).
  QAccessibleInterface* iface(uint32_t index);
  // The bridge of a window, or none.
  static A11yBridge* of(const QWindow* w);

  // Where the change events go; by default to Qt, which hands them to the platform's reader
  // bridge when one is active (tests listen here, since offscreen has none).
  using EventSink = std::function<void(QAccessibleEvent&)>;
  void set_event_sink(EventSink sink) { sink_ = std::move(sink); }

 private:
  void notify(QAccessibleEvent& e);
  void notify(QAccessibleInterface* iface, QAccessible::Event type);
  // A text field's edit as the span it inserted, removed or replaced.
  void send_text_edit(QAccessibleInterface* f, const FieldText& was, const FieldText& now);

  EventSink sink_;
  QWindow* window_;
  A11yTree tree_;
  std::map<std::string, QAccessible::Id> ids_;  // element interfaces by key
};

// A text field's text as readers get it, with the caret and the selection's other end as UTF-16
// offsets; empty for a masked field.
struct FieldText {
  QString text;
  int caret = 0;
  int anchor = 0;
};
FieldText field_text(const A11yNode* n);

// Qt's role and states of a node, as the interfaces report them.
QAccessible::Role qt_role(A11yRole r);
QAccessible::State qt_state(const A11yNode& n);

}  // namespace orv_gui::platform
