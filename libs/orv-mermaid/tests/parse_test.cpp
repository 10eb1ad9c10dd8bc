#include <orv_mermaid/parse.hpp>

#include <gtest/gtest.h>

using namespace orv_mermaid;

TEST(Parse, UnsupportedKindIsNamed) {
  auto r = parse_diagram("mindmap\n  root");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "diagram kind mindmap is not supported");
}
