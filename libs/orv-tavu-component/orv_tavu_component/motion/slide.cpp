/*
 * Keeps, for each slide id, an entity with the measured extents of the items, the marked item and
 * a move counter, and turns them into the marker to draw. A draw calls animate, which notes a
 * change of mark and returns a marker once the marked item has an extent. Layout then reports
 * extents through measure, whose refresh leads to a draw that can use them.
 */
#include <orv_tavu_component/motion/slide.hpp>

#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string>

namespace orv_tavu_component::motion {
namespace {

struct Held {
  orv_gui::Entity<Slide> slide;
};

std::string ids_debug(std::span<const orv_gui::ElementId> items) {
  std::vector<std::string> out;
  for (const auto& id : items) out.push_back(id.debug());
  return fmt::format("{}", out);
}

}  // namespace

SlideFrame Slide::animate(orv_gui::ElementContext& cx, const orv_gui::ElementId& slide_id,
                          std::span<const orv_gui::ElementId> items, const orv_gui::ElementId& marked) {
  orv_gui::App& app = cx.app();
  orv_gui::Entity<Slide> slide = cx.with_id(slide_id, [&] {
    return cx.element_state<Held>(orv_gui::StateLifetime::Frame, [&] {
               return Held{app.new_entity<Slide>([](orv_gui::Context<Slide>&) { return Slide{}; })};
             })
        .slide;
  });
  // Extents are matched to items by position alone, so a changed count drops them all, and the
  // marker is absent until the marked slot is measured again.
  if (slide.read(app).bounds.size() != items.size())
    slide.update(app, [&](Slide& s, orv_gui::Context<Slide>&) { s.bounds.assign(items.size(), std::nullopt); });

  auto at = std::find(items.begin(), items.end(), marked);
  if (at == items.end()) {
    orv::log_error("orv_tavu_component::motion::slide", "slide {}: no item {} among {}; nothing marked",
                   slide_id.debug(), marked.debug(), ids_debug(items));
    return {slide, std::nullopt};
  }
  const std::size_t index = static_cast<std::size_t>(at - items.begin());

  const Slide& now = slide.read(app);
  if (!now.marked || !(*now.marked == marked)) {
    // Stays empty on the first mark, or when the old item has left the list or has no extent yet.
    std::optional<Extent> from;
    if (now.marked) {
      auto prev = std::find(items.begin(), items.end(), *now.marked);
      if (prev != items.end()) from = now.bounds[static_cast<std::size_t>(prev - items.begin())];
    }
    slide.update(app, [&](Slide& s, orv_gui::Context<Slide>&) {
      s.from = from;
      s.marked = marked;
      ++s.generation;
    });
  }
  const Slide& s = slide.read(app);
  if (!s.bounds[index]) return {slide, std::nullopt};
  // Without a start the marker begins on its target, so from equals to and nothing glides.
  SlideMarker m{s.from.value_or(*s.bounds[index]), *s.bounds[index], s.generation};
  return {slide, m};
}

void Slide::measure(orv_gui::ElementContext& cx, const orv_gui::Entity<Slide>& slide, std::size_t index, Extent b) {
  orv_gui::App& app = cx.app();
  const Slide& s = slide.read(app);
  ORV_ASSERT(index < s.bounds.size(), "a slide measures one of its items");
  // Stopping on equal bounds ends the cycle of measure, refresh and draw; without it each layout
  // would ask for another frame.
  if (s.bounds[index] == b) return;
  slide.update(app, [&](Slide& st, orv_gui::Context<Slide>& ecx) {
    st.bounds[index] = b;
    ecx.notify();
  });
  cx.window().refresh();
}

}  // namespace orv_tavu_component::motion
