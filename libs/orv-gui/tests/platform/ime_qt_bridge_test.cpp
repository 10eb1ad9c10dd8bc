// The input-method bridge with real Qt events: a composition replacing a selection, a commit after
// a preedit, a cancel, relative replacements, the selected clause, and the query answers.
#include <orv_gui/platform/ime_qt.hpp>

#include "../support/ime_field_fixture.hpp"

#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orv_gui {
namespace {

using ime_test::Field;

// Has an underline but no background, so the bridge must not take it for the selected clause;
// highlighted() sets the background that marks one.
QTextCharFormat underlined() {
  QTextCharFormat f;
  f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
  return f;
}

QTextCharFormat highlighted() {
  QTextCharFormat f;
  f.setBackground(Qt::blue);
  return f;
}

// A preedit of `text` with its cursor at `cursor` (UTF-16 units into the preedit).
// Qt's events cannot be copied, so the helpers hand them out on the heap.
using EventPtr = std::unique_ptr<QInputMethodEvent>;

// The underline covers the whole preedit, and `extra` is added after it, so a highlighted clause
// overlaps the plain format. The Cursor attribute's length of 1 means a visible cursor; in Qt a
// length of 0 hides it.
EventPtr preedit(const QString& text, int cursor, QList<QInputMethodEvent::Attribute> extra = {}) {
  QList<QInputMethodEvent::Attribute> attrs{{QInputMethodEvent::TextFormat, 0, static_cast<int>(text.size()), underlined()},
                                            {QInputMethodEvent::Cursor, cursor, 1, QVariant()}};
  attrs += extra;
  return std::make_unique<QInputMethodEvent>(text, attrs);
}

// `from` counts UTF-16 units from the caret and `length` is how many are replaced: -2 and 2 take
// the two units before it. The event has no preedit, so it also ends an open composition.
EventPtr commit(const QString& text, int from = 0, int length = 0) {
  auto e = std::make_unique<QInputMethodEvent>();
  e->setCommitString(text, from, length);
  return e;
}

// Returns whether the bridge took the event, not whether the text changed.
bool send(QEvent& e, InputHandler& h) { return platform::deliver_ime_event(e, &h); }
bool send(const EventPtr& e, InputHandler& h) { return send(*e, h); }

TEST(ImeQt, CompositionReplacesTheSelectionThenCommits) {
  Field f;
  f.text = Field::utf16("héllo wörld");
  f.sel = {6, 11};  // "wörld"
  auto e1 = preedit(QStringLiteral("に"), 1);
  ASSERT_TRUE(send(e1, f));
  EXPECT_EQ(f.str(), "héllo に");
  EXPECT_EQ(f.marked, (Utf16Range{6, 7}));
  // Takes the place of the first preedit instead of adding to it. Its length is 1 + 1 + 2 = 4
  // units, so the marked range grows from 6..7 to 6..10, and the cursor at 4 puts the caret at 6 +
  // 4 = 10.
  auto e2 = preedit(QStringLiteral("にほ😀"), 4);
  send(e2, f);
  EXPECT_EQ(f.str(), "héllo にほ😀");
  EXPECT_EQ(f.marked, (Utf16Range{6, 10})) << "the emoji counts two UTF-16 units";
  EXPECT_EQ(f.sel, (Utf16Range{10, 10})) << "the preedit cursor becomes the caret";
  auto e3 = commit(QStringLiteral("日本"));
  send(e3, f);
  EXPECT_EQ(f.str(), "héllo 日本");
  EXPECT_FALSE(f.marked.has_value());
  // The commit takes the marked range's place, from unit 6, and is two units long, so the caret
  // ends at 8.
  EXPECT_EQ(f.sel, (Utf16Range{8, 8}));
  // One operation for each event: the commit replaces the marked text directly, with no separate
  // step that clears it first.
  EXPECT_EQ(f.ops, (std::vector<std::string>{"mark に", "mark にほ😀", "replace 日本"}));
}

TEST(ImeQt, EmptyEventCancelsTheComposition) {
  Field f;
  f.text = Field::utf16("ab");
  f.sel = {1, 1};
  auto e1 = preedit(QStringLiteral("ka"), 2);
  send(e1, f);
  EXPECT_EQ(f.str(), "akab");
  // With neither preedit nor commit text, this event ends the composition by marking an empty
  // string, which is the "mark " seen below.
  QInputMethodEvent cancel;
  send(cancel, f);
  EXPECT_EQ(f.str(), "ab");
  EXPECT_FALSE(f.marked.has_value());
  EXPECT_EQ(f.ops.back(), "mark ");
  // Nothing is open now: another empty event changes nothing.
  QInputMethodEvent again;
  send(again, f);
  // The two are "mark ka" and "mark "; the second empty event adds none.
  EXPECT_EQ(f.ops.size(), 2u);
}

TEST(ImeQt, EventsBecomeAdapterEvents) {
  struct Case {
    const char* what;
    EventPtr event;
    ImeEvent want;
  };
  // Filled with push_back because a Case holds a unique_ptr and can only be moved, while the
  // elements of an initializer list would have to be copied.
  std::vector<Case> cases;
  cases.push_back({"a commit replacing two units before the caret", commit(QStringLiteral("XY"), -2, 2),
                   ImeEvent{"", std::nullopt, "XY", -2, 2}});
  cases.push_back({"a preedit's cursor", preedit(QStringLiteral("かな"), 1),
                   ImeEvent{"かな", Utf16Range{1, 1}, "", 0, 0}});
  cases.push_back({"a cursor past the end is clamped", preedit(QStringLiteral("ab"), 9),
                   ImeEvent{"ab", Utf16Range{2, 2}, "", 0, 0}});
  // The preedit cursor is at 4, but the highlight starts at 2 and is 2 long, so the range 2..4
  // wins over an empty one at the cursor.
  cases.push_back({"the highlighted clause is the selection",
                   preedit(QStringLiteral("漢字変換"), 4, {{QInputMethodEvent::TextFormat, 2, 2, highlighted()}}),
                   ImeEvent{"漢字変換", Utf16Range{2, 4}, "", 0, 0}});
  for (auto& c : cases) {
    ImeEvent got = platform::ime_event_from_qt(*c.event);
    EXPECT_EQ(got.preedit, c.want.preedit) << c.what;
    EXPECT_EQ(got.preedit_selection, c.want.preedit_selection) << c.what;
    EXPECT_EQ(got.commit, c.want.commit) << c.what;
    EXPECT_EQ(got.replacement_start, c.want.replacement_start) << c.what;
    EXPECT_EQ(got.replacement_length, c.want.replacement_length) << c.what;
    // And back: the synthetic event reads as the same adapter event.
    auto round = platform::ime_event_from_qt(*platform::ime_event_to_qt(got));
    EXPECT_EQ(round.preedit, got.preedit) << c.what;
    EXPECT_EQ(round.preedit_selection, got.preedit_selection) << c.what;
    EXPECT_EQ(round.commit, got.commit) << c.what;
    EXPECT_EQ(round.replacement_start, got.replacement_start) << c.what;
    EXPECT_EQ(round.replacement_length, got.replacement_length) << c.what;
  }
}

TEST(ImeQt, CommitAndNewPreeditInOneEvent) {
  Field f;
  f.text = Field::utf16("abcdef");
  f.sel = {5, 5};
  auto e = preedit(QStringLiteral("ka"), 2);
  e->setCommitString(QStringLiteral("Z"), -1, 1);  // "e" before the caret becomes "Z"
  // The commit is applied before the preedit: unit 4, "e", becomes "Z" and the caret stays at 5,
  // then "ka" is marked from there, giving 5..7.
  send(e, f);
  EXPECT_EQ(f.str(), "abcdZkaf");
  EXPECT_EQ(f.marked, (Utf16Range{5, 7}));
}

TEST(ImeQt, ReplacementsWithoutTextDeleteAroundTheCaret) {
  struct Case {
    const char* what;
    bool composing;  // "ka" is being composed at the caret first
    int from, length;
    const char* want;
  };
  // Only the start is clamped: 5 - 9 is below 0, so it becomes 0 and the length of 1 removes "a".
  // While composing the text reads "abcdekaf", but the range is counted from unit 5 with "ka"
  // gone: -1 and 1 remove "e", 0 and 1 remove "f".
  const Case cases[] = {
      {"the two units before the caret", false, -2, 2, "abcf"},
      {"the unit after the caret", false, 0, 1, "abcde"},
      {"a start before the text is clamped", false, -9, 1, "bcdef"},
      // The range counts without the composition, which the event drops.
      {"while composing", true, -1, 1, "abcdf"},
      {"after the caret while composing", true, 0, 1, "abcde"},
  };
  for (const auto& c : cases) {
    Field f;
    f.text = Field::utf16("abcdef");
    f.sel = {5, 5};
    if (c.composing) send(preedit(QStringLiteral("ka"), 2), f);
    // Empty commit text with a length is a pure deletion. It must also leave no marked range
    // behind, composing or not.
    send(commit(QString(), c.from, c.length), f);
    EXPECT_EQ(f.str(), c.want) << c.what;
    EXPECT_FALSE(f.marked.has_value()) << c.what;
  }
}

// The event is built directly in the caller's variable, so returning it needs no copy. The bridge
// writes its answers into this same event, and the tests read them back with value().
QInputMethodQueryEvent ask() {
  return QInputMethodQueryEvent(Qt::ImEnabled | Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImAnchorPosition |
                                Qt::ImCursorRectangle | Qt::ImHints);
}

TEST(ImeQt, QueriesAnswerFromTheHandler) {
  Field f;
  f.text = Field::utf16("hello");
  f.sel = {1, 4};
  auto q = ask();
  ASSERT_TRUE(send(q, f));
  EXPECT_TRUE(q.value(Qt::ImEnabled).toBool());
  EXPECT_EQ(q.value(Qt::ImSurroundingText).toString(), QStringLiteral("hello"));
  // The selection 1..4 is reported with the caret at its end and the anchor at its start.
  EXPECT_EQ(q.value(Qt::ImCursorPosition).toInt(), 4);
  EXPECT_EQ(q.value(Qt::ImAnchorPosition).toInt(), 1);
  EXPECT_EQ(q.value(Qt::ImCursorRectangle).toRectF(), QRectF(32, 0, 1, 16));
  EXPECT_EQ(q.value(Qt::ImHints).toInt(), static_cast<int>(Qt::ImhNone));

  // During a composition the input method sees the text around it, the caret at its start.
  auto e = preedit(QStringLiteral("xy"), 2);
  // "xy" takes the place of the selected "ell", giving "hxyo". With the marked 1..3 left out, the
  // surrounding text is "ho", and both caret and anchor fall on unit 1, where the composition
  // starts.
  send(e, f);
  ASSERT_EQ(f.str(), "hxyo");
  auto q2 = ask();
  send(q2, f);
  EXPECT_EQ(q2.value(Qt::ImSurroundingText).toString(), QStringLiteral("ho"));
  EXPECT_EQ(q2.value(Qt::ImCursorPosition).toInt(), 1);
  EXPECT_EQ(q2.value(Qt::ImAnchorPosition).toInt(), 1);
}

TEST(ImeQt, MaskedFieldIsHiddenAndSensitive) {
  Field f;
  f.masked = true;
  f.text = Field::utf16("secret");
  f.sel = {6, 6};
  auto q = ask();
  send(q, f);
  EXPECT_EQ(q.value(Qt::ImSurroundingText).toString(), QString());
  // Each flag is tested alone, so further hints on a masked field would not fail this test.
  auto hints = Qt::InputMethodHints(q.value(Qt::ImHints).toInt());
  EXPECT_TRUE(hints.testFlag(Qt::ImhHiddenText));
  EXPECT_TRUE(hints.testFlag(Qt::ImhSensitiveData));
  EXPECT_TRUE(hints.testFlag(Qt::ImhNoPredictiveText));
}

TEST(ImeQt, NoHandlerTurnsInputOffAndOtherEventsPassThrough) {
  auto q = ask();
  // A query without a handler is still answered, with input reported as disabled, and so counts as
  // taken.
  EXPECT_TRUE(platform::deliver_ime_event(q, nullptr));
  EXPECT_FALSE(q.value(Qt::ImEnabled).toBool());
  auto e = commit(QStringLiteral("x"));
  EXPECT_TRUE(platform::deliver_ime_event(*e, nullptr)) << "taken, with nowhere to go";
  QEvent other(QEvent::KeyPress);
  Field f;
  // False tells the caller to handle the event itself. The field must not be touched, even though
  // a handler is there.
  EXPECT_FALSE(platform::deliver_ime_event(other, &f));
  EXPECT_TRUE(f.ops.empty());
}

}  // namespace
}  // namespace orv_gui
