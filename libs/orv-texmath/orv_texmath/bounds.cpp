/*
 * Scans SVG text for path, rect and line tags by plain string search and grows one Extent by the
 * points each tag gives. attr cuts a quoted value out of a tag, numbers flattens path data or a
 * matrix into a list, and svg_bounds maps path points through the matrix before adding them.
 */
#include <orv_texmath/bounds.hpp>

#include <fmt/core.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace orv_texmath {
namespace {

struct Extent {
  // The limits start inverted so that the first point sets all four; with no point x0 stays above
  // x1, which svg_bounds tests at its end.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
};

// The value of an attribute inside one tag, or none.
std::optional<std::string_view> attr(std::string_view tag, std::string_view name) {
  std::size_t at = 0;
  while ((at = tag.find(name, at)) != std::string_view::npos) {
    // A name counts only after a space or newline, so d is not found in id="a", nor width in
    // stroke-width="2".
    const bool starts = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\n');
    const std::size_t eq = at + name.size();
    if (starts && eq + 1 < tag.size() && tag[eq] == '=' && tag[eq + 1] == '"') {
      const std::size_t end = tag.find('"', eq + 2);
      if (end == std::string_view::npos) return std::nullopt;
      return tag.substr(eq + 2, end - eq - 2);
    }
    at = eq;
  }
  return std::nullopt;
}

std::vector<double> numbers(std::string_view s) {
  std::vector<double> out;
  std::string buf(s);
  const char* p = buf.c_str();
  while (*p) {
    // Command letters and separators are skipped, and a sign can start the next number: M1-2L3 4
    // gives 1, -2, 3, 4.
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
      char* end = nullptr;
      out.push_back(std::strtod(p, &end));
      if (end == p) break;
      p = end;
    } else {
      ++p;
    }
  }
  return out;
}

}  // namespace

Outcome<Bounds> svg_bounds(std::string_view svg) {
  Extent e;
  std::size_t at = 0;
  while ((at = svg.find('<', at)) != std::string_view::npos) {
    const std::size_t end = svg.find('>', at);
    if (end == std::string_view::npos) return tl::unexpected(Failure{"the svg has an unclosed tag", at});
    const std::string_view tag = svg.substr(at, end - at);
    at = end;
    auto num = [&](std::string_view n) {
      auto v = attr(tag, n);
      return v ? std::strtod(std::string(*v).c_str(), nullptr) : 0.0;
    };
    if (tag.rfind("<path", 0) == 0) {
      double m[6] = {1, 0, 0, 1, 0, 0};
      if (auto t = attr(tag, "transform")) {
        auto v = numbers(*t);
        if (v.size() != 6) return tl::unexpected(Failure{"a path has a transform that is not a matrix", at});
        for (int i = 0; i < 6; ++i) m[i] = v[std::size_t(i)];
      }
      auto d = attr(tag, "d");
      if (!d) continue;
      auto v = numbers(*d);
      // Pairs fit commands made of whole points. Curve control points count too, so the box can
      // exceed the ink. Matrix 0.01 0 0 -0.01 5 7 takes (100, 200) to (6, 5).
      for (std::size_t i = 0; i + 1 < v.size(); i += 2)
        e.add(m[0] * v[i] + m[2] * v[i + 1] + m[4], m[1] * v[i] + m[3] * v[i + 1] + m[5]);
    } else if (tag.rfind("<rect", 0) == 0) {
      const double x = num("x"), y = num("y");
      e.add(x, y);
      e.add(x + num("width"), y + num("height"));
    } else if (tag.rfind("<line", 0) == 0) {
      // Half the stroke is added on both axes: a line from (0, 0) to (10, 0) of width 2 covers x
      // -1 to 11 and y -1 to 1.
      const double half = num("stroke-width") / 2;
      for (double x : {num("x1"), num("x2")})
        for (double y : {num("y1"), num("y2")}) {
          e.add(x - half, y - half);
          e.add(x + half, y + half);
        }
    }
  }
  if (!(e.x0 <= e.x1)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return Bounds{nan, nan, nan, nan};
  }
  return Bounds{e.x0, e.y0, e.x1 - e.x0, e.y1 - e.y0};
}

}  // namespace orv_texmath
