/*
 * Turns a mouse press on a drawn piece of a document into a `Press` and passes it to the host's
 * callback. Each press area supplies a small closure that works out what lies at the pointer; one
 * shared listener filters the event, adds the button and the table flag, and makes the call.
 * Closures for text hold shared pointers to the text and its placement, so they read the placement
 * when the press comes and not when the element is built.
 */
#include <orv_tavu_component/documents/render/hit_points.hpp>

#include <orv_gui/window/window.hpp>

#include <functional>
#include <utility>

namespace orv_tavu_component::documents::render {
namespace {

// Makes the press of one place at the pointer, or none when the place cannot say yet.
using MakePress = std::function<std::optional<Press>(orv_gui::Point at)>;

// Builds the handler for one button. `make` runs only after the checks on phase and button, so the
// lookup of a place costs nothing until someone presses.
orv_gui::Listener<orv_gui::MouseDownEvent> press_listener(orv_gui::MouseButton button, SharedPress on_press, bool in_table,
                                                          MakePress make) {
  return [button, on_press = std::move(on_press), in_table, make = std::move(make)](const orv_gui::MouseDownEvent& e,
                                                                                     orv_gui::EventContext& ecx) {
    // Acting in the bubble phase alone lets elements further in take the press first and keeps the
    // handler from running twice for one event.
    if (ecx.phase != orv_gui::Phase::Bubble || e.button != button) return;
    // The press that brought the window forward is not meant for the text under it.
    if (button == orv_gui::MouseButton::Left && e.first_activating) return;
    // The event is claimed before the place is known, so a press for which `make` finds nothing
    // still does not reach the elements around this one.
    ecx.stop_propagation();
    ecx.prevent_default();
    std::optional<Press> press = make(e.position);
    if (!press || !ecx.window || !ecx.app) return;
    // The makers know neither the table nor the button and leave both fields at default values, so
    // they must be filled in before the callback runs.
    press->in_table = in_table;
    press->button = button;
    (*on_press)(*press, button, *ecx.window, *ecx.app);
  };
}

// Each of the two listeners gets its own copy of `make`, so whatever a maker captures must be
// copyable; captured shared pointers still lead to the same objects.
orv_gui::Div with_listeners(orv_gui::Div target, const SharedPress& on_press, bool in_table, const MakePress& make) {
  return std::move(target)
      .on_mouse_down(press_listener(orv_gui::MouseButton::Left, on_press, in_table, make))
      .on_mouse_down(press_listener(orv_gui::MouseButton::Right, on_press, in_table, make));
}

orv_gui::AnyElement wrap(orv_gui::AnyElement element, const SharedPress& on_press, bool in_table, const MakePress& make) {
  if (!on_press) return element;
  return with_listeners(orv_gui::div().child(std::move(element)), on_press, in_table, make);
}

}  // namespace

// With a link over bytes 4 to 9, index 8 gives its URL and index 9 does not. Where links overlap,
// the first in the list wins.
std::optional<std::string> link_at(const tree::RichText& text, uint64_t index) {
  for (const tree::LinkSpan& l : text.links)
    if (l.start <= index && index < l.end) return l.url;
  return std::nullopt;
}

orv_gui::AnyElement press_area_text(orv_gui::AnyElement element, SharedPress on_press, bool in_table,
                                    std::shared_ptr<const tree::RichText> text,
                                    std::shared_ptr<const TextPlacement> placement) {
  return wrap(std::move(element), on_press, in_table, [text, placement](orv_gui::Point at) -> std::optional<Press> {
    std::optional<uint64_t> index = placement->index_at(at);
    if (!index) return std::nullopt;
    Press p{place::Text{*index, text}, link_at(*text, *index), std::nullopt, nullptr, false, {}};
    return p;
  });
}

orv_gui::AnyElement press_area_math_text(orv_gui::AnyElement element, SharedPress on_press, bool in_table,
                                         std::shared_ptr<const tree::RichText> text,
                                         std::shared_ptr<const MathPlacement> placement) {
  return wrap(std::move(element), on_press, in_table, [text, placement](orv_gui::Point at) -> std::optional<Press> {
    std::optional<uint64_t> shown = placement->text.index_at(at);
    if (!shown) return std::nullopt;
    // The placement counts bytes of the displayed text, in which a set formula is a run of
    // no-break spaces. The place and the links count bytes of the rich text, so the index is
    // mapped before either uses it.
    const uint64_t index = display_to_source(placement->spans, *shown);
    Press p{place::Text{index, text}, link_at(*text, index), std::nullopt, nullptr, false, {}};
    return p;
  });
}

orv_gui::AnyElement press_area_block_text(orv_gui::AnyElement element, SharedPress on_press, bool in_table,
                                          uint64_t content_start, std::shared_ptr<const std::string> text,
                                          bool source_set, std::shared_ptr<const TextPlacement> placement) {
  return wrap(std::move(element), on_press, in_table,
              [content_start, text, source_set, placement](orv_gui::Point at) -> std::optional<Press> {
                std::optional<uint64_t> index = placement->index_at(at);
                if (!index) return std::nullopt;
                // `index` counts from the start of `text`; `content_start` is carried beside it
                // and not added to it.
                Press p{place::Code{content_start, *index, text}, std::nullopt, std::nullopt, source_set ? text : nullptr,
                        false, {}};
                return p;
              });
}

orv_gui::AnyElement press_area_image(orv_gui::AnyElement element, SharedPress on_press, bool in_table, uint64_t offset,
                                     std::string alt, std::optional<std::string> link) {
  // An image is one place as a whole, so the pointer's position is ignored and there is a result
  // for every press.
  return wrap(std::move(element), on_press, in_table, [offset, alt = std::move(alt), link = std::move(link)](orv_gui::Point) {
    return std::optional<Press>(Press{place::Image{offset}, link, alt, nullptr, false, {}});
  });
}

orv_gui::AnyElement press_area_diagram(orv_gui::AnyElement element, SharedPress on_press, bool in_table,
                                       std::shared_ptr<const std::string> source) {
  // The place itself carries nothing, so the diagram's text travels in the press's source field.
  return wrap(std::move(element), on_press, in_table, [source = std::move(source)](orv_gui::Point) {
    return std::optional<Press>(Press{place::Diagram{}, std::nullopt, std::nullopt, source, false, {}});
  });
}

// A `Div` can take the listeners directly, so no wrapper comes between the cell and its parent. A
// press area inside the cell claims its press first, and the cell answers for the rest of its
// surface.
orv_gui::Div press_area_cell(orv_gui::Div cell, SharedPress on_press, bool in_table, CellAt at) {
  if (!on_press) return cell;
  return with_listeners(std::move(cell), on_press, in_table, [at](orv_gui::Point) {
    return std::optional<Press>(Press{place::Cell{at}, std::nullopt, std::nullopt, nullptr, false, {}});
  });
}

}  // namespace orv_tavu_component::documents::render
