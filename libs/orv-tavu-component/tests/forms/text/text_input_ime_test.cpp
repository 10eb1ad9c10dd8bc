// The field and the desktop's input method: real platform input-method events (a preedit with its
// formats and cursor, a commit with its replacement) and the platform's query, through the
// framework's backend, on a test window and on a native window of the offscreen platform.
#include "field_fixture.hpp"

#include <orv_gui/runtime/application.hpp>

#include <string>
#include <vector>

namespace orv_tavu_component::forms::text {
namespace {

using field_test::Cx;
using field_test::Field;

orv_gui::ImeEvent preedit(std::string text, std::optional<orv_gui::Utf16Range> clause = std::nullopt) {
  orv_gui::ImeEvent e;
  e.preedit = std::move(text);
  e.preedit_selection = clause;
  return e;
}

orv_gui::ImeEvent commit(std::string text, int32_t from = 0, uint32_t length = 0) {
  orv_gui::ImeEvent e;
  e.commit = std::move(text);
  e.replacement_start = from;
  e.replacement_length = length;
  return e;
}

class FieldIme : public Field {
 protected:
  // The caret as painted, and the composition's underline (the one-pixel quads).
  std::optional<orv_gui::Bounds> painted_caret() {
    auto carets = quads_in(focus_colour());
    if (carets.size() != 1) return std::nullopt;
    return carets[0]->bounds;
  }
  std::vector<orv_gui::Bounds> underlines() {
    std::vector<orv_gui::Bounds> out;
    for (const auto& item : window->last_frame().scene.items())
      if (const auto* q = std::get_if<orv_gui::Quad>(&item.prim); q && q->bounds.size.height == 1) out.push_back(q->bounds);
    return out;
  }
};

// Pinyin typed letter by letter, then the characters chosen: the preedit grows without a word to
// the owner, the input method is told where the composition stands, and the commit is one change
// and one undo step back to the text before it.
TEST_F(FieldIme, ChineseCompositionCommitsAsOneUndoStep) {
  theme::Theme::global_mut(cx.app()).reduce_motion = true;  // the caret stays painted
  open([](TextInput& t, Cx& c) { t.set_text("写字", c); });
  focus();
  auto before = painted_caret();
  ASSERT_TRUE(before.has_value());
  events.clear();
  for (std::string pre : {"n", "ni", "nih", "niha", "nihao"}) ime(preedit(pre));
  EXPECT_EQ(f().text(), "写字nihao");
  EXPECT_EQ(f().marked_range(), (ByteRange{6, 11}));
  EXPECT_EQ(f().selected_range(), (ByteRange{11, 11})) << "the caret follows the preedit's cursor";
  EXPECT_TRUE(events.empty()) << "composition steps emit nothing";
  EXPECT_TRUE(f().undo_stack().empty());

  orv_gui::ImeQuery q = ime_query();
  EXPECT_TRUE(q.enabled);
  EXPECT_FALSE(q.hidden_text);
  EXPECT_EQ(q.surrounding_text, "写字") << "the composition is the input method's own";
  EXPECT_EQ(q.cursor, 2u);
  EXPECT_EQ(q.anchor, 2u);
  // The candidate window goes over the underlined composition, which starts where the caret was.
  auto under = underlines();
  ASSERT_EQ(under.size(), 1u);
  ASSERT_TRUE(q.cursor_rectangle.has_value());
  EXPECT_NEAR(q.cursor_rectangle->origin.x, before->origin.x, 0.5f);
  EXPECT_NEAR(q.cursor_rectangle->origin.x, under[0].origin.x, 0.01f);
  EXPECT_NEAR(q.cursor_rectangle->size.width, under[0].size.width, 0.01f);
  EXPECT_FLOAT_EQ(q.cursor_rectangle->origin.y, 10);
  EXPECT_FLOAT_EQ(q.cursor_rectangle->size.height, 20);

  ime(commit("你好"));
  EXPECT_EQ(f().text(), "写字你好");
  EXPECT_FALSE(f().marked_range().has_value());
  EXPECT_EQ(f().selected_range(), (ByteRange{12, 12}));
  EXPECT_EQ(events, (std::vector<TextInputEvent>{TextInputEvent::Change}));
  EXPECT_EQ(f().undo_stack().size(), 1u);
  EXPECT_TRUE(underlines().empty());
  q = ime_query();
  EXPECT_EQ(q.surrounding_text, "写字你好");
  EXPECT_EQ(q.cursor, 4u);
  ASSERT_TRUE(q.cursor_rectangle.has_value());
  auto caret = painted_caret();
  ASSERT_TRUE(caret.has_value());
  EXPECT_NEAR(q.cursor_rectangle->origin.x, caret->origin.x, 0.5f) << "after the commit, at the caret";
  EXPECT_FLOAT_EQ(q.cursor_rectangle->size.width, 0);

  ASSERT_TRUE(input->key("secondary-z"));
  settle();
  EXPECT_EQ(f().text(), "写字");
  EXPECT_EQ(f().selected_range(), (ByteRange{6, 6}));
}

// A composition begun over a selection removes it; cancelling the composition (an event with no
// preedit and no commit) leaves it removed, as one undo step that the owner hears of. Over a
// caret a cancel changes nothing and records nothing.
TEST_F(FieldIme, CompositionCancelledOverASelection) {
  open([](TextInput& t, Cx& c) { t.set_text("写字你好", c); });
  focus();
  events.clear();
  ime(preedit("ha"));
  ime(orv_gui::ImeEvent{});
  EXPECT_EQ(f().text(), "写字你好");
  EXPECT_EQ(f().selected_range(), (ByteRange{12, 12}));
  EXPECT_TRUE(f().undo_stack().empty());
  EXPECT_TRUE(events.empty());

  edit([](TextInput& t, Cx& c) { t.select_range({3, 9}, c); });
  events.clear();
  ime(preedit("ha"));
  EXPECT_EQ(f().text(), "写ha好");
  EXPECT_EQ(f().marked_range(), (ByteRange{3, 5}));
  EXPECT_TRUE(events.empty());
  ime(orv_gui::ImeEvent{});
  EXPECT_EQ(f().text(), "写好");
  EXPECT_FALSE(f().marked_range().has_value());
  EXPECT_EQ(f().selected_range(), (ByteRange{3, 3})) << "the caret stays where the composition began";
  EXPECT_EQ(events, (std::vector<TextInputEvent>{TextInputEvent::Change}));
  ASSERT_EQ(f().undo_stack().size(), 1u);
  ASSERT_TRUE(input->key("secondary-z"));
  settle();
  EXPECT_EQ(f().text(), "写字你好");
  EXPECT_EQ(f().selected_range(), (ByteRange{3, 9}));
  ASSERT_TRUE(input->key("secondary-shift-z"));
  settle();
  EXPECT_EQ(f().text(), "写好");
}

// A composition the field ends itself (a key's edit, an undo, the owner's new text) is dropped
// for the platform too, so that its input method does not go on composing; the platform's own
// commits and cancels need no word back.
TEST_F(FieldIme, CompositionsTheFieldEndsResetThePlatform) {
  struct Case {
    const char* name;
    std::function<void()> end;
    std::string text;
    uint32_t resets;
  };
  std::vector<Case> cases{
      {"a commit", [this] { ime(commit("你")); }, "ab你", 0},
      {"a cancel", [this] { ime(orv_gui::ImeEvent{}); }, "ab", 0},
      {"Backspace", [this] { ASSERT_TRUE(input->key("backspace")); }, "abn", 1},
      {"Undo", [this] { ASSERT_TRUE(input->key("secondary-z")); }, "a", 1},
      {"set_text", [this] { edit([](TextInput& f, Cx& c) { f.set_text("new", c); }); }, "new", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open([](TextInput& t, Cx& cx) { t.set_text("a", cx); });
    focus();
    ASSERT_TRUE(input->key("b"));  // typed, so that Undo has a step to go back to
    settle();
    ime(preedit("ni"));
    const uint32_t before = window->input().record().ime_resets;
    c.end();
    settle();
    EXPECT_EQ(f().text(), c.text);
    EXPECT_FALSE(f().marked_range().has_value());
    EXPECT_EQ(window->input().record().ime_resets - before, c.resets);
    window->remove();
  }
}

// The selected clause of a preedit (the part being converted, drawn with a background by the
// input method) becomes the field's selection inside the composition; a commit that replaces
// the character before the caret corrects it.
TEST_F(FieldIme, ClauseSelectionAndReplacementAroundTheCaret) {
  open([](TextInput& t, Cx& c) { t.set_text("a", c); });
  focus();
  ime(preedit("😀你好", orv_gui::Utf16Range{2, 3}));
  EXPECT_EQ(f().marked_range(), (ByteRange{1, 11}));
  EXPECT_EQ(f().selected_range(), (ByteRange{5, 8})) << "the clause 你, after the two-unit emoji";
  ime(commit("😀你好"));
  EXPECT_EQ(f().text(), "a😀你好");
  auto q = ime_query();
  EXPECT_EQ(q.cursor, 5u) << "the emoji counts two units";
  // The index under a point counts the same units.
  auto after_emoji = f().caret_bounds(5);
  ASSERT_TRUE(after_emoji.has_value());
  EXPECT_EQ(handler().character_index_for_point({after_emoji->origin.x + 1, after_emoji->origin.y + 5}), 3u);
  ime(commit("们", -1, 1));
  EXPECT_EQ(f().text(), "a😀你们");
  EXPECT_EQ(f().selected_range(), (ByteRange{11, 11}));
}

// What each kind of field makes of the same platform events.
TEST_F(FieldIme, CommitsFollowTheFieldsRules) {
  struct Case {
    const char* name;
    std::function<void(TextInput&, Cx&)> setup;
    std::vector<orv_gui::ImeEvent> events;
    std::string text;
    size_t undo_steps;
  };
  std::vector<Case> cases{
      {"single-line turns a committed break into a space", {}, {preedit("a\nb"), commit("a\nb")}, "a b", 1},
      {"multi-line keeps it",
       [](TextInput& t, Cx&) { t.multi_line = std::pair<std::uint64_t, std::uint64_t>{1, 4}; },
       {commit("a\r\nb")},
       "a\nb",
       1},
      {"the length limit cuts a commit", [](TextInput& t, Cx&) { t.max_length = 3; }, {preedit("abcdef"), commit("abcdef")}, "abc", 1},
      {"the filter drops from a commit",
       [](TextInput& t, Cx&) { t.char_filter = [](char32_t c) { return c >= U'0' && c <= U'9'; }; },
       {commit("1a2")},
       "12",
       1},
      {"a disabled field takes nothing", [](TextInput& t, Cx&) { t.disabled = true; }, {preedit("ni"), commit("你")}, "", 0},
      {"a masked field takes a preedit as typed", [](TextInput& t, Cx&) { t.masked = true; }, {preedit("x"), preedit("xy")}, "xxy", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.setup);
    focus();
    for (const auto& e : c.events) ime(e);
    EXPECT_EQ(f().text(), c.text);
    EXPECT_EQ(f().undo_stack().size(), c.undo_steps);
    EXPECT_FALSE(f().marked_range().has_value());
    window->remove();
  }
}

// The platform learns a masked field holds hidden, sensitive text and gets bullets or nothing
// back; an unfocused window has no input at all.
TEST_F(FieldIme, MaskedFieldTellsThePlatformNothing) {
  open([](TextInput& t, Cx& c) {
    t.masked = true;
    t.set_text("pw", c);
  });
  EXPECT_FALSE(ime_query().enabled) << "no field is focused yet";
  EXPECT_FALSE(window->send_platform_ime(commit("x")));
  focus();
  auto q = ime_query();
  EXPECT_TRUE(q.enabled);
  EXPECT_TRUE(q.hidden_text);
  EXPECT_EQ(q.surrounding_text, "");
  EXPECT_EQ(window->dump_json().find("pw"), std::string::npos);
}

// Where the candidate window goes when the caret is not on the first line or the text scrolled.
TEST_F(FieldIme, CursorRectangleFollowsTheCaretsRowAndTheScroll) {
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  box_width = 80;
  open([](TextInput& t, Cx& c) {
    t.multi_line = std::pair<std::uint64_t, std::uint64_t>{1, 4};
    t.set_text("ab\ncd", c);
  });
  focus();
  auto q = ime_query();
  ASSERT_TRUE(q.cursor_rectangle.has_value());
  EXPECT_FLOAT_EQ(q.cursor_rectangle->origin.y, 30) << "the second row";
  EXPECT_NEAR(q.cursor_rectangle->origin.x, painted_caret().value_or(orv_gui::Bounds{}).origin.x, 0.5f);
  window->remove();

  open();
  focus();
  for (std::string word : {"a", "rather", "long", "line"}) ime(commit(word + " "));
  ime(preedit("xin"));
  ASSERT_GT(f().scroll_offset().x, 0);
  q = ime_query();
  ASSERT_TRUE(q.cursor_rectangle.has_value());
  const orv_gui::Bounds& box = f().last_layout()->bounds;
  EXPECT_GE(q.cursor_rectangle->origin.x, box.left());
  EXPECT_LE(q.cursor_rectangle->origin.x + q.cursor_rectangle->size.width, box.right() + 0.5f)
      << "the composition is scrolled into the box with the caret after it";
  auto under = underlines();
  ASSERT_EQ(under.size(), 1u);
  EXPECT_NEAR(q.cursor_rectangle->origin.x, under[0].origin.x, 0.01f);
}

// A native window of the offscreen platform: the events go to its Qt window as the desktop's do,
// a Chinese composition committed and one cancelled over a selection.
TEST(FieldImeNative, DesktopEventsReachTheFieldThroughTheQtWindow) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string text, cancelled = "?", after_undo;
  bool native = false, enabled = false;
  size_t changes = 0;
  orv_gui::Application application(orv_gui::desktop_platform());
  application.run([&](orv_gui::App& cx) {
    orv_gui::install_element_frames();
    theme::Theme::init(cx);
    actions::register_actions();
    keys::bind_input_keys(cx);
    orv_gui::Entity<TextInput> field;
    auto opened = orv_gui::open_window(cx, orv_gui::WindowOptions{.size = {300, 120}, .title = "ime field"},
                                       [&](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
                                         field = app.new_entity<TextInput>([&](Cx& c) { return TextInput(w, c); });
                                         return orv_gui::AnyView(app.new_entity<field_test::Scene>([&](orv_gui::Context<field_test::Scene>&) {
                                           return field_test::Scene{[field] { return field_test::field_column(field, 200, nullptr); }};
                                         }));
                                       });
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    auto sub = std::make_shared<orv_gui::Subscription>(cx.subscribe<TextInputEvent>(
        field, [&](orv_gui::Entity<TextInput>, const TextInputEvent& e, orv_gui::App&) { changes += e == TextInputEvent::Change; }));
    orv_gui::Window* w = orv_gui::find_open_window(cx, opened->window_id());
    ASSERT_NE(w, nullptr);
    w->on_first_frame([&, field, sub](orv_gui::Window& win, orv_gui::App& c) {
      native = !win.is_test_window();
      orv_gui::SyntheticInput in(win);
      if (auto r = in.focus("orv-text-input"); !r) ADD_FAILURE() << r.error().text();
      for (std::string pre : {"z", "zh", "zhong"}) EXPECT_TRUE(win.send_platform_ime(preedit(pre)));
      EXPECT_TRUE(win.send_platform_ime(commit("中")));
      enabled = win.query_platform_ime().enabled;
      text = field.read(c).text();
      // A composition over the selected 中, cancelled: the selection stays removed, undoably.
      field.update(c, [](TextInput& t, Cx& fc) { t.select_range({0, 3}, fc); });
      EXPECT_TRUE(win.send_platform_ime(preedit("wen")));
      EXPECT_TRUE(win.send_platform_ime(orv_gui::ImeEvent{}));
      cancelled = field.read(c).text();
      field.update(c, [](TextInput& t, Cx& fc) { t.undo(fc); });
      after_undo = field.read(c).text();
      c.quit();
    });
  });
  EXPECT_TRUE(native);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(text, "中");
  EXPECT_EQ(cancelled, "");
  EXPECT_EQ(changes, 3u) << "the commit, the cancel over the selection and the undo";
  EXPECT_EQ(after_undo, "中");
}

}  // namespace
}  // namespace orv_tavu_component::forms::text
