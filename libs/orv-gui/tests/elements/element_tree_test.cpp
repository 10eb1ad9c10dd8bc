// The element tree through a frame: kinds and their layout, id paths and the debug notation,
// hitboxes with occlusion, hover and group-hover styles from the last frame, z-order and hidden
// subtrees, as inspection records show them.
#include "../support/element_fixture.hpp"

#include <algorithm>
#include <string>
#include <tuple>

namespace orv_gui {
namespace {

using testing::ElementFixture;

const Hsla kBlue{0.6f, 0.5f, 0.5f, 1}, kRed{0.0f, 0.8f, 0.5f, 1}, kGreen{0.3f, 0.5f, 0.5f, 1};

AnyElement box(ElementId id, float w, float h) {
  return div().id(std::move(id)).with_style([&](StyleRefinement& s) {
    s.width = px(w);
    s.height = px(h);
  });
}

// A render-once component, consumed by value each frame.
struct Card {
  std::string label;
  // Rendering takes the card as an rvalue, so the label can be moved into the text; the card is
  // spent afterwards.
  AnyElement render(Window&, App&) && {
    return div().id("card").with_style([](StyleRefinement& s) { s.padding = Edges<std::optional<Length>>::all(px(4)); })
        .child(text(std::move(label)));
  }
};

TEST_F(ElementFixture, KindsLayOutAndRecord) {
  content = [&](Window&, App&) -> AnyElement {
    return div()
        .id("root")
        .with_style([](StyleRefinement& s) {
          s.width = full();
          s.height = full();
          s.flex_direction = FlexDirection::Column;
          s.padding = Edges<std::optional<Length>>::all(px(10));
          s.row_gap = px(10);
        })
        .child(text("hello world").id("greeting"))
        .child(div()
                   .id("row")
                   .with_style([](StyleRefinement& s) { s.column_gap = px(10); })
                   .child(box("a", 50, 20))
                   .child(empty_element())
                   .child(std::optional<AnyElement>())
                   .child(box(ElementId("row", 3), 30, 20))
                   .child(box(ElementId("left-panel").child("edge"), 5, 20)))
        .child(into_element(Card{"in card"}));
  };
  const Frame& f = draw();
  // A missing id fails the test here and yields an empty record, so the checks that follow still
  // run instead of reading through null.
  auto at = [&](std::string_view id) {
    const ElementRecord* r = f.find(id);
    EXPECT_NE(r, nullptr) << id;
    return r ? *r : ElementRecord{};
  };
  EXPECT_EQ(at("root").bounds, (Bounds{{0, 0}, {400, 300}}));
  // Ten px of padding on each side of the 400 px window leave 380. A line is 16 px high, so the
  // greeting ends at 26.
  EXPECT_EQ(at("greeting").bounds, (Bounds{{10, 10}, {380, 16}})) << "a text leaf stretches across a column";
  EXPECT_EQ(at("row").bounds.origin.y, 36);
  // 10 of padding, 50 for the first box and one 10 px gap make 70; had either empty child taken
  // part, another gap would show. The edge box follows at 70 + 30 + 10 = 110.
  EXPECT_EQ(at("row:3").bounds.origin.x, 70) << "the empty element and the empty optional take no room";
  EXPECT_EQ(at("left-panel/edge").bounds.origin.x, 110);
  // The row ends at 36 + 20 = 56 and the gap brings the card to 66. Its height is a 16 px line
  // plus 4 px of padding above and below.
  EXPECT_EQ(at("card").bounds, (Bounds{{10, 66}, {380, 24}}));
  EXPECT_EQ(at("card").text, "in card");
  EXPECT_EQ(at("root").text, "hello world\nin card");
  EXPECT_EQ(at("greeting").font_size, 16.0f) << "the root text size is the window's rem";
  EXPECT_EQ(at("row:3").path, scope() + "/root/row/row:3");
  EXPECT_NE(f.find_path(scope() + "/root/row/left-panel/edge"), nullptr);
}

TEST(Hitboxes, HitTestOccludesAllButAncestors) {
  // The hitboxes hold refs into this table, so it is declared first and outlives them.
  PathTable paths;
  auto path = [&](std::vector<ElementId> ids) {
    uint32_t at = PathTable::kRoot;
    for (const ElementId& id : ids) at = paths.child(at, id);
    return paths.ref(at);
  };
  // Later boxes lie above earlier ones, so the list order is the stacking order. The last field
  // says whether a box blocks what is under it; for the band alone it is false.
  std::vector<Hitbox> boxes = {
      {0, {{0, 0}, {200, 200}}, path({"root"}), std::nullopt, true},
      {1, {{0, 0}, {100, 100}}, path({"root", "panel"}), std::nullopt, true},
      {2, {{10, 10}, {30, 30}}, path({"root", "panel", "button"}), CursorStyle::PointingHand, true},
      {3, {{0, 0}, {5, 200}}, path({"root", "band"}), CursorStyle::ResizeLeftRight, false},
      {4, {{50, 50}, {100, 100}}, path({"root", "overlay"}), std::nullopt, true},
  };
  struct Case {
    Point at;
    std::vector<uint32_t> want;  // topmost first
  };
  // At (60, 60) the overlay blocks the panel, which is not on its path, while root is an ancestor
  // and stays. At (20, 20) the panel is an ancestor of the button and stays too. At (2, 20) the
  // button is not hit at all, as it begins at x 10.
  const Case cases[] = {
      {{20, 20}, {2, 1, 0}},  // the button, then its ancestors
      {{60, 60}, {4, 0}},     // the overlay hides the panel under it
      {{2, 20}, {3, 1, 0}},   // the band lets hits through to the panel
      {{150, 180}, {0}},
      {{250, 20}, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    for (const Hitbox* h : hit_test(boxes, c.at)) got.push_back(h->id);
    EXPECT_EQ(got, c.want) << c.at.x << "," << c.at.y;
  }
}

TEST_F(ElementFixture, PrepaintRecordsClippedHitboxesInPaintOrder) {
  content = [&](Window&, App&) -> AnyElement {
    return div()
        .id("root")
        .with_style([](StyleRefinement& s) { s.width = full(); s.height = full(); })
        .child(div()
                   .id("clip")
                   .with_style([](StyleRefinement& s) {
                     s.width = px(100);
                     s.height = px(50);
                     s.overflow_x = s.overflow_y = Overflow::Hidden;
                   })
                   .child(box("wide", 300, 20)))
        .child(div().id("raised").with_style([](StyleRefinement& s) {
          // Built before "after" but raised by its z-index, so it comes last in the hitbox list as
          // well as in paint order. The two must agree, or the pointer would hit a box other than
          // the one seen on top.
          s.z_index = 1;
          s.background = kRed;
          s.cursor = CursorStyle::IBeam;
          s.width = px(10);
          s.height = px(10);
        }))
        .child(div().id("after").with_style([](StyleRefinement& s) {
          s.background = kBlue;
          s.width = px(10);
          s.height = px(10);
        }));
  };
  draw();
  const auto& hb = window_elements(cx.app(), window->id())->hitboxes;
  std::vector<std::string> order;
  for (const Hitbox& h : hb) order.push_back(h.path.id().debug());
  EXPECT_EQ(order, (std::vector<std::string>{"root", "clip", "wide", "after", "raised"}));
  // The indices rely on the order checked above: 2 is wide and 4 is raised.
  EXPECT_EQ(hb[2].bounds.size.width, 100) << "clipped by the overflow-hidden parent";
  EXPECT_EQ(hb[4].cursor, CursorStyle::IBeam);
  const Frame& f = window->last_frame();
  EXPECT_LT(f.find("after")->paint_order, f.find("raised")->paint_order) << "z-index paints later";
}

TEST_F(ElementFixture, HoverAndGroupHoverStylesFollowThePointer) {
  content = [&](Window&, App&) -> AnyElement {
    return div()
        .id("root")
        .with_style([](StyleRefinement& s) { s.width = full(); s.height = full(); })
        .child(div()
                   .id("button")
                   .with_style([](StyleRefinement& s) {
                     s.width = px(40);
                     s.height = px(20);
                     s.background = kBlue;
                   })
                   .hover([](StyleRefinement& s) { s.border_color = kGreen; })
                   .hover([](StyleRefinement& s) { s.background = kRed; }))
        .child(div()
                   .id("tab")
                   .group("tab")
                   .with_style([](StyleRefinement& s) {
                     s.width = px(100);
                     s.height = px(20);
                   })
                   .child(div()
                              .id("close")
                              .with_style([](StyleRefinement& s) {
                                s.width = px(10);
                                s.height = px(10);
                              })
                              .group_hover("tab", [](StyleRefinement& s) { s.background = kGreen; })));
  };
  // The button spans x 0 to 40 and the tab 40 to 140, both 20 px high, so this point is over the
  // root alone.
  window->simulate_mouse({300, 200});
  draw();
  EXPECT_EQ(window->last_frame().find("button")->background, kBlue);
  // Hover is decided from the last frame's hitboxes, so the pointer moves first and the next draw
  // shows the result. The boxes stay put between frames, so one draw is enough.
  window->simulate_mouse({10, 10});
  draw();
  EXPECT_EQ(window->last_frame().find("button")->background, kRed);
  EXPECT_EQ(window->last_frame().find("button")->border_color, Hsla::transparent()) << "the second hover replaced the first";
  EXPECT_EQ(window->last_frame().find("close")->background, std::nullopt);
  // The close box covers x 40 to 50 and y 0 to 10, so at (120, 15) its colour comes from the group
  // named on the tab, not from a hit on itself.
  window->simulate_mouse({120, 15});  // over the tab, not over its close button
  draw();
  EXPECT_EQ(window->last_frame().find("button")->background, kBlue);
  EXPECT_EQ(window->last_frame().find("close")->background, kGreen);
}

TEST_F(ElementFixture, HiddenSubtreesKeepTheirRoomButPaintNothing) {
  content = [&](Window&, App&) -> AnyElement {
    return div()
        .id("root")
        .with_style([](StyleRefinement& s) { s.width = full(); s.height = full(); })
        .child(div()
                   .id("busy")
                   .with_style([](StyleRefinement& s) {
                     // This box has a background and would paint if shown, so the single scene
                     // entry counted below depends on its being hidden. The inner box sets no
                     // visibility and is hidden through its parent.
                     s.visibility = Visibility::Hidden;
                     s.background = kBlue;
                     s.width = px(40);
                     s.height = px(20);
                   })
                   .child(box("inner", 10, 10)))
        .child(div().id("shown").with_style([](StyleRefinement& s) {
          s.background = kRed;
          s.width = px(10);
          s.height = px(10);
        }));
  };
  const Frame& f = draw();
  EXPECT_FALSE(f.find("busy")->visible);
  EXPECT_FALSE(f.find("inner")->visible);
  EXPECT_TRUE(f.find("shown")->visible);
  EXPECT_EQ(f.find("shown")->bounds.origin.x, 40);
  EXPECT_EQ(f.scene.size(), 1u) << "only the shown box painted";
}

}  // namespace
}  // namespace orv_gui

namespace orv_gui {
namespace {

TEST_F(ElementFixture, AnUnchangedFrameKeepsItsLayoutAndAChangeRevisitsLittle) {
  std::vector<std::string> rows(50, "some words here");
  float pad = 0;
  content = [&](Window&, App&) -> AnyElement {
    std::vector<AnyElement> kids;
    for (size_t i = 0; i < rows.size(); ++i) kids.push_back(text(rows[i]).id(ElementId("row", int64_t(i))));
    return div()
        .id("list")
        .with_style([&](StyleRefinement& s) {
          s.width = full();
          s.flex_direction = FlexDirection::Column;
          s.padding.top = px(pad);
        })
        .children(std::move(kids));
  };
  draw();
  // The engine and its running count live on across the window's frames, which is why one
  // reference serves the whole test and counts are compared between draws.
  const LayoutEngine& engine = window_elements(cx.app(), window->id())->layout;
  const uint64_t first = engine.computations();
  draw();
  EXPECT_EQ(engine.computations(), first) << "an identical frame was laid out again";

  rows[7] = "a longer row that wraps onto a second line in a narrow window of four hundred px";
  const Frame& f = draw();
  EXPECT_GT(engine.computations(), first);
  // With fewer than ten computations, the 42 rows after the changed one cannot all have been laid
  // out again; they just move down.
  EXPECT_LT(engine.computations() - first, 10u);
  EXPECT_EQ(f.find("row:7")->bounds.size.height, 32);
  EXPECT_EQ(f.find("row:7")->lines.size(), 2u);
  // 49 rows of one line and one row of two.
  EXPECT_EQ(f.find("list")->lines.size(), 51u) << "a container holds its texts' lines in order";
  EXPECT_EQ(f.find("row:8")->bounds.origin.y, 7 * 16 + 32);

  // The dropped rows must leave neither records nor height behind: three lines of 16 px make 48.
  rows.resize(3);
  const Frame& g = draw();
  EXPECT_EQ(g.find("row:3"), nullptr);
  EXPECT_EQ(g.find("list")->bounds.size.height, 3 * 16);

  pad = 5;
  const Frame& h = draw();
  EXPECT_EQ(h.find("row:0")->bounds.origin.y, 5) << "a changed style is laid out again";
}

// Sections with ids, each a title and a wrapping row of words, half of them with ids of their own.
struct Sections {
  std::vector<int64_t> keys;
  bool banner = false;  // a text without an id before the sections
  AnyElement render() const {
    std::vector<AnyElement> kids;
    if (banner) kids.push_back(text("a banner without an id"));
    for (int64_t k : keys) {
      std::vector<AnyElement> words;
      for (int64_t i = 0; i < 8; ++i) {
        // Two to ten letters, fixed by key and position, so a section reads the same wherever it
        // moves. For section 1, word 2: 2 + (5 + 6) % 9 = 4, giving "cccc".
        Text w = text(std::string(static_cast<size_t>(2 + (k * 5 + i * 3) % 9), char('a' + i)));
        // Words at odd positions get an id and the others stay bare, so each row mixes named and
        // unnamed nodes.
        words.push_back(i % 2 ? std::move(w).id(ElementId("word", i)) : AnyElement(std::move(w)));
      }
      kids.push_back(div()
                         .id(ElementId("section", k))
                         .with_style([](StyleRefinement& s) {
                           s.flex_direction = FlexDirection::Column;
                           s.padding = Edges<std::optional<Length>>::all(px(3));
                         })
                         .child(text("section " + std::to_string(k)).id("title"))
                         .child(div()
                                    .with_style([](StyleRefinement& s) {
                                      s.flex_wrap = FlexWrap::Wrap;
                                      s.column_gap = px(8);
                                    })
                                    .children(std::move(words))));
    }
    return div()
        .id("root")
        .with_style([](StyleRefinement& s) {
          s.width = full();
          s.flex_direction = FlexDirection::Column;
        })
        .children(std::move(kids));
  }
};

// What a frame shows of its elements, the window's own scope aside.
std::vector<std::tuple<std::string, Bounds, std::vector<std::string>>> shown(const Frame& f) {
  std::vector<std::tuple<std::string, Bounds, std::vector<std::string>>> out;
  // Two windows have different root scopes, so the part before the first slash is cut off. Each
  // path needs a slash: without one, find gives npos and substr throws.
  for (const ElementRecord& r : f.elements) out.emplace_back(r.path.substr(r.path.find('/')), r.bounds, r.lines);
  return out;
}

// Words of 8 px a letter on 16 px lines, handed in anew every frame; alike when the words are.
struct WordsLike final : testing::FakeMeasurer {
  explicit WordsLike(std::vector<float> w) : FakeMeasurer(w, 16), words(std::move(w)) {}
  bool measures_like(const Measurer& other) const override {
    // A measurer of another type casts to null and counts as unlike, even if it would give the
    // same sizes.
    const auto* o = dynamic_cast<const WordsLike*>(&other);
    return o && o->words == words;
  }
  std::vector<float> words;
};
struct MeasuredLeaf final : Element {
  explicit MeasuredLeaf(std::vector<float> w) : words(std::move(w)) {}
  std::vector<float> words;
  LayoutId request_layout(ElementContext& cx) override {
    // The measurer is a new object in each frame, so its address cannot show that nothing changed;
    // measures_like compares the words instead.
    return cx.request_measured_layout(Style{}, std::make_shared<WordsLike>(words));
  }
};

TEST_F(ElementFixture, AMeasuredLeafHandedALikeMeasurerKeepsItsSizes) {
  std::vector<std::vector<float>> leaves(20, std::vector<float>{40, 24, 64});
  content = [&](Window&, App&) -> AnyElement {
    std::vector<AnyElement> kids;
    for (size_t i = 0; i < leaves.size(); ++i)
      kids.push_back(div().id(ElementId("leaf", int64_t(i))).child(MeasuredLeaf(leaves[i])));
    return div()
        .id("list")
        .with_style([](StyleRefinement& s) {
          s.width = px(100);
          s.flex_direction = FlexDirection::Column;
        })
        .children(std::move(kids));
  };
  draw();
  const LayoutEngine& engine = window_elements(cx.app(), window->id())->layout;
  const uint64_t first = engine.computations();
  draw();
  EXPECT_EQ(engine.computations(), first) << "like measurers were asked again";

  // An unlike one is measured: its box and those after it follow.
  leaves[4] = {96, 96, 96};
  const Frame& f = draw();
  EXPECT_GT(engine.computations(), first);
  EXPECT_LT(engine.computations() - first, 20u);
  // Each 96 px word takes a line of its own in 100 px, so the leaf is 3 * 16 = 48 high.
  EXPECT_EQ(f.find("leaf:4")->bounds.size.height, 48);
  // The four leaves above keep 32 px each, so leaf 5 starts at 128 + 48 = 176.
  EXPECT_EQ(f.find("leaf:5")->bounds.origin.y, 4 * 32 + 48);
  EXPECT_EQ(f.find("leaf:3")->bounds.size.height, 32) << "40 and 24 px share a line, 64 px wraps";
}

TEST_F(ElementFixture, AFrameLaysOutAsFromScratchWhateverTheLastFrameHeld) {
  // Edits in turn on one window, whose frames reuse the nodes the last frame left and those it
  // released; after each, a new window lays the same tree out afresh.
  struct Step {
    const char* name;
    // Each edit works on what the earlier ones left, so their order and the number of keys matter.
    // After the reversal the keys are 9, 8, 7, 6, 5, 1, 3, 2, 4; showing a section twice then
    // copies the 1 at index 5 to index 2. The banner stays on from its step to the end, also when
    // there are no sections.
    std::function<void(Sections&)> edit;
  } steps[] = {
      {"a section inserted first", [](Sections& s) { s.keys.insert(s.keys.begin(), 100); }},
      {"the first two sections removed", [](Sections& s) { s.keys.erase(s.keys.begin(), s.keys.begin() + 2); }},
      {"two sections swapped", [](Sections& s) { std::swap(s.keys[0], s.keys[3]); }},
      {"sections reversed", [](Sections& s) { std::ranges::reverse(s.keys); }},
      {"sections appended", [](Sections& s) { s.keys.insert(s.keys.end(), {101, 0}); }},
      {"a text without an id inserted first", [](Sections& s) { s.banner = true; }},
      {"a section shown twice", [](Sections& s) { s.keys.insert(s.keys.begin() + 2, s.keys[5]); }},
      {"all sections gone", [](Sections& s) { s.keys.clear(); }},
      {"sections back", [](Sections& s) { s.keys = {3, 1, 4, 100, 5, 9, 2, 6}; }},
  };
  Sections sections{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
  content = [&](Window&, App&) { return sections.render(); };
  Window* kept = open(Size{300, 900});
  kept->draw();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.edit(sections);
    kept->draw();
    // It has the same size as the kept window, or the words could wrap differently and the
    // comparison would fail.
    Window* fresh = open(Size{300, 900});
    fresh->draw();
    EXPECT_EQ(shown(kept->last_frame()), shown(fresh->last_frame()));
    EXPECT_EQ(kept->last_frame().elements.size(), fresh->last_frame().elements.size());
    fresh->remove();
    cx.drain_until_idle();
  }
}

TEST_F(ElementFixture, ANodeInsertedEarlyLeavesTheLaterSubtreesLaidOut) {
  Sections sections{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
  content = [&](Window&, App&) { return sections.render(); };
  auto computations = [&](Window* w) { return window_elements(cx.app(), w->id())->layout.computations(); };
  draw();
  // The baseline is taken after the first layout, so the difference below covers just the
  // insertion.
  const uint64_t before = computations(window);
  sections.keys.insert(sections.keys.begin(), 100);
  draw();
  const uint64_t spent = computations(window) - before;

  // What the new section costs laid out alone, beside its root.
  Sections alone{{100}};
  // The content callback reads sections by reference, so the swap puts the single section in its
  // place for one draw, and the second swap puts the longer list back.
  std::swap(sections, alone);
  // The same 400 by 300 as the fixture's window, so the section wraps alike in both.
  Window* single = open(Size{400, 300});
  single->draw();
  std::swap(sections, alone);
  EXPECT_LE(spent, computations(single)) << "the sections after the new one were laid out again";
  // Guards the bound above, which a count that did not move at all would also meet: the new
  // section has to cost something.
  EXPECT_GT(spent, 0u);
}

}  // namespace
}  // namespace orv_gui
