/*
 * Frames a window that draws its own decorations and turns presses near its edges into resizes.
 * `ResizeBorder::render` pads the content by the band width, puts a `BandSurface` under it for the
 * cursor, and listens for moves and presses. A move asks for a new frame, in which `BandSurface`
 * works out the edge under the pointer and sets the cursor; a left press works out the edge again
 * and starts the resize. Both use the same band and tiling, so the cursor shown and the resize
 * started agree.
 */
#include <orv_tavu_component/shell/frame.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <optional>

namespace orv_tavu_component::shell::frame {
namespace {

// The band's surface: a hitbox over the whole window that lets hits through to what lies below,
// showing the resize cursor of the edge under the pointer.
class BandSurface : public orv_gui::Element {
 public:
  BandSurface(float band, orv_gui::Tiling tiling) : band_(band), tiling_(tiling) {}

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override {
    orv_gui::StyleRefinement r;
    // Out of the flow and pinned to the top left, the surface covers the border's whole area
    // without taking room from the content.
    r.position = orv_gui::Position::Absolute;
    r.inset = {orv_gui::px(0), std::nullopt, std::nullopt, orv_gui::px(0)};
    r.width = orv_gui::full();
    r.height = orv_gui::full();
    orv_gui::Style s;
    s.refine(r);
    layout_ = cx.request_layout_node(s, {});
    return layout_;
  }
  void prepaint(orv_gui::ElementContext& cx) override {
    orv_gui::Window& w = cx.window();
    const orv_gui::Size size = w.viewport_size();
    // No edge is found away from the band or along a tiled side; the hitbox then carries no cursor
    // of its own.
    const std::optional<orv_gui::ResizeEdge> edge = orv_gui::resize_edge_at(w.mouse_position(), size, band_, tiling_);
    std::optional<orv_gui::CursorStyle> cursor;
    if (edge) cursor = orv_gui::resize_cursor(*edge);
    // The hitbox spans the whole viewport, so only its cursor changes from frame to frame, not its
    // bounds.
    cx.with_id(orv_gui::ElementId("resize-band"),
               [&] { cx.insert_hitbox(orv_gui::Bounds{orv_gui::Point{0, 0}, size}, cursor, false); });
  }

 private:
  float band_;
  orv_gui::Tiling tiling_;
  orv_gui::LayoutId layout_ = orv_gui::kNoLayoutNode;
};

// True when at least one side is tiled, not only when all four are.
bool any(const orv_gui::Tiling& t) { return t.top || t.left || t.right || t.bottom; }

}  // namespace

// Consumes the border: the children are moved into the returned element, so it can be rendered
// once.
orv_gui::AnyElement ResizeBorder::render(orv_gui::Window& window, orv_gui::App& cx) && {
  const orv_gui::Decorations deco = window.decorations();
  // The window system draws the frame here, so there is no band, no listener and no theme styling,
  // only the children at full size.
  if (!deco.client_drawn) {
    return orv_gui::div()
        .with_style([](orv_gui::StyleRefinement& s) {
          s.width = orv_gui::full();
          s.height = orv_gui::full();
        })
        .children(std::move(children_));
  }
  const theme::Theme& t = theme::Theme::global(cx);
  const theme::Palette& p = t.colors.palette;
  const orv_gui::Tiling tiled = deco.tiling;
  // With a 16 px rem the band is 10 px wide. The same pixel value serves the client inset, the
  // padding and both edge lookups, so they must change together.
  const float band = band_rem * window.rem_size();
  window.set_client_inset(band);

  const bool transparent = transparent_;
  orv_gui::Div content = orv_gui::div()
                             .id(orv_gui::ElementId("resize-border").child("content"))
                             .with_style([&](orv_gui::StyleRefinement& s) {
                               s.width = orv_gui::full();
                               s.height = orv_gui::full();
                               s.overflow_x = orv_gui::Overflow::Hidden;
                               s.overflow_y = orv_gui::Overflow::Hidden;
                               s.cursor = orv_gui::CursorStyle::Arrow;
                               if (!transparent) s.background = theme::to_gui(p.bg);
                               // One tiled side is enough to drop the rounding, the border and the
                               // shadow on all four; the padding further down is decided side by
                               // side.
                               if (!any(tiled)) {
                                 // Gives 8 px at a 16 px rem and a radius scale of 1.
                                 const float r = content_radius_rem * window.rem_size() * t.radius_scale;
                                 s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(r));
                                 s.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
                                 s.border_color = theme::to_gui(p.border_strong);
                                 if (!transparent)
                                   s.box_shadows = theme::box_shadows(t.mode == theme::Mode::Dark
                                                                          ? std::span<const theme::ShadowLayer>(dark_window_shadow)
                                                                          : std::span<const theme::ShadowLayer>(light_window_shadow),
                                                                      p.shadow);
                               }
                             })
                             // Moves over the content never reach the border's listener.
                             .on_mouse_move([](const orv_gui::MouseMoveEvent&, orv_gui::EventContext& ecx) {
                               ecx.stop_propagation();
                             })
                             .children(std::move(children_));

  // The listeners below keep this plain pointer, so the window must outlive the element.
  orv_gui::Window* win = &window;
  return orv_gui::div()
      .id("resize-border")
      .with_style([&](orv_gui::StyleRefinement& s) {
        s.width = orv_gui::full();
        s.height = orv_gui::full();
        // The order is top, right, bottom, left. With a 10 px band and only the left side tiled,
        // the padding is 10, 10, 10, 0 and the content touches the left edge.
        s.padding = {orv_gui::px(tiled.top ? 0 : band), orv_gui::px(tiled.right ? 0 : band),
                     orv_gui::px(tiled.bottom ? 0 : band), orv_gui::px(tiled.left ? 0 : band)};
      })
      .child(BandSurface(band, tiled))
      // The cursor is worked out when a frame is drawn: a move in the band asks for one.
      .on_mouse_move([win](const orv_gui::MouseMoveEvent&, orv_gui::EventContext&) { win->refresh(); })
      .on_mouse_down([win, band, tiled](const orv_gui::MouseDownEvent& e, orv_gui::EventContext&) {
        if (e.button != orv_gui::MouseButton::Left) return;
        // The edge comes from the press's own position, not from the last frame drawn, so a
        // pointer that has moved since then still resizes from the right place.
        const std::optional<orv_gui::ResizeEdge> edge =
            orv_gui::resize_edge_at(e.position, win->viewport_size(), band, tiled);
        // A press that is not on a resizable edge is left alone.
        if (!edge) return;
        orv::log_info(log_target, "window: resize from {}", orv_gui::resize_edge_name(*edge));
        win->start_resize(*edge);
      })
      .child(std::move(content));
}

}  // namespace orv_tavu_component::shell::frame
