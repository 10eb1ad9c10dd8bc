// `ScrollShadow`: an overlay over a scrolled region that darkens its top edge while content lies
// above it and its bottom edge while content lies below, in the current theme mode's preset.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>
#include <orv_tavu_component/theme/gui_color.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/scroll.hpp>

#include <array>

namespace orv_tavu_component::layout::scroll_aids {

inline constexpr std::array<theme::ShadowLayer, 2> light_edge_shadow{{{1, 2, 0.04f}, {6, 16, 0.08f}}};
inline constexpr std::array<theme::ShadowLayer, 2> dark_edge_shadow{{{2, 4, 0.30f}, {8, 24, 0.45f}}};

class ScrollShadow : public primitives::Composed {
 public:
  explicit ScrollShadow(orv_gui::ScrollHandle handle) : handle_(std::move(handle)) {}

  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ScrollHandle handle_;
};

}  // namespace orv_tavu_component::layout::scroll_aids
