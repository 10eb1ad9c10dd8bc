// The confirm and prompt dialogs: the order of the owner's callbacks, the validator holding a
// prompt back, the suggested value selected whole.
#include "../fields/fields_window.hpp"

#include <orv_tavu_component/overlays/dialogs.hpp>

namespace orv_tavu_component::overlays::dialogs {
namespace {

using orv_gui::AnyElement;

// Drives the ready-made prompt and confirm dialogs with keys and clicks and records the owner's
// callbacks, in order, in `calls`. Callbacks made by note() append their name, and the closing one
// also clears `open`, after which the page is drawn as an empty div. To show a dialog again a test
// must therefore set `open` once more before drawing.
struct StockDialogTest : forms::field_test::FieldsWindow {
  bool open = true;
  std::vector<std::string> calls;
  Validator validator;
  SharedCallback note(std::string what, bool closes = false) {
    return std::make_shared<dialog::Callback>([this, what, closes](orv_gui::Window&, orv_gui::App&) {
      calls.push_back(what);
      if (closes) open = false;
    });
  }
  void show_prompt() {
    // The prompt edits the fixture's own field, so text set or typed there is what gets validated
    // and submitted.
    show([this] {
      if (!open) return AnyElement(orv_gui::div());
      // The validator may be null, as it is when a test sets none; any text is then accepted.
      return AnyElement(PromptDialog("ask", "Rename", "Rename", field, note("close", true))
                            .validate(validator)
                            .on_submit(std::make_shared<std::function<void(const std::string&, orv_gui::Window&, orv_gui::App&)>>(
                                [this](const std::string& t, orv_gui::Window&, orv_gui::App&) { calls.push_back("submit " + t); })));
    });
    draw_now();
  }
};

TEST_F(StockDialogTest, ARejectedTextShowsItsErrorOnlyWhenNotEmptyAndEnterHoldsThePromptBack) {
  validator = std::make_shared<std::function<std::optional<std::string>(const std::string&)>>(
      [](const std::string& t) -> std::optional<std::string> {
        // An empty text is an error too: it holds Enter back and is logged, but no error line is
        // shown for it.
        if (t.empty()) return "a name is needed";
        if (t.find('/') != std::string::npos) return "no slashes";
        return std::nullopt;
      });
  show_prompt();
  EXPECT_TRUE(field_focused());
  EXPECT_FALSE(shown("ask/error")) << "no error line for an empty text";
  key("enter");
  EXPECT_EQ(count_logged("prompt dialog ask: held back, a name is needed"), 1u);
  type("a/b");
  EXPECT_TRUE(shown("ask/error"));
  EXPECT_EQ(record("ask/error").text, std::optional<std::string>("no slashes"));
  // The click must change nothing while "a/b" holds a slash.
  click("ask/submit");
  EXPECT_TRUE(calls.empty()) << "the submit button is disabled while there is an error";
  key("enter");
  EXPECT_EQ(count_logged("prompt dialog ask: held back, no slashes"), 1u);
  EXPECT_TRUE(open);
  // Two backspaces turn "a/b" into "a", which passes, so the next Enter submits it.
  key("backspace");
  key("backspace");
  key("enter");
  draw_now();
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "submit a"})) << "closed before the owner hears the text";
  EXPECT_EQ(count_logged("prompt dialog ask: sent"), 1u);
}

TEST_F(StockDialogTest, WithoutAValidatorAnEmptyTextIsSubmittedAndASuggestedValueIsSelectedWhole) {
  show_prompt();
  click("ask/submit");
  // The entry is "submit " followed by the empty text.
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "submit "}));
  calls.clear();
  // The suggested value is put into the field before the prompt opens, since opening is what
  // selects it.
  set_text("draft.md");
  open = true;
  show_prompt();
  // "draft.md" is 8 bytes long, so the range from 0 to 8 covers all of it.
  EXPECT_EQ(field.read(cx.app()).selected_range(), (forms::text::ByteRange{0, 8}));
  // Typing replaces the selection, so only the "x" is left.
  type("x");
  EXPECT_EQ(text(), "x");
}

TEST_F(StockDialogTest, ConfirmingClosesBeforeTheOwnerHearsAndCancellingOnlyCloses) {
  bool destructive = true;
  auto draw = [&] {
    // The page reads `open` and `destructive` by reference, so changing them affects the next
    // draw.
    show([&] {
      if (!open) return AnyElement(orv_gui::div());
      return AnyElement(ConfirmDialog("sure", "Delete?", "It goes for good", "Delete", note("close", true))
                            .on_confirm(note("confirm"))
                            .destructive(destructive));
    });
  };
  draw();
  EXPECT_EQ(record("sure/confirm").background, theme::to_gui(palette().danger));
  click("sure/confirm");
  // The owner's handler runs after the close, so it may open something else without the dialog in
  // its way.
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "confirm"}));
  EXPECT_EQ(count_logged("confirm dialog sure: confirmed"), 1u);
  calls.clear();
  // The close cleared the flag; without this the page would be an empty div with nothing to
  // cancel.
  open = true;
  destructive = false;
  draw();
  click("sure/cancel");
  EXPECT_EQ(calls, (std::vector<std::string>{"close"}));
  calls.clear();
  open = true;
  draw();
  key("enter");
  // Neither callback may run on Enter: a stray key must not confirm, nor close the dialog.
  EXPECT_TRUE(calls.empty()) << "the confirm dialog does not take Enter";
  key("escape");
  EXPECT_EQ(calls, (std::vector<std::string>{"close"}));
}

}  // namespace
}  // namespace orv_tavu_component::overlays::dialogs
