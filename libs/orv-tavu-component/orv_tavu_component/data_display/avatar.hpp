// `Avatar`: a person or item as a picture, an icon or initials in a circle (or rounded square),
// tinted with one of the theme's eight avatar colours chosen from the name, so a name always gets
// the same colour; with an optional ring and status dot.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/theme/color.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::data_display::avatar {

// h = h x 31 + b over the name's bytes, unsigned 32-bit; the colour index is h mod 8.
std::size_t avatar_color_index(std::string_view name);
// The first character of the first and of the last word, each upper-cased whole.
std::string avatar_initials(std::string_view name);
// Diameter in rem and initials size in px by size step 0..3.
float avatar_diameter_rem(std::uint8_t size);

class Avatar : public primitives::Composed {
 public:
  explicit Avatar(std::string name) : name_(std::move(name)) {}
  // A picture from a file path.
  Avatar&& picture(std::string path) && {
    picture_ = std::move(path);
    return std::move(*this);
  }
  Avatar&& icon(icons::IconName i) && {
    icon_ = i;
    return std::move(*this);
  }
  Avatar&& square(bool on) && {
    square_ = on;
    return std::move(*this);
  }
  Avatar&& ring(bool on) && {
    ring_ = on;
    return std::move(*this);
  }
  Avatar&& ring_color(theme::Hsla c) && {
    ring_color_ = c;
    return std::move(*this);
  }
  Avatar&& size(std::uint8_t s) && {
    size_ = s;
    return std::move(*this);
  }
  // 0 success, 1 warning, 2 danger, 3 subtle.
  Avatar&& status(std::uint8_t s) && {
    status_ = s;
    return std::move(*this);
  }
  Avatar&& id(std::string id) && {
    id_ = std::move(id);
    return std::move(*this);
  }


 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::optional<std::string> picture_;
  std::string name_;
  icons::IconName icon_ = icons::IconName::None;
  bool square_ = false;
  bool ring_ = false;
  std::optional<theme::Hsla> ring_color_;
  std::uint8_t size_ = 1;
  std::optional<std::uint8_t> status_;
  std::string id_ = "avatar";
};

}  // namespace orv_tavu_component::data_display::avatar
