// The document views' actions build by name from any data and are equal by type alone.
#include <orv_office/view_actions.hpp>

#include <gtest/gtest.h>

namespace orv_office {
namespace {

TEST(OfficeViewActions, BuildByNameIgnoringTheirData) {
  register_view_actions();
  register_view_actions();  // a second registration changes nothing
  auto& r = orv_gui::ActionRegistry::global();
  for (std::string_view name :
       {"lok_view::Cut", "lok_view::Copy", "lok_view::Paste", "lok_view::NextField", "lok_view::PreviousField"}) {
    SCOPED_TRACE(name);
    auto bare = r.build(name);
    auto with_data = r.build(name, R"({"anything": [1, 2]})");
    ASSERT_TRUE(bare) << bare.error().text();
    ASSERT_TRUE(with_data) << with_data.error().text();
    EXPECT_EQ(bare->name(), name);
    EXPECT_EQ(*bare, *with_data);
  }
  auto cut = r.build("lok_view::Cut");
  auto copy = r.build("lok_view::Copy");
  EXPECT_FALSE(*cut == *copy);
}

}  // namespace
}  // namespace orv_office
