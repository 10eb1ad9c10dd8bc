/*
 * Colour conversion, path construction and the ordered list of primitives that a frame is painted
 * from. PathBuilder collects verbs and checks them only when fill() or stroke() makes a Path. A
 * Scene keeps stacks of clips, opacities and layers; each inserted primitive is stamped with their
 * state at that moment, so a push affects only what is inserted before its matching pop. finish()
 * needs every stack empty, puts deferred items last and bars further inserts until clear() resets
 * the scene for another frame.
 */
#include <orv_gui/scene/scene.hpp>

#include <orv_gui/window/inspect_json.hpp>

#include <orv/stop.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv_gui {

namespace {

// One channel of an HSL colour, with t as its place on the hue circle. The caller passes a hue in
// [0, 1) shifted by at most a third, so a single wrap either way is enough.
float hue_to_rgb(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0f / 6) return p + (q - p) * 6 * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

Rgba8 to_rgba8(const Hsla& c) {
  float r, g, b;
  // Wraps the hue into one turn: 1.25 and -0.75 both become 0.25.
  float h = c.h - std::floor(c.h);
  if (c.s <= 0) {
    r = g = b = c.l;
  } else {
    // Pure red (h 0, s 1, l 0.5) gives q = 1 and p = 0; red is then read at t = 1/3 and gets q,
    // while green at t = 0 gets p.
    float q = c.l < 0.5f ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
    float p = 2 * c.l - q;
    r = hue_to_rgb(p, q, h + 1.0f / 3);
    g = hue_to_rgb(p, q, h);
    b = hue_to_rgb(p, q, h - 1.0f / 3);
  }
  return {to_byte(r), to_byte(g), to_byte(b), to_byte(c.a)};
}

Hsla from_rgba8(Rgba8 c) {
  float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
  float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  float l = (mx + mn) / 2;
  float h = 0, s = 0;
  // Greys keep hue and saturation 0. The test also keeps the divisions below from dividing by
  // zero, as d is 0 for every grey.
  if (mx != mn) {
    float d = mx - mn;
    s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
    // Adding 6 keeps the hue from going negative when blue exceeds green: red 1, green 0, blue 0.5
    // gives -0.5 + 6 = 5.5, and so 0.917 of a turn.
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
  }
  return {h, s, l, c.a / 255.0f};
}

Bounds intersect(const Bounds& a, const Bounds& b) {
  float l = std::max(a.left(), b.left()), t = std::max(a.top(), b.top());
  float r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
  // Bounds that don't overlap give a zero size, not a negative one: spans 0 to 10 and 20 to 30
  // give left 20, width 0.
  return {{l, t}, {std::max(0.0f, r - l), std::max(0.0f, btm - t)}};
}

Bounds TextLinePrim::bounds() const {
  float w = 0;
  if (line) w = line->x_of(end) - line->x_of(start);
  return {origin, {w, line_height}};
}

std::string_view TextLinePrim::text() const {
  if (!line) return {};
  // The view borrows the line's text and lasts no longer than it. `start` must not lie past the
  // end of the text, or substr throws.
  return std::string_view(line->text).substr(start, end - start);
}

Bounds Path::bounds() const {
  if (verbs.empty()) return {};
  float l = verbs[0].to.x, t = verbs[0].to.y, r = l, b = t;
  for (const auto& v : verbs) {
    // A Close carries a placeholder point, which must not stretch the box.
    if (v.kind == Verb::Kind::Close) continue;
    l = std::min(l, v.to.x), t = std::min(t, v.to.y), r = std::max(r, v.to.x), b = std::max(b, v.to.y);
  }
  // A stroke lies half on each side of its path, so a width of 4 grows the box by 2 on every side.
  float grow = fill ? 0 : stroke_width / 2;
  return {{l - grow, t - grow}, {r - l + 2 * grow, b - t + 2 * grow}};
}

PathBuilder& PathBuilder::move_to(Point p) {
  verbs_.push_back({Path::Verb::Kind::Move, p});
  return *this;
}
PathBuilder& PathBuilder::line_to(Point p) {
  verbs_.push_back({Path::Verb::Kind::Line, p});
  return *this;
}
PathBuilder& PathBuilder::close() {
  verbs_.push_back({Path::Verb::Kind::Close, {}});
  return *this;
}

PathBuilder& PathBuilder::arc(Point c, float radius, float a0, float a1) {
  // Segments short enough that the chord stays within a quarter pixel of the circle.
  float sweep = a1 - a0;
  // The gap between chord and circle is radius * (1 - cos(step / 2)), solved here for a gap of
  // 0.25. Radius 10 gives a step of about 0.448, so a full circle takes 15 segments.
  float step = radius > 0.5f ? 2 * std::acos(std::max(0.0f, 1 - 0.25f / radius)) : 0.5f;
  int n = std::clamp(static_cast<int>(std::ceil(std::abs(sweep) / std::max(step, 1e-3f))), 1, 2048);
  if (!std::isfinite(sweep)) n = 1;
  for (int i = 0; i <= n; ++i) {
    float a = a0 + sweep * static_cast<float>(i) / static_cast<float>(n);
    Point p{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
    // Only an empty builder starts at the arc; otherwise a straight line joins the previous verb's
    // end to the arc's first point.
    if (i == 0 && verbs_.empty()) move_to(p);
    else line_to(p);
  }
  return *this;
}

orv::Result<Path> PathBuilder::fill(Hsla color) const { return build(true, 0, color); }
orv::Result<Path> PathBuilder::stroke(float width, Hsla color) const { return build(false, width, color); }

// Checks the collected verbs and copies them into the Path, leaving the builder usable for another
// fill or stroke. A Close does not end the need for a move already met, so a line may follow it
// directly.
orv::Result<Path> PathBuilder::build(bool fill, float width, Hsla color) const {
  bool any_line = false, open = false;
  for (const auto& v : verbs_) {
    if (v.kind == Path::Verb::Kind::Close) continue;
    if (!finite(v.to)) return orv::fail(orv::ErrorKind::InvalidInput, "path: a point is not finite");
    if (v.kind == Path::Verb::Kind::Move) open = true;
    else if (!open) return orv::fail(orv::ErrorKind::InvalidInput, "path: a line before any move");
    else any_line = true;
  }
  if (!any_line) return orv::fail(orv::ErrorKind::InvalidInput, "path: no segments");
  // Written as a negated "greater than", so that a NaN width fails too.
  if (!fill && !(width > 0 && std::isfinite(width)))
    return orv::fail(orv::ErrorKind::InvalidInput, "path: the stroke width {} is not positive", width);
  Path p;
  p.verbs = verbs_;
  p.fill = fill;
  p.stroke_width = fill ? 0 : width;
  p.color = color;
  return p;
}

void Scene::push_item(Primitive p) {
  ORV_ASSERT(!finished_, "a primitive was added to a finished scene");
  // With nested layers the innermost priority counts; the outer ones are not combined with it.
  const bool deferred = !layers_.empty();
  any_deferred_ = any_deferred_ || deferred;
  items_.push_back(PaintItem{std::move(p), current_clip(), current_opacity(), owner_, deferred,
                             deferred ? layers_.back() : 0u, seq_++});
}

void Scene::set_owner(std::string_view owner) {
  // A run of primitives with the same owner shares one stored name.
  if (owner == owner_) return;
  if (owner.empty()) {
    owner_ = {};
    return;
  }
  if (!owners_) owners_ = std::make_shared<std::deque<std::string>>();
  // Items refer to this stored name, so it must not move as more are added: a deque leaves its
  // existing elements in place when it grows at the end.
  owner_ = owners_->emplace_back(owner);
}

void Scene::insert(Quad q) { push_item(std::move(q)); }
void Scene::insert(Shadow s) { push_item(std::move(s)); }
void Scene::insert(TextLinePrim t) { push_item(std::move(t)); }
void Scene::insert(Path p) { push_item(std::move(p)); }
void Scene::insert(ImagePrim i) { push_item(std::move(i)); }

void Scene::push_clip(Bounds b) {
  auto cur = current_clip();
  // Each entry is already cut to the one beneath it, so the top alone is the whole clip and
  // popping restores the outer one.
  clips_.push_back(cur ? intersect(*cur, b) : b);
}
void Scene::pop_clip() {
  ORV_ASSERT(!clips_.empty(), "a content mask was popped that was never pushed");
  clips_.pop_back();
}
// Stored as the running product: 0.5 pushed inside 0.5 gives 0.25.
void Scene::push_opacity(float o) { opacities_.push_back(current_opacity() * std::clamp(o, 0.0f, 1.0f)); }
void Scene::pop_opacity() {
  ORV_ASSERT(!opacities_.empty(), "an opacity was popped that was never pushed");
  opacities_.pop_back();
}
void Scene::push_layer(uint32_t priority) { layers_.push_back(priority); }
void Scene::pop_layer() {
  ORV_ASSERT(!layers_.empty(), "a deferred layer was popped that was never pushed");
  layers_.pop_back();
}

void Scene::finish() {
  ORV_ASSERT(clips_.empty() && opacities_.empty() && layers_.empty(),
             "a scene was finished with content masks, opacities or layers still pushed");
  // Items are appended in insertion order (rising seq), so without a deferred layer they already
  // are in paint order. Else the deferred ones go after the rest, both keeping insertion order,
  // and the deferred ones are ordered by priority, equal priorities still in insertion order.
  if (any_deferred_) {
    // Inserting A, B in layer 2, C, then D in layer 1 paints as A, C, D, B.
    auto tail = std::stable_partition(items_.begin(), items_.end(), [](const PaintItem& it) { return !it.deferred; });
    std::stable_sort(tail, items_.end(), [](const PaintItem& a, const PaintItem& b) { return a.priority < b.priority; });
  }
  finished_ = true;
}

void Scene::clear() {
  items_.clear();
  clips_.clear();
  opacities_.clear();
  layers_.clear();
  // Copies of this scene may still read the names; a scene alone with them reuses them.
  if (owners_ && owners_.use_count() == 1) owners_->clear();
  else owners_.reset();
  // The current owner may refer to a name just released, so it is reset along with them.
  owner_ = {};
  seq_ = 0;
  any_deferred_ = false;
  finished_ = false;
}

// Lists the primitives in their present order, which is paint order only once finish() has run.
std::string Scene::dump_json() const {
  Json list = Json::array();
  for (const auto& it : items_) {
    Json j = Json::object();
    std::visit(
        [&](const auto& p) {
          using T = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<T, Quad>) {
            j["kind"] = "quad";
            j["bounds"] = bounds_json(p.bounds);
            j["background"] = p.background ? color_json(*p.background) : Json();
            j["border_widths"] = edges_json(p.border_widths);
            j["border_color"] = color_json(p.border_color);
            j["radii"] = corners_json(p.radii);
          } else if constexpr (std::is_same_v<T, Shadow>) {
            j["kind"] = "shadow";
            j["bounds"] = bounds_json(p.bounds);
            j["offset"] = Json::array({p.offset.x, p.offset.y});
            j["blur"] = p.blur;
            j["spread"] = p.spread;
            j["color"] = color_json(p.color);
            j["radii"] = corners_json(p.radii);
          } else if constexpr (std::is_same_v<T, TextLinePrim>) {
            j["kind"] = "text";
            j["bounds"] = bounds_json(p.bounds());
            j["text"] = std::string(p.text());
            j["font"] = p.font.family;
            j["size"] = p.line ? p.line->size : 0.0f;
            j["weight"] = p.font.weight;
            j["color"] = color_json(p.color);
          } else if constexpr (std::is_same_v<T, Path>) {
            j["kind"] = "path";
            j["bounds"] = bounds_json(p.bounds());
            j["fill"] = p.fill;
            j["stroke_width"] = p.stroke_width;
            j["color"] = color_json(p.color);
          } else {
            j["kind"] = "image";
            j["bounds"] = bounds_json(p.bounds);
            j["pixels"] = Json::array({p.image ? p.image->width : 0, p.image ? p.image->height : 0});
          }
        },
        it.prim);
    j["clip"] = it.clip ? bounds_json(*it.clip) : Json();
    j["opacity"] = it.opacity;
    j["owner"] = std::string(it.owner);
    // The key appears on deferred items only, so its absence tells an ordinary item from one in
    // layer 0.
    if (it.deferred) j["layer"] = it.priority;
    list.push_back(std::move(j));
  }
  Json root = Json::object();
  root["version"] = 1;
  root["primitives"] = std::move(list);
  return root.dump(1);
}

}  // namespace orv_gui
