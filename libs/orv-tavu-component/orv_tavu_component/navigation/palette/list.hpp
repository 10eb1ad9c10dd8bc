// The palette list: ranked sections drawn as one scrolling column of headers and rows under the
// query field, inside a focus scope over a scrim. Its `Cursor` (element state under the palette's
// id, "cursor") keeps the highlighted row, which goes back to the first row whenever the query's
// text changes; Up and Down move it round the ends, Enter or a click picks, Escape closes.
#pragma once

#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/navigation/palette/match.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/scroll.hpp>
#include <orv_gui/runtime/entity.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::navigation::palette {

inline constexpr std::string_view palette_log_target = "orv_tavu_component::navigation::palette";

using CloseFn = std::function<void(orv_gui::Window&, orv_gui::App&)>;
using PickFn = std::function<void(std::string, orv_gui::Window&, orv_gui::App&)>;

struct Cursor {
  std::optional<std::string> last_query;
  orv_gui::ScrollHandle scroll;
  std::size_t index = 0;
};

// Where the highlight goes for Up (-1) or Down (+1) over `rows` rows: round the ends; none for no
// rows.
std::optional<std::size_t> step_highlight(std::size_t index, std::size_t rows, int step);

struct PaletteList {
  orv_gui::ElementId id;
  std::vector<PaletteSection> sections;
  std::string empty_text;
  orv_gui::Entity<forms::text::TextInput> query;
  std::shared_ptr<CloseFn> on_close;
  std::shared_ptr<PickFn> on_pick;
  std::size_t initial = 0;
};

orv_gui::AnyElement palette_list(orv_gui::ElementContext& cx, PaletteList list);

}  // namespace orv_tavu_component::navigation::palette
