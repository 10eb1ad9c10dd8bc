/*
 * Draws a tree of styled boxes in three passes that must keep their order. build() mirrors the
 * BoxNode tree into the layout engine and settles text styles from the parent down, the engine
 * then computes bounds, and paint_node() walks the mirror, inserting primitives and element
 * records in paint order. The two public painting functions hold no state of their own and can be
 * called without a tree. Layout, text wrapping and the scene are shared by reference through the
 * whole walk.
 */
#include <orv_gui/frame_boxes.hpp>

#include <orv_gui/text_measure.hpp>

#include <algorithm>

namespace orv_gui {

namespace {

// `base` is what relative radii resolve against; both callers pass the shorter side, so a 200 by
// 40 box uses 40 for all four corners.
Corners<float> resolve_radii(const Corners<Length>& r, float rem, float base) {
  return {r.top_left.resolve_or_zero(rem, base), r.top_right.resolve_or_zero(rem, base),
          r.bottom_right.resolve_or_zero(rem, base), r.bottom_left.resolve_or_zero(rem, base)};
}

// `node` points into the caller's tree, which must therefore outlive the mirror and stay unchanged
// until painting ends.
struct Built {
  const BoxNode* node;
  LayoutId layout;
  Style style;
  TextStyle text_style;
  std::vector<Built> children;
};

// Works depth first, because add_node() needs the layout ids of the children. A node with text
// becomes a leaf, and its `children` are then ignored.
Built build(const BoxNode& n, LayoutEngine& engine, TextLayouts& layouts, const TextStyle& parent_text, float rem) {
  Built b{&n, kNoLayoutNode, Style{}, parent_text, {}};
  b.style.refine(n.style);
  b.text_style = b.style.text.inherit(parent_text, rem);
  if (n.text) {
    // The size of a text depends on the width it gets, so the leaf hands the engine a measurer
    // instead of a fixed size.
    b.layout = engine.add_leaf(b.style, std::make_shared<TextMeasurer>(layouts, *n.text, b.text_style));
    return b;
  }
  std::vector<LayoutId> kids;
  for (const auto& c : n.children) {
    b.children.push_back(build(c, engine, layouts, b.text_style, rem));
    kids.push_back(b.children.back().layout);
  }
  b.layout = engine.add_node(b.style, kids);
  return b;
}

// The state shared by the recursion. `path` is the stack of ids from the root to the current box,
// and paint_node() leaves it as it found it.
struct PaintCx {
  LayoutEngine& engine;
  TextLayouts& layouts;
  Frame& frame;
  std::vector<std::string> path;
};

// The texts of a subtree in order, with their wrapped lines.
void gather_text(const ElementRecord& leaf, std::string& text, std::vector<std::string>& lines) {
  if (!leaf.text) return;
  // The separator goes in only between texts: "a" and "b" give "a\nb", with no newline at either
  // end.
  if (!text.empty()) text += "\n";
  text += *leaf.text;
  lines.insert(lines.end(), leaf.lines.begin(), leaf.lines.end());
}

// `opacity` and `clip` are the ancestors' combined values and serve the element records; the scene
// gets the same effects through its push and pop calls, which must stay paired.
void paint_node(const Built& b, PaintCx& cx, float opacity, std::optional<Bounds> clip) {
  const Style& st = b.style;
  Bounds bounds = cx.engine.bounds(b.layout);
  float rem = cx.frame.rem;
  bool hidden = st.visibility == Visibility::Hidden;
  Scene& scene = cx.frame.scene;
  if (!b.node->id.empty()) cx.path.push_back(b.node->id);
  std::string path;
  // A box without an id keeps the path of its nearest ancestor with one, so ids "a" and "b" give
  // "a/b" whatever unnamed boxes lie between them.
  for (size_t i = 0; i < cx.path.size(); ++i) path += (i ? "/" : "") + cx.path[i];
  scene.set_owner(path);
  // An index, not a reference: painting the children appends to the same vector and may move its
  // records.
  size_t record_index = cx.frame.elements.size();
  if (!b.node->id.empty()) {
    ElementRecord r;
    r.id = b.node->id;
    r.path = path;
    r.bounds = bounds;
    float op = opacity * st.opacity;
    // A box that merely touches the edge of the clip has an intersection of zero width or height
    // and counts as not visible.
    bool clipped_out = clip && (intersect(*clip, bounds).size.width <= 0 || intersect(*clip, bounds).size.height <= 0);
    r.visible = !hidden && op > 0 && !clipped_out;
    r.background = st.background;
    r.text_color = b.text_style.color;
    r.font_family = b.text_style.font_family;
    r.font_size = b.text_style.font_size;
    r.font_weight = b.text_style.font_weight;
    r.opacity = op;
    if (st.border_color.a > 0) r.border_color = st.border_color;
    r.border_widths = st.border_widths;
    r.corner_radii = resolve_radii(st.corner_radii, rem, std::min(bounds.size.width, bounds.size.height));
    r.paint_order = static_cast<uint32_t>(scene.size());
    cx.frame.elements.push_back(std::move(r));
  }
  bool pushed_opacity = st.opacity < 1;
  if (pushed_opacity) scene.push_opacity(st.opacity);
  // A hidden box skips its own box and text, yet its children are still visited and follow their
  // own visibility.
  if (!hidden) paint_box(scene, st, bounds, rem);
  std::string text;
  std::vector<std::string> lines;
  if (b.node->text && !hidden) {
    const TextStyle& ts = b.text_style;
    // Padding on all four sides resolves against the width, as percentages do in CSS.
    Edges<float> pad{st.padding.top.resolve_or_zero(rem, bounds.size.width),
                     st.padding.right.resolve_or_zero(rem, bounds.size.width),
                     st.padding.bottom.resolve_or_zero(rem, bounds.size.width),
                     st.padding.left.resolve_or_zero(rem, bounds.size.width)};
    float content_w = bounds.size.width - pad.left - pad.right - st.border_widths.left - st.border_widths.right;
    WrapOptions wrap = wrap_options_for(ts);
    // The extra 0.01 absorbs float rounding, so text that just fits does not break a word early. A
    // width of 100 with 10 of padding and 1 of border on both sides wraps at 78.01.
    if (ts.white_space == WhiteSpace::Normal && !ts.truncate) wrap.width = std::max(0.0f, content_w) + 0.01f;
    auto runs = runs_for(*b.node->text, ts);
    auto wrapped = cx.layouts.wrap(*b.node->text, runs, ShapeOptions{ts.font_size, std::nullopt}, wrap);
    // When wrapping fails, nothing is drawn and the record of the box gets an empty text and no
    // lines.
    if (wrapped) {
      paint_wrapped_text(scene, *wrapped, font_for(ts), ts,
                         {bounds.origin.x + pad.left + st.border_widths.left, bounds.origin.y + pad.top + st.border_widths.top});
      text = *b.node->text;
      for (const auto& l : (*wrapped)->lines()) {
        // `start` and `end` index the shaped text, so the line is cut from there and not from the
        // node's text. Trailing blanks are removed for the record alone.
        std::string_view s = std::string_view((*wrapped)->shaped().text).substr(l.start, l.end - l.start);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
        lines.emplace_back(s);
      }
    }
  }
  bool clips = st.overflow_x != Overflow::Visible || st.overflow_y != Overflow::Visible;
  std::optional<Bounds> inner_clip = clip;
  // The clip opens after the box has drawn itself, so its own shadows and borders are not cut,
  // only its children.
  if (clips) {
    scene.push_clip(bounds);
    inner_clip = clip ? intersect(*clip, bounds) : bounds;
  }
  // Records from this index on belong to descendants, since the recursion appends nothing else.
  size_t child_records = cx.frame.elements.size();
  for (const auto& c : b.children) paint_node(c, cx, opacity * st.opacity, inner_clip);
  if (clips) scene.pop_clip();
  if (pushed_opacity) scene.pop_opacity();
  if (!b.node->id.empty()) {
    ElementRecord& r = cx.frame.elements[record_index];
    if (b.node->text) {
      r.text = text;
      r.lines = lines;
    } else {
      std::string all;
      std::vector<std::string> all_lines;
      for (size_t i = child_records; i < cx.frame.elements.size(); ++i) {
        // Only direct text leaves and containers without their own id are gathered once.
        const ElementRecord& c = cx.frame.elements[i];
        // Takes direct children by path: for "a", the record "a/b" counts and "a/b/c" does not.
        // Deeper text still arrives once, because "a/b" finished earlier and already holds the
        // text of "a/b/c".
        if (c.text && c.lines.size() && c.path.rfind(path + "/", 0) == 0 &&
            c.path.find('/', path.size() + 1) == std::string::npos)
          gather_text(c, all, all_lines);
      }
      if (!all.empty()) {
        r.text = all;
        r.lines = all_lines;
      }
    }
    cx.path.pop_back();
  }
}

}  // namespace

void paint_box(Scene& scene, const Style& st, const Bounds& b, float rem) {
  float base = std::min(b.size.width, b.size.height);
  Corners<float> radii = resolve_radii(st.corner_radii, rem, base);
  for (const auto& sh : st.box_shadows) {
    // A fully transparent shadow would show nothing, so it costs no primitive.
    if (sh.color.a <= 0) continue;
    scene.insert(Shadow{.bounds = b,
                        .radii = radii,
                        .offset = {sh.offset_x.resolve_or_zero(rem, std::nullopt), sh.offset_y.resolve_or_zero(rem, std::nullopt)},
                        .blur = sh.blur.resolve_or_zero(rem, std::nullopt),
                        .spread = sh.spread.resolve_or_zero(rem, std::nullopt),
                        .color = sh.color});
  }
  const auto& bw = st.border_widths;
  bool border = st.border_color.a > 0 && (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0);
  // The quad is left out when neither part would show, such as a border 2 wide with alpha 0 and no
  // background.
  if ((st.background && st.background->a > 0) || border)
    scene.insert(Quad{.bounds = b, .background = st.background, .border_widths = bw, .border_color = st.border_color, .radii = radii});
}

void paint_wrapped_text(Scene& scene, std::shared_ptr<const WrappedText> wrapped, const FontSpec& font,
                        const TextStyle& style, Point origin) {
  const WrappedText& text = *wrapped;
  // The scene keeps the wrapped text alive while its lines are painted.
  auto shaped = std::shared_ptr<const ShapedLine>(wrapped, &text.shaped());
  float lh = text.line_height();
  // Centres ascent plus descent in the line box. With line height 20, ascent 12 and descent 4 the
  // baseline lies at (20 - 16) / 2 + 12 = 14.
  float baseline = (lh - (text.shaped().ascent + text.shaped().descent)) / 2 + text.shaped().ascent;
  // All lines share one shaped text and pick their part by `start` and `end`; with line height 20
  // the third line starts 40 below the origin.
  for (size_t i = 0; i < text.line_count(); ++i) {
    const TextLine& l = text.lines()[i];
    scene.insert(TextLinePrim{.line = shaped,
                              .font = font,
                              .start = l.start,
                              .end = l.end,
                              .x0 = l.x0,
                              .origin = {origin.x + l.offset, origin.y + lh * static_cast<float>(i)},
                              .line_height = lh,
                              .baseline = baseline,
                              .color = style.color,
                              .underline = style.underline,
                              .strikethrough = style.strikethrough});
  }
}

// The frame's viewport and rem must be set beforehand. Primitives and records are added to what
// the frame already holds.
orv::Result<void> paint_box_tree(const BoxNode& root, TextLayouts& layouts, const TextStyle& base_text, Frame& frame) {
  LayoutEngine engine;
  Built tree = build(root, engine, layouts, base_text, frame.rem);
  engine.compute(tree.layout, AvailableSpace::definite(frame.viewport.width), AvailableSpace::definite(frame.viewport.height),
                 frame.rem);
  // The engine stays alive until painting is done, because paint_node() reads the bounds from it.
  PaintCx cx{engine, layouts, frame, {}};
  paint_node(tree, cx, 1, std::nullopt);
  return {};
}

}  // namespace orv_gui
