// Printing a tab over a small desk: the print copies in the tab's work folder, the report notices
// before the job, every failure's notice, and the print job handed the copy; the job here is a
// recording stand-in, the desktop's print portal has its own tests.
#include "export_fixture.hpp"

#include <algorithm>

namespace orv_zivu::export_test {
namespace {

using Tone = orv_ui::shell::ToastTone;

// What the print job saw when the office handed it a copy.
struct JobCall {
  fs::path path;
  std::string head;                 // the copy's first bytes then
  std::vector<std::string> toasts;  // the notices shown before the job started
};

struct JobRecord {
  std::mutex m;
  std::vector<JobCall> calls;
  orv::Result<bool> answer = true;
  std::function<std::vector<std::string>()> shown;
};

orv_gui::Task<orv::Result<bool>> recorded_job(std::shared_ptr<JobRecord> record, fs::path path) {
  std::lock_guard lock(record->m);
  record->calls.push_back({path, slurp(path).substr(0, 5), record->shown()});
  orv::Result<bool> answer = record->answer;
  co_return answer;
}

class PrintTab : public ExportWindow {
 protected:
  std::shared_ptr<JobRecord> record = std::make_shared<JobRecord>();

  void SetUp() override {
    ExportWindow::SetUp();
    record->shown = [this] { return toasts(); };
  }
  orv_office::PrintJob job() {
    return [record = record](fs::path path, orv_gui::AsyncApp) { return recorded_job(record, std::move(path)); };
  }
  void print() {
    update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) { exporting::print_tab(d, job(), c); });
  }
  fs::path work(orv_office::TabId id) { return folder / "work" / fmt::format("tab-{}", id); }
};

TEST_F(PrintTab, WithoutATabNothingIsSetOut) {
  print();
  cx.drain_until_idle();
  EXPECT_EQ(toasts(), std::vector<std::string>{"No open document"});
  EXPECT_EQ(tones(), std::vector<Tone>{Tone::Warning});
  EXPECT_TRUE(record->calls.empty());
}

TEST_F(PrintTab, EachPrintHasItsOwnCopyWhichGoesAfterTheJob) {
  const auto id = open_tab("notes.md", "# Notes\n\nTo print.\n");
  print();
  print();
  ASSERT_TRUE(settle_until([&] { return logged("office: print done, printed true") == 2; }));
  ASSERT_EQ(record->calls.size(), 2u);
  // The counter belongs to the process, so the numbers follow each other from wherever it stands;
  // the two jobs may end in either order.
  std::vector<std::uint64_t> numbers;
  for (const auto& call : record->calls) {
    EXPECT_EQ(call.path.parent_path(), work(id));
    const std::string name = call.path.filename().string();
    ASSERT_TRUE(name.starts_with("print-") && name.ends_with(".pdf")) << name;
    numbers.push_back(std::stoull(name.substr(6, name.size() - 10)));
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers[1], numbers[0] + 1);
  for (const auto& call : record->calls) {
    EXPECT_EQ(call.head, "%PDF-");
    EXPECT_FALSE(fs::exists(call.path));
  }
  const std::string view = fmt::format("zivu: prints tab {}", view_of(id).entity_id());
  EXPECT_EQ(logged(view), 2u);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(PrintTab, AMissingPictureIsToldBeforeTheJobStarts) {
  open_tab("pics.md", "# Pictures\n\n![gone](gone.png)\n", write("docs/pics.md", ""));
  print();
  ASSERT_TRUE(settle_until([&] { return logged("office: print done") == 1; }));
  ASSERT_EQ(record->calls.size(), 1u);
  EXPECT_EQ(record->calls[0].toasts, std::vector<std::string>{"Exported without these images: gone.png."});
}

TEST_F(PrintTab, EveryFailureEndsInTheSameNotice) {
  struct Case {
    std::string name;
    std::optional<std::string> worker;  // a worker program in place of the real one
    orv::Result<bool> answer;
    std::string notice;
    size_t calls;
  };
  const std::vector<Case> cases = {
      {"the job fails", std::nullopt, orv::fail(orv::ErrorKind::Other, "the portal closed the request"),
       "Printing failed: the portal closed the request", 1},
      {"the copy is not set out", "/nonexistent/orv-pdf-worker", true,
       "Printing failed: ORV_PDF_WORKER /nonexistent/orv-pdf-worker is not there", 0},
  };
  const auto id = open_tab("notes.md", "# Notes\n");
  for (const auto& c : cases) {
    std::optional<ScopedEnv> worker_env;
    if (c.worker) worker_env.emplace("ORV_PDF_WORKER", *c.worker);
    record->calls.clear();
    record->answer = c.answer;
    const size_t shown = toasts().size();
    print();
    ASSERT_TRUE(settle_until([&] { return toasts().size() == shown + 1; })) << c.name;
    EXPECT_TRUE(toasts().back().starts_with(c.notice)) << c.name << ": " << toasts().back();
    EXPECT_EQ(tones().back(), Tone::Danger) << c.name;
    EXPECT_EQ(record->calls.size(), c.calls) << c.name;
  }
  EXPECT_EQ(logged("office: print done"), 0u);
  // No copy stays behind, whichever way it failed.
  size_t copies = 0;
  if (fs::exists(work(id)))
    for (const auto& e : fs::directory_iterator(work(id))) copies += e.path().extension() == ".pdf";
  EXPECT_EQ(copies, 0u);
}

}  // namespace
}  // namespace orv_zivu::export_test
