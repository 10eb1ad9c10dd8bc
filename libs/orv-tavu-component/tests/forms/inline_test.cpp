// Inline editing in a test window: an owner draws a label, or the edit's field while one runs, in
// a row whose key-down listener cancels on Escape; the ways an edit ends, what the owner hears,
// and the held focus that keeps a loss of focus from ending it.
#include "../layout/drawn_window.hpp"

#include <orv_tavu_component/forms/inline.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::forms::inline_edit {
namespace {

// Drives an inline edit as its owner would: the closure in SetUp draws the edit's field while
// there is one and the label otherwise. begin() starts an edit whose callback stores the kept
// text, and a test then ends it by key, by focus or by calling finish(). The outcome is read from
// three places: the kept texts, the log, and the count of Escape keys that got past the row.
struct Rename : testing::DrawnWindow {
  orv_gui::Entity<Editing> editing;
  std::string label = "notes.md";
  std::vector<std::string> kept;
  size_t outer_escapes = 0;
  orv_gui::FocusHandle elsewhere = testing::stop();

  void SetUp() override {
    DrawnWindow::SetUp();
    keys::bind_input_keys(cx.app());
    editing = cx.app().new_entity<Editing>([](orv_gui::Context<Editing>&) { return Editing{}; });
    content = [this] {
      auto field = editing.read(cx.app()).field();
      // The row has the Escape listener whether it shows the field or the label, and the listener
      // holds a weak handle, so it does not keep the edit alive.
      orv_gui::Div row = orv_gui::div().id("row").on_key_down(cancel_on_escape(editing.downgrade())).with_style(
          [](orv_gui::StyleRefinement& s) { s.width = orv_gui::px(200); });
      row = orv_gui::Div(field ? std::move(row).child(orv_gui::AnyView(*field)) : std::move(row).child(orv_gui::text(label)));
      return orv_gui::AnyElement(orv_gui::div()
                                     .on_key_down([this](const orv_gui::KeyEvent& e, orv_gui::EventContext&) {
                                       // This listener sits outside the row, so it counts an
                                       // Escape that the row let through. A cancel that uses up
                                       // the key leaves the count at 0.
                                       if (e.keystroke.key == "escape") ++outer_escapes;
                                     })
                                     .child(std::move(row))
                                     .child(testing::field("elsewhere", elsewhere)));
    };
    settle();
  }
  void begin() {
    editing.update(cx.app(), [&](Editing& e, orv_gui::Context<Editing>& c) {
      // The kept text is stored but `label` is not changed, so each edit starts from "notes.md"
      // again and the table rows do not depend on each other.
      e.begin(label, [this](std::shared_ptr<const std::string> t, orv_gui::Window&, orv_gui::App&) { kept.push_back(*t); },
              *window, c);
    });
    settle();
    ASSERT_TRUE(editing.read(cx.app()).editing());
  }
  void clear_field() {
    // The field exists during an edit, so begin() has to come first.
    auto f = editing.read(cx.app()).field();
    ASSERT_TRUE(f);
    f->update(cx.app(), [](text::TextInput& t, orv_gui::Context<text::TextInput>& c) { t.set_text("", c); });
    settle();
  }
  bool open() { return editing.read(cx.app()).editing(); }
};

TEST_F(Rename, WaysAnEditEnds) {
  struct Case {
    const char* what;
    std::function<void(Rename&)> act;
    // Nothing here means the owner hears nothing. That differs from an empty string, which is a
    // kept text: a cleared field reports "" once.
    std::optional<std::string> kept;
    const char* logged;
    size_t outer_escapes;
  } cases[] = {
      {"enter keeps the typed text, once", [](Rename& r) { r.input->type_text("x"); r.key("enter"); }, "notes.mdx",
       "inline edit: kept", 0},
      {"a cleared field keeps the empty text", [](Rename& r) { r.clear_field(); r.key("enter"); }, "",
       "inline edit: kept", 0},
      {"focus elsewhere keeps it", [](Rename& r) { r.input->type_text("!"); ASSERT_TRUE(r.input->focus("elsewhere")); r.settle(); },
       "notes.md!", "inline edit: kept", 0},
      {"escape cancels and goes no further", [](Rename& r) { r.input->type_text("zzz"); r.key("escape"); }, std::nullopt,
       "inline edit: cancelled", 0},
  };
  for (const Case& c : cases) {
    // One fixture serves all the rows, so texts, log lines and the Escape count left by the row
    // before would spoil the exact counts below.
    kept.clear();
    lines.clear();
    outer_escapes = 0;
    begin();
    c.act(*this);
    settle();
    EXPECT_FALSE(open()) << c.what;
    if (c.kept) EXPECT_EQ(kept, std::vector<std::string>{*c.kept}) << c.what;
    else EXPECT_TRUE(kept.empty()) << c.what;
    EXPECT_EQ(count_logged(c.logged), 1u) << c.what;
    // The check above finds the expected end; this one finds a second. An Enter whose loss of
    // focus kept the text again would count 2.
    EXPECT_EQ(count_logged("inline edit:"), 1u) << c.what << ": one end only";
    EXPECT_EQ(outer_escapes, c.outer_escapes) << c.what;
    EXPECT_NE(frame().find("row"), nullptr);
  }
}

TEST_F(Rename, AHeldFocusKeepsTheEditOpenUntilSubmit) {
  begin();
  // The hold is placed before the focus moves; set afterwards, it would come too late to stop the
  // loss of focus from ending the edit.
  editing.update(cx.app(), [&](Editing& e, orv_gui::Context<Editing>&) { e.pending_focus = elsewhere; });
  ASSERT_TRUE(input->focus("elsewhere"));
  settle();
  EXPECT_TRUE(open()) << "losing the focus while it is held does nothing";
  EXPECT_TRUE(kept.empty());
  // Back in the field, Enter keeps it and lets the hold go.
  editing.update(cx.app(), [&](Editing& e, orv_gui::Context<Editing>&) {
    window->input().focus(e.field()->read(cx.app()).focus_handle());
  });
  settle();
  key("enter");
  EXPECT_FALSE(open());
  EXPECT_EQ(kept, std::vector<std::string>{"notes.md"});
  // Ending the edit clears the hold, so it cannot carry over into the next edit.
  EXPECT_FALSE(editing.read(cx.app()).pending_focus.has_value());
}

TEST_F(Rename, FinishingTwiceIsHarmless) {
  begin();
  // The second call meets an edit that has already ended. It must neither call the owner again nor
  // log another end, and no settle() runs between the two.
  for (int i = 0; i < 2; ++i)
    editing.update(cx.app(), [&](Editing& e, orv_gui::Context<Editing>& c) { e.finish(false, *window, c); });
  settle();
  EXPECT_EQ(kept, std::vector<std::string>{"notes.md"});
  EXPECT_EQ(count_logged("inline edit: kept"), 1u);
}

}  // namespace
}  // namespace orv_tavu_component::forms::inline_edit
