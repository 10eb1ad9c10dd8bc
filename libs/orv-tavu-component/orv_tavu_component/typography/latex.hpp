// `Latex`: one TeX formula drawn as a picture of its natural size. The picture is made by a
// background load keyed by everything that changes its pixels and held while any element shows
// it; until it arrives the element keeps the line's height, and a formula that cannot be set shows
// the reason and its source instead.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_tavu_component/typography/math.hpp>

#include <orv_gui/assets/asset_cache.hpp>
#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace orv_tavu_component::typography::math {

// The asset loader of formulas: a failure to set one is a value too, so every element showing
// the same broken formula shares its one answer.
struct TypesetLoader {
  struct Key {
    FormulaKey formula;
    friend bool operator<(const Key& a, const Key& b);
    friend bool operator==(const Key& a, const Key& b) { return a.formula == b.formula; }
  };
  using Value = FormulaOutcome<RenderedFormula>;
  static auto job(orv_gui::App&, const Key& key) {
    return [key]() -> orv::Result<Value> { return Typesetter::load(key.formula); };
  }
};

// The text size of step 0..7 in px: 11, 12, 13, 14, 16, 20, 24, 32.
float latex_size_px(std::uint8_t size);

// The held-asset key of a formula rendering.
std::string formula_held_key(const FormulaKey& key);

class Latex : public primitives::Composed {
 public:
  Latex(orv_gui::ElementId id, std::shared_ptr<const std::string> tex) : tex_(std::move(tex)), id_(std::move(id)) {}
  Latex(orv_gui::ElementId id, std::string tex) : Latex(std::move(id), std::make_shared<const std::string>(std::move(tex))) {}

  Latex&& size(std::uint8_t step) && {
    size_ = step;
    return std::move(*this);
  }
  Latex&& display(bool on) && {
    display_ = on;
    return std::move(*this);
  }

  // The failure view: the message (with " at " and the position) in `danger`, the source below
  // it in the code font.
  static orv_gui::AnyElement fallback(const orv_gui::App& cx, const FormulaFailure& failure, const std::string& tex);


 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  std::shared_ptr<const std::string> tex_;
  orv_gui::ElementId id_;
  std::uint8_t size_ = 4;
  bool display_ = false;
};

}  // namespace orv_tavu_component::typography::math
