/*
 * Builds elements only for the list rows that the layouts in list.cpp select, and connects the
 * wheel to their scroll state. The real box is not known when rows are chosen, so request_layout
 * assumes the size from the last layout, or the window's on the first. Prepaint compares that with
 * the actual bounds and, if they differ, updates the state and asks for another frame. Scroll
 * state lives outside the elements, in a shared handle or list state, so wheel listeners change it
 * and the next frame reads it.
 */
#include <orv_gui/elements/list_element.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/scroll.hpp>
#include <orv_gui/window/window.hpp>

#include <algorithm>

namespace orv_gui {

namespace {

// The lists scroll vertically only, by the same wheel rule as the scroll containers.
DispatchTree::Node wheel_input(std::function<bool(float)> scroll_by, bool overflows, float line_height) {
  // The scroll_by callback reports whether the position moved, so a wheel turn against either end
  // causes no redraw. Whether the content overflows is fixed when the listener is made and
  // decides, with the delta, if the event stops here.
  DispatchTree::Node input;
  input.mouse.push_back({MouseWhere::Over, {}, {}, {},
                         [scroll_by = std::move(scroll_by), overflows, line_height](const ScrollEvent& e,
                                                                                     EventContext& c) {
                           if (c.phase != Phase::Bubble) return;
                           Point d = wheel_scroll_delta(e, line_height);
                           if (d.y != 0 && scroll_by(d.y) && c.window) c.window->refresh();
                           if (wheel_stops_here(d, false, overflows)) c.stop_propagation();
                         }});
  return input;
}

}  // namespace

LayoutId UniformList::request_layout(ElementContext& cx) {
  return cx.with_id(id_, [&] {
    // A handle already set is used as it is; otherwise one is kept as element state under this
    // list's id, so the offset outlives this element.
    if (!handle_) handle_ = cx.element_state<UniformListScrollHandle>("scroll", StateLifetime::Frame, [] {
      return UniformListScrollHandle();
    });
    assumed_height_ = handle_->viewport_height() > 0 ? handle_->viewport_height() : cx.frame().viewport.height;
    // This also applies and clears a pending scroll-to, so the rows built below already match the
    // new offset.
    UniformListLayout l = layout_uniform_list(*handle_, count_, row_height_, assumed_height_);
    std::vector<AnyElement> built = build_ ? build_(l.first, l.last) : std::vector<AnyElement>{};
    rows_.clear();
    std::vector<LayoutId> kids;
    // The rows take the list's text style, as a div's children take the div's.
    cx.with_text_style(style_.text, [&] {
      for (size_t k = 0; k < built.size(); ++k) {
        size_t i = l.first + k;
        // The offset is negative: at -50 with 20 px rows, row 2 starts at -10 and is cut by the
        // clip.
        float top = l.offset + float(i) * row_height_;
        rows_.push_back(div()
                            .with_style([&](StyleRefinement& s) {
                              s.position = Position::Absolute;
                              s.inset = Edges<std::optional<Length>>{px(top), px(0), std::nullopt, px(0)};
                              s.height = px(row_height_);
                              s.flex_direction = FlexDirection::Column;  // the row spans the list's width
                            })
                            .child(std::move(built[k])));
        LayoutId id = rows_.back().request_layout(cx);
        if (id != kNoLayoutNode) kids.push_back(id);
      }
    });
    Style style;
    style.refine(style_);
    // Set after the caller's style, so that style cannot turn the clipping off.
    style.overflow_y = Overflow::Scroll;  // vertical scrolling only, rows clipped to the box
    layout_ = cx.request_layout_node(style, kids);
    return layout_;
  });
}

void UniformList::prepaint(ElementContext& cx) {
  cx.with_id(id_, [&] {
    Bounds b = cx.bounds(layout_);
    // Only the handle is corrected: this frame still shows the rows already built, and the next
    // one starts from the true height.
    if (b.size.height != assumed_height_) {
      // The rows were chosen for another height: settle the handle and draw again.
      layout_uniform_list(*handle_, count_, row_height_, b.size.height);
      cx.window().request_animation_frame();
    }
    float max_scroll = std::max(0.0f, float(count_) * row_height_ - b.size.height);
    // The copied handle shares its state with the original, so the listener needs no pointer to
    // this element.
    auto scroll_by = [h = *handle_, max_scroll](float dy) mutable {
      float before = h.offset();
      // A positive step scrolls down: from -50, a step of 30 gives -80, held within the content.
      float after = std::clamp(before - dy, -max_scroll, 0.0f);
      h.set_offset(after);
      return after != before;
    };
    uint32_t hitbox = cx.insert_hitbox(b, std::nullopt);
    // A wheel line is one row: at the text's line height a list of rows taller than their text
    // moved less than a row a line, and a turn of as many lines as rows stopped short of the end.
    const float line = row_height_ > 0 ? row_height_ : cx.line_height();
    cx.add_listeners(wheel_input(scroll_by, max_scroll > 0, line), hitbox);
    cx.push_clip(b);
    for (AnyElement& r : rows_) r.prepaint(cx);
    cx.pop_clip();
  });
}

void UniformList::paint(ElementContext& cx) {
  cx.with_id(id_, [&] {
    Bounds b = cx.bounds(layout_);
    Scene& scene = cx.frame().scene;
    // The first and last rows can reach past the box, so painting is clipped to it.
    scene.push_clip(b);
    for (AnyElement& r : rows_) r.paint(cx);
    scene.pop_clip();
  });
}

LayoutId VariableList::request_layout(ElementContext& cx) {
  return cx.with_id(id_, [&] {
    assumed_ = state_->viewport_bounds();
    // No usable size yet, as on the first frame: the window's stands in, and items may be measured
    // at its width until prepaint knows better.
    if (assumed_.size.width <= 0 || assumed_.size.height <= 0) assumed_ = Bounds{{0, 0}, cx.frame().viewport};
    // Placed relative to the list's own top-left corner.
    const auto& placed = state_->layout(Bounds{{0, 0}, assumed_.size}, measure_);
    items_.clear();
    std::vector<LayoutId> kids;
    cx.with_text_style(style_.text, [&] {
      // The placements belong to the list state and are overwritten by its next layout, so the
      // build callback must not lay out the same state.
      for (const auto& p : placed) {
        // Without a builder the slots stay empty but keep their measured places.
        AnyElement item = build_ ? build_(p.index) : AnyElement();
        items_.push_back(div()
                             .with_style([&](StyleRefinement& s) {
                               s.position = Position::Absolute;
                               s.inset = Edges<std::optional<Length>>{px(p.bounds.top()), px(0), std::nullopt, px(0)};
                               s.height = px(p.bounds.size.height);
                               s.flex_direction = FlexDirection::Column;
                             })
                             .child(std::move(item)));
        LayoutId id = items_.back().request_layout(cx);
        // Children that made no layout node are left out of the node list, though they stay in
        // items_ for the later phases.
        if (id != kNoLayoutNode) kids.push_back(id);
      }
    });
    Style style;
    style.refine(style_);
    style.overflow_y = Overflow::Scroll;
    layout_ = cx.request_layout_node(style, kids);
    return layout_;
  });
}

void VariableList::prepaint(ElementContext& cx) {
  cx.with_id(id_, [&] {
    Bounds b = cx.bounds(layout_);
    // Width counts here as well as height, since a new width makes the state measure its items
    // again. The elements built above keep their old places until the requested frame.
    if (b.size != assumed_.size) {
      state_->layout(Bounds{{0, 0}, b.size}, measure_);
      cx.window().request_animation_frame();
    }
    auto scroll_by = [state = state_](float dy) {
      ListOffset before = state->logical_scroll_top();
      state->scroll_by(dy);
      // Comparing the anchor before and after tells if the clamped scroll really moved.
      return state->logical_scroll_top() != before;
    };
    // Unmeasured items enter this height as estimates, so the answer can change as more are
    // measured.
    bool overflows = state_->content_height() > b.size.height;
    uint32_t hitbox = cx.insert_hitbox(b, std::nullopt);
    cx.add_listeners(wheel_input(scroll_by, overflows, cx.line_height()), hitbox);
    cx.push_clip(b);
    for (AnyElement& i : items_) i.prepaint(cx);
    cx.pop_clip();
  });
}

void VariableList::paint(ElementContext& cx) {
  cx.with_id(id_, [&] {
    Scene& scene = cx.frame().scene;
    // Overdraw items lie wholly outside the box, and this clip keeps them from showing.
    scene.push_clip(cx.bounds(layout_));
    for (AnyElement& i : items_) i.paint(cx);
    scene.pop_clip();
  });
}

}  // namespace orv_gui
