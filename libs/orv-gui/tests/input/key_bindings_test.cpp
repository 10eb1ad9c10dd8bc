// Keystroke parsing and normal form, context predicates, binding precedence over context stacks,
// sequences and the binding a menu entry shows.
#include <orv_gui/input/action.hpp>
#include <orv_gui/input/key_label.hpp>
#include <orv_gui/input/keymap.hpp>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

namespace md {
ORV_GUI_ACTION(Indent, "markdown_document::Indent");
}
namespace ed {
// Indent and Undo each exist in two namespaces. The registry and the keymap tests tell them apart
// by the full name string, so each string has to be unique to its type.
ORV_GUI_ACTION(Indent, "orv_editor::Indent");
ORV_GUI_ACTION(Undo, "orv_editor::Undo");
ORV_GUI_ACTION(ToggleSource, "zivu::ToggleSource");
}  // namespace ed
namespace in {
ORV_GUI_ACTION(Submit, "orv_input::Submit");
ORV_GUI_ACTION(Newline, "orv_input::Newline");
ORV_GUI_ACTION(Undo, "orv_input::Undo");
}  // namespace in
ORV_GUI_ACTION(FocusNext, "orv::FocusNext");
ORV_GUI_ACTION(FocusPrev, "orv::FocusPrev");
ORV_GUI_ACTION(Larger, "zivu::Larger");
ORV_GUI_ACTION(Save, "office::Save");
ORV_GUI_ACTION(SaveAll, "office::SaveAll");
ORV_GUI_ACTION(Quit, "office::Quit");

// An action that carries data, unlike the unit actions above. Two boxed steps are equal only when
// operator== finds the same number in both.
struct Step : DataAction<Step> {
  static constexpr std::string_view action_name = "zivu::Step";
  uint32_t step = 0;
  bool operator==(const Step& o) const { return step == o.step; }
  // The data text is a bare number, so "7" gives an action whose step is 7.
  static orv::Result<BoxedAction> build(std::string_view json) {
    Step s;
    s.step = static_cast<uint32_t>(std::stoul(std::string(json)));
    return BoxedAction(s);
  }
};

TEST(Keystroke, ParsesToTheNormalForm) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  // "secondary" becomes ctrl and modifiers get a fixed order, so "shift-ctrl-s" and
  // "secondary-shift-s" meet in one form. Shift is dropped for characters such as "+" and "1" but
  // kept for letters and named keys such as tab. In "ctrl--" the last dash is the key.
  const Case cases[] = {
      {"secondary-s", "ctrl-s"},
      {"shift-ctrl-s", "ctrl-shift-s"},
      {"secondary-shift-s", "ctrl-shift-s"},
      {"secondary-+", "ctrl-+"},
      {"secondary-shift-+", "ctrl-+"},  // shift is what produces "+"; it is not part of the name
      {"alt-%", "alt-%"},
      {"secondary-{", "ctrl-{"},
      {"secondary-_", "ctrl-_"},
      {"ctrl--", "ctrl--"},
      {"-", "-"},
      {"shift-tab", "shift-tab"},
      {"cmd-fn-f5", "cmd-fn-f5"},
      {"alt-shift-1", "alt-1"},
      {"secondary-é", "ctrl-é"},
  };
  for (const auto& c : cases) {
    auto k = Keystroke::parse(c.text);
    ASSERT_TRUE(k) << c.text << ": " << k.error().message();
    EXPECT_EQ(k->text(), c.canonical) << c.text;
    // Parsing the normal form again must give an equal keystroke, so the text can be stored and
    // read back without drift.
    auto again = Keystroke::parse(k->text());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *k) << "the text form parses back: " << c.text;
  }
}

TEST(Keystroke, RefusesWithFixedTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  // What stands after the last separating dash is read as the key, so "ctrl-escap" complains about
  // a key and "hyper-a" about a modifier. "ctrl--a" is refused although "ctrl--" is valid: a dash
  // can be the key only at the end.
  const Case cases[] = {
      {"", "empty keystroke"},
      {"ctrl-", "no key"},
      {"hyper-a", "unknown modifier hyper"},
      {"ctrl-escap", "unknown key escap"},
      {"ctrl-S", "key names are lower case: S"},
      {"ctrl--a", "no key"},
  };
  for (const auto& c : cases) {
    auto k = Keystroke::parse(c.text);
    ASSERT_FALSE(k) << c.text;
    EXPECT_EQ(k.error().message(), c.error) << c.text;
  }
  // The second space leaves an empty piece between the two keystrokes, and that piece is refused
  // like an empty text.
  auto seq = parse_keystrokes("ctrl-k  ctrl-s");
  ASSERT_FALSE(seq);
  EXPECT_EQ(seq.error().message(), "empty keystroke");
}

TEST(Keystroke, PressedShiftedCharacterMatchesTheBinding) {
  // Ctrl+Shift+"=" producing "+" on a US layout, Ctrl+"+" on a layout with an unshifted plus.
  Keystroke us = Keystroke::pressed("+", Modifiers{.control = true, .shift = true});
  // Shift is held in one press and not in the other, but both produce "+". Dropping shift for such
  // a character makes both equal to the one binding.
  Keystroke de = Keystroke::pressed("+", Modifiers{.control = true});
  EXPECT_EQ(us, *Keystroke::parse("secondary-+"));
  EXPECT_EQ(de, *Keystroke::parse("secondary-+"));
  // Letters keep shift.
  EXPECT_FALSE(Keystroke::pressed("s", Modifiers{.control = true, .shift = true}) == *Keystroke::parse("secondary-s"));
}

TEST(Keystroke, SequencesJoinWithOneSpace) {
  auto seq = parse_keystrokes("secondary-k secondary-s");
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->size(), 2u);
  // The sequence is written back in normal form, so "secondary" does not survive the round trip.
  EXPECT_EQ(keystrokes_text(*seq), "ctrl-k ctrl-s");
}

// The label is what a person reads; the text form beside it is what keymaps and settings keep,
// and it must not move when the label does.
TEST(Keystroke, LabelsReadAsKeysWhileTheTextFormStays) {
  struct Case {
    const char* keys;
    const char* label;
    const char* text;
  };
  // The label joins with "+", so the plus key reads "Ctrl++" and the minus key "Ctrl+-". cmd shows
  // as Super, and upper case also applies beyond ASCII, as with "Ä". Only the text column is
  // parsed again below.
  const Case cases[] = {
      {"secondary-shift-s", "Ctrl+Shift+S", "ctrl-shift-s"},
      {"secondary-1", "Ctrl+1", "ctrl-1"},
      {"secondary--", "Ctrl+-", "ctrl--"},
      {"secondary-+", "Ctrl++", "ctrl-+"},
      {"alt-shift-up", "Alt+Shift+↑", "alt-shift-up"},
      {"cmd-fn-escape", "Super+Fn+Esc", "cmd-fn-escape"},
      {"shift-tab", "Shift+Tab", "shift-tab"},
      {"f2", "F2", "f2"},
      {"pagedown", "PgDn", "pagedown"},
      {"ctrl-ä", "Ctrl+Ä", "ctrl-ä"},
      {"secondary-k secondary-s", "Ctrl+K Ctrl+S", "ctrl-k ctrl-s"},
  };
  for (const Case& c : cases) {
    auto seq = parse_keystrokes(c.keys);
    ASSERT_TRUE(seq) << c.keys;
    EXPECT_EQ(keystrokes_label(*seq), c.label) << c.keys;
    EXPECT_EQ(keystrokes_text(*seq), c.text) << c.keys;
    auto back = parse_keystrokes(keystrokes_text(*seq));
    ASSERT_TRUE(back) << c.keys;
    EXPECT_EQ(*back, *seq) << c.keys;
  }
}

TEST(KeystrokeDeathTest, AFixedTextThatDoesNotParseStops) {
  // In this style googletest runs the test binary anew for each death check, so the child does not
  // inherit the state of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The misspelt modifier is reported as a key because it stands last, where the key is expected.
  EXPECT_DEATH(fixed_keystrokes("secondary-shoft"), "bad keystroke secondary-shoft: unknown key shoft");
  EXPECT_DEATH(fixed_predicate("OrvInput &&"), "bad key context OrvInput &&: unexpected end");
  Keymap km;
  // The bad predicate stops the program while the binding is being added, not at the first lookup.
  // EXPECT_DEATH matches a regular expression, hence the escaped parenthesis.
  EXPECT_DEATH(km.add({{"ctrl-x", ed::Undo{}, "(OrvEditor"}}), "bad key context \\(OrvEditor: unbalanced parenthesis");
}

TEST(ContextPredicate, MatchesStacks) {
  using S = KeyContextStack;
  // In each stack one inner pair of braces is one element with all its context names, and the
  // outermost element comes first.
  struct Case {
    const char* pred;
    S stack;
    bool holds;
  };
  // ">" asks for ancestors in order but not for neighbours: the element "x" between office and
  // MarkdownDocument does no harm. "!" looks at the whole stack, so "OrvEditor && !OrvInput" fails
  // when OrvInput is on another element than OrvEditor.
  const Case cases[] = {
      {"", S{}, true},
      {"OrvInput", S{{"office"}, {"OrvInput"}}, true},
      {"OrvInput", S{{"office"}}, false},
      {"MarkdownDocument > OrvInput", S{{"MarkdownDocument"}, {"OrvInput"}}, true},
      {"MarkdownDocument > OrvInput", S{{"OrvInput"}, {"MarkdownDocument"}}, false},
      {"MarkdownDocument > OrvInput", S{{"MarkdownDocument", "OrvInput"}}, false},  // one element is not its own descendant
      {"office > MarkdownDocument > OrvInput", S{{"office"}, {"x"}, {"MarkdownDocument"}, {"OrvInput"}}, true},
      {"OrvEditor && !OrvInput", S{{"OrvEditor"}, {"OrvInput"}}, false},
      {"OrvEditor && !OrvInput", S{{"OrvEditor"}}, true},
      {"OrvTerminal || OrvEditor", S{{"OrvEditor"}}, true},
      {"!(a || b) && c", S{{"c"}}, true},
      {"!(a || b) && c", S{{"b"}, {"c"}}, false},
  };
  for (const auto& c : cases) {
    auto p = ContextPredicate::parse(c.pred);
    ASSERT_TRUE(p) << c.pred << ": " << p.error().message();
    EXPECT_EQ(p->matches(c.stack), c.holds) << c.pred;
    // The text form parses back to a predicate with the same answer.
    auto back = ContextPredicate::parse(p->text());
    ASSERT_TRUE(back) << p->text();
    // The answers are compared and not the texts, so text() is free to write the predicate
    // differently from its source.
    EXPECT_EQ(back->matches(c.stack), c.holds) << p->text();
  }
  // Each text lacks an operand, an operator or a closing parenthesis; "a b", for example, has two
  // names with nothing to join them.
  for (const char* bad : {"a &&", "&& a", "(a", "a b", "a > ", "!"}) EXPECT_FALSE(ContextPredicate::parse(bad)) << bad;
}

// A key map with the shape of the program's tables: focus traversal, the text input, the code
// editor and the Markdown document, in that order.
Keymap program_keymap() {
  // The order of the tables and of the entries within them is part of the behaviour, since a later
  // binding wins among equals.
  Keymap km;
  km.add({{"tab", FocusNext{}, "OrvFocus"},
          {"shift-tab", FocusPrev{}, "OrvFocus"},
          {"f6", FocusNext{}, "OrvFocus"},
          {"shift-f6", FocusPrev{}, "OrvFocus"}});
  // Three entries bind secondary-enter, and with OrvForm around OrvInput all of them match. The
  // one for "OrvForm > OrvInput" must beat Newline there, so keep it after that entry. The last
  // one covers a form with no input in the stack.
  km.add({{"enter", in::Submit{}, "OrvInput"},
          {"secondary-enter", in::Newline{}, "OrvInput"},
          {"secondary-z", in::Undo{}, "OrvInput"},
          {"secondary-enter", in::Submit{}, "OrvForm > OrvInput"},
          {"secondary-enter", in::Submit{}, "OrvForm"}});
  // tab is also bound in OrvFocus. With the editor inside that context the deeper match wins, so
  // tab indents and does not move the focus.
  km.add({{"tab", ed::Indent{}, "OrvEditor"}, {"secondary-z", ed::Undo{}, "OrvEditor"}});
  km.add({{"tab", md::Indent{}, "MarkdownDocument > OrvInput"}});
  // ToggleSource is bound twice to the same keys, in office and in OrvEditor, so that the menu
  // lookup test has two candidates to choose from. The sequence ending in secondary-s shares that
  // keystroke with Save.
  km.add({{"secondary-s", Save{}, ""},
          {"secondary-e", ed::ToggleSource{}, "office"},
          {"secondary-e", ed::ToggleSource{}, "OrvEditor"},
          {"secondary-k secondary-s", SaveAll{}, "office"},
          {"secondary-+", Larger{}, "office"}});
  return km;
}

TEST(Keymap, PrecedenceOverContextStacks) {
  Keymap km = program_keymap();
  using S = KeyContextStack;
  struct Case {
    S stack;
    const char* keys;
    const char* action;  // "" = nothing fires
  };
  // An element takes only the keys it binds: inside OrvFocus the editor takes tab, but shift-tab
  // and f6 fall back to the outer context. tab in OrvInput alone gives nothing, because the
  // Markdown binding also needs MarkdownDocument as an ancestor. "ctrl-shift-+" is normalised to
  // "ctrl-+" before it is compared.
  const Case cases[] = {
      {S{{"MarkdownDocument"}, {"OrvInput"}}, "tab", "markdown_document::Indent"},
      {S{{"OrvFocus"}, {"OrvInput"}}, "tab", "orv::FocusNext"},
      {S{{"OrvFocus"}, {"OrvEditor"}}, "tab", "orv_editor::Indent"},
      {S{{"OrvFocus"}, {"OrvEditor"}}, "shift-tab", "orv::FocusPrev"},
      {S{{"OrvFocus"}, {"OrvEditor"}}, "f6", "orv::FocusNext"},
      {S{{"OrvForm"}}, "secondary-enter", "orv_input::Submit"},
      {S{{"OrvForm"}, {"OrvInput"}}, "secondary-enter", "orv_input::Submit"},
      {S{{"OrvInput"}}, "secondary-enter", "orv_input::Newline"},
      {S{{"OrvEditor"}, {"OrvInput"}}, "secondary-z", "orv_input::Undo"},  // the deeper context wins
      {S{{"OrvInput"}, {"OrvEditor"}}, "secondary-z", "orv_editor::Undo"},
      {S{{"office"}, {"OrvEditor"}}, "ctrl-s", "office::Save"},  // an empty predicate holds everywhere
      {S{}, "secondary-s", "office::Save"},
      {S{{"office"}}, "ctrl-shift-+", "zivu::Larger"},
      {S{{"office"}}, "secondary-k secondary-s", "office::SaveAll"},
      {S{{"OrvInput"}}, "tab", ""},
      {S{{"office"}}, "secondary-q", ""},
  };
  for (const auto& c : cases) {
    // An absent action becomes "", which is how the table marks that nothing fires.
    auto a = km.action_for(c.keys, c.stack);
    std::string got = a ? std::string(a->name()) : "";
    EXPECT_EQ(got, c.action) << c.keys << " in a stack of " << c.stack.size();
  }
}

TEST(Keymap, LaterBindingWinsAmongEquals) {
  Keymap km;
  km.add({{"ctrl-x", in::Undo{}, "OrvInput"}});
  // Keys and predicate equal those of the first binding, so only the order of the two calls can
  // decide.
  km.add({{"ctrl-x", ed::Undo{}, "OrvInput"}});
  auto a = km.action_for("ctrl-x", {{"OrvInput"}});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name(), "orv_editor::Undo");
}

TEST(Keymap, SequencePrefixWaits) {
  Keymap km = program_keymap();
  KeyContextStack office{{"office"}};
  // A null binding together with pending means the caller should hold the keystroke and ask again
  // with the next one added. A null binding without pending means that nothing matches.
  auto first = km.resolve(*parse_keystrokes("ctrl-k"), office);
  EXPECT_EQ(first.binding, nullptr);
  EXPECT_TRUE(first.pending);
  // The caller passes the whole sequence typed so far, not just the newest keystroke.
  auto done = km.resolve(*parse_keystrokes("ctrl-k ctrl-s"), office);
  ASSERT_NE(done.binding, nullptr);
  EXPECT_EQ(done.binding->action.name(), "office::SaveAll");
  EXPECT_FALSE(done.pending);
  // Outside "office" the prefix is no prefix at all.
  EXPECT_FALSE(km.resolve(*parse_keystrokes("ctrl-k"), {{"OrvInput"}}).pending);
  // "ctrl-s" alone completes at once: no longer binding begins with it.
  auto save = km.resolve(*parse_keystrokes("ctrl-s"), office);
  // ctrl-s is the second half of the SaveAll sequence, but a prefix counts only from the first
  // keystroke, so Save does not have to wait.
  ASSERT_NE(save.binding, nullptr);
  EXPECT_FALSE(save.pending);
}

TEST(Keymap, MenuLookupGivesTheOneWinningBinding) {
  Keymap km = program_keymap();
  // Bound in "office" and in "OrvEditor": one binding shows.
  const KeyBinding* b = km.binding_for_action(ed::ToggleSource{}, {{"office"}, {"OrvEditor"}});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(keystrokes_text(b->keystrokes), "ctrl-e");
  // Both candidates show as "ctrl-e", so the predicate is what reveals that the deeper context,
  // OrvEditor, won.
  EXPECT_EQ(b->predicate.text(), "OrvEditor");
  ASSERT_NE(km.binding_for_action(SaveAll{}, {{"office"}}), nullptr);
  EXPECT_EQ(keystrokes_text(km.binding_for_action(SaveAll{}, {{"office"}})->keystrokes), "ctrl-k ctrl-s");
  // A binding whose keys another action takes in this stack is not shown.
  EXPECT_EQ(km.binding_for_action(in::Undo{}, {{"OrvInput"}, {"OrvEditor"}}), nullptr);
  // No binding: no keys.
  EXPECT_EQ(km.binding_for_action(Quit{}, {{"office"}}), nullptr);
}

TEST(Actions, EqualityNamesAndRegistry) {
  // Equality needs the same action type and, for actions with data, equal data. Two types that are
  // both called Undo stay different.
  EXPECT_TRUE(BoxedAction(ed::Undo{}) == BoxedAction(ed::Undo{}));
  EXPECT_FALSE(BoxedAction(ed::Undo{}) == BoxedAction(in::Undo{}));
  Step a;
  a.step = 1;
  Step b;
  b.step = 2;
  EXPECT_FALSE(BoxedAction(a) == BoxedAction(b));
  EXPECT_TRUE(BoxedAction(a) == BoxedAction(Step(a)));

  ActionRegistry reg;
  reg.add<ed::Undo>();
  reg.add<in::Undo>();
  reg.add<Step>();
  reg.add<ed::Undo>();  // again: no-op
  auto u = reg.build("orv_editor::Undo", "{\"x\": 3}");  // data is ignored by unit actions
  ASSERT_TRUE(u);
  EXPECT_TRUE(*u == BoxedAction(ed::Undo{}));
  auto s = reg.build("zivu::Step", "7");
  ASSERT_TRUE(s);
  // as<Step>() gives null for another type, so it is checked before the data is read.
  ASSERT_NE(s->as<Step>(), nullptr);
  EXPECT_EQ(s->as<Step>()->step, 7u);
  auto none = reg.build("zivu::Nope");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no action named zivu::Nope");
  // Four add calls leave three names, because the repeated ed::Undo adds none.
  EXPECT_EQ(reg.names(), (std::vector<std::string>{"orv_editor::Undo", "orv_input::Undo", "zivu::Step"}));
}

TEST(ActionsDeathTest, OneNameTwoTypesStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ActionRegistry reg;
  reg.add<md::Indent>();
  // This overload takes name and type apart, which lets the test claim a name already held by
  // md::Indent for another type. Adding the same type again is accepted; a second type under one
  // name stops the program.
  EXPECT_DEATH(reg.add("markdown_document::Indent", typeid(ed::Indent), nullptr),
               "the action markdown_document::Indent is registered by two types");
}

}  // namespace
}  // namespace orv_gui
