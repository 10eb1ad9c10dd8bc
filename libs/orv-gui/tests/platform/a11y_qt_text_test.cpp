// A text field's text interface as a screen reader reads it through Qt: the text, the caret and
// the selection in UTF-16 offsets turned from the field's byte offsets, text by boundary,
// character rectangles from the field's handler, nothing at all from a masked field, and the
// events a frame sends when the caret moves or the text changes.
#include <orv_gui/input/ime.hpp>
#include <orv_gui/platform/a11y_qt.hpp>
#include <orv_gui/platform/paint_qpainter.hpp>

#include <QAccessibleEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_gui {
namespace {

// Lays the field's UTF-16 units out 10 pixels apart from (20, 30), 16 high.
class FakeHandler final : public InputHandler {
 public:
  std::optional<SelectedRange> selected_text_range() override { return std::nullopt; }
  std::optional<Utf16Range> marked_text_range() override { return std::nullopt; }
  std::optional<std::string> text_for_range(Utf16Range, Utf16Range*) override { return std::nullopt; }
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view) override {}
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view, std::optional<Utf16Range>) override {}
  void unmark_text() override {}
  // The box comes from the range alone: units 1 to 3 give x = 20 + 10 = 30 and a width of 20.
  // These are coordinates inside the window, so the rectangle test adds the window's origin to
  // them.
  std::optional<Bounds> bounds_for_range(Utf16Range r) override {
    return Bounds{Point{20.0f + 10.0f * static_cast<float>(r.start), 30}, Size{10.0f * static_cast<float>(r.end - r.start), 16}};
  }
  // The inverse of the layout above, cut down to a whole unit: x = 55 gives 3.5 and so 3. It knows
  // nothing of the text's length, so x = 500 gives 48, and limiting that is left to the caller.
  std::optional<uint32_t> character_index_for_point(Point p) override {
    return static_cast<uint32_t>((p.x - 20.0f) / 10.0f);
  }
};

// What a test says about the field, with `caret` and `anchor` as byte offsets into the UTF-8
// `value`. No anchor means no selection. The tables below fill it by position, as in {"a😀b", 5,
// 1}, so the order of the members matters.
struct ReadField {
  std::string value;
  size_t caret = 0;
  std::optional<size_t> anchor;
  bool masked = false;
};

// One event the bridge sent: its type, where its text changed, what went and came, the caret.
struct HeardText {
  QAccessible::Event type;
  int position = -1;
  QString removed, inserted;
  int cursor = -1;
  int sel_start = -1, sel_end = -1;
  // Compares every member, so one that an event does not carry must keep its default on both
  // sides: a caret event is expected with position -1 and empty strings.
  bool operator==(const HeardText&) const = default;
};

// Lets gtest print a readable event when a comparison fails. It sits in the namespace of HeardText
// because that is where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const HeardText& h) {
  return os << "{type " << h.type << " at " << h.position << " -\"" << h.removed.toStdString() << "\" +\""
            << h.inserted.toStdString() << "\" caret " << h.cursor << " sel " << h.sel_start << ".." << h.sel_end << "}";
}

// One list for the whole process, since the sink is a plain function with no test object to write
// to. It outlives each test, so it has to be cleared before use.
std::vector<HeardText>& heard_text() {
  static std::vector<HeardText> v;
  return v;
}

// The event's type tells which derived class it is, and that is what makes the casts below valid.
// The values are copied into a HeardText, so nothing refers to the event after the call.
void record_text(QAccessibleEvent& e) {
  HeardText h{e.type()};
  switch (e.type()) {
    case QAccessible::TextInserted: {
      auto& t = static_cast<QAccessibleTextInsertEvent&>(e);
      h.position = t.changePosition();
      h.inserted = t.textInserted();
      h.cursor = t.cursorPosition();
      break;
    }
    case QAccessible::TextRemoved: {
      auto& t = static_cast<QAccessibleTextRemoveEvent&>(e);
      h.position = t.changePosition();
      h.removed = t.textRemoved();
      h.cursor = t.cursorPosition();
      break;
    }
    // A replacement is one event with both strings at one position, unlike the insert and remove
    // events, which fill only one of the two.
    case QAccessible::TextUpdated: {
      auto& t = static_cast<QAccessibleTextUpdateEvent&>(e);
      h.position = t.changePosition();
      h.removed = t.textRemoved();
      h.inserted = t.textInserted();
      h.cursor = t.cursorPosition();
      break;
    }
    case QAccessible::TextCaretMoved: h.cursor = static_cast<QAccessibleTextCursorEvent&>(e).cursorPosition(); break;
    case QAccessible::TextSelectionChanged: {
      auto& t = static_cast<QAccessibleTextSelectionEvent&>(e);
      h.sel_start = t.selectionStart();
      h.sel_end = t.selectionEnd();
      h.cursor = t.cursorPosition();
      break;
    }
    // Other events are kept with their type alone, so an unexpected one still breaks an exact
    // comparison of the list.
    default: break;
  }
  heard_text().push_back(h);
}

struct A11yQtText : ::testing::Test {
  void SetUp() override {
    // A QWindow needs the application object, so this comes before the window is made.
    qt::ensure_gui_application();
    // Switched on by hand, so that the tests do not depend on a screen reader running.
    QAccessible::setActive(true);
    heard_text().clear();
    window_ = std::make_unique<QWindow>();
    window_->setTitle(QStringLiteral("notes.md"));
    window_->setGeometry(100, 50, 400, 300);
    bridge_ = std::make_unique<platform::A11yBridge>(window_.get());
  }
  void TearDown() override {
    // The bridge was given a bare pointer to the window, so it goes first, while the window still
    // exists.
    bridge_.reset();
    window_.reset();
  }

  // A window holding one focused field named "Message".
  A11yTree tree(const ReadField& f) {
    A11yTree t;
    A11yNode root;
    root.info.role = A11yRole::Window;
    root.info.name = "notes.md";
    // Links are indices into `nodes`: the field is pushed second, so it is child 1 here, and its
    // `parent` of 0 points back. Both directions have to agree.
    root.children = {1};
    t.nodes.push_back(std::move(root));
    A11yNode n;
    // The same key in each tree makes two updates two frames of one field. The event cases rely on
    // this to hear a change and not a new element.
    n.key = "field";
    n.parent = 0;
    n.focusable = n.focused = true;
    n.bounds = Bounds{Point{10, 20}, Size{200, 24}};
    n.info.role = A11yRole::TextField;
    n.info.name = "Message";
    n.info.value = f.value;
    n.info.caret = f.caret;
    n.info.anchor = f.anchor;
    n.info.masked = f.masked;
    // Read anew for each tree, so a test that resets `handler_` gets a field without a handler
    // from its next show().
    n.info.text_handler = handler_;
    t.nodes.push_back(std::move(n));
    return t;
  }
  // Sends one frame, then looks the field up again from the root. The result is null when there is
  // no such child or it has no text interface, so callers check it first.
  QAccessibleTextInterface* show(const ReadField& f) {
    bridge_->update(tree(f));
    QAccessibleInterface* field = bridge_->root()->child(0);
    return field ? field->textInterface() : nullptr;
  }

  std::unique_ptr<QWindow> window_;
  std::unique_ptr<platform::A11yBridge> bridge_;
  std::shared_ptr<FakeHandler> handler_ = std::make_shared<FakeHandler>();
};

TEST_F(A11yQtText, TextCaretAndSelectionInUtf16) {
  // "a😀b" is a(1 byte) 😀(4 bytes) b(1 byte) in UTF-8, a(1) 😀(2) b(1) in UTF-16.
  struct Case {
    const char* what;
    ReadField field;
    QString text;
    int caret;
    int sel_start, sel_end;  // -1: nothing selected
  };
  // Byte 5 lies after 1 + 4 bytes, which is 1 + 2 = 3 units. Byte 3 is inside the emoji (bytes 1
  // to 4) and falls back to its start, unit 1. Byte 40 is cut to the end, unit 4. In "héé", byte 3
  // follows h and one é, so unit 2. The literal "a\xff" "b" is split because the b would otherwise
  // be read as part of the hex escape.
  const Case cases[] = {
      {"caret after the emoji", {"a😀b", 5}, QString::fromUtf8("a😀b"), 3, -1, -1},
      {"caret at the start", {"a😀b", 0}, QString::fromUtf8("a😀b"), 0, -1, -1},
      {"caret at the end", {"a😀b", 6}, QString::fromUtf8("a😀b"), 4, -1, -1},
      {"the emoji selected", {"a😀b", 5, 1}, QString::fromUtf8("a😀b"), 3, 1, 3},
      {"a selection made leftwards keeps the caret at its start", {"a😀b", 1, 6}, QString::fromUtf8("a😀b"), 1, 1, 4},
      {"a caret inside a character stays before it", {"a😀b", 3}, QString::fromUtf8("a😀b"), 1, -1, -1},
      {"a caret past the text is at its end", {"a😀b", 40}, QString::fromUtf8("a😀b"), 4, -1, -1},
      {"two-byte letters are one unit each", {"héé", 3}, QString::fromUtf8("héé"), 2, -1, -1},
      {"an empty field", {"", 0}, QString(), 0, -1, -1},
      {"text that is not UTF-8 reads with a replacement, caret at its end", {"a\xff" "b", 1},
       QString::fromUtf8("a\xef\xbf\xbd" "b"), 3, -1, -1},
      {"a masked field shows nothing", {"hunter2", 4, 0, true}, QString(), 0, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QAccessibleTextInterface* t = show(c.field);
    ASSERT_TRUE(t) << "a text field has a text interface";
    // For the masked case `text` is empty, so the count must be 0 as well: even the length of
    // "hunter2" stays hidden.
    EXPECT_EQ(t->characterCount(), c.text.size());
    EXPECT_EQ(t->text(0, t->characterCount()), c.text);
    // An end of -1 stands for the end of the text.
    EXPECT_EQ(t->text(0, -1), c.text);
    EXPECT_EQ(t->cursorPosition(), c.caret);
    int s = -2, e = -2;
    t->selection(0, &s, &e);
    if (c.sel_start < 0) {
      EXPECT_EQ(t->selectionCount(), 0);
    } else {
      EXPECT_EQ(t->selectionCount(), 1);
      EXPECT_EQ(s, c.sel_start);
      EXPECT_EQ(e, c.sel_end);
    }
    QAccessibleInterface* field = bridge_->root()->child(0);
    if (c.field.masked) {
      EXPECT_TRUE(field->text(QAccessible::Value).isEmpty());
    }
  }
}

TEST_F(A11yQtText, TextByBoundary) {
  enum class Dir { At, Before, After };
  struct Case {
    const char* text;
    Dir dir;
    QAccessible::TextBoundaryType kind;
    int offset;
    QString want;
    int start, end;
  };
  const QString emoji = QString::fromUtf8("😀");
  // Before offset 3 is the character that ends there, the emoji at 1 to 3; after offset 1 is the
  // one following the emoji, "b" at 3. Without a line break the line is the whole text. In the
  // last case offset 5 is the "w" of "two", and the word stops at 7, where the emoji starts.
  const Case cases[] = {
      {"a😀b", Dir::At, QAccessible::CharBoundary, 1, emoji, 1, 3},
      {"a😀b", Dir::At, QAccessible::CharBoundary, 3, "b", 3, 4},
      {"a😀b", Dir::Before, QAccessible::CharBoundary, 3, emoji, 1, 3},
      {"a😀b", Dir::After, QAccessible::CharBoundary, 1, "b", 3, 4},
      {"a😀b", Dir::At, QAccessible::LineBoundary, 2, QString::fromUtf8("a😀b"), 0, 4},
      {"one two😀 three", Dir::At, QAccessible::WordBoundary, 5, "two", 4, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Several cases share one text, so the offset is traced too.
    SCOPED_TRACE(c.offset);
    QAccessibleTextInterface* t = show({c.text, 0});
    ASSERT_TRUE(t);
    int s = -1, e = -1;
    QString got = c.dir == Dir::At       ? t->textAtOffset(c.offset, c.kind, &s, &e)
                  : c.dir == Dir::Before ? t->textBeforeOffset(c.offset, c.kind, &s, &e)
                                         : t->textAfterOffset(c.offset, c.kind, &s, &e);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(s, c.start);
    EXPECT_EQ(e, c.end);
  }
  // A masked field has no words to give.
  QAccessibleTextInterface* t = show({"hunter two", 0, std::nullopt, true});
  int s = -1, e = -1;
  // In an open field offset 2 would lie inside "hunter", so an empty answer here is due to the
  // mask and not to the offset.
  EXPECT_TRUE(t->textAtOffset(2, QAccessible::WordBoundary, &s, &e).isEmpty());
  EXPECT_TRUE(t->textAtOffset(2, QAccessible::LineBoundary, &s, &e).isEmpty());
}

TEST_F(A11yQtText, CharacterRectanglesComeFromTheHandler) {
  // The interface speaks in screen coordinates and the handler in the window's. The origin is
  // asked from Qt, as the window need not end up at the place SetUp requested.
  QPoint origin = window_->mapToGlobal(QPoint(0, 0));
  QAccessibleTextInterface* t = show({"a😀b", 0});
  ASSERT_TRUE(t);
  // The emoji spans two units, so its box is two units wide.
  EXPECT_EQ(t->characterRect(1), QRect(origin.x() + 30, origin.y() + 30, 20, 16));
  EXPECT_EQ(t->characterRect(3), QRect(origin.x() + 50, origin.y() + 30, 10, 16));
  // Offset 4 is a valid caret position but has no character after it, so there is no box.
  EXPECT_EQ(t->characterRect(4), QRect()) << "past the text";
  EXPECT_EQ(t->characterRect(-1), QRect());
  // Inside the window x is 55, and (55 - 20) / 10 = 3.5 gives unit 3.
  EXPECT_EQ(t->offsetAtPoint(QPoint(origin.x() + 55, origin.y() + 35)), 3);
  EXPECT_EQ(t->offsetAtPoint(QPoint(origin.x() + 500, origin.y() + 35)), 4) << "clamped to the text";

  t = show({"hunter2", 0, std::nullopt, true});
  EXPECT_EQ(t->characterRect(0), QRect()) << "a masked field's characters have no place";
  // The handler would answer 0 for x = 25, so the -1 shows that the mask comes before the handler.
  EXPECT_EQ(t->offsetAtPoint(QPoint(origin.x() + 25, origin.y() + 35)), -1);

  handler_.reset();
  t = show({"a😀b", 0});
  EXPECT_EQ(t->characterRect(0), QRect()) << "without a handler nothing is known";
  EXPECT_EQ(t->offsetAtPoint(QPoint(origin.x() + 25, origin.y() + 35)), -1);
}

TEST_F(A11yQtText, OtherElementsHaveNoTextInterface) {
  A11yTree t = tree({"x", 0});
  // Only the role changes; the value, the caret and the handler stay on the node. So the role
  // alone must decide whether there is a text interface.
  t.nodes[1].info.role = A11yRole::Button;
  bridge_->update(std::move(t));
  EXPECT_EQ(bridge_->root()->child(0)->textInterface(), nullptr);
  EXPECT_EQ(bridge_->root()->textInterface(), nullptr);
}

TEST_F(A11yQtText, EventsAfterAFrameThatMovedTheCaretOrEditedTheText) {
  using E = QAccessible::Event;
  const QString emoji = QString::fromUtf8("😀");
  struct Case {
    const char* what;
    ReadField before, after;
    std::vector<HeardText> want;
  };
  // Typing x after the emoji inserts at unit 3 and moves the caret to 4; the text event comes
  // before the caret event, and the caret before the selection. 😀 and 😁 share their first UTF-16
  // unit, so a comparison unit by unit would place the change at 2 and cut the pair; the whole
  // emoji at 1 is wanted. The caret stays at 3 there, so no caret event follows. A dropped
  // selection is reported as an empty one at the caret, 4 to 4.
  const Case cases[] = {
      {"the caret moves over the emoji", {"a😀b", 1}, {"a😀b", 5}, {{E::TextCaretMoved, -1, {}, {}, 3}}},
      {"nothing moved, nothing heard", {"a😀b", 5}, {"a😀b", 5}, {}},
      {"typing after the emoji", {"a😀b", 5}, {"a😀xb", 6}, {{E::TextInserted, 3, {}, "x", 4}, {E::TextCaretMoved, -1, {}, {}, 4}}},
      {"backspace over the emoji", {"a😀b", 5}, {"ab", 1}, {{E::TextRemoved, 1, emoji, {}, 1}, {E::TextCaretMoved, -1, {}, {}, 1}}},
      {"one emoji replaced by its neighbour", {"a😀b", 5}, {"a😁b", 5},
       {{E::TextUpdated, 1, emoji, QString::fromUtf8("😁"), 3}}},
      {"shift+right selects the emoji", {"a😀b", 1}, {"a😀b", 5, 1},
       {{E::TextCaretMoved, -1, {}, {}, 3}, {E::TextSelectionChanged, -1, {}, {}, 3, 1, 3}}},
      {"a plain move drops the selection", {"a😀b", 5, 1}, {"a😀b", 6},
       {{E::TextCaretMoved, -1, {}, {}, 4}, {E::TextSelectionChanged, -1, {}, {}, 4, 4, 4}}},
      {"typing into a masked field says nothing", {"hunter", 6, std::nullopt, true}, {"hunter2", 7, std::nullopt, true}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The bridge still holds the previous case's field, so the step to `before` may send events of
    // its own. They must not reach record_text.
    bridge_->set_event_sink(nullptr);
    bridge_->update(tree(c.before));
    bridge_->set_event_sink(record_text);
    heard_text().clear();
    bridge_->update(tree(c.after));
    // The whole list is compared, so the order counts and an extra event fails the case.
    EXPECT_EQ(heard_text(), c.want);
  }
}

}  // namespace
}  // namespace orv_gui
