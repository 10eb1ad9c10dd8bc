// The client against a stand-in worker that misbehaves in one way at a time.
#include "support.hpp"

#include <orv_pdf_engine/client.hpp>

#include <orv_ipc/payload.hpp>

#include <cstdlib>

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

}  // namespace
