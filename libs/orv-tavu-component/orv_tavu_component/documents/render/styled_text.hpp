// `StyledText`: a wrapped text in the inherited text style with highlights over byte ranges
// (colour, background, weight, slant, underline, strike; later ones win per property). Given an id
// and link ranges it is interactive: a left press and release inside one range opens that range's
// link. It can hand where it was placed to press listeners and take a fixed line height.
#pragma once

#include <orv_tavu_component/documents/render/text_placement.hpp>
#include <orv_tavu_component/documents/tree/display.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/input/input_events.hpp>
#include <orv_gui/style/style.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::render {

struct TextHighlight {
  std::optional<orv_gui::Hsla> color;
  std::optional<orv_gui::Hsla> background;
  std::optional<uint16_t> font_weight;
  std::optional<bool> italic;
  std::optional<orv_gui::Underline> underline;  // a colour left unset takes the text's
  std::optional<orv_gui::Strikethrough> strikethrough;
  bool operator==(const TextHighlight&) const = default;
};

struct HighlightRange {
  size_t start = 0;
  size_t end = 0;
  TextHighlight style;
  bool operator==(const HighlightRange&) const = default;
};

// Opens the link of a range that was pressed and released.
using OpenLink = std::function<void(const std::string& url, orv_gui::EventContext&)>;

class StyledText : public orv_gui::Element {
 public:
  StyledText(std::string text, std::vector<HighlightRange> highlights);
  ~StyledText() override;
  StyledText(StyledText&&) noexcept;
  StyledText& operator=(StyledText&&) noexcept;

  StyledText&& id(orv_gui::ElementId id) &&;
  // Clickable ranges; needs an id, under which the pressed range is kept between events.
  StyledText&& links(std::vector<tree::LinkSpan> links, OpenLink open) &&;
  StyledText&& placement(std::shared_ptr<TextPlacement> sink) &&;
  // Every line this high, in px, whatever the text style says.
  StyledText&& line_height(float px) &&;

  const std::string& text() const;

  orv_gui::LayoutId request_layout(orv_gui::ElementContext& cx) override;
  void prepaint(orv_gui::ElementContext& cx) override;
  void paint(orv_gui::ElementContext& cx) override;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace orv_tavu_component::documents::render
