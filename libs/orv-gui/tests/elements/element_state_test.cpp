// Element state across frames: kept while its id is drawn, dropped after a frame without it
// (frame lifetime) or kept until the window closes (window lifetime), and never shared by two
// views that use the same id; and the window's path table that keys it.
#include "../support/element_fixture.hpp"

namespace orv_gui {
namespace {

using testing::ElementFixture;

// Counts the frames it was drawn in, in element state under its id.
class Counted : public Element {
 public:
  Counted(ElementId id, StateLifetime life, std::vector<int>* seen) : id_(std::move(id)), life_(life), seen_(seen) {}
  LayoutId request_layout(ElementContext& cx) override {
    // The counter is looked up inside with_id, so its key ends in this element's id;
    // StateWithoutAnIdStops shows the lookup dying when there is none.
    return cx.with_id(id_, [&] {
      // The reference points at the stored value, so the increment below is what the next frame
      // finds. The factory's 0 makes fresh state report 1, which is how the tests tell dropped
      // state from kept state.
      int& n = cx.element_state<int>(life_, [] { return 0; });
      seen_->push_back(++n);
      return cx.request_layout_node(Style{}, {});
    });
  }

 private:
  ElementId id_;
  StateLifetime life_;
  std::vector<int>* seen_;
};

// Both views of the test below render this with the same two ids, so the scope of the enclosing
// view is what sets their paths apart.
struct Child {
  std::vector<int>* seen;
  AnyElement render(Window&, Context<Child>&) {
    return div().id("tab").child(Counted("zivu-menu", StateLifetime::Frame, seen));
  }
};

TEST(ElementIds, DebugNotation) {
  struct Case {
    ElementId id;
    const char* want;
  };
  const Case cases[] = {
      {"zivu-export-go", "zivu-export-go"},
      {ElementId("row", 3), "row:3"},
      {ElementId("left-panel").child("edge"), "left-panel/edge"},
      {ElementId("palette").child("row", 12), "palette/row:12"},
      {ElementId::scoped(5, "input-clear"), "@5/input-clear"},
      {ElementId::view_scope(7), "@7"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.id.debug(), c.want);
  EXPECT_EQ((ElementPath{{ElementId::view_scope(1), "menu", ElementId("row", 2)}}).debug(), "@1/menu/row:2");
  EXPECT_NE(ElementId("row:3"), ElementId("row", 3)) << "a text that reads like a named number is another id";
  EXPECT_NE(ElementId::scoped(5, "input-clear"), ElementId::scoped(6, "input-clear"));
}

TEST_F(ElementFixture, StateFollowsItsLifetime) {
  struct Case {
    StateLifetime life;
    std::vector<int> want;  // frames: drawn, drawn, absent, drawn
  };
  // Three of the four draws count, so each list has three numbers. Frame lifetime loses its 2 in
  // the absent frame and starts again at 1; window lifetime goes on to 3.
  for (Case c : {Case{StateLifetime::Frame, {1, 2, 1}}, Case{StateLifetime::Window, {1, 2, 3}}}) {
    std::vector<int> seen;
    bool present = true;
    // The two cases draw in one window, so they use different ids: with a shared id, the second
    // case could meet the count left by the first.
    ElementId id = c.life == StateLifetime::Frame ? ElementId("palette") : ElementId("page-fade");
    content = [&](Window&, App&) {
      return AnyElement(div().id("root").child(present ? std::optional<AnyElement>(Counted(id, c.life, &seen))
                                                       : std::nullopt));
    };
    draw();
    draw();
    present = false;
    draw();
    present = true;
    draw();
    EXPECT_EQ(seen, c.want) << (c.life == StateLifetime::Frame ? "frame lifetime" : "window lifetime");
  }
}

TEST_F(ElementFixture, EqualIdsInTwoViewsKeepTheirOwnState) {
  std::vector<int> first, second;
  auto a = cx.app().new_entity<Child>([&](Context<Child>&) { return Child{&first}; });
  auto b = cx.app().new_entity<Child>([&](Context<Child>&) { return Child{&second}; });
  bool show_b = true;
  content = [&](Window&, App&) {
    std::vector<AnyElement> views;
    views.push_back(view_element(a));
    if (show_b) views.push_back(view_element(b));
    return AnyElement(div().id("tabs").children(std::move(views)));
  };
  draw();
  draw();
  EXPECT_EQ(first, (std::vector<int>{1, 2}));
  EXPECT_EQ(second, (std::vector<int>{1, 2})) << "the second view met the first one's state";
  // The second view is not drawn for a frame: only its state goes.
  show_b = false;
  draw();
  show_b = true;
  draw();
  // All four draws reach the first view. The second is reached in draws one, two and four, and
  // starts again at 1 after the one it missed.
  EXPECT_EQ(first, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(second, (std::vector<int>{1, 2, 1}));

  WindowElements* kept = window_elements(cx.app(), window->id());
  ASSERT_NE(kept, nullptr);
  // The whole key from the window's root: the root view's scope, its div, the child view's scope,
  // its div, then the Counted id. If an id on the way changes, this lookup has to change with it.
  ElementPath path{{ElementId::view_scope(root->entity_id()), "tabs", ElementId::view_scope(a.entity_id()), "tab",
                    "zivu-menu"}};
  ASSERT_NE(kept->state.find<int>(path), nullptr);
  EXPECT_EQ(*kept->state.find<int>(path), 4);
}

struct Held {
  int n = 0;
};

TEST_F(ElementFixture, StateHoldingAnEntityReleasesItWhenDropped) {
  std::optional<WeakEntity<Held>> weak;
  bool present = true;
  struct Holder : Element {
    std::optional<WeakEntity<Held>>* weak;
    LayoutId request_layout(ElementContext& cx) override {
      return cx.with_id(ElementId("holder"), [&] {
        // The state owns the strong handle and the test keeps just a weak one, so dropping the
        // state is what lets Held go. The state has a key of its own, "held", besides the holder's
        // id.
        auto& e = cx.element_state<Entity<Held>>("held", StateLifetime::Frame,
                                                 [&] { return cx.app().new_entity<Held>([](Context<Held>&) { return Held{}; }); });
        *weak = e.downgrade();
        return cx.request_layout_node(Style{}, {});
      });
    }
  };
  content = [&](Window&, App&) {
    Holder h;
    h.weak = &weak;
    return present ? AnyElement(std::move(h)) : empty_element();
  };
  draw();
  // Without a live entity here, the failed upgrade at the end would prove nothing.
  ASSERT_TRUE(weak && weak->upgrade().has_value());
  present = false;
  draw();
  cx.drain_until_idle();
  EXPECT_FALSE(weak->upgrade().has_value());
}

TEST_F(ElementFixture, WindowStateGoesWithItsWindow) {
  std::vector<int> seen;
  content = [&](Window&, App&) { return AnyElement(Counted("left-panel", StateLifetime::Window, &seen)); };
  Window* second = open(Size{100, 100});
  // Copied while the window is open, because the lookup after removal goes by id and must not
  // touch the pointer.
  WindowId second_id = second->id();
  second->draw();
  ASSERT_NE(window_elements(cx.app(), second_id), nullptr);
  second->remove();
  cx.drain_until_idle();
  draw();
  EXPECT_EQ(window_elements(cx.app(), second_id), nullptr);
}

TEST_F(ElementFixture, StateWithoutAnIdStops) {
  struct Anonymous : Element {
    LayoutId request_layout(ElementContext& cx) override {
      cx.element_state<int>(StateLifetime::Frame, [] { return 0; });
      return cx.request_layout_node(Style{}, {});
    }
  };
  content = [&](Window&, App&) { return AnyElement(div().child(Anonymous{})); };
  // The threadsafe style runs the test binary anew for the death check instead of carrying on from
  // a plain fork, which can hang when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(draw(), "element state needs an element id");
}

// The window's path table, which keys element state: one handle per path however often it is
// reached, the debug notation of a path of ids, entries going once no frame reaches them (unless
// state holds them), and a view whose ids come and go keeping a table the size of what it draws.
uint32_t intern_ids(PathTable& t, const std::vector<ElementId>& ids) {
  // Each step reaches one id below the last handle, entering it in the table if it is new. An
  // empty list gives the root.
  uint32_t at = PathTable::kRoot;
  for (const ElementId& id : ids) at = t.child(at, id);
  return at;
}

TEST(PathTables, AHandleReadsAsItsPath) {
  PathTable t;
  // The first two share their parents and differ in the number alone. The last two both print as
  // row:3, so handles must come from the ids and not from their debug text.
  const std::vector<std::vector<ElementId>> paths = {
      {ElementId::view_scope(1), "menu", ElementId("row", 2)},
      {ElementId::view_scope(1), "menu", ElementId("row", 3)},
      {ElementId::view_scope(1), ElementId("left-panel").child("edge")},
      {ElementId::scoped(5, "input-clear")},
      {"row:3"},
      {ElementId("row", 3)},
  };
  std::vector<uint32_t> handles;
  for (const auto& ids : paths) {
    const ElementPath p{ids};
    const uint32_t at = intern_ids(t, ids);
    EXPECT_EQ(t.debug(at), p.debug());
    EXPECT_EQ(t.id_debug(at), ids.back().debug());
    EXPECT_EQ(t.path(at), p);
    EXPECT_EQ(t.find(p), at);
    EXPECT_EQ(intern_ids(t, ids), at) << "the same path, the same handle: " << p.debug();
    EXPECT_EQ(std::count(handles.begin(), handles.end(), at), 0) << "another path, another handle: " << p.debug();
    handles.push_back(at);
  }
  const uint32_t menu = t.find(ElementPath{{ElementId::view_scope(1), "menu"}});
  EXPECT_TRUE(t.is_within(handles[0], menu));
  EXPECT_TRUE(t.is_within(menu, menu));
  EXPECT_FALSE(t.is_within(handles[2], menu));
  EXPECT_FALSE(t.is_within(menu, handles[0]));
  EXPECT_EQ(t.find(ElementPath{{ElementId::view_scope(1), "nothing"}}), PathTable::kNone);
}

TEST(PathTables, EntriesGoAfterAFrameThatDidNotReachThem) {
  PathTable t;
  const std::vector<ElementId> kept = {"root", "list", ElementId("row", 1)};
  const std::vector<ElementId> gone = {"root", "list", ElementId("row", 2)};
  const std::vector<ElementId> held = {"root", "panel", "field"};
  t.begin_frame();
  const uint32_t k = intern_ids(t, kept);
  const PathRef stale = t.ref(intern_ids(t, gone));
  const uint32_t h = intern_ids(t, held);
  // Pinning stands in for element state that holds an entry: the second frame does not reach this
  // path, yet it has to stay.
  t.pin(h);
  t.end_frame();

  t.begin_frame();
  EXPECT_EQ(intern_ids(t, kept), k);
  t.end_frame();
  EXPECT_EQ(t.find(ElementPath{gone}), PathTable::kNone);
  EXPECT_EQ(t.find(ElementPath{held}), h) << "pinned by state, with its parents";
  EXPECT_DEATH((void)stale.debug(), "an element path was read after its entry went");

  // With the pin gone, one more frame without the path clears panel and field. The "root" entry
  // stays because the kept path runs through it.
  t.unpin(h);
  t.begin_frame();
  intern_ids(t, kept);
  t.end_frame();
  EXPECT_EQ(t.find(ElementPath{{"root", "panel"}}), PathTable::kNone);
  EXPECT_EQ(t.size(), 4u) << "the root and the three entries of the kept path";
}

// A list that shows other rows in every frame, as a scrolled view does.
struct ScrolledRows {
  int first = 0;
  AnyElement render(Window&, Context<ScrolledRows>&) {
    std::vector<AnyElement> rows;
    for (int i = first; i < first + 20; ++i) rows.push_back(div().id(ElementId("row", i)).child(text("row")));
    return div().id("list").children(std::move(rows));
  }
};

TEST_F(ElementFixture, TheTableOfAViewWhoseIdsComeAndGoStaysItsSize) {
  std::optional<Entity<ScrolledRows>> view;
  content = [&](Window&, App& app) -> AnyElement {
    // Created once and reused: a new entity in each frame would bring a new view scope and so a
    // new set of paths.
    if (!view) view = app.new_entity<ScrolledRows>([](Context<ScrolledRows>&) { return ScrolledRows{}; });
    return div().id("page").child(AnyView(*view));
  };
  draw();
  const size_t first = window_elements(cx.app(), window->id())->paths.size();
  for (int frame = 1; frame <= 50; ++frame) {
    view->update(cx.app(), [&](ScrolledRows& s, Context<ScrolledRows>& c) {
      // The twenty rows move on by seven, so frame 1 shows 7 to 26 after 0 to 19: seven ids come,
      // seven go and thirteen stay. The last frame starts at 50 * 7 = 350.
      s.first = frame * 7;
      c.notify();
    });
    draw();
    EXPECT_EQ(window_elements(cx.app(), window->id())->paths.size(), first) << "frame " << frame;
  }
  EXPECT_NE(window->last_frame().find_path(window->last_frame().find("list")->path + "/row:350"), nullptr);
}

}  // namespace
}  // namespace orv_gui
