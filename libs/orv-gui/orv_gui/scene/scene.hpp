// The scene: what one frame of a window paints, as a list of primitives in paint order. Elements
// fill it during paint; the GL and raster paths translate the same list with the same QPainter
// code, and the inspection dump reads it.
//
// Order: tree order, then the deferred layers after every normal primitive, by priority (stable).
// Clipping: nested rectangular masks; each primitive keeps the intersection of the masks around it.
// Opacity: a subtree opacity multiplies the alpha of each primitive inside it (overlapping children
// of a faded subtree show through one another, which the layer accepts for its fades).
#pragma once

#include <orv_gui/text/font.hpp>
#include <orv_gui/layout/layout_geometry.hpp>
#include <orv_gui/style/style.hpp>
#include <orv_gui/text/text.hpp>

#include <orv/result.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv_gui {

// An 8-bit sRGB colour with straight (not premultiplied) alpha.
struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba8&) const = default;
};
Rgba8 to_rgba8(const Hsla& c);
Hsla from_rgba8(Rgba8 c);

// RGBA8 pixels, rows top to bottom, straight alpha.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4

  RgbaImage() = default;
  RgbaImage(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h * 4) {}
  bool empty() const { return width == 0 || height == 0; }
  Rgba8 at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// A box: background, one border colour with per-side widths, per-corner radii. Radii that do not
// fit the box are scaled down together, as borders of rounded boxes are everywhere.
struct Quad {
  Bounds bounds;
  std::optional<Hsla> background;
  Edges<float> border_widths;
  Hsla border_color = Hsla::transparent();
  Corners<float> radii;
};

// A blurred shadow of a rounded box, painted only outside that box. `blur` is the blur radius of
// box shadows (twice the Gaussian's standard deviation); `spread` grows the shape first.
struct Shadow {
  Bounds bounds;  // the box that casts it
  Corners<float> radii;
  Point offset;
  float blur = 0;
  float spread = 0;
  Hsla color = Hsla::black();
};

// One visual line of shaped text: bytes [start, end) of `line`, whose x0 sits at origin.x; origin.y
// is the top of the line box and the baseline lies `baseline` below it.
struct TextSpan {
  uint32_t start = 0, end = 0;
  Hsla color = Hsla::black();
  std::optional<Hsla> background;
};
struct TextLinePrim {
  std::shared_ptr<const ShapedLine> line;
  FontSpec font;
  uint32_t start = 0, end = 0;
  float x0 = 0;
  Point origin;
  float line_height = 0;
  float baseline = 0;
  // Colour runs over the line's bytes, later runs painted over earlier ones; none: `color` for all.
  std::vector<TextSpan> spans;
  Hsla color = Hsla::black();
  std::optional<Underline> underline;
  std::optional<Strikethrough> strikethrough;

  // The laid-out box of the line.
  Bounds bounds() const;
  // The text of the line.
  std::string_view text() const;
};

// A path of move and line segments, filled or stroked.
struct Path {
  struct Verb {
    enum class Kind : uint8_t { Move, Line, Close } kind = Kind::Move;
    Point to;
  };
  std::vector<Verb> verbs;
  bool fill = false;
  float stroke_width = 1;
  Hsla color = Hsla::black();
  Bounds bounds() const;
};

// Builds a path; arcs become polylines. Building fails on a path with no segment, a point that is
// not finite, a line before any move, or a stroke width that is not positive.
class PathBuilder {
 public:
  PathBuilder& move_to(Point p);
  PathBuilder& line_to(Point p);
  // An arc of a circle, angles in radians clockwise from the positive x axis (y grows downwards).
  // Starts with a line from the current point, or a move when there is none.
  PathBuilder& arc(Point centre, float radius, float start_angle, float end_angle);
  PathBuilder& close();
  orv::Result<Path> fill(Hsla color) const;
  orv::Result<Path> stroke(float width, Hsla color) const;

 private:
  orv::Result<Path> build(bool fill, float width, Hsla color) const;
  std::vector<Path::Verb> verbs_;
};

// A decoded image scaled into bounds, optionally with rounded corners; monochrome icons are an
// alpha mask tinted with a colour.
struct ImagePrim {
  Bounds bounds;
  std::shared_ptr<const RgbaImage> image;
  Corners<float> radii;
  std::optional<Hsla> tint;
};

using Primitive = std::variant<Quad, Shadow, TextLinePrim, Path, ImagePrim>;

struct PaintItem {
  Primitive prim;
  std::optional<Bounds> clip;  // the intersection of the content masks around it
  float opacity = 1;
  // The id path of the element that painted it, in debug notation, or empty; the text lives in
  // the scene's owner names, shared by its copies, so that a primitive does not copy it.
  std::string_view owner;
  // Sorting key: deferred layers after the normal content, by priority, then insertion order.
  bool deferred = false;
  uint32_t priority = 0;
  uint64_t seq = 0;
};

class Scene {
 public:
  Scene() = default;

  void insert(Quad q);
  void insert(Shadow s);
  void insert(TextLinePrim t);
  void insert(Path p);
  void insert(ImagePrim i);

  // Nested content masks; what lies outside the current mask is not painted.
  void push_clip(Bounds b);
  void pop_clip();
  // Subtree opacity, multiplied into every primitive's alpha.
  void push_opacity(float o);
  void pop_opacity();
  // A deferred layer: painted after the normal content; higher priorities later, equal ones in the
  // order the layers began. Layers nest; an inner layer takes its own priority.
  void push_layer(uint32_t priority);
  void pop_layer();
  // The element painting now; stamped on each primitive for the scene dump.
  void set_owner(std::string_view owner);
  std::string_view owner() const { return owner_; }

  std::optional<Bounds> current_clip() const { return clips_.empty() ? std::nullopt : clips_.back(); }
  float current_opacity() const { return opacities_.empty() ? 1.0f : opacities_.back(); }

  // Puts the items in paint order; the stacks must be balanced, else the program stops.
  void finish();
  const std::vector<PaintItem>& items() const { return items_; }
  size_t size() const { return items_.size(); }
  void clear();

  // Primitives with bounds and colours, for pixel-free assertions (schema in inspect.md).
  std::string dump_json() const;

 private:
  void push_item(Primitive p);
  std::vector<PaintItem> items_;
  std::vector<std::optional<Bounds>> clips_;
  std::vector<float> opacities_;
  std::vector<uint32_t> layers_;
  // Owner names, appended only: a deque keeps each name in place, and copies of the scene share
  // it so that their items' views stay valid.
  std::shared_ptr<std::deque<std::string>> owners_;
  std::string_view owner_;
  uint64_t seq_ = 0;
  bool any_deferred_ = false;
  bool finished_ = false;
};

// The intersection of two bounds; empty (zero size) when they do not meet.
Bounds intersect(const Bounds& a, const Bounds& b);

}  // namespace orv_gui
