// Printing and export results handed back to the desk: notices, the print job, the removal of
// the print copy, and results that arrive after the window closed.
#include "office_fixture.hpp"

#include <orv_office/results.hpp>

#include <fstream>

namespace orv_office::testing {
namespace {

namespace stdfs = std::filesystem;
using Tone = orv_ui::shell::ToastTone;

// Gives each test an empty folder for print copies and a way to hand a result to the desk. The
// root is not attached here, so each test calls attach_root itself before it expects toasts.
class OfficeResults : public OfficeWindow {
 protected:
  void SetUp() override {
    OfficeWindow::SetUp();
    dir = stdfs::temp_directory_path() / ("orv-office-results-" + std::to_string(::getpid()));
    stdfs::remove_all(dir);
    stdfs::create_directories(dir);
  }
  void TearDown() override {
    stdfs::remove_all(dir);
    OfficeWindow::TearDown();
  }
  stdfs::path write_copy(std::string name) {
    stdfs::path p = dir / name;
    std::ofstream(p) << "%PDF-1.7\n";
    return p;
  }
  // Whatever print_copy_ready does at once has happened when this returns. The print job goes on
  // in later drains, which lets a test look at the time between the two.
  void ready(orv::Result<PrintCopy> copy, PrintJob job) {
    desk->update(cx.app(), [&](TestDesk& d, orv_gui::Context<TestDesk>& c) { print_copy_ready(d, std::move(copy), job, c); });
  }
  stdfs::path dir;
};

// A print job that answers after a second on the framework clock.
PrintJob answering(orv::Result<bool> answer, std::shared_ptr<std::vector<std::string>> asked) {
  // The captures live in the closure and not in the coroutine frame, so the job object must
  // outlive the wait: answer is read from it after the timer. The path and the app handle are
  // taken by value and are kept in the frame.
  return [answer, asked](stdfs::path path, orv_gui::AsyncApp a) -> orv_gui::Task<orv::Result<bool>> {
    // The name is noted before the wait, so a test can tell that the job was started while its
    // answer is still outstanding.
    asked->push_back(path.filename().string());
    // The timer follows the framework clock, so draining alone does not finish the job. A test has
    // to call advance_clock, and no real second passes.
    auto later = a.timer(std::chrono::seconds(1));
    co_await later;
    co_return answer;
  };
}

TEST_F(OfficeResults, AFailedPrintCopyShowsOneFailureNotice) {
  attach_root();
  auto asked = std::make_shared<std::vector<std::string>>();
  // The job would answer true if it were asked. The empty list below shows that a failed copy
  // never gets as far as the job.
  ready(orv::fail(orv::ErrorKind::Other, "the pdf worker ended"), answering(true, asked));
  cx.drain_until_idle();
  EXPECT_TRUE(asked->empty());
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].text, "Printing failed: the pdf worker ended");
  EXPECT_EQ(toasts()[0].tone, Tone::Danger);
}

TEST_F(OfficeResults, APrintRemovesItsCopyWhateverTheAnswer) {
  attach_root();
  // The logged text must occur exactly once, and shown lists only the toasts that this case adds.
  struct Case {
    std::string name;
    orv::Result<bool> answer;
    std::string logged;
    std::vector<std::string> shown;
  };
  std::vector<Case> cases;
  cases.push_back({"printed", true, "office: print done, printed true", {}});
  // A cancelled dialog is an answer of false and not an error, so it is logged like a finished
  // print and shows no toast. Only the failed job tells the user.
  cases.push_back({"dialog cancelled", false, "office: print done, printed false", {}});
  cases.push_back({"job failed", orv::fail(orv::ErrorKind::Other, "no printer"), "orv-zivu: Printing failed: no printer",
                   {"Printing failed: no printer"}});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Toasts from earlier cases stay in the list, so the new ones are those from this index on.
    size_t before = toasts().size();
    auto asked = std::make_shared<std::vector<std::string>>();
    std::vector<std::string> order;
    stdfs::path copy = write_copy(c.name + ".pdf");
    // The report holds order by reference, which works because it runs inside ready, before the
    // loop body ends.
    ready(PrintCopy{copy, [&](const Office&, orv_gui::App&) { order.push_back("report"); }}, answering(c.answer, asked));
    order.push_back("after ready");
    cx.drain_until_idle();
    EXPECT_EQ(order, (std::vector<std::string>{"report", "after ready"}));  // the report comes first
    EXPECT_EQ(*asked, std::vector<std::string>{c.name + ".pdf"});
    EXPECT_TRUE(stdfs::exists(copy));  // the dialog is still open
    // This is the second the job waits for. Only once the job has answered may the copy go, since
    // the dialog may still need the file before that.
    cx.advance_clock(std::chrono::seconds(1));
    cx.drain_until_idle();
    EXPECT_FALSE(stdfs::exists(copy));
    EXPECT_EQ(count_logged(c.logged), 1u);
    std::vector<std::string> shown;
    for (size_t i = before; i < toasts().size(); ++i) shown.push_back(toasts()[i].text);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(OfficeResults, APrintCopyThatCannotGoIsLoggedAndStays) {
  attach_root();
  stdfs::path copy = dir / "copy.pdf";
  stdfs::create_directories(copy / "inside");  // a folder with content cannot be removed as a file
  auto asked = std::make_shared<std::vector<std::string>>();
  // The report is left empty here, so printing must also work without one to call.
  ready(PrintCopy{copy, {}}, answering(true, asked));
  cx.drain_until_idle();
  cx.advance_clock(std::chrono::seconds(1));
  cx.drain_until_idle();
  EXPECT_TRUE(stdfs::exists(copy));
  EXPECT_EQ(count_logged("ERROR orv_office] office: the print copy " + copy.string() + " stays: directory not empty"), 1u);
  // Failing to remove the copy does not change the outcome of the print: it is still logged as
  // done, and the user sees no toast about the leftover.
  EXPECT_EQ(count_logged("office: print done, printed true"), 1u);
  EXPECT_TRUE(toasts().empty());
}

// The window goes while the job waits for its timer. The copy must still be removed, and the
// failure has no window left to show it.
TEST_F(OfficeResults, APrintFailureAfterTheWindowClosedIsOnlyLogged) {
  attach_root();
  auto asked = std::make_shared<std::vector<std::string>>();
  stdfs::path copy = write_copy("late.pdf");
  ready(PrintCopy{copy, {}}, answering(orv::fail(orv::ErrorKind::Other, "no printer"), asked));
  cx.drain_until_idle();
  window->remove();
  cx.drain_until_idle();
  cx.advance_clock(std::chrono::seconds(1));
  cx.drain_until_idle();
  EXPECT_FALSE(stdfs::exists(copy));
  // The logged reason is the missing window and not the job's own "no printer".
  EXPECT_EQ(count_logged("ERROR orv_office] office: printing failed after its window closed: window not found"), 1u);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(OfficeResults, AnExportEndsInOneNotice) {
  attach_root();
  struct Case {
    std::string name;
    orv::Result<ExportOutput> result;
    Shown want;
  };
  std::vector<Case> cases;
  // For this kind of error the message is the name of the folder, and the notice builds its
  // sentence around it. Other kinds get the general text with the message at the end.
  cases.push_back({"pictures folder taken", orv::fail(orv::ErrorKind::AlreadyExists, "notes_files"),
                   {"notes_files is already there; the pictures need that folder.", Tone::Danger, std::chrono::seconds(5)}});
  cases.push_back({"any other failure", orv::fail(orv::ErrorKind::PermissionDenied, "/out/notes.html: permission denied"),
                   {"The export failed: /out/notes.html: permission denied", Tone::Danger, std::chrono::seconds(5)}});
  cases.push_back({"done", ExportOutput{"/out/notes.html", {}}, {"Exported notes.html", Tone::Success, std::chrono::seconds(5)}});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = toasts().size();
    update([&](Office& o, auto& cc) { export_done(o, std::move(c.result), cc); });
    // This stops the test when no toast was added, since back would otherwise compare the toast of
    // the case before.
    ASSERT_EQ(toasts().size(), before + 1);
    EXPECT_EQ(toasts().back(), c.want);
  }
  EXPECT_EQ(count_logged("INFO  orv_office] orv-zivu: Exported notes.html"), 1u);
  // Only the success toast carries an action, and it opens the file.
  const auto& entries = root->read(cx.app()).toaster.read(cx.app()).entries();
  // Toasts are kept in the order of the cases, so entry 0 is the folder that was taken and entry 2
  // is the finished export.
  EXPECT_FALSE(entries[0].toast.action.has_value());
  ASSERT_TRUE(entries[2].toast.action.has_value());
  EXPECT_EQ(entries[2].toast.action->first, "Open");
}

TEST_F(OfficeResults, ADoneExportShowsItsReportAfterTheToast) {
  attach_root();
  std::vector<size_t> toasts_at_report;
  ReportNotices report = [&](const Office& o, orv_gui::App& c) {
    // The count is taken at the moment the report runs. A value of 1 means the export's own toast
    // was already there, so the warning lands below it as the second.
    toasts_at_report.push_back(toasts().size());
    office_notice(o, std::make_shared<const std::string>("Exported without these images: a.png."), NoticeKind::Warning, c);
  };
  update([&](Office& o, auto& c) { export_done(o, ExportOutput{"/out/n.html", report}, c); });
  EXPECT_EQ(toasts_at_report, std::vector<size_t>{1});
  ASSERT_EQ(toasts().size(), 2u);
  EXPECT_EQ(toasts()[1].tone, Tone::Warning);
  // Without a root the success is still logged.
  update([&](Office& o, auto&) { o.root = {}; });
  // With no root there is no toaster to look at, so only the log is checked. The name m.html
  // differs from n.html, which keeps the earlier export out of the count.
  update([&](Office& o, auto& c) { export_done(o, ExportOutput{"/out/m.html", {}}, c); });
  EXPECT_EQ(count_logged("orv-zivu: Exported m.html"), 1u);
}

}  // namespace
}  // namespace orv_office::testing
