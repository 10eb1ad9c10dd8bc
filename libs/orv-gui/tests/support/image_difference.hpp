// The first pixel where two images differ, for tests that compare what was painted.
#pragma once

#include <QtGui/QImage>

#include <optional>
#include <string>

namespace orv_gui::testing {

// "x,y: a against b" at the first differing pixel, "sizes differ", or none.
inline std::optional<std::string> first_difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.pixel(x, y)) + " against " +
               std::to_string(b.pixel(x, y));
  return std::nullopt;
}

}  // namespace orv_gui::testing
