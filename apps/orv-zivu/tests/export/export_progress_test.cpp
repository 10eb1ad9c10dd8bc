// A long export's progress and its cancel: the writers count what they draw into the export's
// progress, a cancelled export stops before the destination and leaves nothing of its own, and
// in a window the export shows after a second and its Cancel kills a PDF worker mid-page.
#include "export_fixture.hpp"
#include "worker_wrappers.hpp"

#include <orv_gui/runtime/hang_clock.hpp>
#include <orv_zivu/output/files.hpp>
#include <orv_zivu/output/progress.hpp>

#include <orv_pdf_engine/client.hpp>

#include <orv_gui/runtime/detail/app_state.hpp>

#include <algorithm>
#include <cerrno>

#include <signal.h>

namespace orv_zivu::export_test {
namespace {

using output::ExportStage;

// Every entry below `dir`, as paths relative to it.
std::vector<std::string> progress_test_entries(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    out.push_back(fs::relative(it->path(), dir).string());
  std::ranges::sort(out);
  return out;
}

TEST(ExportProgress, EachFormulaAndDiagramIsOneStepAndACancelDrawsNoMore) {
  struct Case {
    std::string what;
    std::string text;
    bool cancelled;
    std::uint64_t steps;
    size_t formula_notes;
  };
  const std::vector<Case> cases = {
      {"text alone", "# Title\n\nwords\n", false, 0, 0},
      {"inline and display formulas", "$a$ and $b_1$\n\n$$\nx^2\n$$\n", false, 3, 0},
      {"a diagram beside a formula", "$a$\n\n```mermaid\ngraph TD\nA-->B\n```\n", false, 2, 0},
      {"a formula that does not set still counts", "$\\frac{1}{$\n", false, 1, 1},
      {"cancelled: nothing drawn", "$a$ and $b$\n", true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orv::Progress progress;
    if (c.cancelled) progress.cancel();
    output::ExportProgressScope scope(&progress);
    output::begin_export_stage(ExportStage::Drawing);
    auto out = output::render_html(c.text, std::nullopt, output::PictureMode::embed());
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_EQ(progress.seen(), (orv::Progress::Seen{0, c.steps, 0}));
    EXPECT_EQ(out->formulas.size(), c.formula_notes);
  }
  // Outside an export's scope nothing is counted, and drawing goes on.
  auto plain = output::render_html("$a$\n", std::nullopt, output::PictureMode::embed());
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->formulas.empty());
}

class ExportCancelled : public ExportWindow {
 protected:
  output::ExportRequest request(const fs::path& destination) {
    output::ExportRequest r;
    r.destination = destination;
    r.temporary_base = folder / "work" / "tab-1";
    r.revision = 3;
    return r;
  }
};

// Cancelled before its last step, no format writes its destination: a file that was there keeps
// its bytes, none appears where there was none, and no picture folder, temporary or work folder
// stays.
TEST_F(ExportCancelled, NoFormatTouchesTheDestinationOrLeavesAnything) {
  const fs::path doc = write("doc/notes.md", "x");
  fs::copy_file(fs::path(ORV_ZIVU_TEST_DATA) / "output" / "red.png", doc.parent_path() / "red.png");
  const std::string text = "# Notes\n\n![r](red.png) $a$\n";
  for (ExportFormat format : {ExportFormat::Page, ExportFormat::Linked, ExportFormat::Pdf, ExportFormat::Text}) {
    for (bool existed : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, {}", output::export_format_name(format), existed ? "over a file" : "new file"));
      fs::remove_all(folder / "out");
      fs::remove_all(folder / "work");
      fs::create_directories(folder / "out");
      const fs::path destination = folder / "out" / "notes.out";
      if (existed) write("out/notes.out", "the old bytes\n");
      orv::Progress progress;
      progress.cancel();
      auto out = output::write_export_files(format, text, doc.parent_path(), request(destination), &progress);
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().text(), orv_pdf_engine::kCancelled);
      EXPECT_EQ(progress_test_entries(folder / "out"), existed ? std::vector<std::string>{"notes.out"}
                                                               : std::vector<std::string>{});
      if (existed) {
        EXPECT_EQ(slurp(destination), "the old bytes\n");
      }
      EXPECT_TRUE(progress_test_entries(folder / "work").empty() ||
                  progress_test_entries(folder / "work") == std::vector<std::string>{"tab-1"});
    }
  }
  EXPECT_EQ(logged("zivu: exported"), 0u);
}

class ExportProgressFlow : public ExportWindow {
 protected:
  // Runs the foreground (never the clock) until `done` holds; the export's job runs on the pool.
  template <typename F>
  bool foreground_until(F done) {
    orv_gui::HangClock hang;
    while (!done()) {
      if (hang.past(std::chrono::seconds(60))) return false;
      cx.run_ready_foreground();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Moves the virtual clock and fires what fell due, leaving the export's job running: the
  // context's own advance waits for every job, and this one waits on a stalled worker.
  void clock_forward(orv_gui::Duration d) {
    orv_gui::Scheduler& s = *cx.application().state()->scheduler;
    s.clock().set(s.now() + d);
    cx.run_ready_foreground();
    while (s.fire_next_due()) cx.run_ready_foreground();
  }
  const exporting::RunningExport* running() {
    const auto& list = state().running_exports.list;
    return list.empty() ? nullptr : &list.front();
  }
};

// A PDF whose pages take long: nothing shows for the first second, then the export with its
// stage; Cancel kills the worker while it sets the pages out, the export ends with the cancelled
// notice, the file that was there keeps its bytes and the work folder goes.
TEST_F(ExportProgressFlow, ASlowExportShowsAfterASecondAndItsCancelStopsTheWorker) {
  const fs::path bin = folder / "bin";
  fs::create_directories(bin);
  ScopedEnv stalled("ORV_PDF_WORKER", stalled_worker(bin).string());
  const auto id = open_tab("big.md", "# Big\n\n$a$ $b$ $c$\n");
  const fs::path out = write("out/big.pdf", "the old bytes\n");
  const orv_gui::AnyEntity view = view_of(id);
  update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) {
    exporting::export_panel_answer(d, orv_gui::PanelAnswer::with_paths({out.string()}), view, ExportFormat::Pdf, c);
  });
  ASSERT_NE(running(), nullptr);
  EXPECT_EQ(running()->name, "big.pdf");
  EXPECT_FALSE(running()->shown);
  ASSERT_TRUE(foreground_until([&] { return fs::exists(bin / "asked"); })) << "the page never reached the worker";
  EXPECT_EQ(running()->progress->seen().stage, static_cast<std::uint8_t>(ExportStage::Pages));

  clock_forward(exporting::kShowProgressAfter - std::chrono::milliseconds(1));
  EXPECT_FALSE(running()->shown) << "shown before a second passed";
  clock_forward(std::chrono::milliseconds(1));
  ASSERT_NE(running(), nullptr);
  EXPECT_TRUE(running()->shown);
  EXPECT_EQ(exporting::progress_line(cx.app(), *running()), "Exporting big.pdf: setting out the pages");
  EXPECT_EQ(exporting::shown_fraction(running()->progress->seen()), std::nullopt);

  const std::uint64_t export_id = running()->id;
  const size_t shown = toasts().size();
  update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) { exporting::cancel_export(d, export_id, c); });
  EXPECT_EQ(running(), nullptr) << "the strip goes with the cancel";
  ASSERT_TRUE(foreground_until([&] { return toasts().size() == shown + 1; }));
  EXPECT_EQ(toasts().back(), "The export of big.pdf was cancelled");
  EXPECT_EQ(tones().back(), orv_ui::shell::ToastTone::Info);
  // A second cancel of the ended export changes nothing.
  update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) { exporting::cancel_export(d, export_id, c); });
  cx.drain_until_idle();
  EXPECT_EQ(toasts().size(), shown + 1);

  EXPECT_EQ(slurp(out), "the old bytes\n");
  EXPECT_EQ(progress_test_entries(folder / "out"), std::vector<std::string>{"big.pdf"});
  const fs::path work = folder / "work" / fmt::format("tab-{}", id);
  EXPECT_TRUE(progress_test_entries(work).empty()) << progress_test_entries(work).front();
  // The worker was killed and reaped: its process is gone.
  const pid_t pid = std::stoi(slurp(bin / "pid"));
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(logged("zivu: exported"), 0u);
  EXPECT_EQ(logged("The export failed"), 0u);
}

// An export that ends within the second never shows and ends as it always did.
TEST_F(ExportProgressFlow, AQuickExportNeverShows) {
  const auto id = open_tab("quick.md", "# Quick\n");
  const fs::path out = folder / "out" / "quick.html";
  fs::create_directories(out.parent_path());
  const orv_gui::AnyEntity view = view_of(id);
  update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) {
    exporting::export_panel_answer(d, orv_gui::PanelAnswer::with_paths({out.string()}), view, ExportFormat::Page, c);
  });
  cx.drain_until_idle();
  EXPECT_EQ(running(), nullptr);
  EXPECT_EQ(toasts().back(), "Exported quick.html");
  // The delay's timer finds nothing to show.
  cx.advance_clock(exporting::kShowProgressAfter);
  EXPECT_EQ(running(), nullptr);
  EXPECT_EQ(toasts().size(), 1u);
}

}  // namespace
}  // namespace orv_zivu::export_test
