// A measured leaf for layout tests: words of fixed widths on lines of a fixed height, broken
// greedily between words, as text with fixed advances would be. It counts its calls.
#pragma once

#include <orv_gui/layout/layout.hpp>

#include <algorithm>
#include <limits>
#include <vector>

namespace orv_gui::testing {

class FakeMeasurer : public Measurer {
 public:
  FakeMeasurer(std::vector<float> words, float line, bool nowrap = false)
      : words_(std::move(words)), line_(line), nowrap_(nowrap) {}

  Size measure(std::optional<float> known_width, std::optional<float> known_height,
               AvailableSpace width, AvailableSpace) override {
    ++calls;
    float limit = std::numeric_limits<float>::infinity();
    if (known_width) limit = *known_width;
    else if (width.kind == AvailableSpace::Kind::Definite) limit = width.value;
    else if (width.kind == AvailableSpace::Kind::MinContent) limit = 0;
    if (nowrap_) limit = std::numeric_limits<float>::infinity();
    float widest = 0, current = 0;
    int lines = 0;
    bool line_open = false;
    for (float w : words_) {
      if (line_open && current + w > limit) {
        widest = std::max(widest, current);
        current = 0;
        line_open = false;
      }
      if (!line_open) ++lines;
      line_open = true;
      current += w;
    }
    widest = std::max(widest, current);
    Size s{known_width ? *known_width : widest, known_height ? *known_height : lines * line_};
    return s;
  }

  void set_words(std::vector<float> words) { words_ = std::move(words); }

  int calls = 0;

 private:
  std::vector<float> words_;
  float line_;
  bool nowrap_;
};

}  // namespace orv_gui::testing
