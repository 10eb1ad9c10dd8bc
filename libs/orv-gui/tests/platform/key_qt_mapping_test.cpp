// Qt's key events in the layer's terms: shifted punctuation matches its shiftless binding, a
// Control chord carries no text, back-tab is shift-tab, a non-Latin letter is named by its Latin
// key, and a lone modifier is no key.
#include <orv_gui/platform/input_qt.hpp>
#include <orv_gui/platform/paint_qpainter.hpp>

#include <QGuiApplication>
#include <QStyleHints>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

TEST(KeyQt, EventsBecomeNormalKeystrokes) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    quint32 native;
    const char* keystroke;
    const char* produced;
  };
  const Case cases[] = {
      {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+", 0, "ctrl-+", "+"},
      {Qt::Key_BraceLeft, Qt::ControlModifier | Qt::ShiftModifier, "{", 0, "ctrl-{", "{"},
      {Qt::Key_Percent, Qt::AltModifier | Qt::ShiftModifier, "%", 0, "alt-%", "%"},
      {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "\x13", 0, "ctrl-shift-s", ""},
      {Qt::Key_Backtab, Qt::ShiftModifier, "", 0, "shift-tab", ""},
      {Qt::Key_Return, Qt::NoModifier, "\r", 0, "enter", ""},
      {Qt::Key_F6, Qt::NoModifier, "", 0, "f6", ""},
      {0x044B, Qt::ControlModifier, "ы", 's', "ctrl-s", "ы"},  // Cyrillic layout, the S key
      {Qt::Key_Eacute, Qt::NoModifier, "é", 0, "é", "é"},
  };
  for (const auto& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods, 0, c.native, 0, QString::fromUtf8(c.text));
    auto k = platform::key_event_from_qt(e);
    ASSERT_TRUE(k) << c.keystroke;
    EXPECT_EQ(k->keystroke.text(), c.keystroke);
    EXPECT_EQ(k->text, c.produced) << c.keystroke;
    EXPECT_EQ(k->keystroke, *Keystroke::parse(c.keystroke)) << "matches the binding text " << c.keystroke;
  }
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_FALSE(platform::key_event_from_qt(shift));
}

// A wheel notch scrolls the desktop's number of lines; a touchpad's pixel delta stays in pixels.
TEST(KeyQt, WheelEventsBecomeLinesOrPixels) {
  qt::ensure_gui_application();
  const float lines = static_cast<float>(QGuiApplication::styleHints()->wheelScrollLines());
  ASSERT_GT(lines, 0);
  struct Case {
    QPoint pixels, angle;
    bool in_lines;
    float dx, dy;
  };
  const Case cases[] = {
      {{0, 0}, {0, 120}, true, 0, lines},
      {{0, 0}, {0, -240}, true, 0, -2 * lines},
      {{0, 0}, {60, 0}, true, lines / 2, 0},
      {{3, -7}, {0, 120}, false, 3, -7},
  };
  for (const Case& c : cases) {
    QWheelEvent e(QPointF(10, 20), QPointF(10, 20), c.pixels, c.angle, Qt::NoButton, Qt::ShiftModifier,
                  Qt::NoScrollPhase, false);
    ScrollEvent s = platform::scroll_event_from_qt(e);
    EXPECT_EQ(s.in_lines, c.in_lines) << c.angle.y();
    EXPECT_FLOAT_EQ(s.dx, c.dx) << c.angle.x();
    EXPECT_FLOAT_EQ(s.dy, c.dy) << c.angle.y();
    EXPECT_TRUE(s.modifiers.shift);
    EXPECT_FLOAT_EQ(s.position.x, 10);
  }
}

}  // namespace
}  // namespace orv_gui
