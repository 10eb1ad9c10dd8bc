// `Slide`: a marker that glides from the previously marked item of a row or list to the newly
// marked one. The host measures its items in layout and reports them with `Slide::measure`; the
// generation counts mark moves and goes into the marker's animated id, so a move starts exactly
// one glide.
#pragma once

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/runtime/entity.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv_tavu_component::motion {

struct Extent {
  float offset = 0;
  float extent = 0;
  friend bool operator==(const Extent&, const Extent&) = default;
};

struct Slide;

struct SlideMarker {
  Extent from;
  Extent to;
  std::uint64_t generation = 0;
};

struct SlideFrame {
  orv_gui::Entity<Slide> slide;
  std::optional<SlideMarker> marker;
};

struct Slide {
  std::vector<std::optional<Extent>> bounds;
  std::optional<orv_gui::ElementId> marked;
  std::optional<Extent> from;
  std::uint64_t generation = 0;

  // The marker of this draw; called while the host draws, inside the host's id scope.
  static SlideFrame animate(orv_gui::ElementContext& cx, const orv_gui::ElementId& slide_id,
                            std::span<const orv_gui::ElementId> items, const orv_gui::ElementId& marked);
  // Records the measured bounds of item `index` (one of the last `animate`'s items) and asks the
  // window for another frame.
  static void measure(orv_gui::ElementContext& cx, const orv_gui::Entity<Slide>& slide, std::size_t index,
                      Extent bounds);
};

}  // namespace orv_tavu_component::motion
