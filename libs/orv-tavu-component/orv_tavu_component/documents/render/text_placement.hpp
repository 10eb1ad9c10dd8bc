// Where a drawn text stands in the frame: the text element writes its wrapped lines and their
// corner as it is placed, and the press listeners made for it read them to turn a pointer position
// into a byte of the text.
#pragma once

#include <orv_gui/layout/layout_geometry.hpp>
#include <orv_gui/text/text_layout.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace orv_tavu_component::documents::render {

struct TextPlacement {
  std::shared_ptr<const orv_gui::WrappedText> layout;  // null until the text was placed
  orv_gui::Point origin;                                // window coordinates of the first line box

  // The byte under a window point, or the closest one when the point lies beside the text.
  std::optional<uint64_t> index_at(orv_gui::Point p) const;
};

}  // namespace orv_tavu_component::documents::render
