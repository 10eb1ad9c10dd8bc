// Key and action routing along the focus path: capture and bubble order, the key map between the
// phases, the keyboard click, typed text to the input handler, sequences and their replay, and the
// application-wide handlers.
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <gtest/gtest.h>

namespace orv_gui {
namespace {

namespace chain {
// Routes keys and actions through hand-built dispatch trees and checks who hears them and in what
// order, mostly from a log. DispatchFixture binds these actions to keys in its key map and gives
// each node of its tree the same logging listeners, with the focus on the innermost node. Its
// key() hands a press to WindowInput, which walks the focus path and consults the key map, so the
// log shows the route taken. Tests that need other listeners install a tree of their own.
ORV_GUI_ACTION(Indent, "markdown_document::Indent");
ORV_GUI_ACTION(FocusNext, "orv::FocusNext");
ORV_GUI_ACTION(Save, "office::Save");
ORV_GUI_ACTION(SaveAll, "office::SaveAll");
ORV_GUI_ACTION(Quit, "office::Quit");
}  // namespace chain

// root ("office") > doc ("MarkdownDocument") > input ("OrvInput", focused)
struct DispatchFixture {
  TestAppContext t;
  WindowInput w;
  Keymap km;
  FocusHandle input_focus;
  std::vector<std::string> log;
  EventContext ecx() { return EventContext{&t.app(), nullptr}; }

  DispatchFixture() {
    // With the focus in the input both tab bindings match, and the one for "MarkdownDocument >
    // OrvInput" wins, so tab runs Indent and not FocusNext.
    km.add({{"tab", chain::FocusNext{}, "office"},
            {"tab", chain::Indent{}, "MarkdownDocument > OrvInput"},
            {"secondary-s", chain::Save{}, "office"},
            {"secondary-k secondary-s", chain::SaveAll{}, "office"},
            {"secondary-q", chain::Quit{}, ""}});
    w.set_keymap(&km);
    build();
    w.focus(input_focus);
  }
  // Logs keys in both phases, Indent while bubbling and Save while capturing. The root alone
  // declines Save, which lets it travel on to the next node. The closures copy who because they
  // outlive this call, and hold this, so the fixture must outlive the tree.
  void listen(DispatchTree& t, const std::string& who) {
    t.on_key_down([this, who](const KeyEvent& e, EventContext& c) {
      log.push_back(fmt(who, c.phase, e.keystroke.text()));
    });
    t.on_action<chain::Indent>([this, who](const chain::Indent&, EventContext&) { log.push_back(who + " bubble Indent"); });
    t.on_action<chain::Save>([this, who](const chain::Save&, EventContext& c) {
      log.push_back(who + " capture Save");
      if (who == "root") c.decline();
    }, Phase::Capture);
  }
  static std::string fmt(const std::string& who, Phase p, const std::string& k) {
    return who + (p == Phase::Capture ? " capture " : " bubble ") + k;
  }
  // With false, no node tracks input_focus although it is still the focused handle, and an action
  // then starts from the root alone.
  void build(bool with_input = true) {
    DispatchTree t;
    t.push("root");
    t.set_key_context("office");
    listen(t, "root");
    t.push("doc");
    t.set_key_context("MarkdownDocument");
    listen(t, "doc");
    if (with_input) {
      t.push("input");
      t.set_key_context("OrvInput");
      t.track_focus(input_focus);
      listen(t, "input");
      t.pop();
    }
    t.pop();
    t.pop();
    w.set_tree(std::move(t));
  }
  bool key(const char* text, std::string produced = "") {
    auto c = ecx();
    KeyEvent e{*Keystroke::parse(text), std::move(produced)};
    return w.key_down(e, c);
  }
};

TEST(Dispatch, KeyRunsCaptureThenBindingAndStops) {
  DispatchFixture f;
  EXPECT_TRUE(f.key("tab"));
  // The whole path hears the key in the capture phase before the binding runs. The input then
  // takes Indent, so doc and root do not hear the action and the key itself never bubbles.
  EXPECT_EQ(f.log, (std::vector<std::string>{"root capture tab", "doc capture tab", "input capture tab",
                                             "input bubble Indent"}));
}

TEST(Dispatch, UnboundKeyBubblesFocusedToRoot) {
  DispatchFixture f;
  // These listeners log without stopping the key, so it passes through all three nodes twice and
  // is reported as not taken.
  EXPECT_FALSE(f.key("escape"));
  EXPECT_EQ(f.log, (std::vector<std::string>{"root capture escape", "doc capture escape", "input capture escape",
                                             "input bubble escape", "doc bubble escape", "root bubble escape"}));
}

TEST(Dispatch, DeclinedActionGoesOnToTheNextListener) {
  DispatchFixture f;
  // The first three log entries are the capture calls for the key itself, so the comparison below
  // starts at index 3.
  f.key("ctrl-s");
  // Capture listeners root first; the root declines, the document takes it, the input never hears it.
  EXPECT_EQ(std::vector<std::string>(f.log.begin() + 3, f.log.end()),
            (std::vector<std::string>{"root capture Save", "doc capture Save"}));
  f.log.clear();
  // Out of the input's path: the action does not pass an element outside the focus path.
  f.build(false);
  auto c = f.ecx();
  EXPECT_TRUE(f.w.dispatch_action(chain::Indent{}, c));
  EXPECT_EQ(f.log, (std::vector<std::string>{"root bubble Indent"})) << "focus is outside the document: it is passed by";
}

TEST(Dispatch, AppWideHandlerRunsOnlyWhenNoElementTookTheAction) {
  DispatchFixture f;
  int quits = 0, saves = 0;
  on_app_action<chain::Quit>(f.t.app(), [&](const chain::Quit&, App&) { ++quits; });
  on_app_action<chain::Save>(f.t.app(), [&](const chain::Save&, App&) { ++saves; });
  // No node listens for Quit, so it falls through to the handler on the app, whereas doc takes
  // Save on the way.
  EXPECT_TRUE(f.key("ctrl-q"));
  EXPECT_EQ(quits, 1);
  f.key("ctrl-s");
  EXPECT_EQ(saves, 0) << "the document took it first";
}

TEST(Dispatch, SequenceWaitsThenFiresOrReplays) {
  DispatchFixture f;
  int save_all = 0;
  f.t.app();
  // Replaces the fixture's tree with a single root that takes SaveAll. Its key listener notes only
  // the bubble phase, otherwise each key would be listed twice.
  DispatchTree t;
  t.push("root");
  t.set_key_context("office");
  t.on_action<chain::SaveAll>([&](const chain::SaveAll&, EventContext&) { ++save_all; });
  std::vector<std::string> bubbled;
  t.on_key_down([&](const KeyEvent& e, EventContext& c) {
    if (c.phase == Phase::Bubble) bubbled.push_back(e.keystroke.text());
  });
  t.pop();
  f.w.set_tree(std::move(t));
  // This key alone completes no binding but begins "secondary-k secondary-s", so it is held back
  // and counts as taken.
  EXPECT_TRUE(f.key("ctrl-k"));
  EXPECT_TRUE(f.w.has_pending_keys());
  EXPECT_TRUE(f.key("ctrl-s"));
  EXPECT_EQ(save_all, 1);
  // A second key that completes nothing: the first replays as an ordinary key, then the second.
  f.key("ctrl-k");
  f.key("x");
  // The earlier ctrl-k and ctrl-s are absent because the completed sequence used them up.
  EXPECT_EQ(bubbled, (std::vector<std::string>{"ctrl-k", "x"}));
  // A prefix left alone replays at the time-out.
  f.key("ctrl-k");
  auto c = f.ecx();
  // The time-out is called by hand, so the test does not have to wait for it.
  f.w.key_timeout(c);
  EXPECT_FALSE(f.w.has_pending_keys());
  EXPECT_EQ(bubbled.back(), "ctrl-k");
}

// Collects typed text and nothing else: it ignores the range and appends, and it reports no
// selection, marked text or positions.
struct TypedText : InputHandler {
  std::string typed;
  std::optional<SelectedRange> selected_text_range() override { return std::nullopt; }
  std::optional<Utf16Range> marked_text_range() override { return std::nullopt; }
  std::optional<std::string> text_for_range(Utf16Range, Utf16Range*) override { return typed; }
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view t) override { typed += t; }
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view, std::optional<Utf16Range>) override {}
  void unmark_text() override {}
  std::optional<Bounds> bounds_for_range(Utf16Range) override { return std::nullopt; }
  std::optional<uint32_t> character_index_for_point(Point) override { return std::nullopt; }
};

TEST(Dispatch, KeyboardClickAndTypedText) {
  TestAppContext t;
  WindowInput w;
  Keymap km;
  w.set_keymap(&km);
  FocusHandle button, field;
  std::vector<bool> clicks;
  // Both trees track the same two handles, so the button keeps the focus when the second tree
  // replaces the first.
  auto build = [&](bool stop_enter) {
    DispatchTree d;
    d.push("root");
    d.push("button");
    d.track_focus(button);
    d.on_click([&](const ClickEvent& e, EventContext&) { clicks.push_back(e.keyboard); });
    if (stop_enter)
      d.on_key_down([](const KeyEvent& e, EventContext& c) {
        if (e.keystroke.key == "enter") c.stop_propagation();
      });
    d.pop();
    d.push("field");
    d.track_focus(field);
    d.pop();
    d.pop();
    w.set_tree(std::move(d));
  };
  build(false);
  EventContext c{&t.app(), nullptr};
  w.focus(button);
  w.key_down(KeyEvent{*Keystroke::parse("enter"), "\r"}, c);
  w.key_down(KeyEvent{*Keystroke::parse("space"), " "}, c);
  w.key_down(KeyEvent{*Keystroke::parse("shift-enter"), ""}, c);  // with a modifier: no click
  EXPECT_EQ(clicks, (std::vector<bool>{true, true}));
  build(true);
  w.key_down(KeyEvent{*Keystroke::parse("enter"), "\r"}, c);
  // The count stays at the two clicks from enter and space made with the first tree.
  EXPECT_EQ(clicks.size(), 2u) << "a listener that stops the key prevents the click";

  auto h = std::make_shared<TypedText>();
  w.set_input_handler(h);
  w.focus(field);
  w.key_down(KeyEvent{Keystroke::pressed("a", {}), "a"}, c);
  // Shift does not keep a key from typing, so "%" is added after "a".
  w.key_down(KeyEvent{Keystroke::pressed("%", Modifiers{.shift = true}), "%"}, c);
  w.key_down(KeyEvent{Keystroke::pressed("c", Modifiers{.control = true}), "c"}, c);  // no text with control
  EXPECT_EQ(h->typed, "a%");
}

TEST(Dispatch, MenuShowsTheKeysOfTheWinningBinding) {
  DispatchFixture f;
  // A sequence is given in full, with the secondary modifier written as ctrl.
  EXPECT_EQ(f.w.keystrokes_for_action(chain::SaveAll{}, f.t.app()), "ctrl-k ctrl-s");
  EXPECT_EQ(f.w.keystrokes_for_action(chain::FocusNext{}, f.t.app()), std::nullopt)
      << "inside the document's input, tab indents: focus-next shows no keys";
}

}  // namespace
}  // namespace orv_gui
