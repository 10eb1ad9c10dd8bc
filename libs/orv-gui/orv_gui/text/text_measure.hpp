// Text leaves for the layout: a text in one resolved text style (or with its own runs), measured
// through the cached text system as the layout's Measurer.
#pragma once

#include <orv_gui/layout/layout.hpp>
#include <orv_gui/text/text_layout.hpp>

namespace orv_gui {

// The font of a resolved text style, and one run of it over a whole text.
FontSpec font_for(const TextStyle& style);
std::vector<TextRun> runs_for(std::string_view text, const TextStyle& style);
WrapOptions wrap_options_for(const TextStyle& style);

class TextMeasurer final : public Measurer {
 public:
  // `runs` empty: one run in the style's font.
  TextMeasurer(TextLayouts& layouts, std::string text, TextStyle style, std::vector<TextRun> runs = {});

  // Wraps at the known width, else at a definite available width; max-content does not wrap and
  // min-content takes the widest word. A no-wrap or truncating style keeps one line, at most as
  // wide as the space. A text that cannot be measured takes no width and one line, and its error
  // is kept and logged once.
  Size measure(std::optional<float> known_width, std::optional<float> known_height, AvailableSpace width,
               AvailableSpace height) override;

  bool measures_like(const Measurer& other) const override;

  const std::optional<orv::Error>& last_error() const { return error_; }

 private:
  // A size found for a width question; the known height only replaces the height found.
  struct Answer {
    std::optional<float> known_width;
    AvailableSpace width;
    Size size;
  };
  // Few widths are asked of one leaf (max- and min-content, a width or two the layout fixed).
  static constexpr size_t kAnswers = 6;

  Size find_size(std::optional<float> known_width, AvailableSpace width);
  // The widest cluster: the min-content width of a text that may wrap anywhere.
  orv::Result<float> widest_cluster(const ShapeOptions& shape);

  TextLayouts& layouts_;
  std::string text_;
  TextStyle style_;
  std::vector<TextRun> runs_;
  std::optional<orv::Error> error_;
  // The layout asks a leaf the same width under several heights and flex passes, and the text is
  // the same each time: its answers are kept rather than looked up through the text caches again.
  std::vector<Answer> answers_;
  size_t next_answer_ = 0;
};

}  // namespace orv_gui
