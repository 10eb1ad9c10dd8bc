/*
 * Draws a tinted circle or rounded square that stands for a name. The name's bytes are hashed to a
 * chart colour, which serves as a faint background and as the colour of the initials. One content
 * is chosen in a fixed order: picture, then icon, then initials. The ring is a border on the shape
 * itself, while the status dot is a child laid over its corner.
 */
#include <orv_tavu_component/data_display/avatar.hpp>

#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/primitives/image.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>
#include <orv_tavu_component/typography/fit.hpp>

#include <orv_gui/elements/elements.hpp>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <vector>

namespace orv_tavu_component::data_display::avatar {
namespace {

// Both tables are indexed by the same size step and must stay the same length, since lookups clamp
// the step to 3.
constexpr std::array<float, 4> diameters = {1.25f, 1.5f, 2.0f, 2.5f};
constexpr std::array<float, 4> initial_px = {11, 11, 12, 14};

// Returns a string because upper-casing can lengthen a character, as "ß" becomes "SS". The root
// locale keeps the result independent of the user's language.
std::string upper_char(char32_t c) {
  std::string out;
  icu::UnicodeString(UChar32(c)).toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace

std::size_t avatar_color_index(std::string_view name) {
  std::uint32_t h = 0;
  // Reading the bytes as unsigned gives non-ASCII names the same hash whether or not plain char is
  // signed. Overflow wraps by definition. "ab" gives 97 * 31 + 98 = 3105, and 3105 mod 8 = 1; an
  // empty name gives 0.
  for (unsigned char b : name) h = h * 31u + b;
  return h % 8u;
}

// Collects the first character of each word, where any run of Unicode white space separates words.
// "ada king lovelace" collects a, k, l and yields "AL"; a single word yields one initial, and a
// blank name yields an empty string.
std::string avatar_initials(std::string_view name) {
  std::vector<char32_t> firsts;
  bool in_word = false;
  for (char32_t c : typography::fit::scalar_values(name)) {
    const bool space = u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
    if (!space && !in_word) firsts.push_back(c);
    in_word = !space;
  }
  if (firsts.empty()) return {};
  std::string out = upper_char(firsts.front());
  if (firsts.size() > 1) out += upper_char(firsts.back());
  return out;
}

float avatar_diameter_rem(std::uint8_t size) { return diameters[std::min<std::size_t>(size, 3)]; }

orv_gui::AnyElement Avatar::compose(orv_gui::ElementContext& cx) {
  orv_gui::AnyElement tree;
  const theme::Theme& t = theme::Theme::global(cx.app());
  const theme::Palette& p = t.colors.palette;
  const theme::Hsla tint = t.colors.chart[avatar_color_index(name_)];
  const float d = avatar_diameter_rem(size_);
  // The oversized radius stands for a full circle at any diameter.
  const float radius_px = square_ ? 6.0f * t.radius_scale : 9999.0f;

  orv_gui::Div shape = orv_gui::div().id(id_).with_style([&](orv_gui::StyleRefinement& s) {
    s.position = orv_gui::Position::Relative;
    s.width = orv_gui::rem(d);
    s.height = orv_gui::rem(d);
    s.flex_shrink = 0.0f;
    s.align_items = orv_gui::AlignItems::Center;
    s.justify_content = orv_gui::JustifyContent::Center;
    s.background = theme::to_gui(tint).opacity(0.16f);
    s.corner_radii = theme::corners(radius_px);
    if (ring_) {
      s.border_widths = theme::borders(2);
      s.border_color = theme::to_gui(ring_color_.value_or(p.bg));
    }
  });
  // A name without words and with neither picture nor icon leaves the bare tinted shape.
  if (picture_) {
    // The image gets the circle's true radius instead of 9999: 1.5 rem at 16 px per rem caps it at
    // 12 px. A square avatar keeps its smaller corner radius.
    shape = orv_gui::Div(std::move(shape).child(primitives::image::Image::from_path("picture", *picture_)
                                                    .radius(std::min(radius_px, d * cx.rem() / 2))
                                                    .with_style([](orv_gui::StyleRefinement& s) {
                                                      s.width = orv_gui::full();
                                                      s.height = orv_gui::full();
                                                    })));
  } else if (icon_ != icons::IconName::None) {
    shape = orv_gui::Div(std::move(shape).child(primitives::icon::Icon(icon_).size(primitives::icon::IconSize::Medium).color(p.fg_muted)));
  } else if (std::string initials = avatar_initials(name_); !initials.empty()) {
    shape = orv_gui::Div(std::move(shape).child(orv_gui::text(std::move(initials)).no_wrap().with_text_style([&](orv_gui::TextStyleRefinement& r) {
      r.font_family = t.ui_font;
      r.font_weight = 600;
      r.color = theme::to_gui(tint);
      r.font_size = orv_gui::px(initial_px[std::min<std::size_t>(size_, 3)] * t.text_scale);
    })));
  }
  if (status_) {
    const std::array<theme::Hsla, 4> colors = {p.success, p.warning, p.danger, p.fg_subtle};
    // Values above 3 fall back to the subtle colour instead of reading past the array.
    const theme::Hsla dot = colors[std::min<std::size_t>(*status_, 3)];
    shape = orv_gui::Div(std::move(shape).child(orv_gui::div().id("status").with_style([&](orv_gui::StyleRefinement& s) {
      // Absolute placement takes the dot out of the centred flow and pins it to the bottom right
      // of the shape, which is positioned relative for this.
      s.position = orv_gui::Position::Absolute;
      s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>{std::nullopt, orv_gui::px(0), orv_gui::px(0), std::nullopt};
      s.width = orv_gui::rem(0.28f * d);
      s.height = orv_gui::rem(0.28f * d);
      s.corner_radii = theme::corners(9999);
      s.background = theme::to_gui(dot);
      // The border in the page background colour sets the dot apart from the avatar beneath it.
      s.border_widths = theme::borders(2);
      s.border_color = theme::to_gui(p.bg);
    })));
  }
  tree = std::move(shape);
  return tree;
}

}  // namespace orv_tavu_component::data_display::avatar
