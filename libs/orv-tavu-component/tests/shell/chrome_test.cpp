// Window-control routing on a test window that records the window-manager calls: each kind's
// request, a close through the owner's handler or the window's own should-close route, the title
// bar's clicks, its section row, and the three looks of the control buttons.
#include "../controls/controls_window.hpp"
#include "../layout/drawn_window.hpp"

#include <orv_tavu_component/shell/chrome.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::shell::chrome {
namespace {

// Sends window-control requests both directly and through drawn buttons, and checks them by the
// window-manager calls the test window records, the log lines and the drawn frame. Controls calls
// the routing functions itself; Lights and WindowButtons draw the buttons, then hover and click
// them. Recorded calls pile up, so tests either clear the list before acting or look only at its
// last entry. The window's id is saved during setup so that open() can ask the app whether the
// window still exists without going through the window pointer.
struct Controls : testing::DrawnWindow {
  std::vector<std::string>& calls() { return window->recorded_ops()->calls; }
  bool open() { return orv_gui::find_open_window(cx.app(), window_id) != nullptr; }
  orv_gui::WindowId window_id = 0;
  void SetUp() override {
    DrawnWindow::SetUp();
    window_id = window->id();
    calls().clear();
  }
};

TEST_F(Controls, EachKindReachesTheWindowSystem) {
  struct Case {
    WindowControlKind kind;
    const char* call;
    const char* logged;
  } cases[] = {
      {WindowControlKind::Minimize, "minimize", "window controls: Minimize"},
      {WindowControlKind::Maximize, "zoom", "window controls: Maximize"},
  };
  for (const Case& c : cases) {
    calls().clear();
    // Minimize and maximize are routed without a handler, because only a close has an owner to
    // ask.
    route_window_control(c.kind, nullptr, *window, cx.app());
    EXPECT_EQ(calls(), std::vector<std::string>{c.call});
    // The log is not cleared between cases; the count stays 1 because each kind logs a different
    // text.
    EXPECT_EQ(count_logged(c.logged), 1u);
  }
}

TEST_F(Controls, CloseGoesThroughTheOwnersHandlerOnly) {
  int asked = 0;
  // The handler only counts and leaves the window alone, so a window that disappears would have
  // been closed by the routing itself.
  auto handler = std::make_shared<CloseFn>([&](orv_gui::Window& w, orv_gui::App&) {
    EXPECT_EQ(&w, window);
    ++asked;
  });
  route_window_control(WindowControlKind::Close, handler, *window, cx.app());
  // Settling first gives a queued removal the chance to happen, so open() would notice it.
  settle();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(open()) << "the window stays until the handler closes it";
  EXPECT_EQ(count_logged("window controls: Close"), 1u);
}

TEST_F(Controls, CloseWithoutAHandlerAsksTheShouldCloseRoute) {
  bool allow = false;
  int asked = 0;
  // The guard reads allow by reference, so the same guard refuses the first request and grants the
  // second.
  window->set_should_close([&](orv_gui::Window&, orv_gui::App&) {
    ++asked;
    return allow;
  });
  route_window_control(WindowControlKind::Close, nullptr, *window, cx.app());
  settle();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(open()) << "a guarded window is never removed behind its guard";
  allow = true;
  route_window_control(WindowControlKind::Close, nullptr, *window, cx.app());
  settle();
  EXPECT_FALSE(open());
}

TEST_F(Controls, OnlyAPointerDoubleClickOnTheTitleBarZooms) {
  struct Case {
    uint32_t count;
    bool keyboard;
    bool zooms;
  } cases[] = {{1, false, false}, {2, false, true}, {3, false, false}, {2, true, false}, {1, true, false}};
  for (const Case& c : cases) {
    calls().clear();
    orv_gui::ClickEvent e;
    e.click_count = c.count;
    e.keyboard = c.keyboard;
    // The event is built by hand and passed in directly, which allows combinations such as a
    // keyboard click with count 2 that input would hardly produce.
    title_bar_click(e, *window);
    EXPECT_EQ(calls(), c.zooms ? std::vector<std::string>{"zoom"} : std::vector<std::string>{})
        << c.count << " " << c.keyboard;
  }
}

TEST_F(Controls, TheSectionRowLeavesOutAnEmptyList) {
  // An empty list gives no element at all, so the caller can leave the row out and not draw an
  // empty one.
  EXPECT_FALSE(title_bar_section({}).has_value());
  auto box = [](const char* id, float w) {
    return orv_gui::AnyElement(orv_gui::div().id(id).with_style([=](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::px(w);
      s.height = orv_gui::px(10);
    }));
  };
  content = [&] {
    // The vector is built inside the closure because its elements are moved into the row, and the
    // closure may run again for another draw.
    std::vector<orv_gui::AnyElement> two;
    two.push_back(box("title", 40));
    two.push_back(box("badge", 20));
    auto row = title_bar_section(std::move(two));
    EXPECT_TRUE(row.has_value());
    return row ? std::move(*row) : orv_gui::empty_element();
  };
  settle();
  ASSERT_NE(frame().find("badge"), nullptr);
  // The title is 40 px wide and the gap is 0.5 rem, 8 px at a 16 px rem, so the badge starts at
  // 48.
  EXPECT_FLOAT_EQ(frame().find("badge")->bounds.left(), 48.0f) << "0.5 rem after the title";
}

// Two traffic-light buttons in one strip. Both are given the same close handler, so it is the kind
// passed to each that decides what a click does. The active flag is read at each draw, so a test
// sets it and settles.
struct Lights : testing::DrawnWindow {
  bool active = true;
  std::vector<std::string> closed;
  void SetUp() override {
    DrawnWindow::SetUp();
    content = [this] {
      const theme::Theme& t = theme::Theme::global(cx.app());
      const theme::Palette& p = t.colors.palette;
      auto on_close = std::make_shared<CloseFn>([this](orv_gui::Window&, orv_gui::App&) { closed.push_back("close"); });
      return orv_gui::AnyElement(orv_gui::div()
                                     .id("traffic-1")
                                     .group("traffic-1")
                                     .with_style([](orv_gui::StyleRefinement& s) { s.column_gap = orv_gui::px(8); })
                                     .child(traffic_light_button(on_close, t, active, p, "traffic-1", "×", p.danger,
                                                                 WindowControlKind::Close))
                                     .child(traffic_light_button(on_close, t, active, p, "traffic-1", "−", p.warning,
                                                                 WindowControlKind::Minimize)));
    };
    settle();
  }
};

TEST_F(Lights, GlyphsShowTogetherOverTheStripAndClicksRoute) {
  // The strip lies at the top left, so this point is well away from it and nothing in the group is
  // hovered.
  ASSERT_TRUE(input->mouse_move(orv_gui::Point{300, 250}));
  settle();
  const orv_gui::ElementRecord* close = frame().find("Close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->bounds.size, (orv_gui::Size{12, 12}));
  EXPECT_EQ(close->text_color->a, 0.0f) << "glyphs hidden";
  // The pointer goes to Minimize while Close is checked first, which shows that the hover belongs
  // to the whole strip.
  ASSERT_TRUE(input->hover("Minimize"));
  settle();
  EXPECT_GT(frame().find("Close")->text_color->a, 0.0f) << "hovering one shows all";
  EXPECT_GT(frame().find("Minimize")->text_color->a, 0.0f);
  ASSERT_TRUE(input->click("Close"));
  settle();
  EXPECT_EQ(closed, std::vector<std::string>{"close"});
  ASSERT_TRUE(input->click("Minimize"));
  settle();
  // Only the last call is compared, since the list was not cleared after setup.
  EXPECT_EQ(window->recorded_ops()->calls.back(), "minimize");
  active = false;
  settle();
  const theme::Hsla strong = theme::Theme::global(cx.app()).colors.palette.border_strong;
  // Close is drawn with the danger colour while active, so finding the strong border colour here
  // shows the flag replaced it.
  EXPECT_EQ(*frame().find("Close")->background, theme::to_gui(strong)) << "inactive windows grey their lights";
}

}  // namespace
}  // namespace orv_tavu_component::shell::chrome

namespace orv_tavu_component::shell::chrome {
namespace {

using icons::IconName;

// Shares one close handler across the caption and layout buttons; "close" is added to the list
// only when that handler runs. p() reads the palette from the global theme each time.
struct WindowButtons : testing::ControlsWindow {
  std::vector<std::string> closed;
  OnClose on_close = std::make_shared<CloseFn>([this](orv_gui::Window&, orv_gui::App&) { closed.push_back("close"); });
  const theme::Palette& p() { return theme::Theme::global(cx.app()).colors.palette; }
  // The tint of the icon painted inside the element with this own id.
  std::optional<orv_gui::Hsla> icon_tint(std::string_view id) {
    // An item's owner is matched by its ending, so an id is found whatever precedes it. The first
    // image found wins; with none the result is empty and compares unequal to any colour.
    for (const orv_gui::PaintItem& item : frame().scene.items())
      if (auto* i = std::get_if<orv_gui::ImagePrim>(&item.prim); i && item.owner.ends_with(id)) return i->tint;
    return std::nullopt;
  }
};

TEST_F(WindowButtons, CaptionButtonsBrightenTheirIconAndRoute) {
  show([this] {
    return orv_gui::AnyElement(orv_gui::div()
                                   .child(caption_button(on_close, p(), 36, control_entry(IconName::Minus, WindowControlKind::Minimize, true)))
                                   .child(caption_button(on_close, p(), 36, control_entry(IconName::X, WindowControlKind::Close, true))));
  });
  // Parks the pointer in the far corner so that the first colours read are those without hover.
  ASSERT_TRUE(input->mouse_move(orv_gui::Point{390, 290}));
  draw_now();
  const orv_gui::ElementRecord& close = record("caption-Close");
  // 2.875 rem at 16 px is 46 px; the 36 is the bar height passed to caption_button.
  EXPECT_EQ(close.bounds.size, (orv_gui::Size{46, 36})) << "2.875 rem by the bar's height";
  EXPECT_EQ(icon_tint("caption-Close"), theme::to_gui(p().fg_muted));
  ASSERT_TRUE(input->hover("caption-Close"));
  draw_now();
  EXPECT_EQ(record("caption-Close").background, theme::to_gui(p().danger));
  // On hover Close turns to the danger colour with an on-accent icon, while Minimize below uses
  // the plain hover colour with the normal foreground.
  EXPECT_EQ(icon_tint("caption-Close"), theme::to_gui(p().on_accent));
  EXPECT_EQ(icon_tint("caption-Minimize"), theme::to_gui(p().fg_muted)) << "only the hovered one";
  ASSERT_TRUE(input->hover("caption-Minimize"));
  draw_now();
  EXPECT_EQ(record("caption-Minimize").background, theme::to_gui(p().hover));
  EXPECT_EQ(icon_tint("caption-Minimize"), theme::to_gui(p().fg));
  ASSERT_TRUE(input->click("caption-Close"));
  ASSERT_TRUE(input->click("caption-Minimize"));
  draw_now();
  // A single entry after both clicks shows that Minimize did not call the close handler it was
  // given.
  EXPECT_EQ(closed, std::vector<std::string>{"close"});
  EXPECT_EQ(window->recorded_ops()->calls.back(), "minimize");
}

TEST_F(WindowButtons, LayoutButtonsOnlyForShownEntriesWithIcons) {
  // An entry is dropped if it is not shown or has no icon. The first row has one of each, so two
  // of its four entries remain, and the last row is left with none. Densities 0, 1 and 2 give
  // sides of 20, 24 and 28 px.
  struct Case {
    std::vector<ControlEntry> entries;
    std::uint8_t density;
    std::vector<const char*> ids;
    float side;
  } cases[] = {
      {{control_entry(IconName::Minus, WindowControlKind::Minimize, true),
        control_entry(IconName::Square, WindowControlKind::Maximize, false),
        control_entry(IconName::None, WindowControlKind::Close, true), control_entry(IconName::X, WindowControlKind::Close, true)},
       1, {"Minimize", "Close"}, 24},
      {{control_entry(IconName::X, WindowControlKind::Close, true)}, 2, {"Close"}, 28},
      {{control_entry(IconName::X, WindowControlKind::Close, true)}, 0, {"Close"}, 20},
      {{control_entry(IconName::Square, WindowControlKind::Maximize, false), control_entry(IconName::None, WindowControlKind::Close, true)},
       1, {}, 0},
  };
  for (const Case& c : cases) {
    // The density is set before the buttons are made, since layout_buttons is handed the theme
    // that holds it.
    theme::Theme::global_mut(cx.app()).density = c.density;
    const size_t made = layout_buttons(on_close, theme::Theme::global(cx.app()), p(), c.entries).size();
    // The number is checked separately because the loop over ids would not notice an extra button.
    EXPECT_EQ(made, c.ids.size());
    show([&] {
      return orv_gui::AnyElement(orv_gui::div().id("strip").children(layout_buttons(on_close, theme::Theme::global(cx.app()), p(), c.entries)));
    });
    for (const char* id : c.ids) EXPECT_EQ(record(id).bounds.size, (orv_gui::Size{c.side, c.side})) << id << " " << int(c.density);
  }
  // An entry is packed into one integer: the icon in the low 16 bits, the kind from bit 16, where
  // Close is 2, and the shown flag at bit 24.
  EXPECT_EQ(control_entry(IconName::X, WindowControlKind::Close, true), static_cast<ControlEntry>(IconName::X) | 2u << 16 | 1u << 24);
}

}  // namespace
}  // namespace orv_tavu_component::shell::chrome
