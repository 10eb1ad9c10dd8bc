// Places of bytes and bytes of places: line feeds alone break lines, characters count once.
#include <orv_tavu_component/documents/document/places.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_tavu_component::documents::document {
namespace {

TEST(Places, BothWays) {
  struct Case {
    std::string text;
    size_t byte;
    Place place;
  };
  const std::vector<Case> cases = {
      {"abc", 0, {0, 0}},          {"ab\ncd", 3, {1, 0}},      {"a\r\nb", 4, {1, 1}},
      {"a\rb", 3, {0, 3}},         {"中文\n😀x", 11, {1, 1}},  {"x\n\n", 3, {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(place_of_byte(c.text, c.byte), c.place);
    EXPECT_EQ(byte_of_place(c.text, c.place), c.byte);
  }
}

TEST(Places, PlacesPastTheTextStopAtItsEdges) {
  EXPECT_EQ(byte_of_place("ab\ncd", {9, 0}), 3u);
  EXPECT_EQ(byte_of_place("ab\ncd", {0, 9}), 2u);
  // The carriage return counts as a character of its line, so the edge is byte 3.
  EXPECT_EQ(byte_of_place("ab\r\ncd", {0, 9}), 3u);
  EXPECT_EQ(line_start_byte("a\nb\nc", 2), 4u);
}

}  // namespace
}  // namespace orv_tavu_component::documents::document
