// The picker's keys over lists with disabled options, all disabled and empty, and the picker in a
// window: the trigger toggles the list, a row chooses, focus leaving closes it.
#include "fields_window.hpp"

#include <orv_tavu_component/forms/select.hpp>

namespace orv_tavu_component::forms::select {
namespace {

using orv_gui::AnyElement;

// Checks the picker at two levels. The PickerKeys tests call picker_key and initial_highlight on a
// bare PickerState, with no window, and compare the highlight and the outcome of each key. The
// PickerTest tests draw a Picker with a trigger and a second focus stop, drive it by clicks, keys
// and focus, and read the result from the drawn records, the chosen values and the log. Both
// levels build their lists here from disabled flags, mostly with a mix that makes the highlight
// skip and wrap.
std::vector<Option> opts(std::initializer_list<bool> disabled) {
  std::vector<Option> out;
  int n = 0;
  for (bool d : disabled) {
    // Counted up before use, so values start at 1 while indices start at 0: the option at index 3
    // is "v4".
    ++n;
    out.push_back(Option{.value = "v" + std::to_string(n), .label = "Option " + std::to_string(n), .disabled = d});
  }
  return out;
}

// Opens with "down", then runs the keys; the highlights after each key.
std::vector<std::size_t> run(const std::vector<Option>& o, std::optional<std::string> selected, std::vector<std::string> keys,
                             std::vector<KeyOutcome>* outcomes = nullptr) {
  PickerState s;
  // Worked out once from the selection and handed to each key, but it matters to the key that
  // opens the list.
  const std::size_t initial = initial_highlight(o, selected);
  EXPECT_EQ(picker_key(s, o, initial, "down"), KeyOutcome::Handled);
  // The opening key sets the highlight without moving it, so the result holds one entry more than
  // there are keys.
  std::vector<std::size_t> seen{s.highlighted};
  for (const std::string& k : keys) {
    const KeyOutcome r = picker_key(s, o, initial, k);
    if (outcomes) outcomes->push_back(r);
    seen.push_back(s.highlighted);
  }
  return seen;
}

TEST(PickerKeys, ArrowsHomeAndEndSkipDisabledOptionsAndWrap) {
  // Indices 1 and 3 are enabled. The list opens on 1; "down" skips 2 and lands on 3, and the next
  // "down" wraps past 0 back to 1. "up" from 1 wraps the other way to 3.
  const auto o = opts({true, false, true, false});
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::size_t> seen;
  };
  const Case cases[] = {
      {{"down", "down"}, {1, 3, 1}},
      {{"up"}, {1, 3}},
      {{"end", "home"}, {1, 3, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(o, std::nullopt, c.keys), c.seen) << c.keys.front();
}

TEST(PickerKeys, TheInitialHighlightIsTheSelectedOptionElseTheFirstEnabledElseTheLast) {
  // "v3" sits at index 2, because the values count from 1.
  EXPECT_EQ(initial_highlight(opts({false, false, false}), "v3"), 2u);
  EXPECT_EQ(initial_highlight(opts({true, false, false}), "nowhere"), 1u) << "an unknown value counts as none";
  EXPECT_EQ(initial_highlight(opts({true, true, true}), std::nullopt), 2u);
  // An empty list also gives 0, which is no valid index there, so a caller has to check the size
  // before using it.
  EXPECT_EQ(initial_highlight({}, std::nullopt), 0u);
}

TEST(PickerKeys, WithNothingEnabledArrowsKeepTheHighlightAndHomeAndEndGoToTheEnds) {
  const auto o = opts({true, true, true});
  // The first 2 is the highlight on opening, the last option since none is enabled; both arrows
  // then leave it there.
  EXPECT_EQ(run(o, std::nullopt, {"down", "up", "home", "end"}), (std::vector<std::size_t>{2, 2, 2, 2, 0}));
  EXPECT_EQ(run({}, std::nullopt, {"down", "up", "home", "end"}), (std::vector<std::size_t>{0, 0, 0, 0, 0}));
}

TEST(PickerKeys, ClosedOnlyOpeningKeysAreTakenAndOpenEscapeClosesAndOthersPass) {
  PickerState s;
  const auto o = opts({false, false});
  EXPECT_EQ(picker_key(s, o, 0, "a"), KeyOutcome::Pass);
  EXPECT_EQ(picker_key(s, o, 0, "escape"), KeyOutcome::Pass);
  EXPECT_FALSE(s.open);
  for (const char* k : {"up", "down", "enter", "space"}) {
    // Each key needs a fresh closed state, as the key before it opened its own. The highlight
    // starts at 1 to show that opening resets it to the initial 0.
    PickerState t;
    t.highlighted = 1;
    EXPECT_EQ(picker_key(t, o, 0, k), KeyOutcome::Handled) << k;
    EXPECT_TRUE(t.open) << k;
    EXPECT_EQ(t.highlighted, 0u) << k;
  }
  s.open = true;
  EXPECT_EQ(picker_key(s, o, 0, "enter"), KeyOutcome::Choose);
  // Choose again, so the "enter" before it left the state open: picker_key reports the choice and
  // leaves the closing to its caller.
  EXPECT_EQ(picker_key(s, o, 0, "space"), KeyOutcome::Choose);
  EXPECT_EQ(picker_key(s, o, 0, "x"), KeyOutcome::Pass) << "no type-ahead";
  EXPECT_EQ(picker_key(s, o, 0, "escape"), KeyOutcome::Handled);
  EXPECT_FALSE(s.open);
}

struct PickerTest : field_test::FieldsWindow {
  Options options = std::make_shared<std::vector<Option>>(opts({true, false, true, false}));
  std::optional<std::string> selected;
  // Values in the order reported. The change listener adds to this and leaves `selected` alone, so
  // a choice does not move the selection.
  std::vector<std::string> chosen;
  orv_gui::FocusHandle trigger_focus = orv_gui::FocusHandle().tab_stop(true);
  orv_gui::FocusHandle away = orv_gui::FocusHandle().tab_stop(true);

  void show_picker() {
    // The closure reads the fixture's members on each draw, so a test can change `selected` or the
    // focus and see it in the next frame.
    show([this] {
      // The picker is told whether its trigger has the focus, so this is asked of the window anew
      // on each draw.
      const bool focused = window->input().is_focused(trigger_focus);
      AnyElement trigger = orv_gui::div().id("trigger").track_focus(trigger_focus).with_style([](orv_gui::StyleRefinement& s) {
        s.width = orv_gui::px(120);
        s.height = orv_gui::px(24);
      });
      return AnyElement(orv_gui::div()
                            .child(Picker("pick", options, std::move(trigger))
                                       .selected(selected)
                                       .focused(focused)
                                       .on_change([this](const Option& o, orv_gui::Window&, orv_gui::App&) { chosen.push_back(o.value); }))
                            .child(orv_gui::div().id("away").track_focus(away).with_style([](orv_gui::StyleRefinement& s) {
                              s.width = orv_gui::px(20);
                              s.height = orv_gui::px(20);
                            })));
    });
  }
  bool open() { return shown("pick/list"); }
  void press(std::string_view k) {
    // The draw after the key is what lets open() and record() show the key's effect.
    key(k);
    draw_now();
  }
};

TEST_F(PickerTest, TheTriggerTogglesTheListAndARowChoosesWhileADisabledRowDoesNot) {
  show_picker();
  click("trigger");
  ASSERT_TRUE(open());
  click("trigger");
  EXPECT_FALSE(open());
  click("trigger");
  ASSERT_TRUE(open());
  draw_now();
  // Rows are named by index from 0, so "option:0" is the disabled "v1" and "option:3" is "v4".
  click("option:0");
  EXPECT_TRUE(chosen.empty()) << "a disabled option is not chosen";
  EXPECT_TRUE(open());
  click("option:3");
  EXPECT_EQ(chosen, (std::vector<std::string>{"v4"}));
  EXPECT_FALSE(open());
}

TEST_F(PickerTest, KeysOpenMoveAndChooseTheHighlightedOption) {
  // "v4" is index 3. The first "down" opens the list with 3 highlighted; the second wraps past the
  // disabled 0 to 1, which "enter" reports as "v2".
  selected = "v4";
  show_picker();
  ASSERT_TRUE(input->focus("trigger"));
  draw_now();
  press("down");
  ASSERT_TRUE(open());
  EXPECT_EQ(record("option:3").background, theme::to_gui(palette().hover)) << "the selected option is highlighted";
  press("down");
  EXPECT_EQ(record("option:1").background, theme::to_gui(palette().hover)) << "wrapped past the disabled first";
  press("enter");
  EXPECT_EQ(chosen, (std::vector<std::string>{"v2"}));
  EXPECT_FALSE(open());
}

TEST_F(PickerTest, AllDisabledOrEmptyListsChooseNothing) {
  // Both lists run in one fixture. The closing "escape" leaves the picker shut for the second
  // pass, and `chosen` is not cleared because it has to stay empty throughout.
  for (auto list : {opts({true, true}), std::vector<Option>{}}) {
    options = std::make_shared<std::vector<Option>>(list);
    show_picker();
    ASSERT_TRUE(input->focus("trigger"));
    draw_now();
    // On a closed picker "enter" opens the list and chooses nothing; the later "space" and "enter"
    // are the ones that try to choose.
    press("enter");
    ASSERT_TRUE(open()) << list.size();
    press("down");
    press("space");
    press("enter");
    EXPECT_TRUE(chosen.empty()) << list.size();
    press("escape");
    EXPECT_FALSE(open());
  }
}

TEST_F(PickerTest, FocusLeavingClosesTheListOnTheNextDrawWithALogLine) {
  show_picker();
  ASSERT_TRUE(input->focus("trigger"));
  press("down");
  ASSERT_TRUE(open());
  ASSERT_TRUE(input->focus("away"));
  // The loss of focus is noticed while drawing, so moving the focus alone does not close the list.
  draw_now();
  draw_now();
  EXPECT_FALSE(open());
  // One line although two draws followed the loss of focus: the close is not repeated.
  EXPECT_EQ(count_logged("list pick: closed on blur"), 1u);
}

TEST_F(PickerTest, WithReducedMotionTheListIsFullyShownAfterAMillisecond) {
  // Set before the click, so the list already opens under reduced motion.
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  show_picker();
  click("trigger");
  advance(std::chrono::milliseconds(2));
  draw_now();
  EXPECT_FLOAT_EQ(record("in").opacity, 1.0f);
  // The list hangs 4 px below the trigger's bottom edge.
  EXPECT_FLOAT_EQ(record("pick/list").bounds.top() - record("trigger").bounds.bottom(), 4.0f);
}

}  // namespace
}  // namespace orv_tavu_component::forms::select
