// The find bar as its host drives it: the label by counts and messages, which controls are there
// or usable, the options toggled one at a time, the replace row shown and hidden, Escape, and the
// catalogue's Chinese texts.
#include "view_fixture.hpp"

#include <orv_tavu_component/editor/find_bar.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/i18n/catalog.hpp>
#include <orv_tavu_component/theme/style_states.hpp>

namespace orv_tavu_component::editor::testing {
namespace {

using find::FindOptions;
using find::FindWidget;
using forms::text::TextInput;

// The fixture plays the host. Each draw builds the bar from these members, and the callbacks write
// the bar's answers back into them, so a click shows its effect only through the next draw.
class FindBar : public ViewTest {
 protected:
  // What the host holds and what the bar told it.
  std::optional<std::uint64_t> current;
  std::uint64_t total = 0;
  std::optional<std::string> message;
  FindOptions options;
  bool with_callbacks = true;
  bool replace_shown = false;
  std::vector<std::string> calls;
  orv_gui::Entity<TextInput> query, replace;
  bool ready = false;

  void open_bar() {
    // A test may open several bars in turn. Clearing the flag keeps the new window's first frame
    // from drawing fields that were made for the previous window.
    ready = false;
    open("|", [this] {
      // The fields need the window: the first frame, drawn while it opens, shows nothing.
      if (!ready) return orv_gui::AnyElement(orv_gui::div());
      return orv_gui::AnyElement(orv_gui::layered_root(orv_gui::into_element(bar())));
    });
    // The fields and the synthetic input take the window by reference, so they can be made only
    // after open has set it, and they are made anew for each window.
    query = cx.app().new_entity<TextInput>([&](orv_gui::Context<TextInput>& c) { return TextInput(*window, c); });
    replace = cx.app().new_entity<TextInput>([&](orv_gui::Context<TextInput>& c) { return TextInput(*window, c); });
    ready = true;
    input = std::make_unique<orv_gui::SyntheticInput>(*window, clipboard);
    settle();
  }
  // Every setter consumes the widget and hands it back, hence the moves and reassignments. Without
  // callbacks the function returns before any is attached, which is how a host that handles
  // nothing looks to the bar.
  FindWidget bar() {
    FindWidget w("zivu-find", query, current, total);
    w = std::move(w).options(options);
    if (message) w = std::move(w).message(std::make_shared<const std::string>(*message));
    if (replace_shown) w = std::move(w).replace_input(replace);
    if (!with_callbacks) return w;
    return std::move(w)
        .on_options([this](FindOptions o, orv_gui::Window& win, orv_gui::App&) {
          // The bar reports the complete set of options, not just the one that changed. Storing it
          // is what lets the next click build on this one.
          calls.push_back(find::debug_text(o));
          options = o;
          win.refresh();
        })
        .on_step([this](bool forward, orv_gui::Window&, orv_gui::App&) { calls.push_back(forward ? "next" : "previous"); })
        .on_replace([this](bool all, orv_gui::Window&, orv_gui::App&) { calls.push_back(all ? "all" : "replace"); })
        .on_toggle_replace([this](bool show, orv_gui::Window& win, orv_gui::App&) {
          // The bar only asks for the row to be shown or hidden; it appears or goes because the
          // host changes the flag that bar() reads.
          calls.push_back(show ? "show replace" : "hide replace");
          replace_shown = show;
          win.refresh();
        })
        .on_close([this](orv_gui::Window&, orv_gui::App&) { calls.push_back("close"); });
  }
  std::string label() {
    const orv_gui::ElementRecord* r = find("label");
    // The placeholder tells a label that was not drawn from one drawn with empty text.
    return r ? r->text.value_or("") : "(none)";
  }
  // The label has to be on screen already, since its record is read without a null test.
  orv_gui::Hsla label_color() { return find("label")->text_color.value_or(orv_gui::Hsla::transparent()); }
  orv_gui::Hsla palette(theme::Hsla c) { return theme::to_gui(c); }
  const theme::Palette& p() { return theme::Theme::global(cx.app()).colors.palette; }
  void click_all(std::initializer_list<const char*> ids) {
    for (const char* id : ids) {
      // A failed assertion leaves only this helper, not the calling test, so the test's own checks
      // still run afterwards.
      ASSERT_TRUE(input->click(id)) << id;
      settle();
    }
  }
};

// One state of the host and what the bar makes of it: alarm selects the danger colour over the
// muted one, and usable says whether the four buttons reach their callbacks.
struct LabelCase {
  const char* name;
  std::optional<std::uint64_t> current;
  std::uint64_t total;
  std::optional<std::string> message;
  const char* label;
  bool alarm;
  bool usable;
};

TEST_F(FindBar, LabelAndTheStepAndReplaceButtons) {
  // The current index counts from 0 and the label from 1, so index 0 of 3 reads "1 of 3". A
  // message replaces the count even where index 1 of 3 is valid.
  for (const LabelCase& c : {LabelCase{"current", 0, 3, {}, "1 of 3", false, true},
                             LabelCase{"no current", std::nullopt, 3, {}, "3 found", false, true},
                             LabelCase{"nothing", std::nullopt, 0, {}, "No results", true, false},
                             LabelCase{"a message", 1, 3, "Bad pattern", "Bad pattern", true, false}}) {
    current = c.current;
    total = c.total;
    message = c.message;
    replace_shown = true;
    calls.clear();
    open_bar();
    EXPECT_EQ(label(), c.label) << c.name;
    EXPECT_EQ(label_color(), palette(c.alarm ? p().danger : p().fg_muted)) << c.name;
    // The clicks must land in every case, so unusable buttons are still drawn; they just leave the
    // call list empty.
    click_all({"previous", "next", "replace", "all"});
    const std::vector<std::string> usable{"previous", "next", "replace", "all"};
    EXPECT_EQ(calls, c.usable ? usable : std::vector<std::string>{}) << c.name;
  }
}

TEST_F(FindBar, ACurrentIndexPastTheTotalIsLoggedAtEachRenderAndDropped) {
  // With three matches the valid indexes are 0 to 2, so 5 counts as no current match and the label
  // falls back to the total.
  current = 5;
  total = 3;
  open_bar();
  EXPECT_EQ(label(), "3 found");
  const auto logged = [&] {
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("find: match 5 of 3; none current") != std::string::npos; });
  };
  const auto before = logged();
  // Opening may draw more than one frame, so the count is only bounded from below and then
  // compared with itself after another refresh.
  EXPECT_GE(before, 1);
  window->refresh();
  settle();
  EXPECT_GT(logged(), before) << "every render logs it again";
}

TEST_F(FindBar, TogglingOneOptionKeepsTheOthers) {
  options.match_case = true;
  total = 2;
  open_bar();
  click_all({"word"});
  ASSERT_EQ(calls, (std::vector<std::string>{"FindOptions { case: true, word: true, regex: false }"}));
  EXPECT_EQ(messages().back(), "find: FindOptions { case: true, word: true, regex: false }");
  // Word stays on here only because the first click's options were stored by the host and passed
  // to the bar again.
  click_all({"case"});
  EXPECT_EQ(calls.back(), "FindOptions { case: false, word: true, regex: false }");
}

TEST_F(FindBar, TheFoldButtonShowsAndHidesTheReplaceRow) {
  total = 1;
  open_bar();
  EXPECT_EQ(find("replace"), nullptr);
  click_all({"fold"});
  EXPECT_EQ(calls, (std::vector<std::string>{"show replace"}));
  ASSERT_NE(find("replace"), nullptr);
  ASSERT_NE(find("all"), nullptr);
  click_all({"fold"});
  EXPECT_EQ(calls.back(), "hide replace");
  EXPECT_EQ(find("replace"), nullptr);
}

TEST_F(FindBar, WithoutCallbacksTheControlsThatCallThemAreGone) {
  total = 3;
  with_callbacks = false;
  open_bar();
  for (const char* id : {"fold", "case", "word", "regex", "close"}) EXPECT_EQ(find(id), nullptr) << id;
  for (const char* id : {"previous", "next"}) EXPECT_NE(find(id), nullptr) << id;
}

TEST_F(FindBar, EscapeInTheQueryFieldClosesTheBar) {
  open_bar();
  ASSERT_TRUE(input->click("orv-text-input"));
  settle();
  keys("escape");
  EXPECT_EQ(calls, (std::vector<std::string>{"close"}));
  // The flag is read when the bar is next built, so a frame has to pass before the second key
  // press.
  with_callbacks = false;
  settle();
  calls.clear();
  keys("escape");
  EXPECT_TRUE(calls.empty());
}

TEST_F(FindBar, ChineseTexts) {
  cx.app().set_global(i18n::I18n("zh-CN"));
  current = 0;
  total = 3;
  open_bar();
  EXPECT_EQ(label(), "\u7B2C 1 \u9879\uFF0C\u5171 3 \u9879");
  total = 0;
  // Index 0 would lie past the end of an empty result, so the current match is cleared together
  // with the total.
  current.reset();
  settle();
  EXPECT_EQ(label(), "\u6CA1\u6709\u7ED3\u679C");
}

}  // namespace
}  // namespace orv_tavu_component::editor::testing
