// Style as data: lengths in px, rem and percent, HSLA colours, the box, flex and paint properties of
// an element, the inherited text style, and the state styles (hover, active, focus, group hover,
// drag-over) that input switches on. Sizes are border-box: padding and borders sit inside a width.
#pragma once

#include <orv_gui/layout/layout_geometry.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace orv_gui {

// A length in logical px, in rem (the window's rem size, 16 px unless set) or in percent of a base
// that the property names (the parent's content size for sizes, its width for padding and margins),
// or auto where the property has an automatic value.
struct Length {
  enum class Unit : uint8_t { Auto, Px, Rem, Percent };
  Unit unit = Unit::Auto;
  float value = 0;

  bool operator==(const Length&) const = default;
  bool is_auto() const { return unit == Unit::Auto; }
  // The length in px, or none when it is auto or a percentage of a base that is not known.
  std::optional<float> resolve(float rem_px, std::optional<float> base) const {
    switch (unit) {
      case Unit::Px: return value;
      case Unit::Rem: return value * rem_px;
      case Unit::Percent:
        if (!base) return std::nullopt;
        return *base * value / 100.0f;
      case Unit::Auto: break;
    }
    return std::nullopt;
  }
  // Auto and unknown percentages count as zero (padding, margins, gaps, insets that must be a number).
  float resolve_or_zero(float rem_px, std::optional<float> base) const {
    return resolve(rem_px, base).value_or(0.0f);
  }
};

// A length that is never auto: px, rem or percent. Margins take it, so that no style can ask for an
// automatic margin, which the layout does not do. It converts to a Length wherever one is wanted.
class LengthPercent {
 public:
  constexpr LengthPercent() = default;
  constexpr operator Length() const { return {unit_, value_}; }
  constexpr Length::Unit unit() const { return unit_; }
  constexpr float value() const { return value_; }
  bool operator==(const LengthPercent&) const = default;
  std::optional<float> resolve(float rem_px, std::optional<float> base) const { return Length(*this).resolve(rem_px, base); }
  float resolve_or_zero(float rem_px, std::optional<float> base) const { return Length(*this).resolve_or_zero(rem_px, base); }

 private:
  constexpr LengthPercent(Length::Unit unit, float value) : unit_(unit), value_(value) {}
  friend constexpr LengthPercent px(float v);
  friend constexpr LengthPercent rem(float v);
  friend constexpr LengthPercent percent(float v);

  Length::Unit unit_ = Length::Unit::Px;
  float value_ = 0;
};

constexpr LengthPercent px(float v) { return {Length::Unit::Px, v}; }
constexpr LengthPercent rem(float v) { return {Length::Unit::Rem, v}; }
constexpr LengthPercent percent(float v) { return {Length::Unit::Percent, v}; }
constexpr Length auto_length() { return {}; }
constexpr LengthPercent full() { return percent(100); }

// Hue, saturation and lightness in 0..1 (hue as a fraction of a turn) and alpha in 0..1.
struct Hsla {
  float h = 0;
  float s = 0;
  float l = 0;
  float a = 1;
  bool operator==(const Hsla&) const = default;
  static constexpr Hsla transparent() { return {0, 0, 0, 0}; }
  static constexpr Hsla black() { return {0, 0, 0, 1}; }
  static constexpr Hsla white() { return {0, 0, 1, 1}; }
  // A token used at a fixed opacity multiplies its alpha.
  Hsla opacity(float factor) const { return {h, s, l, a * factor}; }
};

enum class FlexDirection : uint8_t { Row, Column };
enum class FlexWrap : uint8_t { NoWrap, Wrap };
enum class AlignItems : uint8_t { Start, Center, End, Stretch };
enum class AlignSelf : uint8_t { Auto, Start, Center, End, Stretch };
// Stretch is the default (CSS "normal" for flex containers): lines share the free cross space.
enum class AlignContent : uint8_t { Stretch, Start, Center, End };
enum class JustifyContent : uint8_t { Start, Center, End, SpaceBetween };
enum class Position : uint8_t { Relative, Absolute };
enum class Overflow : uint8_t { Visible, Hidden, Scroll };
enum class Visibility : uint8_t { Visible, Hidden };

enum class CursorStyle : uint8_t {
  Arrow,
  PointingHand,
  IBeam,
  NotAllowed,
  ResizeLeftRight,
  ResizeUpDown,
  ResizeUpLeftDownRight,
  ResizeUpRightDownLeft,
};

struct BoxShadow {
  Length offset_x = px(0);
  Length offset_y = px(0);
  Length blur = px(0);
  Length spread = px(0);
  Hsla color = Hsla::transparent();
  bool operator==(const BoxShadow&) const = default;
};

// --- Text style, inherited by a subtree unless a child sets its own ---

enum class TextAlign : uint8_t { Left, Center, Right };
enum class WhiteSpace : uint8_t { Normal, NoWrap };
// Normal: a word wider than its box keeps the box at least that wide. Anywhere: the narrowest the
// text asks for is one character, so a long word wraps inside the box it is given.
enum class OverflowWrap : uint8_t { Normal, Anywhere };

// An absolute line height, or a multiple of the font size (which a subtree inherits as a multiple).
struct LineHeight {
  std::optional<Length> length;
  float multiple = 1.25f;
  bool operator==(const LineHeight&) const = default;
  static LineHeight times(float m) { return {std::nullopt, m}; }
  static LineHeight of(Length l) { return {l, 0}; }
};

struct Underline {
  std::optional<Hsla> color;  // none: the text colour
  float thickness = 1;
  bool wavy = false;
  bool operator==(const Underline&) const = default;
};

struct Strikethrough {
  std::optional<Hsla> color;
  bool operator==(const Strikethrough&) const = default;
};

// A text style with every property set, sizes in px: what text leaves and custom elements read.
struct TextStyle {
  std::string font_family;
  float font_size = 16;
  uint16_t font_weight = 400;
  bool italic = false;
  LineHeight line_height;  // a length here is always in px
  Hsla color = Hsla::black();
  TextAlign align = TextAlign::Left;
  WhiteSpace white_space = WhiteSpace::Normal;
  OverflowWrap overflow_wrap = OverflowWrap::Normal;
  bool truncate = false;  // end an overflowing line with "…"
  std::optional<Underline> underline;
  std::optional<Strikethrough> strikethrough;

  bool operator==(const TextStyle&) const = default;
  float line_height_px() const {
    return line_height.length ? line_height.length->value : line_height.multiple * font_size;
  }
};

// What an element says of the text style; unset properties come from the parent.
// The style types' copies, moves and comparisons are out of line: their many optional members
// are slow to compile in every file that copies one.
struct TextStyleRefinement {
  std::optional<std::string> font_family;
  std::optional<Length> font_size;  // a percentage is of the inherited size
  std::optional<uint16_t> font_weight;
  std::optional<bool> italic;
  std::optional<LineHeight> line_height;
  std::optional<Hsla> color;
  std::optional<TextAlign> align;
  std::optional<WhiteSpace> white_space;
  std::optional<OverflowWrap> overflow_wrap;
  std::optional<bool> truncate;
  std::optional<std::optional<Underline>> underline;
  std::optional<std::optional<Strikethrough>> strikethrough;

  TextStyleRefinement();
  TextStyleRefinement(const TextStyleRefinement&);
  TextStyleRefinement(TextStyleRefinement&&) noexcept;
  TextStyleRefinement& operator=(const TextStyleRefinement&);
  TextStyleRefinement& operator=(TextStyleRefinement&&) noexcept;
  ~TextStyleRefinement();
  bool operator==(const TextStyleRefinement&) const;
  // Later settings win property by property.
  void refine(const TextStyleRefinement& later);
  // The parent's resolved style with these settings on top; rem and percent sizes become px.
  TextStyle inherit(const TextStyle& parent, float rem_px) const;
};

// The style's properties once, as (type, name, default): the full style and the refinement (every
// property optional, Edges and Corners per side) are generated from this list.
#define ORV_GUI_STYLE_PROPERTIES(X)                                        \
  X(Length, width, auto_length())                                          \
  X(Length, height, auto_length())                                         \
  X(Length, min_width, auto_length())                                      \
  X(Length, min_height, auto_length())                                     \
  X(Length, max_width, auto_length())                                      \
  X(Length, max_height, auto_length())                                     \
  X(std::optional<float>, aspect_ratio, std::nullopt)                      \
  X(Edges<Length>, padding, Edges<Length>::all(px(0)))                     \
  X(Edges<LengthPercent>, margin, Edges<LengthPercent>::all(px(0)))        \
  X(Edges<float>, border_widths, Edges<float>::all(0))                     \
  X(Hsla, border_color, Hsla::transparent())                               \
  X(Corners<Length>, corner_radii, Corners<Length>::all(px(0)))            \
  X(std::optional<Hsla>, background, std::nullopt)                         \
  X(std::vector<BoxShadow>, box_shadows, {})                               \
  X(float, opacity, 1.0f)                                                  \
  X(Visibility, visibility, Visibility::Visible)                           \
  X(Overflow, overflow_x, Overflow::Visible)                               \
  X(Overflow, overflow_y, Overflow::Visible)                               \
  X(Position, position, Position::Relative)                                \
  X(Edges<Length>, inset, Edges<Length>::all(auto_length()))               \
  X(int, z_index, 0)                                                       \
  X(std::optional<CursorStyle>, cursor, std::nullopt)                      \
  X(std::string, group, {})                                                \
  X(FlexDirection, flex_direction, FlexDirection::Row)                     \
  X(FlexWrap, flex_wrap, FlexWrap::NoWrap)                                 \
  X(float, flex_grow, 0.0f)                                                \
  X(float, flex_shrink, 1.0f)                                              \
  X(Length, flex_basis, auto_length())                                     \
  X(AlignItems, align_items, AlignItems::Stretch)                          \
  X(AlignSelf, align_self, AlignSelf::Auto)                                \
  X(AlignContent, align_content, AlignContent::Stretch)                    \
  X(JustifyContent, justify_content, JustifyContent::Start)                \
  X(Length, column_gap, px(0))                                             \
  X(Length, row_gap, px(0))                                                \
  X(TextStyleRefinement, text, {})

namespace detail {
template <typename T>
struct Refined {
  using type = std::optional<T>;
  static void apply(T& dst, const type& r) {
    if (r) dst = *r;
  }
};
template <typename T>
struct Refined<Edges<T>> {
  using type = Edges<std::optional<T>>;
  static void apply(Edges<T>& dst, const type& r) {
    if (r.top) dst.top = *r.top;
    if (r.right) dst.right = *r.right;
    if (r.bottom) dst.bottom = *r.bottom;
    if (r.left) dst.left = *r.left;
  }
};
template <typename T>
struct Refined<Corners<T>> {
  using type = Corners<std::optional<T>>;
  static void apply(Corners<T>& dst, const type& r) {
    if (r.top_left) dst.top_left = *r.top_left;
    if (r.top_right) dst.top_right = *r.top_right;
    if (r.bottom_right) dst.bottom_right = *r.bottom_right;
    if (r.bottom_left) dst.bottom_left = *r.bottom_left;
  }
};
template <>
struct Refined<TextStyleRefinement> {
  using type = TextStyleRefinement;
  static void apply(TextStyleRefinement& dst, const type& r) { dst.refine(r); }
};
}  // namespace detail

struct StyleRefinement;

struct Style {
#define ORV_GUI_STYLE_FIELD(T, name, def) T name = def;
  ORV_GUI_STYLE_PROPERTIES(ORV_GUI_STYLE_FIELD)
#undef ORV_GUI_STYLE_FIELD

  Style();
  Style(const Style&);
  Style(Style&&) noexcept;
  Style& operator=(const Style&);
  Style& operator=(Style&&) noexcept;
  ~Style();
  bool operator==(const Style&) const;
  void refine(const StyleRefinement& r);
  // Only the properties that change this node's layout; a paint-only change keeps the laid-out
  // boxes. The text style is left out: text leaves carry the style they are measured in.
  bool same_layout(const Style& o) const;
};

struct StyleRefinement {
#define ORV_GUI_STYLE_FIELD(T, name, def) typename detail::Refined<T>::type name{};
  ORV_GUI_STYLE_PROPERTIES(ORV_GUI_STYLE_FIELD)
#undef ORV_GUI_STYLE_FIELD

  StyleRefinement();
  StyleRefinement(const StyleRefinement&);
  StyleRefinement(StyleRefinement&&) noexcept;
  StyleRefinement& operator=(const StyleRefinement&);
  StyleRefinement& operator=(StyleRefinement&&) noexcept;
  ~StyleRefinement();
  bool operator==(const StyleRefinement&) const;
  // Later settings win property by property.
  void refine(const StyleRefinement& later);
};

// --- State styles ---

enum class StyleState : uint8_t { Hover, Active, Focus, GroupHover, DragOver };

struct StateStyle {
  StyleState when = StyleState::Hover;
  std::string group;                      // GroupHover: the ancestor group's name
  std::optional<std::type_index> payload;  // DragOver: the dragged payload's type
  StyleRefinement style;
};

// What holds for an element in this frame; input fills it in.
struct StyleConditions {
  bool hovered = false;
  bool active = false;   // the left button went down on it and is still down
  bool focused = false;  // its tracked focus handle is focused
  std::vector<std::string> hovered_groups;  // groups whose nearest ancestor is under the pointer
  std::optional<std::type_index> drag_payload;  // the payload of a drag over it
};

// An element's base style and its state styles in declaration order.
struct ElementStyle {
  StyleRefinement base;
  std::vector<StateStyle> states;

  // The defaults, the base, then each state style that applies, later declarations winning.
  Style computed(const StyleConditions& c) const;
};

// The nearest value to v that lies on the device-pixel grid of this scale factor.
float snap_to_device(float v, float scale);
// As snap_to_device, but never thinner than one device pixel (carets, hairlines).
float snap_thickness(float v, float scale);

}  // namespace orv_gui
