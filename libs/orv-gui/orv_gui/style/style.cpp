/*
 * Merges optional style settings into one another and onto complete styles, and rounds lengths to
 * device pixels. Two refinements merge into a refinement that still knows which properties are
 * unset, while a full style takes just the properties that are set. An element's style starts from
 * the defaults, takes the base, then the state styles whose conditions hold. Text settings stay a
 * refinement throughout and become concrete when resolved against a parent's text style.
 */
#include <orv_gui/style/style.hpp>

#include <algorithm>
#include <cmath>

namespace orv_gui {

TextStyleRefinement::TextStyleRefinement() = default;
TextStyleRefinement::TextStyleRefinement(const TextStyleRefinement&) = default;
TextStyleRefinement::TextStyleRefinement(TextStyleRefinement&&) noexcept = default;
TextStyleRefinement& TextStyleRefinement::operator=(const TextStyleRefinement&) = default;
TextStyleRefinement& TextStyleRefinement::operator=(TextStyleRefinement&&) noexcept = default;
TextStyleRefinement::~TextStyleRefinement() = default;
bool TextStyleRefinement::operator==(const TextStyleRefinement&) const = default;

Style::Style() = default;
Style::Style(const Style&) = default;
Style::Style(Style&&) noexcept = default;
Style& Style::operator=(const Style&) = default;
Style& Style::operator=(Style&&) noexcept = default;
Style::~Style() = default;
bool Style::operator==(const Style&) const = default;

StyleRefinement::StyleRefinement() = default;
StyleRefinement::StyleRefinement(const StyleRefinement&) = default;
StyleRefinement::StyleRefinement(StyleRefinement&&) noexcept = default;
StyleRefinement& StyleRefinement::operator=(const StyleRefinement&) = default;
StyleRefinement& StyleRefinement::operator=(StyleRefinement&&) noexcept = default;
StyleRefinement::~StyleRefinement() = default;
bool StyleRefinement::operator==(const StyleRefinement&) const = default;

// Underline and strikethrough are optionals inside optionals, and the tests here look at the outer
// one. An outer value holding none therefore counts as set and removes an earlier underline, while
// an empty outer value leaves it alone.
void TextStyleRefinement::refine(const TextStyleRefinement& later) {
  if (later.font_family) font_family = later.font_family;
  if (later.font_size) font_size = later.font_size;
  if (later.font_weight) font_weight = later.font_weight;
  if (later.italic) italic = later.italic;
  if (later.line_height) line_height = later.line_height;
  if (later.color) color = later.color;
  if (later.align) align = later.align;
  if (later.white_space) white_space = later.white_space;
  if (later.overflow_wrap) overflow_wrap = later.overflow_wrap;
  if (later.truncate) truncate = later.truncate;
  if (later.underline) underline = later.underline;
  if (later.strikethrough) strikethrough = later.strikethrough;
}

TextStyle TextStyleRefinement::inherit(const TextStyle& parent, float rem_px) const {
  TextStyle t = parent;
  if (font_family) t.font_family = *font_family;
  // A percentage is taken of the parent's size, so 150 percent under a 16 px parent gives 24 px.
  // Auto does not resolve and keeps the parent's size.
  if (font_size) t.font_size = font_size->resolve(rem_px, parent.font_size).value_or(parent.font_size);
  if (font_weight) t.font_weight = *font_weight;
  if (italic) t.italic = *italic;
  // Must come after the font size, because t.font_size is the base for a percentage: 150 percent
  // at an own size of 20 px is fixed at 30 px, which descendants then inherit unchanged.
  if (line_height) {
    if (line_height->length) {
      // A percentage line height is of this element's own font size, fixed here as px.
      auto v = line_height->length->resolve(rem_px, t.font_size);
      t.line_height = v ? LineHeight::of(px(*v)) : parent.line_height;
    } else {
      // A multiple is stored unresolved, so it follows the font size of each descendant: 1.25
      // gives 20 px at 16 px and 25 px at 20 px.
      t.line_height = *line_height;
    }
  }
  if (color) t.color = *color;
  if (align) t.align = *align;
  if (white_space) t.white_space = *white_space;
  if (overflow_wrap) t.overflow_wrap = *overflow_wrap;
  if (truncate) t.truncate = *truncate;
  if (underline) t.underline = *underline;
  if (strikethrough) t.strikethrough = *strikethrough;
  return t;
}

void Style::refine(const StyleRefinement& r) {
// The name is both the member of this style and the member of r, so both structs must come from
// the same property list. The type picks the Refined specialisation, which works per side for
// Edges and per corner for Corners.
#define ORV_GUI_STYLE_APPLY(T, name, def) detail::Refined<T>::apply(name, r.name);
  ORV_GUI_STYLE_PROPERTIES(ORV_GUI_STYLE_APPLY)
#undef ORV_GUI_STYLE_APPLY
}

namespace {
// Declared before the Edges and Corners overloads, which call it for each part; for
// std::optional<float> parts argument-dependent lookup would not find a later declaration. A set
// value replaces the old one whole, so a later list of box shadows is not appended to the earlier
// list.
template <typename T>
void refine_field(std::optional<T>& dst, const std::optional<T>& later) {
  if (later) dst = later;
}
template <typename T>
void refine_field(Edges<std::optional<T>>& dst, const Edges<std::optional<T>>& later) {
  refine_field(dst.top, later.top);
  refine_field(dst.right, later.right);
  refine_field(dst.bottom, later.bottom);
  refine_field(dst.left, later.left);
}
template <typename T>
void refine_field(Corners<std::optional<T>>& dst, const Corners<std::optional<T>>& later) {
  refine_field(dst.top_left, later.top_left);
  refine_field(dst.top_right, later.top_right);
  refine_field(dst.bottom_right, later.bottom_right);
  refine_field(dst.bottom_left, later.bottom_left);
}
void refine_field(TextStyleRefinement& dst, const TextStyleRefinement& later) { dst.refine(later); }
}  // namespace

void StyleRefinement::refine(const StyleRefinement& later) {
#define ORV_GUI_STYLE_MERGE(T, name, def) refine_field(name, later.name);
  ORV_GUI_STYLE_PROPERTIES(ORV_GUI_STYLE_MERGE)
#undef ORV_GUI_STYLE_MERGE
}

// The list is kept by hand, not generated from the property macro. A new property that affects
// layout must be added here, or a change to it compares as the same layout.
bool Style::same_layout(const Style& o) const {
  return width == o.width && height == o.height && min_width == o.min_width &&
         min_height == o.min_height && max_width == o.max_width && max_height == o.max_height &&
         aspect_ratio == o.aspect_ratio && padding == o.padding && margin == o.margin &&
         border_widths == o.border_widths && overflow_x == o.overflow_x &&
         overflow_y == o.overflow_y && position == o.position && inset == o.inset &&
         flex_direction == o.flex_direction && flex_wrap == o.flex_wrap &&
         flex_grow == o.flex_grow && flex_shrink == o.flex_shrink && flex_basis == o.flex_basis &&
         align_items == o.align_items && align_self == o.align_self &&
         align_content == o.align_content && justify_content == o.justify_content &&
         column_gap == o.column_gap && row_gap == o.row_gap;
}

namespace {
bool applies(const StateStyle& s, const StyleConditions& c) {
  switch (s.when) {
    case StyleState::Hover: return c.hovered;
    case StyleState::Active: return c.active;
    case StyleState::Focus: return c.focused;
    case StyleState::GroupHover:
      return std::find(c.hovered_groups.begin(), c.hovered_groups.end(), s.group) !=
             c.hovered_groups.end();
    // The first test matters when nothing is dragged: two empty optionals compare equal, so a
    // style without a payload type would otherwise apply.
    case StyleState::DragOver: return s.payload && c.drag_payload == s.payload;
  }
  return false;
}
}  // namespace

// Precedence follows the order in states, not the kind of state. If Hover and then Active both set
// a background and both hold, Active's wins; properties that Active leaves unset keep Hover's
// values.
Style ElementStyle::computed(const StyleConditions& c) const {
  Style s;
  s.refine(base);
  for (const auto& st : states)
    if (applies(st, c)) s.refine(st.style);
  return s;
}

// At scale 1.5, 10.3 becomes 15.45 device pixels, rounds to 15 and returns 10. The scale must not
// be zero, as it is the divisor.
float snap_to_device(float v, float scale) { return std::round(v * scale) / scale; }

// At scale 2, 0.2 rounds to 0 device pixels, is raised to 1 and returns 0.5. A thickness of zero
// is raised too, so a caller that wants no line must not ask for one.
float snap_thickness(float v, float scale) {
  return std::max(1.0f, std::round(v * scale)) / scale;
}

}  // namespace orv_gui
