// The library's action types: names, registration, and equality of unit actions built from data.
#include <orv_tavu_component/actions.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orv_tavu_component::actions {
namespace {

// Registers the actions before each test, since build looks names up in the global registry.
class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override { register_actions(); }
  // A failed build is recorded as a non-fatal failure and yields an empty action, so loops over
  // many names go on and report the rest.
  static orv_gui::BoxedAction build(std::string_view name, std::string_view json) {
    auto a = orv_gui::ActionRegistry::global().build(name, json);
    EXPECT_TRUE(a) << name << " " << json;
    return a ? *a : orv_gui::BoxedAction();
  }
};

TEST_F(ActionsTest, FamiliesHoldTheirMembersUnderUniqueRegisteredNames) {
  // Both the order and the counts are compared, so adding an action or a family means changing
  // this table.
  const std::pair<std::string_view, size_t> sizes[] = {{"orv", 2},           {"orv_input", 29},
                                                       {"orv_editor", 42},   {"markdown_document", 5},
                                                       {"orv_rich_text", 3}, {"orv_terminal", 8}};
  auto families = action_families();
  ASSERT_EQ(families.size(), std::size(sizes));
  std::set<std::string_view> seen;
  for (size_t i = 0; i < families.size(); ++i) {
    EXPECT_EQ(families[i].ns, sizes[i].first);
    EXPECT_EQ(families[i].names.size(), sizes[i].second) << families[i].ns;
    for (std::string_view name : families[i].names) {
      // The "::" belongs to the prefix: without it, names of orv_input would also pass as members
      // of orv.
      EXPECT_TRUE(name.starts_with(std::string(families[i].ns) + "::")) << name;
      // The set spans all families, so insert also fails for a name repeated in another family.
      EXPECT_TRUE(seen.insert(name).second) << name;
      auto a = build(name, "null");
      EXPECT_EQ(a.name(), name);
    }
  }
  EXPECT_TRUE(seen.contains("orv_input::ShowCharacterPalette"));
  EXPECT_TRUE(seen.contains("orv_editor::DeleteLineLeft"));
  // Registering twice is harmless.
  register_actions();
}

TEST_F(ActionsTest, DataIsIgnoredSoEveryValueOfATypeIsEqual) {
  for (std::string_view name : {"orv_editor::Fold", "orv::FocusPrev", "orv_terminal::SendTab"}) {
    orv_gui::BoxedAction from_null = build(name, "null");
    orv_gui::BoxedAction from_object = build(name, "{}");
    // A number is no sensible payload for an action without fields, yet it must build and compare
    // equal to the one from null.
    orv_gui::BoxedAction from_number = build(name, "42");
    EXPECT_EQ(from_null, from_object) << name;
    EXPECT_EQ(from_object, from_number) << name;
    orv_gui::BoxedAction copy = from_number;
    EXPECT_EQ(copy, from_null) << name;
  }
}

TEST_F(ActionsTest, SameShortNamesOfOtherFamiliesDiffer) {
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"orv_input::Undo", "orv_editor::Undo"},
      {"orv_editor::Undo", "markdown_document::Undo"},
      {"markdown_document::Paste", "orv_input::Paste"},
      {"orv_terminal::Copy", "orv_editor::Copy"},
      {"orv_terminal::Copy", "orv_input::Copy"},
  };
  // Equality has to look at the action's type: these pairs share the part after "::" and carry no
  // data that could tell them apart.
  for (auto [a, b] : pairs) {
    EXPECT_FALSE(build(a, "null") == build(b, "null")) << a << " " << b;
  }
  // as gives null for a type other than the one held. The boxed action is a temporary that ends
  // with this statement, so the pointer is tested here and not kept.
  EXPECT_NE(build("orv_input::Undo", "null").as<input::Undo>(), nullptr);
  EXPECT_EQ(build("orv_input::Undo", "null").as<editor::Undo>(), nullptr);
}

}  // namespace
}  // namespace orv_tavu_component::actions
