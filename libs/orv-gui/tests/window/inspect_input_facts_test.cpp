// What the dump tells of input on a small test window: hover and pressed state after simulated
// pointer events, focus and the key context chain, cursors, the key map's bindings in order,
// accessibility (a masked field's text never written), deferred layers, timers and notify counts.
#include "../support/element_fixture.hpp"

#include <orv_gui/input/action.hpp>
#include <orv_gui/elements/layer_element.hpp>

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace orv_gui {
namespace {

using testing::ElementFixture;
using nlohmann::json;

// The quoted names are what the dump writes under "action" for a binding.
ORV_GUI_ACTION(InspectSave, "inspect_test::Save");
ORV_GUI_ACTION(InspectSubmit, "inspect_test::Submit");
ORV_GUI_ACTION(InspectChord, "inspect_test::Chord");

// Without a cursor the style's cursor stays unset, which the dump writes as null for that element.
// The box has no background.
AnyElement box(ElementId id, float w, float h, std::optional<CursorStyle> cursor = std::nullopt) {
  return div().id(std::move(id)).with_style([=](StyleRefinement& s) {
    s.width = px(w);
    s.height = px(h);
    s.cursor = cursor;
  });
}
// A box that paints, so that its paint order shows.
AnyElement filled(ElementId id, float w, float h) {
  return div().id(std::move(id)).with_style([=](StyleRefinement& s) {
    s.width = px(w);
    s.height = px(h);
    s.background = Hsla::white();
  });
}

// page (column): link 100x20 at y 0 (hand), form at y 20 holding field 200x20 (i-beam),
// plain 100x20 at y 40. A program's dispatch nodes give the form and field their key contexts,
// the field its focus handle, and the elements the accessibility facts of `a11y`.
struct InspectWindow : ElementFixture {
  // The tests focus this handle, and the dispatch builder ties it to the field element in each
  // frame that has one.
  FocusHandle field_focus;
  std::map<std::string, A11yInfo> a11y;  // by own id
  // When false, the content leaves out both form and field, and the dispatch builder then returns
  // before adding anything.
  bool with_form = true;

  void SetUp() override {
    ElementFixture::SetUp();
    // Capturing `this` makes every rebuild read the current `with_form`, so a test can change the
    // tree between frames.
    content = [this](Window&, App&) -> AnyElement {
      return div()
          .id("page")
          .with_style([](StyleRefinement& s) {
            s.width = full();
            s.height = full();
            s.flex_direction = FlexDirection::Column;
            s.align_items = AlignItems::Start;
          })
          .child(box("link", 100, 20, CursorStyle::PointingHand))
          .child(with_form ? AnyElement(div().id("form").child(box("field", 200, 20, CursorStyle::IBeam))) : AnyElement())
          .child(box("plain", 100, 20));
    };
    window->set_dispatch_builder([this](DispatchTree& d, WindowInput&, const Frame& f, App&) {
      const ElementRecord* form = f.find("form");
      const ElementRecord* field = f.find("field");
      // Without the form and field a frame gets no key contexts, no tracked focus and none of the
      // `a11y` facts.
      if (!form || !field) return;
      d.push(form->path);
      d.set_key_context("Form");
      // Pushed while the form's node is still open, so the field nests under it and the context
      // chain reads Form, then Field. Each push needs its own pop.
      d.push(field->path);
      d.set_key_context("Field");
      d.track_focus(field_focus);
      d.pop();
      d.pop();
      // Runs after the nodes above are closed, pushing each element again by its path. Ids that
      // the frame doesn't hold are skipped.
      for (const auto& [id, info] : a11y) {
        if (const ElementRecord* r = f.find(id)) {
          d.push(r->path);
          d.set_a11y(info);
          d.pop();
        }
      }
    });
    cx.drain_until_idle();
  }

  // Drains first, so that the events, focus changes and refreshes a test has just made are worked
  // off before the state is written.
  json dump() {
    cx.drain_until_idle();
    return json::parse(window->dump_json());
  }
  // Returns a reference into `w`, so the dump must outlive its use; a temporary one lasts to the
  // end of the full expression. The first match by own id wins.
  static const json& element(const json& w, const std::string& id) {
    for (const auto& e : w["elements"])
      if (e["id"] == id) return e;
    // Static, because the function returns a reference and needs something that outlives the call
    // when no element matches.
    static const json none;
    ADD_FAILURE() << "no element " << id;
    return none;
  }
  // The own ids of the elements for which `key` is true.
  static std::set<std::string> where(const json& w, const char* key) {
    std::set<std::string> out;
    // `w` is const, so indexing can't add a missing key: each element must carry `key`. Only a
    // JSON true counts; null and false are left out.
    for (const auto& e : w["elements"])
      if (e[key] == true) out.insert(e["id"]);
    return out;
  }
  void move_to(Point p) { window->dispatch_mouse_move(MouseMoveEvent{.position = p}); }
};

TEST_F(InspectWindow, HoverAndCursorFollowThePointer) {
  struct Case {
    Point at;
    std::set<std::string> hovered;
    const char* cursor;
  };
  // The points follow from the layout: y 30 lies in the form's band from 20 to 40, and x 150 is
  // within the field's 200 but past the link's 100. Hovering a child also hovers its ancestors, so
  // each set includes the page.
  const Case cases[] = {
      {{50, 10}, {"page", "link"}, "pointing_hand"},
      {{150, 30}, {"page", "form", "field"}, "ibeam"},
      {{50, 50}, {"page", "plain"}, "arrow"},  // a hitbox without a style shows the arrow
      {{300, 200}, {"page"}, "arrow"},
      {{150, 10}, {"page"}, "arrow"},  // beside the link, inside the page only
  };
  for (const Case& c : cases) {
    move_to(c.at);
    json w = dump();
    EXPECT_EQ(where(w, "hovered"), c.hovered) << c.at.x << "," << c.at.y;
    EXPECT_EQ(w["cursor"], c.cursor) << c.at.x << "," << c.at.y;
  }
  // The pointer now rests at 150,10, over neither link nor field, so the cursors below come from
  // the elements and not from hovering.
  json w = dump();
  EXPECT_EQ(element(w, "link")["cursor"], "pointing_hand") << "an element's cursor holds wherever the pointer is";
  EXPECT_EQ(element(w, "field")["cursor"], "ibeam");
  // An element without a cursor style gives null, whereas the window's own "cursor" falls back to
  // "arrow" over the same box.
  EXPECT_TRUE(element(w, "plain")["cursor"].is_null());
  EXPECT_TRUE(element(w, "page")["cursor"].is_null());
}

TEST_F(InspectWindow, PressedElementIsActiveUntilRelease) {
  move_to({50, 10});
  window->dispatch_mouse_down(MouseDownEvent{.position = {50, 10}});
  json down = dump();
  EXPECT_TRUE(element(down, "link")["active"]);
  EXPECT_FALSE(element(down, "plain")["active"]);
  // Dragged off it, still pressed; released, no longer.
  window->dispatch_mouse_move(MouseMoveEvent{.position = {50, 50}, .pressed = MouseButton::Left});
  // The pointer is now over the plain box at y 50, yet the link, where the press began, stays
  // active.
  EXPECT_TRUE(element(dump(), "link")["active"]);
  window->dispatch_mouse_up(MouseUpEvent{.position = {50, 50}});
  // The empty set also shows that the plain box under the release didn't become active.
  EXPECT_EQ(where(dump(), "active"), std::set<std::string>{});
}

TEST_F(InspectWindow, FocusAndKeyContextChain) {
  json before = dump();
  EXPECT_TRUE(before["focused"].is_null());
  EXPECT_EQ(where(before, "focused"), std::set<std::string>{});
  EXPECT_EQ(where(before, "contains_focused"), std::set<std::string>{});
  EXPECT_EQ(before["key_contexts"], json::array()) << "nothing focused: the root declares none";

  // The handle itself names no element; the path reported below comes from the node that tracks it
  // in the dispatch builder.
  window->input().focus(field_focus);
  json w = dump();
  EXPECT_EQ(w["focused"], scope() + "/page/form/field");
  EXPECT_EQ(where(w, "focused"), std::set<std::string>{"field"});
  // The focused element counts as containing the focus, along with its ancestors.
  EXPECT_EQ(where(w, "contains_focused"), (std::set<std::string>{"page", "form", "field"}));
  EXPECT_EQ(w["key_contexts"], json::parse(R"(["Form", "Field"])")) << "root first";
  EXPECT_EQ(element(w, "form")["key_context"], "Form");
  EXPECT_EQ(element(w, "field")["key_context"], "Field");
  EXPECT_TRUE(element(w, "link")["key_context"].is_null());

  window->input().blur();
  json after = dump();
  EXPECT_TRUE(after["focused"].is_null());
  EXPECT_EQ(where(after, "contains_focused"), std::set<std::string>{});
}

TEST_F(InspectWindow, FocusOfAnElementNoLongerDrawnIsNotReported) {
  window->input().focus(field_focus);
  // Makes sure that the focus was reported at first, since otherwise the null below would prove
  // nothing.
  ASSERT_FALSE(dump()["focused"].is_null());
  // The handle is not blurred here. The next frame has no field, so the builder returns early and
  // no node tracks the handle.
  with_form = false;
  // Needed because changing a plain bool tells the window nothing.
  window->refresh();
  json w = dump();
  EXPECT_TRUE(w["focused"].is_null());
  EXPECT_EQ(where(w, "contains_focused"), std::set<std::string>{}) << "the page no longer holds it";
  EXPECT_EQ(w["key_contexts"], json::array());
}

TEST_F(InspectWindow, BindingsInTableOrderInTheirNormalForm) {
  // Covers a single key, a two-step sequence and an empty context, which the dump writes as null.
  bind_keys(cx.app(), {{"secondary-s", BoxedAction(InspectSave{}), ""},
                       {"enter", BoxedAction(InspectSubmit{}), "Form > Field"},
                       {"ctrl-k ctrl-s", BoxedAction(InspectChord{}), "Form"}});
  // A second call, to show that its binding follows the earlier three. Its modifiers are given in
  // another order than the dump writes: shift-secondary-tab comes out as ctrl-shift-tab.
  bind_keys(cx.app(), {{"shift-secondary-tab", BoxedAction(InspectSave{}), "!Field"}});
  json w = dump();
  EXPECT_EQ(w["bindings"], json::parse(R"([
    {"keystrokes": "ctrl-s", "action": "inspect_test::Save", "context": null},
    {"keystrokes": "enter", "action": "inspect_test::Submit", "context": "Form > Field"},
    {"keystrokes": "ctrl-k ctrl-s", "action": "inspect_test::Chord", "context": "Form"},
    {"keystrokes": "ctrl-shift-tab", "action": "inspect_test::Save", "context": "!Field"}
  ])"));
}

TEST_F(InspectWindow, AccessibilityFactsAndAMaskedFieldWithoutItsValue) {
  A11yInfo button{.role = A11yRole::Button, .name = "Send"};
  // Two flags set at once, which the dump lists by name under "states"; flags left unset don't
  // appear there.
  A11yInfo sw{.role = A11yRole::Switch, .name = "Wrap", .description = "Unavailable", .disabled = true, .toggled = true};
  // The value is set on purpose, so that its absence from the dump is due to `masked` and not to
  // an empty field.
  A11yInfo secret{.role = A11yRole::TextField, .name = "Password", .value = "hunter2", .masked = true};
  A11yInfo plain{.role = A11yRole::TextField, .name = "Message", .value = "hello"};
  a11y = {{"link", button}, {"plain", sw}, {"field", secret}, {"form", plain}};
  // The builder reads `a11y` only while a frame is built, so the new facts need a redraw.
  window->refresh();
  cx.drain_until_idle();
  // The raw text is kept beside the parsed form so that the search at the end covers the whole
  // dump, not just the field's own entry.
  std::string text = window->dump_json();
  json w = json::parse(text);
  struct Case {
    const char* id;
    const char* expected;
  };
  const Case cases[] = {
      {"link", R"({"role": "button", "name": "Send", "description": "", "value": null, "states": []})"},
      {"plain", R"({"role": "switch", "name": "Wrap", "description": "Unavailable", "value": null,
                   "states": ["disabled", "toggled"]})"},
      {"field", R"({"role": "text field", "name": "Password", "description": "", "value": null,
                   "states": ["masked"]})"},
      {"form", R"({"role": "text field", "name": "Message", "description": "", "value": "hello", "states": []})"},
  };
  for (const Case& c : cases) EXPECT_EQ(element(w, c.id)["a11y"], json::parse(c.expected)) << c.id;
  // The page has no entry in `a11y`, so it gets null rather than an object of empty facts.
  EXPECT_TRUE(element(w, "page")["a11y"].is_null());
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << "the masked text appears nowhere in the dump";
}

TEST_F(InspectWindow, PendingTimersCountAWaitingKeySequence) {
  bind_keys(cx.app(), {{"ctrl-k ctrl-s", BoxedAction(InspectChord{}), ""}});
  window->input().focus(field_focus);
  // Other timers may already be pending, so the test compares against this count and not against
  // zero.
  uint64_t idle = dump()["pending_timers"];
  // ctrl-k alone is only the first half of the bound sequence, so the key starts a wait instead of
  // running the action.
  window->dispatch_key_down(KeyEvent{.keystroke = Keystroke::pressed("k", Modifiers{.control = true})});
  EXPECT_EQ(dump()["pending_timers"], idle + 1) << "the prefix waits for the rest";
  // Moves the test clock by exactly the timeout, after which the count must be back at its
  // starting value.
  cx.advance_clock(kKeySequenceTimeout);
  EXPECT_EQ(dump()["pending_timers"], idle);
}

struct Counter {
  int n = 0;
};

TEST_F(InspectWindow, NotifyCountsPerLiveEntity) {
  // JSON object keys are strings, so entity ids are converted before looking them up.
  std::string root_id = std::to_string(root->entity_id());
  // The root may have no entry yet, hence the default of 0. Counts add up over time, so the checks
  // below use the difference from this one.
  uint64_t before = dump()["notify_counts"].value(root_id, uint64_t{0});
  auto counter = cx.app().new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  std::string counter_id = std::to_string(counter.entity_id());
  // Both notifies of the root within one update are counted: the total rises by 2, not 1.
  cx.app().update([&](App& a) {
    a.notify(root->entity_id());
    a.notify(root->entity_id());
    a.notify(counter.entity_id());
  });
  json w = dump();
  EXPECT_EQ(w["notify_counts"][root_id], before + 2);
  EXPECT_EQ(w["notify_counts"][counter_id], 1u);
  EXPECT_EQ(dump()["notify_counts"][root_id], before + 2) << "drawing the notified view notifies nothing";
  // A released entity leaves the counts.
  { auto gone = std::move(counter); }
  // The counter's handle was moved into the inner block and destroyed at its closing brace, so the
  // entry that read 1 above is gone.
  EXPECT_FALSE(dump()["notify_counts"].contains(counter_id));
}

// The same facts when the elements declare them themselves rather than a program's nodes.
TEST_F(ElementFixture, FactsTheElementsDeclareThemselves) {
  // Made once outside the content function, so that every rebuild tracks the same handle and the
  // focus set below still applies.
  FocusHandle query = FocusHandle().tab_stop(true);
  content = [&](Window&, App&) -> AnyElement {
    return div()
        .id("editor")
        .key_context("Editor")
        .child(div()
                   .id("query")
                   .key_context("Query")
                   .track_focus(query)
                   .a11y(A11yInfo{.role = A11yRole::TextField, .name = "Find", .value = "needle"})
                   .with_style([](StyleRefinement& s) {
                     s.width = px(100);
                     s.height = px(20);
                     s.cursor = CursorStyle::IBeam;
                   }));
  };
  // The first drain draws a frame in which the query element tracks the handle; the one after
  // `focus` lets the change take effect before the dump.
  cx.drain_until_idle();
  window->input().focus(query);
  cx.drain_until_idle();
  json w = json::parse(window->dump_json());
  EXPECT_EQ(w["focused"], scope() + "/editor/query");
  EXPECT_EQ(w["key_contexts"], json::parse(R"(["Editor", "Query"])"));
  std::map<std::string, json> by_id;
  // Indexes the elements by own id, which works because the ids in this tree are unique.
  for (const auto& e : w["elements"]) by_id[e["id"]] = e;
  EXPECT_EQ(by_id["query"]["a11y"]["value"], "needle");
  EXPECT_EQ(by_id["query"]["cursor"], "ibeam");
  EXPECT_EQ(by_id["query"]["key_context"], "Query");
  EXPECT_TRUE(by_id["query"]["focused"]);
  // The editor only holds the focused element: "focused" stays false for an ancestor while
  // "contains_focused" is true.
  EXPECT_FALSE(by_id["editor"]["focused"]);
  EXPECT_TRUE(by_id["editor"]["contains_focused"]);
  EXPECT_EQ(by_id["editor"]["key_context"], "Editor");
}

// A menu in a named layer and a tooltip in an unnamed one over the page's content.
TEST_F(ElementFixture, DeferredElementsCarryTheirLayerAndPriority) {
  // Both deferred elements are children of the menu button, so any layer or priority they show
  // comes from the deferral and not from their place in the tree.
  content = [](Window&, App&) -> AnyElement {
    return layered_root(div()
                            .id("root")
                            .child(div()
                                       .id("menu-button")
                                       .child(deferred(div().id("menu").child(filled("menu-item", 80, 20)), 4).layer("menus"))
                                       .child(deferred(filled("tooltip", 30, 10), 1)))
                            .child(filled("content", 200, 100)));
  };
  cx.drain_until_idle();
  json w = json::parse(window->dump_json());
  std::map<std::string, json> by_id;
  for (const auto& e : w["elements"]) by_id[e["id"]] = e;
  struct Case {
    const char* id;
    const char* layer;  // null: not deferred
    uint32_t priority;
  };
  // A null layer means that the key must be absent, while "" is a deferred element whose layer has
  // no name. The priority 0 in the null rows is never compared.
  const Case cases[] = {
      {"root", nullptr, 0}, {"menu-button", nullptr, 0}, {"content", nullptr, 0},
      {"menu", "menus", 4}, {"menu-item", "menus", 4},  // inside the deferred element
      {"tooltip", "", 1},
  };
  for (const Case& c : cases) {
    // Must stop the test on a missing id, because indexing the map below would insert a null entry
    // for it.
    ASSERT_TRUE(by_id.contains(c.id)) << c.id;
    const json& e = by_id[c.id];
    if (!c.layer) {
      EXPECT_FALSE(e.contains("layer")) << c.id;
      EXPECT_FALSE(e.contains("priority")) << c.id;
      continue;
    }
    EXPECT_EQ(e["layer"], c.layer) << c.id;
    EXPECT_EQ(e["priority"], c.priority) << c.id;
  }
  // Compares the filled boxes, not "menu", which has no background of its own. The order upwards
  // is content, tooltip at priority 1, menu item at priority 4.
  EXPECT_GT(by_id["menu-item"]["paint_order"], by_id["tooltip"]["paint_order"]) << "the higher priority paints later";
  EXPECT_GT(by_id["tooltip"]["paint_order"], by_id["content"]["paint_order"]);
}

}  // namespace
}  // namespace orv_gui
