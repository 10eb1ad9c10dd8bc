/*
 * Turns Qt's keys, modifiers, mouse buttons, wheel steps and URL lists into the layer's own input
 * types, and resize edges into Qt's. Most of the work is in key_event_from_qt, which needs a
 * stable lowercase name for each key: it tries the table of named keys first, then Latin letters,
 * the native key symbol, Qt's character code and last the produced text. Keys and wheel share
 * modifiers_from_qt. No function keeps state, and an empty optional means that the input has no
 * counterpart here.
 */
#include <orv_gui/platform/input_qt.hpp>

#include <QGuiApplication>
#include <QStyleHints>

#include <string>

namespace orv_gui::platform {

Modifiers modifiers_from_qt(Qt::KeyboardModifiers m) {
  Modifiers out;
  out.control = m & Qt::ControlModifier;
  out.alt = m & Qt::AltModifier;
  out.shift = m & Qt::ShiftModifier;
  out.platform = m & Qt::MetaModifier;
  return out;
}

namespace {

// Keys that share a meaning share a name: the main and keypad Enter are both enter, and Backtab is
// tab.
std::optional<std::string> named_key(int k) {
  switch (k) {
    case Qt::Key_Escape: return "escape";
    case Qt::Key_Return:
    case Qt::Key_Enter: return "enter";
    case Qt::Key_Space: return "space";
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return "tab";
    case Qt::Key_Backspace: return "backspace";
    case Qt::Key_Delete: return "delete";
    case Qt::Key_Insert: return "insert";
    case Qt::Key_Up: return "up";
    case Qt::Key_Down: return "down";
    case Qt::Key_Left: return "left";
    case Qt::Key_Right: return "right";
    case Qt::Key_Home: return "home";
    case Qt::Key_End: return "end";
    case Qt::Key_PageUp: return "pageup";
    case Qt::Key_PageDown: return "pagedown";
    default: break;
  }
  // Relies on Qt numbering the function keys in sequence: F5 is Key_F1 + 4, which gives f5. Those
  // above F12 get no name here.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return "f" + std::to_string(k - Qt::Key_F1 + 1);
  return std::nullopt;
}

bool is_modifier_key(int k) {
  return k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta ||
         k == Qt::Key_Super_L || k == Qt::Key_Super_R || k == Qt::Key_AltGr || k == Qt::Key_CapsLock;
}

// Text the key produces, without control characters (Control+letter gives those).
std::string printable(const QString& t) {
  // One control character discards the whole text: Control+C produces 0x03 and so yields no text,
  // while the key is still named c.
  for (QChar c : t)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
  return t.toStdString();
}

}  // namespace

std::optional<KeyEvent> key_event_from_qt(const QKeyEvent& e) {
  int k = e.key();
  // A modifier pressed alone is no keystroke; it shows up in the modifiers of the next key.
  if (is_modifier_key(k) || k == 0 || k == Qt::Key_unknown) return std::nullopt;
  Modifiers mods = modifiers_from_qt(e.modifiers());
  // Qt reports Shift+Tab as a key of its own. Since it is named tab, shift is set here so that it
  // stays distinct from plain Tab.
  if (k == Qt::Key_Backtab) mods.shift = true;
  std::string text = printable(e.text());
  std::string name;
  if (auto n = named_key(k)) {
    name = *n;
  } else if (k >= Qt::Key_A && k <= Qt::Key_Z) {
    name = std::string(1, static_cast<char>('a' + (k - Qt::Key_A)));
  } else {
    // A letter key under a non-Latin layout: the Latin keysym of the same position.
    quint32 sym = e.nativeVirtualKey();
    // This test must precede the character branch below, which would otherwise name the key after
    // its non-Latin letter and miss shortcuts bound to Latin ones.
    if ((sym >= 'a' && sym <= 'z') || (sym >= 'A' && sym <= 'Z')) {
      // Setting bit 0x20 lowercases an ASCII letter: C is 0x43 and becomes 0x63, c.
      name = std::string(1, static_cast<char>(sym | 0x20));
    } else if (k < 0x110000 && k >= 0x21) {
      // Qt's codes for characters are their code points: the produced character names the key.
      char32_t cp = static_cast<char32_t>(k);
      // fromUcs4 also handles code points above 0xFFFF, which do not fit in one QChar. Lowercasing
      // gives one name with or without Shift.
      name = QString::fromUcs4(&cp, 1).toLower().toStdString();
    } else if (!text.empty()) {
      name = QString::fromStdString(text).toLower().toStdString();
    } else {
      // Neither a code nor text names the key, so it is dropped.
      return std::nullopt;
    }
  }
  KeyEvent out;
  out.keystroke = Keystroke::pressed(std::move(name), mods);
  out.text = std::move(text);
  out.repeat = e.isAutoRepeat();
  return out;
}

// Other buttons, such as back and forward, give nullopt.
std::optional<MouseButton> button_from_qt(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::RightButton: return MouseButton::Right;
    case Qt::MiddleButton: return MouseButton::Middle;
    default: return std::nullopt;
  }
}

ScrollEvent scroll_event_from_qt(const QWheelEvent& e) {
  ScrollEvent s;
  s.position = Point{static_cast<float>(e.position().x()), static_cast<float>(e.position().y())};
  s.modifiers = modifiers_from_qt(e.modifiers());
  // Exact pixel distances are preferred when the device sends them; in_lines tells the receiver
  // which unit dx and dy are in.
  if (!e.pixelDelta().isNull()) {
    s.in_lines = false;
    s.dx = static_cast<float>(e.pixelDelta().x());
    s.dy = static_cast<float>(e.pixelDelta().y());
  } else {
    // A notch is 120 eighths of a degree and scrolls as many lines as the desktop says.
    s.in_lines = true;
    // With 3 lines per notch, an angle of 120 scrolls 3 lines and a fine wheel's 60 scrolls 1.5;
    // fractions are kept. The 3 also stands in when no application object exists.
    const float lines_per_notch = qGuiApp ? static_cast<float>(QGuiApplication::styleHints()->wheelScrollLines()) : 3.0f;
    s.dx = static_cast<float>(e.angleDelta().x()) / 120.0f * lines_per_notch;
    s.dy = static_cast<float>(e.angleDelta().y()) / 120.0f * lines_per_notch;
  }
  return s;
}

// A corner is the union of its two edges, so that both dimensions follow the pointer.
Qt::Edges qt_edges(ResizeEdge e) {
  switch (e) {
    case ResizeEdge::Top: return Qt::TopEdge;
    case ResizeEdge::TopRight: return Qt::TopEdge | Qt::RightEdge;
    case ResizeEdge::Right: return Qt::RightEdge;
    case ResizeEdge::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    case ResizeEdge::Bottom: return Qt::BottomEdge;
    case ResizeEdge::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case ResizeEdge::Left: return Qt::LeftEdge;
    case ResizeEdge::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
  }
  return Qt::TopEdge;
}

// Remote URLs and those without a path are skipped, so the result may be shorter than the input or
// empty; the order is kept.
std::vector<std::string> file_paths_from_urls(const QList<QUrl>& urls) {
  std::vector<std::string> out;
  for (const QUrl& u : urls)
    if (u.isLocalFile() && !u.toLocalFile().isEmpty()) out.push_back(u.toLocalFile().toStdString());
  return out;
}

}  // namespace orv_gui::platform
