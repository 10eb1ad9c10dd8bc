// `MathText`: a rich text with inline TeX formulas set into its lines. Each formula laid out gets
// a run of no-break spaces as wide as it is, so line breaking treats it as one word, and is painted
// centred over that run; one that cannot be set keeps its TeX followed by the reason in `danger`,
// and one whose layout has not arrived yet stays as TeX.
#pragma once

#include <orv_tavu_component/documents/render/formula_spans.hpp>
#include <orv_tavu_component/documents/render/hit_points.hpp>
#include <orv_tavu_component/documents/render/render_context.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/scene/scene.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::render {

// Log lines of formulas in text use this target.
inline constexpr std::string_view math_log_target = "orv_tavu_component::documents::render::math_text";

// One formula that was laid out: its picture, size in px and its run of no-break spaces.
struct FormulaPlacement {
  std::shared_ptr<const orv_gui::RgbaImage> image;
  float width = 0;
  float height = 0;
  size_t start = 0;  // bytes of the run in the display text
  size_t end = 0;
};

// The no-break spaces that reserve room for a formula w px wide when one is w0 px wide.
size_t placeholder_count(float w, float w0);

// Where a formula's run lands: its bounds relative to the text's corner, or none when the layout
// cannot place either end of the run.
std::optional<orv_gui::Bounds> formula_bounds(const orv_gui::WrappedText& text, const FormulaPlacement& f, float w0);

class MathText : public orv_gui::Element {
 public:
  MathText(orv_gui::ElementId id, std::shared_ptr<const tree::RichText> text, std::optional<orv_gui::ElementId> link_id,
           std::shared_ptr<const LinkCallback> on_link);
  ~MathText() override;
  MathText(MathText&&) noexcept;
  MathText& operator=(MathText&&) noexcept;

  // Press listeners read the display text's layout and the spans from here.
  MathText&& placement(std::shared_ptr<MathPlacement> sink) &&;

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override;
  void paint(orv_gui::ElementContext& cx) override;

  // This frame's layout, for tests.
  const std::string& display_text() const;
  const std::vector<FormulaSpan>& spans() const;
  const std::vector<FormulaPlacement>& placements() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace orv_tavu_component::documents::render
