// The report notices of a copy: one per kind of trouble, in the window's order, with their lists.
#include <orv_zivu/copy/report.hpp>

#include <fmt/format.h>

#include <gtest/gtest.h>

namespace orv_zivu::copy {
namespace {

using features::NoticeKind;
using features::NoticeRequest;

TEST(CopyReport, OneNoticePerKindOfTrouble) {
  auto formula = [](const output::FormulaNote& f) { return fmt::format("line {}, {}", f.line, f.message); };
  output::HtmlOutput clean;
  EXPECT_TRUE(report_notices(clean, formula).empty());

  output::HtmlOutput troubled;
  troubled.formulas = {{4, "unknown \\frob"}, {0, "no end"}};
  troubled.diagrams = {3, 12};
  troubled.missing = {"a.png", "", "b c.png"};  // an empty alt text stays a list item of its own
  EXPECT_EQ(report_notices(troubled, formula),
            (std::vector<NoticeRequest>{
                {NoticeKind::Warning, "zivu.export.missing", {{"list", "a.png, , b c.png"}}},
                {NoticeKind::Warning, "zivu.export.diagrams", {{"list", "3, 12"}}},
                {NoticeKind::Warning, "zivu.export.formulas", {{"list", "line 4, unknown \\frob; line 0, no end"}}},
            }));

  output::HtmlOutput one;
  one.diagrams = {7};
  EXPECT_EQ(report_notices(one, formula),
            (std::vector<NoticeRequest>{{NoticeKind::Warning, "zivu.export.diagrams", {{"list", "7"}}}}));
}

}  // namespace
}  // namespace orv_zivu::copy
