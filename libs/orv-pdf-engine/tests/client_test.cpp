// The client against a stand-in worker that misbehaves in one way at a time.
#include "support.hpp"

#include <orv_pdf_engine/client.hpp>

#include <orv_ipc/payload.hpp>

#include <orv/testing/hang_waits.hpp>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

using orv::ErrorKind;
using orv_pdf_engine::PdfClient;

struct FakeMode {
  explicit FakeMode(const std::string& mode) { ::setenv("ORV_FAKE_WORKER", mode.c_str(), 1); }
  ~FakeMode() { ::unsetenv("ORV_FAKE_WORKER"); }
};

orv::Result<PdfClient> spawn_fake(const std::string& mode) {
  FakeMode fake(mode);
  return PdfClient::spawn(ORV_PDF_FAKE_WORKER_PATH);
}

TEST(PdfClient, RefusesAWorkerFromOtherSources) {
  std::string own(orv_pdf_engine::client_fingerprint());
  ASSERT_EQ(own.size(), 16u);
  std::string other_digits = own;
  other_digits[0] = other_digits[0] == '0' ? '1' : '0';
  for (const std::string& greeting : {own.substr(0, 15), own + "0", other_digits}) {
    SCOPED_TRACE(greeting);
    auto client = spawn_fake("greet:" + greeting);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().kind(), ErrorKind::Other);
    EXPECT_TRUE(client.error().text().starts_with(
        fmt::format("the pdf worker {} is from other sources; ", ORV_PDF_FAKE_WORKER_PATH)))
        << client.error().text();
    EXPECT_NE(client.error().text().find("--target orv-pdf-worker"), std::string::npos);
  }
}

TEST(PdfClient, WorkerThatEndsBeforeAnswering) {
  auto client = spawn_fake("exit:3");
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().text(), "the pdf worker exited: exit status: 3");
}

TEST(PdfClient, BadAnswersAreErrorsNeverSuccess) {
  struct Case {
    std::string mode;
    ErrorKind kind;
    std::string message;
  };
  std::vector<Case> cases = {
      // A read that fails because the worker ended names the exit, not the cut frame.
      {"die-mid-answer", ErrorKind::Other, "the pdf worker exited: exit status: 0"},
      {"wrong-id", ErrorKind::InvalidData, "the worker answered request 1, not 2"},
      {"tag:7", ErrorKind::Other, "pdf-worker answered tag 7"},
      {"close", ErrorKind::Other, "the pdf worker closed its pipe"},
      {"fail:cannot find entry page.html", ErrorKind::Other, "cannot find entry page.html"},
      {"fail:restricted: print", ErrorKind::Other, "restricted: print"},
      {"fail:restricted:printer", ErrorKind::Other, "restricted:printer"},
  };
  auto dir = pdf_test::fresh_folder("bad-answers");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto client = spawn_fake(c.mode);
    ASSERT_TRUE(client) << client.error().text();
    auto r = client->html_to_pdf(dir, "page.html", dir / "out.pdf");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().text(), c.message);
    EXPECT_FALSE(orv_pdf_engine::refused_of(r.error()));
  }
}

TEST(PdfClient, PermissionRefusalBecomesRefused) {
  auto client = spawn_fake("fail:restricted:print");
  ASSERT_TRUE(client) << client.error().text();
  auto r = client->call(57, {});
  ASSERT_FALSE(r);
  auto refused = orv_pdf_engine::refused_of(r.error());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->word, "print");
  EXPECT_EQ(refused->text(), "restricted:print");
}

TEST(PdfClient, PathNotUtf8IsRefusedBeforeSending) {
  auto client = spawn_fake("wrong-id");  // would answer the next request sent with id 1
  ASSERT_TRUE(client) << client.error().text();
  auto r = client->html_to_pdf("/tmp", "page.html", std::filesystem::path("/tmp/\xff.pdf"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "a path that is not UTF-8");
  // Nothing went out and no id was spent: the next request is still request 2.
  auto next = client->call(60, {});
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().text(), "the worker answered request 1, not 2");
}

TEST(PdfClient, SpawnFailureNamesTheSystemError) {
  auto client = PdfClient::spawn("/nonexistent/orv-pdf-worker");
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(client.error().text(), "pdf-worker spawn: no such file or directory");
}

TEST(PdfClient, LocatesTheWorker) {
  auto root = pdf_test::fresh_folder("locate");
  std::filesystem::create_directories(root / "bin");
  auto exe = root / "bin" / "orv-zivu";
  ::unsetenv("ORV_PDF_WORKER");

  auto none = orv_pdf_engine::locate_worker(exe);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(none.error().text(), "no orv-pdf-worker binary (set ORV_PDF_WORKER)");

  pdf_test::write_file(root / "orv-pdf-worker", "");
  EXPECT_EQ(*orv_pdf_engine::locate_worker(exe), root / "orv-pdf-worker");
  pdf_test::write_file(root / "bin" / "orv-pdf-worker", "");
  EXPECT_EQ(*orv_pdf_engine::locate_worker(exe), root / "bin" / "orv-pdf-worker");

  // A variable naming a folder is not a worker, even with one beside the executable.
  ::setenv("ORV_PDF_WORKER", root.c_str(), 1);
  auto folder = orv_pdf_engine::locate_worker(exe);
  ::unsetenv("ORV_PDF_WORKER");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text(), fmt::format("ORV_PDF_WORKER {} is not there", root.string()));
}

// The state letter of a process in /proc, or 0 when there is no such process any more.
char cancel_test_process_state(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  std::string line;
  if (!std::getline(in, line)) return 0;
  auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// A cancel while the worker works kills it at once: the call fails as cancelled, the worker is
// gone (or only waits to be reaped) before the client is dropped, and is reaped by the drop. A
// cancel that came first sends nothing.
TEST(PdfClient, CancelKillsTheWorkerMidRequest) {
  auto dir = pdf_test::fresh_folder("cancel");
  const auto marker = dir / "asked";
  for (bool cancel_first : {false, true}) {
    SCOPED_TRACE(cancel_first ? "cancelled before the call" : "cancelled during the call");
    std::filesystem::remove(marker);
    auto client = spawn_fake("hang:" + marker.string());
    ASSERT_TRUE(client) << client.error().text();
    const pid_t pid = client->pid();
    orv::Progress progress;
    if (cancel_first) progress.cancel();
    orv::Result<> result;
    std::thread call([&] { result = client->html_to_pdf(dir, "page.html", dir / "out.pdf", &progress); });
    if (!cancel_first) {
      // A minute of hang time: a loaded machine does not use it up, a request that never arrives does.
      ASSERT_TRUE(orv::testing::poll_within(std::chrono::seconds(60), [&] { return std::filesystem::exists(marker); }))
          << "the request never reached the worker";
      progress.cancel();
    }
    call.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), orv_pdf_engine::kCancelled);
    EXPECT_EQ(std::filesystem::exists(marker), !cancel_first);
    if (!cancel_first) {
      const char state = cancel_test_process_state(pid);
      EXPECT_TRUE(state == 0 || state == 'Z') << state;
    }
    client->shutdown();
    EXPECT_EQ(cancel_test_process_state(pid), 0) << "the worker was not reaped";
  }
}

}  // namespace
