// Shaping and wrapping with the platform's text system over pinned fonts.
#include "text_fonts_fixture.hpp"

#include <orv_gui/text_utf16.hpp>

#include <fstream>
#include <iterator>

namespace orv_gui {
namespace {

using testing::one_run;
using testing::pinned_text_system;

// Shapes the whole text as one run. The defaults let callers pass only the text, and shaping
// errors are reported here with the error's own text.
std::shared_ptr<const ShapedLine> shape(std::string_view text, float size = 16, std::string family = "DejaVu Sans") {
  auto runs = one_run(text, std::move(family));
  auto r = pinned_text_system().shape_line(text, runs, ShapeOptions{size, std::nullopt});
  EXPECT_TRUE(r) << r.error().text();
  return std::make_shared<const ShapedLine>(std::move(*r));
}

TEST(TextShape, Probe) {
  // The samples mix characters of one to four UTF-8 bytes, and the last is a base letter followed
  // by a combining mark.
  for (std::string_view t : {"m", "mm", "Hello", "中", "中文字", "ab中文", "😀", "a😀b", "e\u0301"}) {
    auto s = shape(t);
    fmt::print("{:?} w={} a={} d={} runs={} stops={}\n", std::string(t), s->width, s->ascent, s->descent, s->runs.size(), s->stops.size());
  }
}

}  // namespace
}  // namespace orv_gui
