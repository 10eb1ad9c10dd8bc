// A long PDF export in the real program: a document of thousands of formulas exported over a file
// that is there. After a second the window draws the export's strip with its progress bar; its
// Cancel ends the export with the cancelled notice, the worker is gone, the file keeps its bytes
// and nothing of the export stays.
#include "editor_run.hpp"

#include <orv/env.hpp>
#include <orv/file_io.hpp>

namespace orv_zivu::e2e {
namespace {

// Whether a process runs the program `exe` from the folder `cwd`.
bool progress_e2e_runs_from(const fs::path& exe, const fs::path& cwd) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::error_code pe;
    if (fs::read_symlink(e.path() / "exe", pe) == exe && fs::read_symlink(e.path() / "cwd", pe) == cwd) return true;
  }
  return false;
}

class ExportProgressE2e : public EditorRun {};

TEST_F(ExportProgressE2e, ALongExportShowsItsProgressAndCancelLeavesTheFileAsItWas) {
  std::string big = "# Many formulas\n\n";
  for (int i = 0; i < 3000; ++i) big += fmt::format("Line {}: $x_{{{}}}^2 + \\frac{{a}}{{b_{{{}}}}}$\n\n", i, i, i);
  const fs::path doc = work() / "big.md";
  write_text(doc, big);
  const fs::path out = root() / "out";
  const fs::path destination = out / "big.pdf";
  write_text(destination, "the old bytes\n");
  portal().script({0, {"file://" + destination.string()}});
  const fs::path shot = root() / "progress.png";

  Ran r = run("wait-for zivu-view-document\n"
              "key secondary-e\n"
              "wait-for zivu-export\n"
              "click zivu-export-format>segment:2\n"
              "wait-parked\n"
              "click zivu-export-go\n"
              "wait-gone zivu-export\n"
              "wait-for zivu-export-progress-1-bar\n"
              "wait-text zivu-export-progress-1 Exporting big.pdf\n"
              "shot " + shot.string() + "\n"
              "click zivu-export-progress-1/action\n"
              "wait-gone zivu-export-progress-1\n"
              "wait-text toast-viewport The export of big.pdf was cancelled\n" +
                  dump_line("ended") + "quit\n",
              {"big.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;

  // The strip was drawn: the shot holds the window with it.
  auto png = orv::read_file(shot);
  ASSERT_TRUE(png.has_value());
  EXPECT_GT(png->size(), 1000u);
  if (auto keep = orv::env_var_text("ORV_ZIVU_E2E_SHOTS")) fs::copy_file(shot, fs::path(*keep) / "export-progress.png", fs::copy_options::overwrite_existing);

  EXPECT_NE(r.log.find("zivu: export 1 cancelled"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("zivu: exported "), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("The export failed"), std::string::npos) << r.log;
  EXPECT_EQ(file_text(destination), "the old bytes\n");
  EXPECT_EQ(file_text(doc), big);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"big.pdf"});
  // No work folder of the export stays anywhere in the run's folders.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root(), ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    EXPECT_FALSE(it->is_directory() && it->path().filename().string().starts_with("pdf-")) << it->path();
  // The worker went with the cancel, not with the program.
  EXPECT_FALSE(progress_e2e_runs_from(fs::path(ORV_PDF_WORKER_EXE), work()));
}

}  // namespace
}  // namespace orv_zivu::e2e
