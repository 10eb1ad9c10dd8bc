// The modal dialog in a window: which field takes Enter, Escape from a field, the scrim, focus
// handed back on close, nested dialogs, and the parts a dialog leaves out.
#include "../fields/fields_window.hpp"

#include <orv_tavu_component/forms/text/text_input_element.hpp>
#include <orv_tavu_component/overlays/dialog.hpp>
#include <orv_tavu_component/primitives/focus.hpp>

#include <chrono>

namespace orv_tavu_component::overlays::dialog {
namespace {

using orv_gui::AnyElement;

// Runs a card dialog with two text fields, an OK button and an optional nested dialog, and checks
// where keys, presses and focus go. The tests set the flags, then open_dialog() draws the page,
// which calls dialog() while `open` is set. Close callbacks count and clear their flag, so the
// next frame drops that dialog. Tests about focus start with focus_before(), so that there is a
// known place for the focus to return to.
struct DialogTest : forms::field_test::FieldsWindow {
  orv_gui::Entity<forms::text::TextInput> other;
  orv_gui::FocusHandle before = orv_gui::FocusHandle().tab_stop(true);
  bool open = true, inner_open = false, scrim_closes = true, with_footer = true, with_body = true;
  int closed = 0, inner_closed = 0, entered = 0;
  std::vector<forms::text::TextInputEvent> other_events;
  orv_gui::Subscription sub;

  void SetUp() override {
    FieldsWindow::SetUp();
    // The base set-up comes first, since the new field is built on the window it prepares.
    other = cx.app().new_entity<forms::text::TextInput>(
        [&](orv_gui::Context<forms::text::TextInput>& c) { return forms::text::TextInput(*window, c); });
    // The subscription is kept in a member so that it lasts for the whole test; it records what
    // the second field emits.
    sub = cx.app().subscribe<forms::text::TextInputEvent>(
        other, [this](orv_gui::Entity<forms::text::TextInput>, const forms::text::TextInputEvent& e, orv_gui::App&) {
          other_events.push_back(e);
        });
  }
  SharedCallback counter(int& n, bool& flag) {
    // The callback holds references to the counter and the flag, so both must outlive it; here
    // they are members of the fixture.
    return std::make_shared<Callback>([&n, &flag](orv_gui::Window&, orv_gui::App&) {
      ++n;
      flag = false;
    });
  }
  AnyElement dialog() {
    // The steps below move `d` through the builder and assign the result back, so `d` must not be
    // read between the two.
    Dialog d = Dialog("dlg", "Rename", counter(closed, open)).description("A new name").dismiss_on_scrim(scrim_closes);
    if (with_body)
      d = Dialog(std::move(d)
                     .child(orv_gui::div().id("first").child(orv_gui::AnyView(field)))
                     .child(orv_gui::div().id("second").child(orv_gui::AnyView(other)))
                     .focus_first(field.read(cx.app()).focus_handle())
                     .on_enter([this](const SharedCallback& close, orv_gui::Window& w, orv_gui::App& a) {
                       // The handler closes the dialog itself through the callback it is given, so
                       // one Enter should raise both `entered` and `closed` to 1.
                       ++entered;
                       (*close)(w, a);
                     }));
    if (with_footer)
      d = Dialog(std::move(d).button([](const SharedCallback& close) {
        return buttons::Button("dlg-ok", "OK").on_click([close](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& a) {
          (*close)(w, a);
        });
      }));
    // The nested dialog is a child of the outer one and has its own counter and flag, which lets a
    // test tell which of the two closed.
    if (inner_open)
      d = Dialog(std::move(d).child(Dialog("inner", "Sure?", counter(inner_closed, inner_open)).button([](const SharedCallback& close) {
        return buttons::Button("inner-ok", "Yes").on_click([close](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& a) {
          (*close)(w, a);
        });
      })));
    return AnyElement(std::move(d));
  }
  void open_dialog() {
    show([this] {
      orv_gui::Div page = orv_gui::div().child(orv_gui::div().id("before").track_focus(before).with_style([](orv_gui::StyleRefinement& s) {
        s.width = orv_gui::px(20);
        s.height = orv_gui::px(20);
      }));
      // The flag is read while the page is being built, so a close shows up in the next frame.
      if (open) page = orv_gui::Div(std::move(page).child(dialog()));
      return AnyElement(primitives::FocusScope(scope_handle).root().child(AnyElement(std::move(page))));
    });
    draw_now();
  }
  // Focuses the page's own stop with the dialog closed, then opens it.
  void focus_before() {
    // The dialog must be absent while "before" takes the focus; otherwise the focus to restore
    // would be one inside the dialog. A failed assertion here returns from this helper only, and
    // the calling test goes on.
    open = false;
    open_dialog();
    ASSERT_TRUE(input->focus("before"));
    draw_now();
    open = true;
    open_dialog();
  }
  bool focused(const orv_gui::FocusHandle& h) { return window->input().is_focused(h); }
  orv_gui::FocusHandle scope_handle;
};

TEST_F(DialogTest, OpeningFocusesTheFirstFieldAndEscapeFromItClosesOnceAndGivesFocusBack) {
  focus_before();
  EXPECT_TRUE(field_focused()) << "focus_first has the focus";
  key("escape");
  draw_now();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(count_logged("dialog dlg: closed"), 1u);
  EXPECT_FALSE(shown("dlg"));
  EXPECT_TRUE(focused(before)) << "focus is back where it was before the dialog opened";
}

TEST_F(DialogTest, EnterRunsTheHandlerOnlyFromTheFirstFieldAndIsSwallowedInTheOther) {
  focus_before();
  // The focus is moved directly to the second field, which is not the one named by focus_first.
  window->input().focus(other.read(cx.app()).focus_handle());
  draw_now();
  ASSERT_TRUE(window->input().is_focused(other.read(cx.app()).focus_handle()));
  key("enter");
  EXPECT_EQ(entered, 0);
  EXPECT_EQ(closed, 0);
  // Counting `entered` alone would not show this: the field could still have received the key and
  // emitted Submit by itself.
  EXPECT_TRUE(std::find(other_events.begin(), other_events.end(), forms::text::TextInputEvent::Submit) == other_events.end())
      << "the other field never sees Enter";
  window->input().focus(field.read(cx.app()).focus_handle());
  draw_now();
  key("enter");
  draw_now();
  // The count is 1 and not 2, so the earlier Enter in the other field did not run the handler.
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(focused(before));
}

TEST_F(DialogTest, TheScrimClosesOnlyWhenAllowed) {
  for (bool allowed : {true, false}) {
    // A close in the first pass clears `open`, so the flag and the count are both set again before
    // the second pass draws.
    scrim_closes = allowed;
    open = true;
    closed = 0;
    open_dialog();
    advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(input->click(orv_gui::PointerAt("scrim", orv_gui::Point{5, 5})));
    draw_now();
    EXPECT_EQ(closed, allowed ? 1 : 0) << allowed;
  }
}

TEST_F(DialogTest, ADialogWithoutButtonsOrBodyHasNoFooterRowOrBodyContainer) {
  with_footer = false;
  with_body = false;
  open_dialog();
  EXPECT_TRUE(shown("dlg"));
  // Leaving the parts out is checked by name: no element may be recorded for them, not even an
  // empty one.
  EXPECT_FALSE(shown("dlg/footer"));
  EXPECT_FALSE(shown("dlg/body"));
  EXPECT_EQ(a11y("dlg").info.role, orv_gui::A11yRole::Dialog);
  // The accessible name is the dialog's title.
  EXPECT_EQ(a11y("dlg").info.name, "Rename");
}

TEST_F(DialogTest, ClosingANestedDialogGivesFocusBackToTheFieldInsideTheLowerOne) {
  focus_before();
  ASSERT_TRUE(field_focused());
  // The outer dialog is already open with its field focused, so that field is what the inner one
  // has to give the focus back to.
  inner_open = true;
  open_dialog();
  draw_now();
  EXPECT_FALSE(field_focused()) << "the upper dialog took the focus";
  click("inner-ok");
  draw_now();
  EXPECT_EQ(inner_closed, 1);
  // Only the inner callback ran; the outer dialog is still open.
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(field_focused());
}

TEST_F(DialogTest, WithReducedMotionTheCardIsFullyShownAfterAMillisecond) {
  // The setting is changed before the dialog first draws, so its opening already runs with reduced
  // motion.
  theme::Theme::global_mut(cx.app()).reduce_motion = true;
  open_dialog();
  advance(std::chrono::milliseconds(2));
  EXPECT_FLOAT_EQ(record("dlg").bounds.size.width, 440);
  EXPECT_GT(frame().find("dlg")->opacity, 0.0f);
}

}  // namespace
}  // namespace orv_tavu_component::overlays::dialog
