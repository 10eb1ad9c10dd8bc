// Printing in the real program, as a person would: a document opened from the command line, the
// print key pressed and the desktop's print dialog confirmed. The editor finds its worker beside
// itself, as `make run` starts it; the portal is handed a PDF that shows the document, and the
// tab's print copy is gone afterwards.
#include "editor_run.hpp"

#include "../support/pdf_look.hpp"

namespace orv_zivu::e2e {
namespace {

class PrintE2e : public EditorRun {};

TEST_F(PrintE2e, TheDialogGetsAPdfThatShowsTheDocument) {
  if (!testing::mutool_installed()) GTEST_SKIP() << "mutool is not installed";
  const fs::path doc = work() / "look.md";
  write_text(doc, testing::kLookDocument);

  HeldChildren held;
  orv::Command app = program("wait-for zivu-view-document\nkey secondary-p\n", {"look.md"});
  app.env_remove("ORV_PDF_WORKER");
  auto child = app.spawn();
  ASSERT_TRUE(child.has_value()) << child.error().text();
  held.push_back(std::move(*child));
  ASSERT_TRUE(wait_until([&] { return log().find("office: print done") != std::string::npos; })) << log();
  const std::string log = this->log();
  ASSERT_NE(log.find("office: print done, printed true"), std::string::npos) << log;
  EXPECT_NE(log.find("0 missing, 0 diagrams and 0 formulas as code"), std::string::npos) << "all of it drew\n" << log;

  const auto calls = portal().calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "PreparePrint");
  EXPECT_EQ(calls[1].method, "Print");
  const auto printed = portal().printed();
  ASSERT_EQ(printed.size(), 1u);
  ASSERT_TRUE(printed[0].starts_with("%PDF-")) << printed[0].substr(0, 100);
  const fs::path pdf = root() / "printed.pdf";
  write_text(pdf, printed[0]);
  testing::expect_pdf_shows_the_look_document(pdf, root());

  // The copy set out for printing goes once the portal has it.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    EXPECT_FALSE(it->path().filename().string().starts_with("print-")) << it->path();
  EXPECT_EQ(file_text(doc), testing::kLookDocument) << "printing never writes the document";
}

}  // namespace
}  // namespace orv_zivu::e2e
