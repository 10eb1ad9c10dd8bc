// The demo's own window chrome: the title bar with its caption buttons, the resize band along the
// window's edges, and the focus keys.
#include "demo_input.hpp"

#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

namespace orv_gui {

namespace {

constexpr std::string_view kTarget = "orv_gui::demo";

const Hsla kBarTitle{0.6f, 0.1f, 0.4f, 1};
const Hsla kCaptionHover{0.6f, 0.15f, 0.88f, 1};
const Hsla kCloseHover{0.0f, 0.7f, 0.5f, 1};

enum class Caption : uint8_t { Minimize, Maximize, Close };

// The name is also the tail of the element id, which caption_button sets and
// dispatch_demo_title_bar looks up, and the button's accessible name. Both sides build the id from
// here, so they stay in step.
const char* caption_name(Caption c) {
  switch (c) {
    case Caption::Minimize: return "Minimize";
    case Caption::Maximize: return "Maximize";
    case Caption::Close: return "Close";
  }
  return "Close";
}

// The edge whose band holds `p`, as the band would see it.
std::optional<ResizeEdge> band_edge(Window& w, Point p) {
  Decorations deco = w.decorations();
  // An empty result means either that the window has no band or that the point lies on no edge;
  // callers treat the two alike.
  if (!deco.client_drawn) return std::nullopt;
  // The band is given in rem and scaled to the window: at a rem size of 16 it is 10 wide.
  return resize_edge_at(p, w.viewport_size(), kDemoBandRem * w.rem_size(), deco.tiling);
}

AnyElement caption_button(Caption c, const char* glyph) {
  bool close = c == Caption::Close;
  return div()
      .id(fmt::format("caption-{}", caption_name(c)))
      .with_style([](StyleRefinement& s) {
        s.width = rem(2.875f);
        s.height = full();
        s.flex_direction = FlexDirection::Row;
        s.align_items = AlignItems::Center;
        s.justify_content = JustifyContent::Center;
        s.text.font_size = px(15);
        s.text.color = kBarTitle;
      })
      .hover([close](StyleRefinement& s) {
        s.background = close ? kCloseHover : kCaptionHover;
        if (close) s.text.color = Hsla::white();
      })
      .child(text(glyph).no_wrap());
}

}  // namespace

AnyElement demo_title_bar(const std::string& title) {
  // Both outer cells start from a zero basis and grow equally, which keeps the title in the middle
  // although only the right cell has content. In a bar 900 wide with a title of 100, each gets
  // 400.
  auto grow = [](StyleRefinement& s) {
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = px(0);
    s.height = full();
  };
  return div()
      .id("demo-titlebar")
      .with_style([](StyleRefinement& s) {
        // Laid over the page's top padding, so the content below keeps its place.
        s.position = Position::Absolute;
        s.inset.top = px(0);
        s.inset.left = px(0);
        s.width = full();
        s.height = rem(kDemoTitleBarRem);
        s.flex_direction = FlexDirection::Row;
        s.align_items = AlignItems::Center;
        s.background = kDemoPage;
        s.border_widths.bottom = 1.0f;
        s.border_color = kDemoBorder;
      })
      .child(div().with_style(grow))
      .child(text(title).id("demo-titlebar-title").no_wrap().with_text_style([](TextStyleRefinement& s) {
        s.font_size = px(12);
        s.font_weight = 500;
        s.color = kBarTitle;
      }))
      .child(div()
                 .id("demo-captions")
                 .with_style([&](StyleRefinement& s) {
                   grow(s);
                   s.flex_direction = FlexDirection::Row;
                   s.justify_content = JustifyContent::End;
                 })
                 .child(caption_button(Caption::Minimize, "\u2212"))
                 .child(caption_button(Caption::Maximize, "\u25a1"))
                 .child(caption_button(Caption::Close, "\u00d7")));
}

void dispatch_demo_title_bar(DispatchTree& d, Window& w, const Frame& frame,
                             const std::shared_ptr<DemoTitleBarState>& state) {
  const ElementRecord* bar = frame.find("demo-titlebar");
  // Returns before the push, so the pushes and pops stay paired. Without a bar in the frame the
  // caption buttons are not registered either.
  if (!bar) return;
  d.push("demo-titlebar-input");
  d.set_hitbox(InputHitbox{bar->bounds, true, std::nullopt});
  // The state is shared rather than local because the press and the move that spends it can fall
  // in different frames, each with its own dispatch tree.
  d.on_mouse_down([state](const MouseDownEvent& e, EventContext& ecx) {
    // A caption button claims its own press: it never arms a move.
    if (ecx.phase == Phase::Bubble && e.button == MouseButton::Left && !ecx.default_prevented) state->armed = true;
  });
  // Anywhere: a quick drag can leave the bar before the first move arrives.
  d.on_mouse_move([state, win = &w](const MouseMoveEvent&, EventContext& ecx) {
    if (ecx.phase != Phase::Bubble || !state->armed) return;
    // Cleared before the move starts, so one press starts at most one move.
    state->armed = false;
    win->start_move();
  }, MouseWhere::Anywhere);
  d.on_mouse_up([state](const MouseUpEvent& e, EventContext&) {
    // Without this, a press and release in place would leave the bar armed, and the next plain
    // pointer move would drag the window.
    if (e.button == MouseButton::Left) state->armed = false;
  }, MouseWhere::Anywhere);
  // A press the band took started a resize: its release is no click of what lies below.
  d.on_click([win = &w](const ClickEvent& e, EventContext&) {
    if (e.click_count == 2 && !e.keyboard && !band_edge(*win, e.down)) win->zoom();
  });
  for (Caption c : {Caption::Minimize, Caption::Maximize, Caption::Close}) {
    std::string id = fmt::format("caption-{}", caption_name(c));
    const ElementRecord* r = frame.find(id);
    // A button missing from the frame is skipped and the others still get their input.
    if (!r) continue;
    // Pushed inside the bar's node: while bubbling, a press reaches the button before the bar,
    // which is what lets the bar see that it was claimed.
    d.push(id + "-input");
    d.set_hitbox(InputHitbox{r->bounds, true, std::nullopt});
    A11yInfo a;
    a.role = A11yRole::Button;
    a.name = caption_name(c);
    d.set_a11y(std::move(a));
    d.on_mouse_down([](const MouseDownEvent& e, EventContext& ecx) {
      // Only marks the press as claimed. It still travels on, and the bar's handler checks the
      // mark before arming.
      if (ecx.phase == Phase::Bubble && e.button == MouseButton::Left) ecx.prevent_default();
    });
    d.on_click([c, win = &w](const ClickEvent& e, EventContext&) {
      // A click made from the keyboard has no press position to test, so it skips the band check.
      if (!e.keyboard && band_edge(*win, e.down)) return;
      orv::log_info(kTarget, "window controls: {}", caption_name(c));
      switch (c) {
        case Caption::Minimize: win->minimize(); break;
        case Caption::Maximize: win->zoom(); break;
        // Asks instead of closing outright, so the window's should-close callback runs;
        // run_demo_window quits the application there.
        case Caption::Close: win->request_close(); break;
      }
    });
    d.pop();
  }
  d.pop();
}

void dispatch_demo_resize_band(DispatchTree& d, Window& w, const std::function<void()>& content) {
  Decorations deco = w.decorations();
  if (!deco.client_drawn) {
    // The content has to be registered on this path too, or the window would lose its title bar
    // and form input along with the band.
    content();
    return;
  }
  const Size size = w.viewport_size();
  std::optional<ResizeEdge> under = band_edge(w, w.mouse_position());
  d.push("demo-resize-band");
  // The cursor follows the pointer: every move draws a frame, and that frame sets it again.
  d.set_hitbox(InputHitbox{Bounds{Point{0, 0}, size}, false,
                           under ? std::optional<CursorStyle>(resize_cursor(*under)) : std::nullopt});
  d.on_mouse_down([win = &w](const MouseDownEvent& e, EventContext& ecx) {
    if (ecx.phase != Phase::Capture || e.button != MouseButton::Left) return;
    // Worked out again from the press position, because `under` belongs to the moment the tree was
    // built and the pointer may have moved since.
    std::optional<ResizeEdge> edge = band_edge(*win, e.position);
    if (!edge) return;
    orv::log_info(kTarget, "window: resize from {}", resize_edge_name(*edge));
    win->start_resize(*edge);
    ecx.prevent_default();
    // Stopping in the capture phase keeps the press from the title bar's bubble handler, so a
    // press on the top edge cannot start a resize and arm a move as well.
    ecx.stop_propagation();
  });
  // Inside the band, so that it stays hovered over them and its cursor shows where they have none.
  content();
  // Closes the band's own node, which holds only if `content` has popped everything it pushed.
  d.pop();
}

void register_demo_focus_keys(App& cx) {
  ActionRegistry::global().add<DemoFocusNext>();
  ActionRegistry::global().add<DemoFocusPrev>();
  bind_keys(cx, {{"tab", BoxedAction(DemoFocusNext{}), ""}, {"shift-tab", BoxedAction(DemoFocusPrev{}), ""}});
}

void dispatch_demo_focus_keys(DispatchTree& d, WindowInput& input) {
  // The handlers keep a reference to `input`, so it has to outlive the tree they are registered
  // on.
  d.on_action<DemoFocusNext>([&input](const DemoFocusNext&, EventContext&) { input.focus_next(); });
  d.on_action<DemoFocusPrev>([&input](const DemoFocusPrev&, EventContext&) { input.focus_prev(); });
}

}  // namespace orv_gui
