// Exporting and printing through the editor window: office::Export opens the panel, its button
// asks the save panel and the welcome document lands as HTML, text and PDF; office::Print sets the
// tab out in its work folder and hands the copy to the desk's print job.
#include "../desk/desk_fixture.hpp"

#include <orv_zivu/export/print.hpp>

namespace orv_zivu::test {
namespace {

// The path is only joined here, four folders up from the test data, so a wrong layout shows when
// the file is read and not when this constant is built.
const fs::path kWelcome = fs::path(ORV_ZIVU_TEST_DATA) / ".." / ".." / ".." / ".." / "examples" / "welcome.md";

// A file that cannot be opened reads as an empty string, so a prefix check on a missing export
// fails instead of throwing.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DeskExport : public DeskTest {
 protected:
  // The worker's path is set before the base's set-up runs and unset after the base's tear-down,
  // so it holds for as long as the base fixture is up.
  void SetUp() override {
    ::setenv("ORV_PDF_WORKER", ORV_PDF_WORKER_EXE, 1);
    DeskTest::SetUp();
  }
  void TearDown() override {
    DeskTest::TearDown();
    ::unsetenv("ORV_PDF_WORKER");
  }
  // Presses the panel's button as the pointer would.
  void press_go() {
    w->update([](Desk& d, Desk::Cx& dc) { exporting::export_folder(d, dc); });
  }
};

TEST_F(DeskExport, TheWelcomeDocumentThroughThePanelInThreeFormats) {
  const fs::path doc = write("docs/welcome.md", slurp(kWelcome));
  open_file(doc);
  struct Case {
    // The number choose_export_format takes: 0 leads to the .html name, 3 to .txt and 2 to .pdf.
    std::uint64_t segment;
    std::string file, starts;
    std::string suggested;
  };
  const std::vector<Case> cases = {
      {0, "welcome.html", "<!doctype html>", "welcome.html"},
      {3, "welcome.txt", "Welcome to Orv Zivu", "welcome.txt"},
      {2, "welcome.pdf", "%PDF-", "welcome.pdf"},
  };
  size_t done = 0;
  for (const auto& c : cases) {
    dispatch(office::Export{});
    ASSERT_NE(find("zivu-export"), nullptr);
    ASSERT_NE(find("zivu-export-format"), nullptr);
    ASSERT_NE(find("zivu-export-go"), nullptr);
    w->update([&](Desk& d, Desk::Cx& dc) { exporting::choose_export_format(d, c.segment, dc); });
    const fs::path out = root_ / "out" / c.file;
    fs::create_directories(out.parent_path());
    // Queued before the press, so the answer is there when the flow asks for a destination.
    w->desktop->push_answer(orv_gui::PanelAnswer::with_paths({out.string()}));
    press_go();
    EXPECT_EQ(find("zivu-export"), nullptr);
    // The log keeps the lines of earlier rounds, so the wait is for a running total: the third
    // export is done when three lines are there.
    ASSERT_TRUE(settle_until([&] { return count("zivu: exported ") == done + 1; })) << c.file;
    ++done;
    EXPECT_TRUE(slurp(out).starts_with(c.starts)) << c.file;
    ASSERT_FALSE(w->notices().empty());
    EXPECT_EQ(w->notices().back(), "Exported " + c.file);
    const auto panels = w->desktop->panels();
    ASSERT_EQ(panels.size(), done);
    // The panel starts in the document's own folder, even after an earlier round was saved to out.
    EXPECT_EQ(panels.back().save_options.directory, (root_ / "docs").string());
    EXPECT_EQ(panels.back().save_options.suggested_name, c.suggested);
  }
  // The document's own file is never a destination.
  dispatch(office::Export{});
  w->desktop->push_answer(orv_gui::PanelAnswer::with_paths({doc.string()}));
  press_go();
  // The last notice is still the one for welcome.pdf until the refusal arrives, so the wait
  // compares the text instead of accepting whatever notice is there.
  ASSERT_TRUE(settle_until([&] { return !w->notices().empty() && w->notices().back() == "The export failed: an open document is there"; }));
  EXPECT_EQ(slurp(doc), slurp(kWelcome));
}

TEST_F(DeskExport, PrintHandsTheTabsCopyToThePrintJob) {
  open_text("# Notes\n\nA page to print.\n");
  auto seen = std::make_shared<std::vector<std::pair<fs::path, std::string>>>();
  w->update([&](Desk& d, Desk::Cx&) {
    // Reads the first five bytes while the job runs, because the copy is gone once printing is
    // done, as the last check expects. The returned true is what the log line reports as printed.
    d.print_job = [seen](fs::path path, orv_gui::AsyncApp) -> orv_gui::Task<orv::Result<bool>> {
      seen->emplace_back(path, slurp(path).substr(0, 5));
      co_return true;
    };
  });
  dispatch(office::Print{});
  ASSERT_TRUE(settle_until([&] { return count("office: print done, printed true") == 1; }));
  ASSERT_EQ(seen->size(), 1u);
  EXPECT_EQ(seen->front().second, "%PDF-");
  EXPECT_EQ(seen->front().first.parent_path(), w->state().office.current_tab()->work_folder);
  EXPECT_FALSE(fs::exists(seen->front().first));
}

}  // namespace
}  // namespace orv_zivu::test
