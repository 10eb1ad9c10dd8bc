/*
 * Publishes a window's tree of accessibility nodes to Qt, so that screen readers can walk it and
 * hear of its changes. Each bridge holds its window's current tree and the Qt ids of the element
 * interfaces made so far. The interfaces keep no node: they find the bridge by window and the node
 * by key at each call, so they answer from whatever tree the bridge holds then. An update compares
 * the new tree with the held one, announces removals, swaps the trees, deletes the removed
 * interfaces and then sends the remaining events, in that order. The factory ties this to Qt by
 * supplying the interfaces of the application and of windows that have a bridge.
 */
#include <orv_gui/platform/a11y_qt.hpp>

#include <orv_gui/input/ime.hpp>
#include <orv_gui/text/text_utf16.hpp>

#include <QAccessibleEvent>
#include <QAccessibleObject>
#include <QGuiApplication>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace orv_gui::platform {

namespace {

// Windows with a bridge. Foreground only, like every window.
std::unordered_map<const QWindow*, A11yBridge*>& bridges() {
  // Made on the first call, so the map exists however early in static initialization it is asked
  // for.
  static std::unordered_map<const QWindow*, A11yBridge*> m;
  return m;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Moves window coordinates to screen ones and rounds outwards, so the box stays covered: with the
// window at (100, 50), a box at (10.5, 20.25) of 30 by 10 becomes (110, 70) of 31 by 11. Without a
// window the box keeps its own coordinates.
QRect global_rect(QWindow* w, const Bounds& b) {
  QPoint origin = w ? w->mapToGlobal(QPoint(0, 0)) : QPoint();
  return QRectF(origin.x() + b.origin.x, origin.y() + b.origin.y, b.size.width, b.size.height).toAlignedRect();
}

}  // namespace

// Turns the node's UTF-8 value and byte offsets into the UTF-16 ones Qt counts in. A null node, a
// masked field or one without a value gives a default FieldText, which keeps a masked value from
// the text calls and edit events that read it here.
FieldText field_text(const A11yNode* n) {
  FieldText f;
  if (!n || n->info.masked || !n->info.value) return f;
  const std::string& v = *n->info.value;
  Utf16Map map;
  if (!map.build(v)) {
    // Not UTF-8: readers get what Qt makes of it, with the caret at the end.
    f.text = QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
    f.caret = f.anchor = static_cast<int>(f.text.size());
    return f;
  }
  f.text = QString::fromStdU16String(map.utf16());
  // Offsets past the end are capped, and one inside a character steps back to its start: in "aé"
  // (3 bytes) byte 2 lies within the é, so it becomes byte 1, UTF-16 offset 1.
  auto at = [&](size_t byte) {
    byte = std::min(byte, v.size());
    while (!is_char_boundary(v, byte)) --byte;
    return static_cast<int>(map.to_utf16(static_cast<uint32_t>(byte)));
  };
  // A missing caret counts as the end of the text and a missing anchor as the caret, which means
  // no selection.
  size_t caret = n->info.caret.value_or(v.size());
  f.caret = at(caret);
  f.anchor = at(n->info.anchor.value_or(caret));
  return f;
}

namespace {

// Common to the root and the elements: a node of the bridge's current tree, found by key at each
// call, so an interface whose element has gone reads as invalid instead of dangling.
class NodeIface : public QAccessibleInterface {
 public:
  NodeIface(const QWindow* window, std::string key) : window_(window), key_(std::move(key)) {}

  A11yBridge* bridge() const { return A11yBridge::of(window_); }
  // Points into the bridge's tree, so it must not be kept past the next update, which replaces
  // that tree.
  const A11yNode* node() const {
    auto* b = bridge();
    return b ? b->tree().find(key_) : nullptr;
  }
  // The position in the current tree, which may differ after an update while the key stays the
  // same.
  uint32_t index() const {
    auto* b = bridge();
    return b ? b->tree().index_of(key_) : kNoA11yNode;
  }

  bool isValid() const override { return node() != nullptr; }
  QWindow* window() const override {
    auto* b = bridge();
    return b ? b->window() : nullptr;
  }

  QAccessibleInterface* child(int i) const override {
    const A11yNode* n = node();
    // A node found means there is a bridge too, so bridge() needs no check below.
    if (!n || i < 0 || static_cast<size_t>(i) >= n->children.size()) return nullptr;
    return bridge()->iface(n->children[static_cast<size_t>(i)]);
  }
  int childCount() const override {
    const A11yNode* n = node();
    return n ? static_cast<int>(n->children.size()) : 0;
  }
  // Comparing pointers works because iface() hands out the same registered interface for a key as
  // long as the element lives. The search makes interfaces for the children it passes.
  int indexOfChild(const QAccessibleInterface* c) const override {
    for (int i = 0; i < childCount(); ++i)
      if (child(i) == c) return i;
    return -1;
  }
  // Tests direct children alone; finding the deepest element takes a further call on the result. A
  // child without bounds has an empty rect and is never hit.
  QAccessibleInterface* childAt(int x, int y) const override {
    // Later children are painted over earlier ones.
    for (int i = childCount() - 1; i >= 0; --i) {
      QAccessibleInterface* c = child(i);
      if (c && c->rect().contains(x, y)) return c;
    }
    return nullptr;
  }
  // Finds the focused node, then climbs from its parent looking for this one. With a focused
  // button in a group in the root, both the root and the group answer with the button itself, not
  // the child on the way to it; the button answers null, as it is not inside itself.
  QAccessibleInterface* focusChild() const override {
    auto* b = bridge();
    if (!b) return nullptr;
    const A11yTree& t = b->tree();
    for (uint32_t i = 0; i < t.nodes.size(); ++i) {
      if (!t.nodes[i].focused) continue;
      // Only a node inside this one answers.
      for (uint32_t up = t.nodes[i].parent; up != kNoA11yNode; up = t.nodes[up].parent)
        if (up == index()) return b->iface(i);
      return nullptr;
    }
    return nullptr;
  }

  QString text(QAccessible::Text t) const override {
    const A11yNode* n = node();
    if (!n) return {};
    switch (t) {
      case QAccessible::Name: return qs(n->info.name);
      case QAccessible::Description: return qs(n->info.description);
      case QAccessible::Value: {
        auto v = n->info.exposed_value();
        return v ? qs(*v) : QString();
      }
      default: return {};
    }
  }
  // Readers change nothing through the tree: the elements own their text.
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override {
    const A11yNode* n = node();
    return n ? qt_role(n->info.role) : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    const A11yNode* n = node();
    if (!n) {
      QAccessible::State s;
      // The element has left the tree, or the bridge is gone, while a reader still holds the
      // interface.
      s.invalid = true;
      return s;
    }
    return qt_state(*n);
  }

 protected:
  // Used as the key to look the bridge up, not dereferenced here, so a call after the bridge is
  // gone finds nothing and answers empty.
  const QWindow* window_;
  std::string key_;
};

// An element below the root. It implements the text interface for any role, but interface_cast
// offers it for text fields alone.
class ElementIface final : public NodeIface, public QAccessibleTextInterface {
 public:
  using NodeIface::NodeIface;
  // Elements are not QObjects; Qt knows them by the id that iface() registers.
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    auto* b = bridge();
    const A11yNode* n = node();
    if (!b || !n || n->parent == kNoA11yNode) return nullptr;
    return b->iface(n->parent);
  }
  QRect rect() const override {
    const A11yNode* n = node();
    if (!n || !n->bounds) return {};
    return global_rect(window(), *n->bounds);
  }
  // The cast to the text base matters: that base lies at another address within the object than
  // the first one, and the void pointer returned carries no type to correct it by.
  void* interface_cast(QAccessible::InterfaceType t) override {
    const A11yNode* n = node();
    if (t == QAccessible::TextInterface && n && n->info.role == A11yRole::TextField)
      return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
  }

  // --- the text, in UTF-16 offsets; a masked field has none ---
  void selection(int index, int* start, int* end) const override {
    FieldText f = field_text(node());
    *start = *end = 0;
    // There is one selection at most, index 0, reported in text order even when made backwards:
    // anchor 5 and caret 2 give 2 to 5.
    if (index != 0 || f.anchor == f.caret) return;
    *start = std::min(f.anchor, f.caret);
    *end = std::max(f.anchor, f.caret);
  }
  int selectionCount() const override {
    FieldText f = field_text(node());
    return f.anchor == f.caret ? 0 : 1;
  }
  // Readers move nothing: the field owns its caret and selection.
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return field_text(node()).caret; }
  void setCursorPosition(int) override {}
  // A negative end means the end of the text, and an end before the start gives an empty string.
  // In a text of 5 units, start 3 and end -1 return the last 2.
  QString text(int start, int end) const override {
    QString t = field_text(node()).text;
    start = std::clamp(start, 0, static_cast<int>(t.size()));
    end = end < 0 ? static_cast<int>(t.size()) : std::clamp(end, start, static_cast<int>(t.size()));
    return t.mid(start, end - start);
  }
  using NodeIface::text;
  int characterCount() const override { return static_cast<int>(field_text(node()).text.size()); }
  QRect characterRect(int offset) const override {
    const A11yNode* n = node();
    QString t = field_text(n).text;
    // The node holds the handler weakly: the lock keeps it alive for this call, and comes back
    // null once its owner has dropped it.
    auto handler = n ? n->info.text_handler.lock() : nullptr;
    if (!handler || offset < 0 || offset >= t.size()) return {};
    // A character outside the basic plane takes two units.
    int len = t.at(offset).isHighSurrogate() && offset + 1 < t.size() ? 2 : 1;
    auto b = handler->bounds_for_range(Utf16Range{static_cast<uint32_t>(offset), static_cast<uint32_t>(offset + len)});
    return b ? global_rect(window(), *b) : QRect();
  }
  // The reverse of characterRect: the screen point goes back to window coordinates before the
  // handler is asked. A masked field answers -1, and the result is capped at the length of the
  // text in the tree, so it is a valid offset for the other calls.
  int offsetAtPoint(const QPoint& p) const override {
    const A11yNode* n = node();
    auto handler = n && !n->info.masked ? n->info.text_handler.lock() : nullptr;
    QWindow* w = window();
    if (!handler || !w) return -1;
    QPoint local = w->mapFromGlobal(p);
    auto at = handler->character_index_for_point(Point{static_cast<float>(local.x()), static_cast<float>(local.y())});
    if (!at) return -1;
    return std::min(static_cast<int>(*at), characterCount());
  }
  void scrollToSubstring(int, int) override {}
  // Reports the whole text as a single run without attributes, whichever offset is asked about.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }
};

// The window itself as the top of its tree. Children and focus come from the bridge's nodes, while
// validity, place, role and state come from the QWindow and so hold even when no node is found.
class RootIface final : public NodeIface {
 public:
  explicit RootIface(QWindow* w) : NodeIface(w, ""), qwindow_(w) {}
  QObject* object() const override { return qwindow_; }
  QWindow* window() const override { return qwindow_; }
  bool isValid() const override { return qwindow_ != nullptr; }
  // Goes through the factory, which answers with the AppIface, so parent and child links meet at
  // the same application object.
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
  QRect rect() const override { return qwindow_ ? qwindow_->frameGeometry() : QRect(); }
  QString text(QAccessible::Text t) const override {
    // The window's title stands in for the name while there is no root node to give one.
    if (node() || t != QAccessible::Name) return NodeIface::text(t);
    return qwindow_ ? qwindow_->title() : QString();
  }
  QAccessible::Role role() const override { return QAccessible::Window; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.active = qwindow_ && qwindow_->isActive();
    s.invisible = !qwindow_ || !qwindow_->isVisible();
    return s;
  }

 private:
  QWindow* qwindow_;
};

// The interface of a top-level window: its own root, or the one our factory makes for it.
QAccessibleInterface* window_root(QWindow* w) {
  if (QAccessibleInterface* r = w->accessibleRoot()) return r;
  return A11yBridge::of(w) ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

// Qt's application lists only windows that name their accessible root themselves; ours get theirs
// from the factory, so the application asks for them the same way.
class AppIface final : public QAccessibleApplication {
 public:
  // Every program on the layer starts Qt under one generic name; the application id its windows
  // set tells readers which program this is.
  QString text(QAccessible::Text t) const override {
    QString id = QGuiApplication::desktopFileName();
    if (t == QAccessible::Name && !id.isEmpty()) return id;
    return QAccessibleApplication::text(t);
  }
  int childCount() const override { return static_cast<int>(windows().size()); }
  QAccessibleInterface* child(int i) const override {
    auto w = windows();
    return i >= 0 && static_cast<size_t>(i) < w.size() ? w[static_cast<size_t>(i)] : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* c) const override {
    auto w = windows();
    for (size_t i = 0; i < w.size(); ++i)
      if (w[i] == c) return static_cast<int>(i);
    return -1;
  }
  // Answers with the focused element inside the focused window, or with the window's root when no
  // element in it has the focus.
  QAccessibleInterface* focusChild() const override {
    QWindow* w = QGuiApplication::focusWindow();
    QAccessibleInterface* root = w ? window_root(w) : nullptr;
    if (!root) return nullptr;
    QAccessibleInterface* inner = root->focusChild();
    return inner ? inner : root;
  }

 private:
  // Built anew at each call, so an index holds only until a window opens or closes. Popups,
  // desktop windows and windows without an accessible root are left out, so these indices are not
  // those of topLevelWindows().
  static std::vector<QAccessibleInterface*> windows() {
    std::vector<QAccessibleInterface*> out;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if (w->type() == Qt::Popup || w->type() == Qt::Desktop) continue;
      if (QAccessibleInterface* r = window_root(w)) out.push_back(r);
    }
    return out;
  }
};

// Qt calls this for objects it has no interface for yet; null leaves the object to other
// factories.
QAccessibleInterface* factory(const QString&, QObject* object) {
  // Before the application exists qApp is null, so without the first test a null object would
  // match it.
  if (object && object == qApp) return new AppIface;
  auto* w = qobject_cast<QWindow*>(object);
  if (!w || !A11yBridge::of(w)) return nullptr;
  return new RootIface(w);
}

// The static's initializer runs once, so each bridge may call this again at no cost.
void install_factory_once() {
  static bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

// Before the application exists: the platform's reader bridge asks for the application's
// interface when it starts, and Qt keeps the first one it gets.
[[maybe_unused]] const bool factory_at_start = [] {
  install_factory_once();
  return true;
}();

}  // namespace

// The switch has no default, which lets compilers warn about a role added without a mapping; the
// return after it covers values outside the enum.
QAccessible::Role qt_role(A11yRole r) {
  switch (r) {
    case A11yRole::None: return QAccessible::NoRole;
    case A11yRole::Window: return QAccessible::Window;
    case A11yRole::Dialog: return QAccessible::Dialog;
    case A11yRole::Button: return QAccessible::Button;
    // Qt has no switch role: a checkable button is what readers call a toggle button.
    case A11yRole::Switch: return QAccessible::Button;
    case A11yRole::CheckBox: return QAccessible::CheckBox;
    case A11yRole::RadioButton: return QAccessible::RadioButton;
    case A11yRole::Menu: return QAccessible::PopupMenu;
    case A11yRole::MenuItem: return QAccessible::MenuItem;
    case A11yRole::Alert: return QAccessible::AlertMessage;
    // The status bar role is the one readers treat as a polite live region.
    case A11yRole::Status: return QAccessible::StatusBar;
    case A11yRole::TextField: return QAccessible::EditableText;
    case A11yRole::StaticText: return QAccessible::StaticText;
    case A11yRole::Group: return QAccessible::Grouping;
  }
  return QAccessible::NoRole;
}

QAccessible::State qt_state(const A11yNode& n) {
  QAccessible::State s;
  s.disabled = n.info.disabled;
  s.focusable = n.focusable;
  s.focused = n.focused;
  // An unset optional leaves the element not checkable, which readers tell apart from checkable
  // but off. If both optionals are set, checked overrides toggled.
  if (n.info.toggled) {
    s.checkable = true;
    s.checked = *n.info.toggled;
  }
  if (n.info.checked) {
    s.checkable = true;
    s.checked = *n.info.checked;
  }
  if (n.info.role == A11yRole::TextField) {
    s.editable = !n.info.disabled;
    s.passwordEdit = n.info.masked;
  }
  if (n.info.role == A11yRole::Dialog) s.modal = true;
  return s;
}

// The map holds one bridge per window. The tree starts with a bare root and update() never stores
// an empty one, so index 0 exists from here on.
A11yBridge::A11yBridge(QWindow* window) : window_(window) {
  install_factory_once();
  bridges()[window_] = this;
  A11yNode root;
  root.info.role = A11yRole::Window;
  tree_.nodes.push_back(std::move(root));
}

// The interfaces were registered with Qt, which owns them, so they are deleted through their ids.
// The root's is not in ids_, as it came from the factory, and is not deleted here.
A11yBridge::~A11yBridge() {
  for (auto& [key, id] : ids_) QAccessible::deleteAccessibleInterface(id);
  ids_.clear();
  bridges().erase(window_);
}

// Each event passes through here; a sink, when set, gets it instead of Qt. Events live on the
// caller's stack, so a sink must not keep the reference.
void A11yBridge::notify(QAccessibleEvent& e) {
  if (sink_) sink_(e);
  else QAccessible::updateAccessibility(&e);
}

void A11yBridge::notify(QAccessibleInterface* iface, QAccessible::Event type) {
  if (!iface) return;
  QAccessibleEvent e(iface, type);
  notify(e);
}

// Sends one event for the edit between two texts: "cat" to "cart" shares "ca" in front and "t"
// behind, so it is an insertion of "r" at 2. The common end is counted only in what the common
// start left over, so the two never overlap where letters repeat: "aa" to "aaa" inserts one "a" at
// 2.
void A11yBridge::send_text_edit(QAccessibleInterface* f, const FieldText& was, const FieldText& now) {
  const QString& a = was.text;
  const QString& b = now.text;
  // The span that changed: what lies between the common start and the common end, never
  // splitting a surrogate pair.
  qsizetype pre = 0;
  while (pre < a.size() && pre < b.size() && a[pre] == b[pre]) ++pre;
  // U+1F600 and U+1F601 share their first unit, so the common start of 1 drops to 0 and the whole
  // pair is replaced.
  if (pre > 0 && a[pre - 1].isHighSurrogate()) --pre;
  qsizetype suf = 0;
  while (suf < a.size() - pre && suf < b.size() - pre && a[a.size() - 1 - suf] == b[b.size() - 1 - suf]) ++suf;
  // The same at the other end: U+1F600 and U+1FA00 share their second unit, which goes back to the
  // changed part.
  if (suf > 0 && a[a.size() - suf].isLowSurrogate()) --suf;
  QString removed = a.mid(pre, a.size() - pre - suf);
  QString inserted = b.mid(pre, b.size() - pre - suf);
  const int at = static_cast<int>(pre);
  if (removed.isEmpty() && inserted.isEmpty()) return;
  if (removed.isEmpty()) {
    QAccessibleTextInsertEvent e(f, at, inserted);
    e.setCursorPosition(now.caret);
    notify(e);
  } else if (inserted.isEmpty()) {
    QAccessibleTextRemoveEvent e(f, at, removed);
    e.setCursorPosition(now.caret);
    notify(e);
  } else {
    // Both sides changed: "cat" to "cut" is one update at 1, "a" replaced by "u", rather than a
    // removal and an insertion.
    QAccessibleTextUpdateEvent e(f, at, removed, inserted);
    e.setCursorPosition(now.caret);
    notify(e);
  }
}

A11yBridge* A11yBridge::of(const QWindow* w) {
  auto it = bridges().find(w);
  return it == bridges().end() ? nullptr : it->second;
}

QAccessibleInterface* A11yBridge::root() const { return QAccessible::queryAccessibleInterface(window_); }

// Makes an element's interface when it is first asked for and finds it by key afterwards, so a
// reader's object survives updates that move the element to another index. Qt takes ownership at
// registration; ids_ keeps the id to delete it by. Index 0 is the window, whose interface Qt gets
// from the factory.
QAccessibleInterface* A11yBridge::iface(uint32_t index) {
  if (index >= tree_.nodes.size()) return nullptr;
  if (index == 0) return root();
  const std::string& key = tree_.nodes[index].key;
  auto it = ids_.find(key);
  if (it != ids_.end()) return QAccessible::accessibleInterface(it->second);
  QAccessible::Id id = QAccessible::registerAccessibleInterface(new ElementIface(window_, key));
  ids_.emplace(key, id);
  return QAccessible::accessibleInterface(id);
}

// Replaces the tree and tells readers what changed. An empty tree becomes a bare root, which keeps
// index 0 valid.
void A11yBridge::update(A11yTree tree) {
  if (tree.nodes.empty()) {
    A11yNode root;
    root.info.role = A11yRole::Window;
    tree.nodes.push_back(std::move(root));
  }
  std::vector<A11yChange> changes = a11y_changes(tree_, tree);
  // Removed elements are announced while their interfaces still answer, then dropped.
  for (const auto& c : changes) {
    if (c.kind != A11yChange::Kind::Removed) continue;
    // An element no one asked for has no interface, so its removal goes unannounced.
    auto it = ids_.find(c.key);
    if (it == ids_.end()) continue;
    notify(QAccessible::accessibleInterface(it->second), QAccessible::ObjectDestroyed);
  }
  // The swap comes before the events below, as readers reacting to them query interfaces that
  // answer from tree_. The old tree stays for the earlier texts and states those events need.
  A11yTree old = std::move(tree_);
  tree_ = std::move(tree);
  for (const auto& c : changes) {
    if (c.kind != A11yChange::Kind::Removed) continue;
    auto it = ids_.find(c.key);
    if (it == ids_.end()) continue;
    QAccessible::deleteAccessibleInterface(it->second);
    // Forgetting the id lets a key that returns in a later tree get a fresh interface instead of a
    // deleted one.
    ids_.erase(it);
  }

  using K = A11yChange::Kind;
  for (const auto& c : changes) {
    // Looked up in the new tree, so removed keys end here.
    uint32_t i = tree_.index_of(c.key);
    if (i == kNoA11yNode) continue;
    // Also registers the interface of an element just added, so the event has something to refer
    // to.
    QAccessibleInterface* f = iface(i);
    switch (c.kind) {
      case K::Removed: break;
      case K::Added: notify(f, QAccessible::ObjectCreated); break;
      case K::Alert: notify(f, QAccessible::Alert); break;
      // A status already in the old tree has new text; one that was not there has just appeared.
      case K::StatusChanged: notify(f, old.find(c.key) ? QAccessible::NameChanged : QAccessible::ObjectShow); break;
      case K::NameChanged:
        // A status's text change is already announced as one.
        if (tree_.nodes[i].info.role != A11yRole::Status) notify(f, QAccessible::NameChanged);
        break;
      case K::DescriptionChanged: notify(f, QAccessible::DescriptionChanged); break;
      case K::ValueChanged: {
        // Qt wants the typed events here: the edited span of a text, a value change otherwise.
        if (tree_.nodes[i].info.role == A11yRole::TextField) {
          send_text_edit(f, field_text(old.find(c.key)), field_text(&tree_.nodes[i]));
        } else {
          auto v = tree_.nodes[i].info.exposed_value();
          QAccessibleValueChangeEvent e(f, v ? qs(*v) : QString());
          notify(e);
        }
        break;
      }
      case K::CaretMoved: {
        QAccessibleTextCursorEvent e(f, field_text(&tree_.nodes[i]).caret);
        notify(e);
        break;
      }
      case K::SelectionChanged: {
        FieldText t = field_text(&tree_.nodes[i]);
        QAccessibleTextSelectionEvent e(f, std::min(t.anchor, t.caret), std::max(t.anchor, t.caret));
        // The range is in text order, so the caret is given separately: with anchor 5 and caret 2
        // the range is 2 to 5 and the cursor 2.
        e.setCursorPosition(t.caret);
        notify(e);
        break;
      }
      case K::StateChanged: {
        // The event carries which flags flipped, not their new values, which readers get from
        // state(). An element absent from the old tree is compared with a default state, so its
        // set flags count as changes. A flag added to qt_state is announced only if it is compared
        // here as well.
        QAccessible::State was = old.find(c.key) ? qt_state(*old.find(c.key)) : QAccessible::State();
        QAccessible::State now = qt_state(tree_.nodes[i]);
        QAccessible::State changed;
        changed.disabled = was.disabled != now.disabled;
        changed.focusable = was.focusable != now.focusable;
        changed.focused = was.focused != now.focused;
        changed.checkable = was.checkable != now.checkable;
        changed.checked = was.checked != now.checked;
        changed.editable = was.editable != now.editable;
        changed.passwordEdit = was.passwordEdit != now.passwordEdit;
        QAccessibleStateChangeEvent e(f, changed);
        notify(e);
        break;
      }
      case K::Focus: notify(f, QAccessible::Focus); break;
    }
  }
}

}  // namespace orv_gui::platform
