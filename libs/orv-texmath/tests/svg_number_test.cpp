// Numbers in the written SVG: three decimals at most, no trailing zeros, no negative zero.
#include <orv_texmath/svg.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(SvgNumber, ShortestFormWithThreeDecimals) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0"},
      {3, "3"},
      {-3, "-3"},
      {1.5, "1.5"},
      {-0.25, "-0.25"},
      {0.05, "0.05"},
      {0.001, "0.001"},
      {-12.3456, "-12.346"},
      {9.9996, "10"},
      {0.0004, "0"},
      {-0.0004, "0"},
      {1000, "1000"},
      {-1000.0101, "-1000.01"},
      {123456789012.5, "123456789012.5"},
      {1e16, "10000000000000000"},
      {-1e16, "-10000000000000000"},
      {std::nan(""), "0"},
      {INFINITY, "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(orv_texmath::svg_number(value), text) << value;
}

}  // namespace
