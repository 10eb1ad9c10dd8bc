// `Changes`: a value's change counter kept as element state of its host, so a control that just
// appeared never animates and every later change starts exactly one run (the count goes into the
// animated ids).
#pragma once

#include <orv_gui/elements/element_context.hpp>

#include <cstdint>

namespace orv_tavu_component::motion {

template <typename T>
struct Changes {
  T value;
  std::uint64_t count = 0;

  // The count of changes of `value` seen under `id` in the host's id scope; 0 on first use.
  static std::uint64_t track(orv_gui::ElementContext& cx, const orv_gui::ElementId& id, const T& value) {
    return cx.with_id(id, [&] {
      Changes& c = cx.element_state<Changes>(orv_gui::StateLifetime::Frame, [&] { return Changes{value, 0}; });
      if (!(c.value == value)) {
        c.value = value;
        ++c.count;
      }
      return c.count;
    });
  }
};

}  // namespace orv_tavu_component::motion
