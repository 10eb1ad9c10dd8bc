// The framed field and the search field over a real text field: the clear button's rules, border
// colours, metrics by size and density, and the recent-queries list.
#include "fields_window.hpp"

#include <orv_tavu_component/forms/input.hpp>
#include <orv_tavu_component/forms/search.hpp>

namespace orv_tavu_component::forms::field_test {
namespace {

using orv_gui::AnyElement;
using input::ButtonSize;
using input::Input;
using search::SearchInput;

// Checks the framed Input and the SearchInput by drawing them around the fixture's one text field.
// A test sets the field or the theme first, then shows the control and compares the recorded ids,
// bounds and colours, or sends focus, typing and clicks and reads the field's text back. The field
// entity outlives each show, so its text and focus carry over when the control is shown again with
// other settings.
struct InputTest : FieldsWindow {
  void show_input(bool clearable, bool invalid = false, ButtonSize size = ButtonSize::Medium) {
    // The arguments are copied because the builder runs again for later frames, after this
    // function has returned.
    show([=, this] {
      return AnyElement(orv_gui::div().id("host").with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(240); })
                            .child(Input(field).clearable(clearable).invalid(invalid).size(size)));
    });
  }
};

TEST_F(InputTest, TheClearButtonShowsOnlyForAnEnabledClearableFieldWithText) {
  struct Case {
    bool clearable;
    std::string text;
    bool disabled;
    bool shows;
  };
  const Case cases[] = {
      {true, "", false, false}, {true, "abc", false, true}, {true, "abc", true, false}, {false, "abc", false, false}};
  for (const Case& c : cases) {
    // The field is changed before the control is shown, so the first frame already has the text
    // and the disabled flag of this case.
    edit([&](text::TextInput& in, orv_gui::Context<text::TextInput>& fc) {
      in.disabled = c.disabled;
      in.set_text(c.text, fc);
    });
    show_input(c.clearable);
    EXPECT_EQ(shown(scoped("input-clear")), c.shows) << "clearable " << c.clearable << " text '" << c.text << "' disabled " << c.disabled;
  }
}

TEST_F(InputTest, TypingShowsTheClearButtonAndClearingEmptiesTheFieldAndKeepsTheCaretInIt) {
  std::vector<std::string> changes;
  orv_gui::Subscription sub = cx.app().subscribe<text::TextInputEvent>(
      field, [&](orv_gui::Entity<text::TextInput>, const text::TextInputEvent& e, orv_gui::App&) {
        // Records the field's text at the moment of the notice, so the last entry shows what a
        // listener would read.
        if (e == text::TextInputEvent::Change) changes.push_back(text());
      });
  show_input(true);
  EXPECT_FALSE(shown(scoped("input-clear")));
  ASSERT_TRUE(input->focus("orv-text-input"));
  draw_now();
  type("q");
  ASSERT_TRUE(shown(scoped("input-clear")));
  click(scoped("input-clear"));
  EXPECT_EQ(text(), "");
  EXPECT_TRUE(field_focused()) << "the caret stays in the field";
  EXPECT_FALSE(shown(scoped("input-clear")));
  // Guards the call to back, which is undefined on an empty vector.
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), "") << "clearing runs the field's own change notice";
}

TEST_F(InputTest, APressOnThePaddingFocusesTheField) {
  show_input(false);
  const orv_gui::Bounds b = record(scoped("input")).bounds;
  // Three pixels in is past the 1 px border but short of the text, which starts at least 11 px in
  // for a medium field at the densities tested here.
  ASSERT_TRUE(input->click(orv_gui::PointerAt(scoped("input"), orv_gui::Point{3, b.size.height / 2})));
  draw_now();
  EXPECT_TRUE(field_focused());
}

TEST_F(InputTest, TheBorderIsDangerWhenInvalidEvenFocusedElseFocusThenStrong) {
  show_input(false);
  EXPECT_EQ(record(scoped("input")).border_color, theme::to_gui(palette().border_strong));
  ASSERT_TRUE(input->focus("orv-text-input"));
  draw_now();
  EXPECT_EQ(record(scoped("input")).border_color, theme::to_gui(palette().focus));
  // Shown again without moving the focus, so the field is both focused and invalid here and danger
  // has to win.
  show_input(false, true);
  EXPECT_EQ(record(scoped("input")).border_color, theme::to_gui(palette().danger));
}

TEST_F(InputTest, HeightAndPaddingFollowTheSizeAndTheDensity) {
  struct Case {
    ButtonSize size;
    std::uint8_t density;
    float height, padding;
  };
  const Case cases[] = {{ButtonSize::Medium, 0, 24, 10}, {ButtonSize::Medium, 1, 28, 12}, {ButtonSize::Medium, 2, 32, 14},
                        {ButtonSize::Small, 1, 24, 8},   {ButtonSize::Large, 2, 36, 18}};
  for (const Case& c : cases) {
    // Set before showing, since the metrics are taken from the theme when the control is drawn.
    theme::Theme::global_mut(cx.app()).density = c.density;
    show_input(false, false, c.size);
    const orv_gui::Bounds frame_b = record(scoped("input")).bounds;
    const orv_gui::Bounds text_b = record("orv-text-input").bounds;
    EXPECT_FLOAT_EQ(frame_b.size.height, c.height) << "density " << int(c.density);
    // The text starts after the border and the padding: medium at density 1 gives 1 + 12 = 13 px.
    EXPECT_FLOAT_EQ(text_b.left() - frame_b.left(), c.padding + 1) << "padding plus the border, density " << int(c.density);
  }
}

TEST_F(InputTest, AMultiLineFieldHasNoFixedHeightAndItsTextSitsSixPixelsBelowTheBorder) {
  edit([](text::TextInput& in, orv_gui::Context<text::TextInput>& fc) {
    in.multi_line = std::make_pair(1u, 10u);
    in.set_text("one", fc);
  });
  // Large is chosen so that a fixed height wrongly applied to a multi-line field would show in the
  // numbers.
  show_input(false, false, ButtonSize::Large);
  EXPECT_FLOAT_EQ(record("orv-text-input").bounds.top() - record(scoped("input")).bounds.top(), 7) << "6 px padding and the border";
  // The 14 px are 6 px of padding and a 1 px border, both above and below the text.
  EXPECT_FLOAT_EQ(record(scoped("input")).bounds.size.height, record("orv-text-input").bounds.size.height + 14)
      << "the text's own height, not the single-line 32 px";
}

struct SearchTest : FieldsWindow {
  // Queries passed to on_recent, in order, which also shows how often it was called.
  std::vector<std::string> told;
  std::vector<std::string> recent = {"alpha", "beta"};
  void show_search() {
    show([this] {
      return AnyElement(orv_gui::div().with_style([](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(240); })
                            .child(SearchInput(field).recent(recent).on_recent(
                                [this](const std::string& q, orv_gui::Window&, orv_gui::App&) { told.push_back(q); })));
    });
  }
  bool list_open() { return shown("recent"); }
};

TEST_F(SearchTest, RecentQueriesShowWhileFocusedAndEmptyAndAPickFillsTheFieldOnce) {
  show_search();
  EXPECT_FALSE(list_open()) << "not focused";
  ASSERT_TRUE(input->focus("orv-text-input"));
  draw_now();
  draw_now();
  ASSERT_TRUE(list_open());
  type("x");
  EXPECT_FALSE(list_open()) << "typing closes it";
  set_text("");
  draw_now();
  ASSERT_TRUE(list_open());
  // Options count from zero, so this one is "beta". Requiring a single match makes sure the click
  // has only one possible target.
  ASSERT_EQ(frame().find_all("option:1").size(), 1u);
  ASSERT_TRUE(input->click(std::string("option:1")));
  draw_now();
  EXPECT_EQ(text(), "beta");
  // The field is still focused, but it now holds text, so the list has no reason to stay open.
  EXPECT_FALSE(list_open());
  EXPECT_EQ(told, (std::vector<std::string>{"beta"}));
  EXPECT_EQ(count_logged("search input: recent beta"), 1u);
}

TEST_F(SearchTest, NoRecentQueriesNeverOpenAList) {
  // Emptied before showing; the field is then focused and empty, which would open the list if
  // there were any queries.
  recent.clear();
  show_search();
  ASSERT_TRUE(input->focus("orv-text-input"));
  draw_now();
  EXPECT_FALSE(list_open());
}

}  // namespace
}  // namespace orv_tavu_component::forms::field_test
