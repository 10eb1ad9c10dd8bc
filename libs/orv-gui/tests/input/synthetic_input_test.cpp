// Synthetic input on a test window: every call goes through the window's dispatcher to the
// listeners the program registered over its elements' bounds, and names elements by their ids.
#include "../support/element_fixture.hpp"

#include "../support/demo_input.hpp"
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/window/window_script.hpp>

namespace orv_gui {
namespace {

using testing::ElementFixture;

// The quoted name is the key by which dispatch_action finds the action from a string, so it must
// stay equal to the one the key and action test passes.
ORV_GUI_ACTION(Ping, "synthetic_input_test::Ping");

struct Card {
  int number = 0;
};
// A payload type that no drag here carries. Its drop listener sits on the target ahead of Card's,
// so the drag test also shows that a drop is matched by payload type and not by registration
// order.
struct OtherElement {};

AnyElement sized(const char* id, float w, float h) {
  return div().id(id).with_style([w, h](StyleRefinement& s) {
    s.width = px(w);
    s.height = px(h);
  });
}

// The listeners only record into log, click_counts and dropped, and each test compares those
// records with what it sent. Exact comparison of the whole vector also catches events that should
// not have arrived.
struct SyntheticInputTest : ElementFixture {
  std::shared_ptr<DemoField> field = std::make_shared<DemoField>("Name");
  std::shared_ptr<Card> card = std::make_shared<Card>(Card{7});
  FocusHandle pane;
  std::vector<std::string> log;
  std::vector<uint32_t> click_counts;
  std::vector<std::string> dropped;
  std::unique_ptr<SyntheticInput> in;

  void SetUp() override {
    ElementFixture::SetUp();
    ActionRegistry::global().add<Ping>();
    content = [](Window&, App&) -> AnyElement {
      return div()
          .id("root")
          .child(sized("button", 80, 30))
          .child(sized("source", 80, 30))
          .child(sized("target", 80, 30))
          .child(sized("field", 200, 24))
          .child(sized("plain", 80, 30));
    };
    // The listeners live in a tree apart from the elements: the builder gets the drawn frame and
    // hangs nodes under "pane", the one node here that tracks the pane's focus. Each push needs
    // its pop, or later nodes would nest inside earlier ones.
    window->set_dispatch_builder([this](DispatchTree& d, WindowInput& input, const Frame& f, App&) {
      d.push("pane");
      d.track_focus(pane);
      d.on_action<Ping>([this](const Ping&, EventContext&) { log.push_back("ping"); });
      d.on_key_up([this](const KeyEvent& e, EventContext& c) {
        // The phase test keeps one entry per released key even when the listener is called in
        // another phase too.
        if (c.phase == Phase::Bubble) log.push_back("up " + e.keystroke.text());
      });
      // Looks an element up in the frame and gives its dispatch node the same bounds, so the
      // pointer hits what was laid out. An id absent from the frame gets no node, hence no
      // listeners.
      auto node = [&](const char* id, auto&& add) {
        if (const ElementRecord* r = f.find(id)) {
          d.push(std::string(id) + "-input");
          d.set_hitbox(InputHitbox{r->bounds});
          add(r->bounds);
          d.pop();
        }
      };
      node("button", [&](Bounds) {
        d.on_click([this](const ClickEvent& e, EventContext&) { click_counts.push_back(e.click_count); });
        d.on_hover_change([this](bool on, EventContext&) { log.push_back(on ? "hover on" : "hover off"); });
        d.on_scroll([this](const ScrollEvent& e, EventContext& c) {
          if (c.phase == Phase::Bubble)
            log.push_back(fmt::format("scroll {} {} {}", e.dx, e.dy, e.in_lines ? "lines" : "pixels"));
        });
      });
      // The payload is the fixture's own card, number 7, which is where the 7 in "card 7 dropped"
      // comes from.
      node("source", [&](Bounds) { d.on_drag<Card>(card); });
      node("target", [&](Bounds) {
        d.on_drop<OtherElement>([this](OtherElement&, Point, EventContext&) { log.push_back("other dropped"); });
        d.on_drop<Card>([this](Card& c, Point, EventContext&) { log.push_back(fmt::format("card {} dropped", c.number)); });
        d.on_file_drop([this](const FileDropEvent& e, EventContext&) { dropped = e.paths; });
      });
      node("field", [&](Bounds b) { dispatch_demo_field(d, input, field, b); });
      d.pop();
    });
    // The builder has to have run on a drawn frame before any input is sent, since ids and
    // hitboxes come from that frame.
    cx.drain_until_idle();
    in = std::make_unique<SyntheticInput>(*window);
  }
};

TEST_F(SyntheticInputTest, ClicksByIdReachTheListenerWithTheirCount) {
  // A click of count 2 is two presses, and the listener hears both: first with count 1, then with
  // count 2.
  ASSERT_TRUE(in->click("button", 2));
  EXPECT_EQ(click_counts, (std::vector<uint32_t>{1, 2}));
  click_counts.clear();
  // Right after a double click, on the same spot, on a clock that did not move: still singles.
  ASSERT_TRUE(in->click("button"));
  ASSERT_TRUE(in->click("button"));
  EXPECT_EQ(click_counts, (std::vector<uint32_t>{1, 1}));
  click_counts.clear();
  // An explicit point can stand in for the bare id, and the count runs up in the same way.
  ASSERT_TRUE(in->click(PointerAt("button", Point{2, 2}), 3));
  EXPECT_EQ(click_counts, (std::vector<uint32_t>{1, 2, 3}));
  click_counts.clear();
  ASSERT_TRUE(in->click("plain"));
  EXPECT_TRUE(click_counts.empty()) << "a click elsewhere does not reach the button";
  // Presses by hand: a fresh one, then the second of a double click.
  for (uint32_t n : {1u, 2u}) {
    // Only the press is given a count. The release gets no options, yet the clicks report 1 and 2,
    // so the count is carried over from the press.
    PointerOptions o;
    o.click_count = n;
    ASSERT_TRUE(in->mouse_down("button", o));
    ASSERT_TRUE(in->mouse_up("button"));
  }
  EXPECT_EQ(click_counts, (std::vector<uint32_t>{1, 2}));
}

TEST_F(SyntheticInputTest, HoverAndScrollAtAnElement) {
  // Five calls leave four entries: scrolling over the button does not repeat "hover on", and the
  // last scroll lands on "plain", which has no scroll listener.
  ASSERT_TRUE(in->hover("button"));
  ASSERT_TRUE(in->scroll("button", 0, -3, true));
  ASSERT_TRUE(in->scroll("button", 0, 120, false));
  ASSERT_TRUE(in->hover("plain"));
  ASSERT_TRUE(in->scroll("plain", 0, 1, true));
  EXPECT_EQ(log, (std::vector<std::string>{"hover on", "scroll 0 -3 lines", "scroll 0 120 pixels", "hover off"}));
}

TEST_F(SyntheticInputTest, ADragCarriesItsPayloadToTheDropTarget) {
  ASSERT_TRUE(in->drag("source", "target", 4));
  EXPECT_EQ(log, (std::vector<std::string>{"card 7 dropped"}));
  // A drag left open after the drop would leak into the second drag below.
  EXPECT_FALSE(window->input().is_dragging());
  log.clear();
  ASSERT_TRUE(in->drag("source", "plain"));
  EXPECT_TRUE(log.empty()) << "a drop elsewhere does nothing";
}

TEST_F(SyntheticInputTest, DroppedFilesArriveInOrder) {
  ASSERT_TRUE(in->drop_files("target", {"/z.md", "/a.png", "/m.txt"}));
  EXPECT_EQ(dropped, (std::vector<std::string>{"/z.md", "/a.png", "/m.txt"}));
}

TEST_F(SyntheticInputTest, TypedTextAndTheInputMethodReachTheFocusedField) {
  ASSERT_TRUE(in->focus("field"));
  in->type_text("Héllo wörld");
  EXPECT_EQ(field->text(), "Héllo wörld");
  field->select_all();
  // The range {2, 2} is empty and lies after both UTF-16 units of "ni", which puts the caret at
  // the end of the composition.
  ASSERT_TRUE(in->ime_mark("ni", Utf16Range{2, 2}));
  EXPECT_EQ(field->text(), "ni") << "the composition replaces the selection";
  // The commit takes the place of the marked "ni" instead of following it, and ends the
  // composition.
  ASSERT_TRUE(in->ime_commit("你"));
  EXPECT_EQ(field->text(), "你");
  EXPECT_FALSE(field->marked());
  // Cancelling removes the marked "a" only; the text committed earlier stays.
  ASSERT_TRUE(in->ime_mark("a"));
  ASSERT_TRUE(in->ime_cancel());
  EXPECT_EQ(field->text(), "你");

  // Pasting goes through the clipboard: the item is written there and then reaches the field. The
  // single recorded write also shows that typing and composing left the clipboard alone.
  ASSERT_TRUE(in->paste(ClipboardItem{std::string(" ok"), std::nullopt, std::nullopt}));
  EXPECT_EQ(field->text(), "你 ok");
  ASSERT_EQ(in->clipboard()->writes.size(), 1u);
  EXPECT_EQ(in->clipboard()->writes[0].text, " ok");

  in->clipboard()->broken = true;
  EXPECT_FALSE(in->paste(ClipboardItem{std::string("x"), std::nullopt, std::nullopt}));
  EXPECT_EQ(field->text(), "你 ok");
}

TEST_F(SyntheticInputTest, WithoutAFocusedFieldTheInputMethodHasNoTarget) {
  ASSERT_TRUE(in->focus("button"));
  EXPECT_TRUE(window->input().is_focused(pane)) << "the pane around the button takes the focus";
  auto r = in->ime_commit("x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "no focused text input");
}

TEST_F(SyntheticInputTest, KeysAndActionsGoAlongTheFocusPath) {
  window->input().focus(pane);
  // One call takes several keystrokes separated by spaces. "secondary" arrives as ctrl in the log
  // below.
  ASSERT_TRUE(in->key("shift-a secondary-k"));
  ASSERT_TRUE(in->key_down("f5"));
  ASSERT_TRUE(in->key_up("f5"));
  auto handled = in->dispatch_action("synthetic_input_test::Ping");
  ASSERT_TRUE(handled) << handled.error().text();
  // Two answers are nested here: the outer result says whether the name was found, the inner bool
  // whether a listener took the action.
  EXPECT_TRUE(*handled);
  EXPECT_TRUE(in->dispatch_action(Ping{}));
  EXPECT_EQ(log, (std::vector<std::string>{"up shift-a", "up ctrl-k", "up f5", "ping", "ping"}));

  auto unknown = in->dispatch_action("synthetic_input_test::Nothing");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "no action named synthetic_input_test::Nothing");
  window->input().blur();
  EXPECT_FALSE(in->dispatch_action(Ping{})) << "focus outside the pane: the action passes no listener";
}

TEST_F(SyntheticInputTest, AKeystrokeAsIfTypedWaitsForTheWindowsNextFrame) {
  window->input().focus(pane);
  // Taken before the keystroke, so the later comparison proves that a frame was drawn in between.
  uint64_t frames = window->frames_drawn();
  window->dispatch_keystroke(*Keystroke::parse("escape"));
  EXPECT_TRUE(log.empty());
  cx.drain_until_idle();
  EXPECT_GT(window->frames_drawn(), frames);
  EXPECT_EQ(log, std::vector<std::string>{"up escape"});
}

TEST_F(SyntheticInputTest, BadIdsAndKeystrokesAreErrors) {
  struct Case {
    const char* what;
    orv::Result<void> got;
    const char* error;
  };
  // The calls run in order while the array is built; the loop afterwards only compares. "plain"
  // exists as an element but the builder gives it no dispatch node, so no focus handle lies on its
  // path.
  Case cases[] = {
      {"click", in->click("missing"), "no element with id missing"},
      {"hover", in->hover("missing"), "no element with id missing"},
      {"scroll", in->scroll("missing", 0, 1), "no element with id missing"},
      {"drag to", in->drag("source", "missing"), "no element with id missing"},
      {"drop", in->drop_files("missing", {"/a"}), "no element with id missing"},
      {"focus", in->focus("missing"), "no element with id missing"},
      {"focus plain", in->focus("plain"), "element plain takes no focus"},
      {"key", in->key("secondary-shoft"), "bad keystroke secondary-shoft: unknown key shoft"},
      {"key-up", in->key_up("Enter"), "bad keystroke Enter: key names are lower case: Enter"},
  };
  for (auto& c : cases) {
    ASSERT_FALSE(c.got) << c.what;
    EXPECT_EQ(c.got.error().text(), c.error) << c.what;
  }
  EXPECT_TRUE(log.empty()) << "a failed drag pressed nothing";
}

// The script on the loop: one command a turn, the virtual clock moved through due timers.
TEST_F(SyntheticInputTest, AScriptRunsOnTheLoopAndStopsAtItsFirstFailure) {
  std::vector<std::string> fired;
  auto timer = cx.app().state().scheduler;
  // The script advances 500 ms, which passes the timer at 300 and stops short of the one at 900.
  timer->add_timer(cx.now() + std::chrono::milliseconds(300), [&] { fired.push_back("300"); });
  timer->add_timer(cx.now() + std::chrono::milliseconds(900), [&] { fired.push_back("900"); });
  auto script = parse_script(
      "focus field\n"
      "type hi\n"
      "advance 500\n"
      "wait-parked\n"
      "click button 2\n"
      "click nowhere\n"
      "type never\n");
  ASSERT_TRUE(script);
  // Stays empty until the completion callback runs, which separates a script that never ended from
  // one that ended in an error.
  std::optional<orv::Result<void>> end;
  auto start = cx.now();
  run_window_script(*window, *script, [&](orv::Result<void> r, App&) { end = std::move(r); });
  cx.drain_until_idle();
  ASSERT_TRUE(end.has_value());
  ASSERT_FALSE(*end);
  EXPECT_EQ(end->error().text(), "script line 6: no element with id nowhere");
  EXPECT_EQ(field->text(), "hi");
  EXPECT_EQ(click_counts, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(fired, std::vector<std::string>{"300"});
  EXPECT_EQ(cx.now() - start, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace orv_gui
