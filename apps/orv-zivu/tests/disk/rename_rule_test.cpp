// The name rule of the rename dialog and the path a rename goes to.
#include <orv_zivu/features/rename.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orv_zivu::features {
namespace {

TEST(RenameRule, AnswersEachKindOfName) {
  struct Case {
    std::string name;
    std::optional<std::string_view> answer;
  };
  // fine stays an empty optional, which is the answer for an accepted name; the other two hold
  // message keys.
  const std::optional<std::string_view> fine, bad = "zivu.rename.bad", format = "zivu.rename.format";
  // Only the last extension counts, in any letter case, and ".md" alone has none. A separator
  // outranks a good extension, so "dir/notes.md" is bad. The length 9 keeps the NUL inside the
  // string; without it the name would end at "no" and answer format.
  const std::vector<Case> cases = {
      {"notes.md", fine},
      {"Notes.MD", fine},
      {"long.Markdown", fine},
      {"  spaced.md\t", fine},
      {"two.dots.md", fine},
      {"notes.txt", format},
      {"notes", format},
      {".md", format},
      {"notes.md.bak", format},
      {"notes.", format},
      {"", bad},
      {"   ", bad},
      {".", bad},
      {"..", bad},
      {" .. ", bad},
      {"dir/notes.md", bad},
      {"../notes.md", bad},
      {"dir\\notes.md", bad},
      {std::string("no\0tes.md", 9), bad},
  };
  for (const Case& c : cases) EXPECT_EQ(check_rename_name(c.name), c.answer) << "[" << c.name << "]";
}

TEST(RenameRule, TheFormatsArgumentListsBothExtensions) { EXPECT_EQ(rename_formats(), "md, .markdown"); }

TEST(RenameRule, TheNewPathStaysInTheFolder) {
  EXPECT_EQ(renamed_path("/d/x/old.md", trim_name("  new.md ")), std::filesystem::path("/d/x/new.md"));
  // An old path without a folder gives a bare name, not one at the root.
  EXPECT_EQ(renamed_path("old.md", "new.md"), std::filesystem::path("new.md"));
}

}  // namespace
}  // namespace orv_zivu::features
