// The floating list of choices: a rounded, shadowed panel of option rows anchored under (or
// above) the element that opened it and kept inside the window, scrolling past its maximum
// height, fading in as it opens.
// The picker, the search field's recent queries and the tab overflow menu choose through it.
#pragma once

#include <orv_tavu_component/icons/icon_name.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::forms::options {

struct Option {
  std::string value;  // the identity a picker compares with its selected value
  std::string label;
  std::optional<std::string> avatar;  // a name to draw an avatar from, before the label
  std::optional<std::string> detail;  // at the row's right end
  std::uint64_t indent = 0;           // in rem
  std::optional<icons::IconName> icon;
  bool disabled = false;
};
using Options = std::shared_ptr<const std::vector<Option>>;

using ChooseFn = std::function<void(std::size_t, orv_gui::Window&, orv_gui::App&)>;

inline constexpr float panel_max_height = 280, panel_min_width = 256, window_margin = 48;

// A row's height for a density (0 compact, 1 regular, 2 spacious), in px.
float row_height(std::uint8_t density);

struct OptionsList {
  orv_gui::ElementId id;
  Options options;
  // When set, rows get a check column that marks these values.
  std::optional<std::set<std::string>> marked;
  std::optional<std::size_t> highlighted;
  orv_gui::Bounds anchor;  // window coordinates of the element the list hangs from
  bool upwards = false;    // open above the anchor even where there is room under it
  std::optional<float> max_height;  // px; 280 when unset
  std::optional<orv_gui::AnyElement> footer;
  ChooseFn choose;
};

// Whether a panel at most `max_height` px high opens above `anchor` in a window `window_height`
// px high: only when the room under the anchor is short of that height and also smaller than the
// room above it.
bool opens_above(const orv_gui::Bounds& anchor, float window_height, float max_height);

// The panel, raised above the content and anchored to `anchor`; row i has the id "option" i.
orv_gui::AnyElement options_list(orv_gui::ElementContext& cx, OptionsList list);

}  // namespace orv_tavu_component::forms::options
