// Package downloads against a plain HTTP server on loopback, which scripts the body: whole,
// stalled, cut, or held open while the test cancels.
#include "http_server.hpp"
#include "test_support.hpp"

#include <orv_platform/update/download.hpp>

#include <fmt/format.h>

#include <condition_variable>

namespace {

using namespace orv_platform::update;
using namespace orv_platform_test;

const std::string kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// SHA-256 of "hello world".
const std::string kHelloSha = "b94d27b9934d3e08a52e52d7da7dabfac484efe37a5380ee9088f7ace2efcde9";

// Collects the progress calls as pairs of bytes so far and declared total, which is empty when the
// answer gives none. The mutex matters when a second thread waits for the first call while the
// download adds to the list.
struct Progressed {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> calls;
  // False means that no call came within 30 seconds of hang time. Calls left from an earlier
  // download satisfy the wait at once, so clear the list before reusing it.
  bool wait_for_any() {
    std::unique_lock lock(mutex);
    return wait_within(changed, lock, std::chrono::seconds(30), [&] { return !calls.empty(); });
  }
};

class UpdateDownload : public ::testing::Test {
 protected:
  // The version is fixed, which is why the expected log lines below all name 1.2.4.
  UpdateOffer offer(const std::string& url, const std::string& sha) { return {url, sha, *parse_version("1.2.4")}; }
  // Runs the download into the fixture's folder and records each progress call. With
  // cancel_after_first set, the callback itself raises the cancel flag, so the flag is up before
  // the download goes on to its next chunk.
  orv::Result<DownloadOutcome> download(const UpdateOffer& o, Millis stall = Millis(30'000)) {
    return download_update(o, dir.path(), cancel, stall, [this](std::uint64_t n, std::optional<std::uint64_t> total) {
      std::lock_guard lock(progressed->mutex);
      progressed->calls.emplace_back(n, total);
      progressed->changed.notify_all();
      if (cancel_after_first) cancel->store(true);
    });
  }
  // Taking the lines also empties the capture, so each check sees just what was logged since the
  // previous one.
  std::vector<std::string> logged() { return log.take(); }
  // Directory order is unspecified, so the names are sorted before they are compared with a list.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  LogCapture log;
  // A proxy named in the environment would take the loopback requests away from the scripted
  // server.
  ScopedEnv no_proxy{{"http_proxy", std::nullopt}, {"all_proxy", std::nullopt}, {"ALL_PROXY", std::nullopt}, {"no_proxy", "*"}};
  TempDir dir;
  // Shared with the running download, and atomic because the cancel test sets it from another
  // thread. It stays set after a cancelled run, so reset it before the next download.
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  bool cancel_after_first = false;
  std::shared_ptr<Progressed> progressed = std::make_shared<Progressed>();
};

TEST(UpdatePackageName, FromTheAddress) {
  struct Case {
    std::string address;
    std::string outcome;
  };
  // The query and fragment are cut before the last path segment is taken:
  // "/dl/pkg-1.2.tar.gz?sig=abc#top" gives "pkg-1.2.tar.gz". Percent escapes stay as written, so
  // "%20" never becomes a space. An empty name, "." and "..", a colon and a backslash are refused,
  // and the error shows the address without its query or fragment.
  const std::vector<Case> cases = {
      {"https://h/dl/pkg-1.2.tar.gz?sig=abc#top", "pkg-1.2.tar.gz"},
      {"https://h/pkg%201.tar.gz", "pkg%201.tar.gz"},
      {"https://h:8443/a/b/c", "c"},
      {"https://h", "https://h names no safe file"},
      {"https://h/dl/?x=1", "https://h/dl/ names no safe file"},
      {"https://h/dl/..#f", "https://h/dl/.. names no safe file"},
      {"https://h/.", "https://h/. names no safe file"},
      {"https://h/a:b", "https://h/a:b names no safe file"},
      {"https://h/a\\b", "https://h/a\\b names no safe file"},
  };
  for (const Case& c : cases) {
    auto name = package_file_name(c.address);
    EXPECT_EQ(name ? *name : name.error().text(), c.outcome) << c.address;
  }
}

TEST(UpdatePackageManaged, ByWholePathComponents) {
  // The false cases start like managed ones but differ within a component: "/usrlocal" is not
  // below "/usr", and "/nix/storage" is not "/nix/store". A "bin" folder further down, as in
  // "/home/user/bin", does not count either.
  for (auto [path, managed] : std::vector<std::pair<std::string, bool>>{{"/usr/bin/orv-zivu", true},
                                                                         {"/opt/orv/orv-zivu", true},
                                                                         {"/app/bin/orv-zivu", true},
                                                                         {"/snap/orv/1/orv-zivu", true},
                                                                         {"/nix/store/abc-orv/bin/orv-zivu", true},
                                                                         {"/usrlocal/bin/orv-zivu", false},
                                                                         {"/nix/storage/orv-zivu", false},
                                                                         {"/home/user/bin/orv-zivu", false},
                                                                         {"/home/user/Orv.app/orv-zivu", false}}) {
    EXPECT_EQ(package_managed_path(path), managed) << path;
  }
  EXPECT_TRUE(package_managed_install());
}

TEST_F(UpdateDownload, AWholePackageIsCheckedAndMovedIntoPlace) {
  // The package name comes from the offered address, whose last segment matches the redirect
  // target here. The final branch gives no length, so closing the connection is what ends that
  // body.
  HttpServer server([](HttpConn& c, const HttpRequest& r) {
    if (r.path == "/dl/pkg.tar.gz?sig=1") c.respond(302, "", "Location: /files/pkg.tar.gz\r\n");
    else if (r.path == "/files/pkg.tar.gz") c.respond(200, "hello world");
    else if (r.path == "/empty.bin") c.respond(200, "");
    else c.write("HTTP/1.1 200 X\r\nConnection: close\r\n\r\n" + std::string(200'000, 'x'));  // no length given
  });
  // An older package of the same name is replaced; the checksum may be written in upper case.
  write_text(dir / "pkg.tar.gz", "old");
  // The offer carries the checksum in upper case while the computed one is lower case, so this
  // passes only if the comparison ignores case.
  std::string upper = kHelloSha;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  auto saved = download(offer(server.url("/dl/pkg.tar.gz?sig=1"), upper));
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_FALSE(saved->cancelled);
  EXPECT_EQ(saved->path, dir / "pkg.tar.gz");
  EXPECT_EQ(read_text(dir / "pkg.tar.gz"), "hello world");
  // The finished package is alone in the folder: the .part file was moved, not copied.
  EXPECT_EQ(files(), std::vector<std::string>{"pkg.tar.gz"});
  // One call with 11 of 11 bytes; the redirect's own answer adds no call.
  EXPECT_EQ(progressed->calls, (decltype(progressed->calls){{11, 11}}));
  EXPECT_EQ(logged(), (std::vector<std::string>{"update download: 1.2.4 from 127.0.0.1",
                                                fmt::format("update download: 1.2.4 saved to {}", (dir / "pkg.tar.gz").string())}));
  // The same check called directly: it accepts the right sum, names both sums on a mismatch, and
  // reports a missing file as an open error instead of a wrong checksum.
  EXPECT_TRUE(hash_file_sha256(dir / "pkg.tar.gz", kHelloSha));
  EXPECT_EQ(hash_file_sha256(dir / "pkg.tar.gz", kEmptySha).error().text(),
            fmt::format("the file has sha256 {}, the release says {}", kHelloSha, kEmptySha));
  EXPECT_EQ(hash_file_sha256(dir / "none", kEmptySha).error().text(),
            fmt::format("cannot open {}: no such file or directory", (dir / "none").string()));

  // An empty package with the checksum of empty input.
  progressed->calls.clear();
  saved = download(offer(server.url("/empty.bin"), kEmptySha));
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(fs::file_size(dir / "empty.bin"), 0u);
  // No bytes arrive, so there is no progress to report, yet the empty file is still created and
  // checked.
  EXPECT_TRUE(progressed->calls.empty());

  // Without a declared length every call has no total, and the last one counts every byte.
  progressed->calls.clear();
  // The expected sum is worked out here from the same 200,000 bytes the server streams.
  Sha256 digest;
  std::string body(200'000, 'x');
  digest.feed(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  saved = download(offer(server.url("/stream.bin"), digest.finish_hex()));
  ASSERT_TRUE(saved) << saved.error().text();
  ASSERT_FALSE(progressed->calls.empty());
  // How many calls come depends on how the bytes are split up on the way, so only the last count
  // is fixed.
  EXPECT_EQ(progressed->calls.back().first, 200'000u);
  for (auto& [n, total] : progressed->calls) EXPECT_FALSE(total);
}

TEST_F(UpdateDownload, AMismatchOrACutBodyLeavesNoFile) {
  HttpServer server([](HttpConn& c, const HttpRequest& r) {
    // Declares 100 bytes but sends 10 and closes, so the reader meets the end 90 bytes early.
    if (r.path == "/cut.bin") c.write("HTTP/1.1 200 X\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten b");
    else if (r.path == "/gone.bin") c.respond(404, "");
    else c.respond(200, "hello world");
  });
  struct Case {
    std::string path;
    std::string sha;
    std::string error;
  };
  std::string at = server.url("");
  // The first sum lacks its first digit, so a match on part of the digest would be caught. The
  // second is well formed but belongs to other content. The third fails on the status before any
  // checksum matters.
  const std::vector<Case> cases = {
      {"/pkg.bin", kHelloSha.substr(1), fmt::format("the file has sha256 {}, the release says {}", kHelloSha, kHelloSha.substr(1))},
      {"/pkg.bin", kEmptySha, fmt::format("the file has sha256 {}, the release says {}", kHelloSha, kEmptySha)},
      {"/gone.bin", kEmptySha, fmt::format("cannot fetch {}/gone.bin: the server answered with status 404", at)},
  };
  for (const Case& c : cases) {
    // A partial file from an earlier try must neither be added to nor survive the failure, even
    // when the server answers 404.
    write_text(dir / (c.path.substr(1) + ".part"), "left by an earlier try");
    auto saved = download(offer(at + c.path, c.sha));
    ASSERT_FALSE(saved) << c.path;
    EXPECT_EQ(saved.error().text(), c.error);
    EXPECT_TRUE(files().empty()) << c.path;
    auto lines = logged();
    // One line for the start and one for the failure, which repeats the returned error word for
    // word.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "update download: 1.2.4 failed: " + c.error);
  }
  // A body that ends before its declared length is an interrupted download.
  auto saved = download(offer(at + "/cut.bin", kEmptySha));
  ASSERT_FALSE(saved);
  // Just the start of the message is compared, because the rest depends on how the connection's
  // end is reported.
  EXPECT_TRUE(saved.error().text().starts_with("the download was interrupted: ")) << saved.error().text();
  EXPECT_TRUE(files().empty());

  // An address the rule refuses touches nothing and logs nothing.
  logged();
  // Empties the capture and plants a partial file under the very name this address would use. That
  // it survives shows the address is checked before the folder is touched.
  write_text(dir / "p.bin.part", "kept");
  saved = download(offer("http://example.org/p.bin", kEmptySha));
  EXPECT_EQ(saved.error().text(), "http://example.org/p.bin is not https");
  EXPECT_EQ(files(), std::vector<std::string>{"p.bin.part"});
  EXPECT_TRUE(logged().empty());
}

TEST_F(UpdateDownload, AStalledServerEndsAtTheStallLimit) {
  HttpServer server([](HttpConn& c, const HttpRequest&) {
    // Ten of the declared 100 bytes arrive, then the connection stays open in silence, so neither
    // an end nor an error can finish the read before the stall limit.
    c.write("HTTP/1.1 200 X\r\nContent-Length: 100\r\nConnection: close\r\n\r\nfirst part");
    c.wait_until_closed();
  });
  auto saved = download(offer(server.url("/pkg.bin"), kEmptySha), Millis(1000));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), "the download stalled: no data for 1s");
  EXPECT_EQ(saved.error().kind(), orv::ErrorKind::TimedOut);
  EXPECT_TRUE(files().empty());
  // The bytes that came before the stall were still reported.
  EXPECT_EQ(progressed->calls, (decltype(progressed->calls){{10, 100}}));
  EXPECT_EQ(logged().back(), "update download: 1.2.4 failed: the download stalled: no data for 1s");

  // A server that takes the request and never answers runs into the limit on the answer's head.
  HttpServer mute([](HttpConn& c, const HttpRequest&) { c.wait_until_closed(); });
  // The stall limit is a minute and the head limit one second, so the error shows which of the two
  // ended the wait. This call also passes no progress callback.
  ClientSettings client = download_client_settings(Millis(60'000));
  client.head = Millis(1000);
  saved = download_update(offer(mute.url("/pkg.bin"), kEmptySha), dir.path(), cancel, Millis(60'000), nullptr, client);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), fmt::format("cannot fetch {}: the answer's head took longer than 1s", mute.url("/pkg.bin")));
  EXPECT_EQ(saved.error().kind(), orv::ErrorKind::TimedOut);
  EXPECT_TRUE(files().empty());
}

TEST_F(UpdateDownload, CancellingLeavesNoPartialFile) {
  HttpServer server([](HttpConn& c, const HttpRequest&) {
    // Sends 1,000 of a declared 1,000,000 bytes and then holds the connection, so none of these
    // downloads can finish by itself.
    c.write("HTTP/1.1 200 X\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n" + std::string(1000, 'a'));
    c.wait_until_closed();
  });
  const std::vector<std::string> expected_lines = {"update download: 1.2.4 from 127.0.0.1", "update download: 1.2.4 cancelled"};

  // Set before the start: the request is still sent, then the loop stops at once.
  cancel->store(true);
  auto outcome = download(offer(server.url("/early.bin"), kEmptySha));
  // A cancel is a successful result with cancelled set, not an error, so callers must look at the
  // flag before they use the path.
  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_TRUE(outcome->cancelled);
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/early.bin"});
  EXPECT_TRUE(progressed->calls.empty());
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(logged(), expected_lines);

  // Set by the progress call: noticed right after that chunk.
  cancel->store(false);
  cancel_after_first = true;
  outcome = download(offer(server.url("/flowing.bin"), kEmptySha));
  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_TRUE(outcome->cancelled);
  // The earlier run added no calls, so the single one here belongs to this download.
  EXPECT_EQ(progressed->calls.size(), 1u);
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(logged(), expected_lines);

  // Set from another thread while the server is silent: noticed though no data comes. The
  // stall limit is far off, so only the cancel can end this download.
  cancel->store(false);
  cancel_after_first = false;
  // The waiting thread goes ahead as soon as the list is not empty. A call left from the previous
  // case would let it cancel before this download had received anything.
  progressed->calls.clear();
  std::thread canceller([&] {
    if (progressed->wait_for_any()) cancel->store(true);
  });
  outcome = download(offer(server.url("/silent.bin"), kEmptySha), Millis(600'000));
  // Join before the first ASSERT: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the whole program.
  canceller.join();
  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_TRUE(outcome->cancelled);
  EXPECT_TRUE(files().empty());
}

TEST_F(UpdateDownload, AFailedMoveKeepsThePartialFile) {
  HttpServer server([](HttpConn& c, const HttpRequest&) { c.respond(200, "hello world"); });
  // A folder that is not empty stands where the package should go, so renaming the file onto it
  // must fail.
  fs::create_directories(dir / "pkg.bin" / "inside");
  auto saved = download(offer(server.url("/pkg.bin"), kHelloSha));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().text().starts_with(fmt::format("cannot move {} into place: ", (dir / "pkg.bin.part").string())))
      << saved.error().text();
  // The bytes were already checked when the move failed, so the partial file is kept, unlike after
  // a mismatch or a cut.
  EXPECT_EQ(read_text(dir / "pkg.bin.part"), "hello world");
  // No failure line: the move bypasses the failure path.
  auto lines = logged();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "update download: 1.2.4 from 127.0.0.1");
}

TEST_F(UpdateDownload, ProgressWhenTheBodyAndItsDeclaredLengthDisagree) {
  // The first answer declares 5 bytes and sends 11. The second is chunked: "b" is 11 in
  // hexadecimal, and the chunk of size 0 ends the body.
  HttpServer server([](HttpConn& c, const HttpRequest& r) {
    if (r.path == "/longer.bin") c.write("HTTP/1.1 200 X\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello world");
    else c.write("HTTP/1.1 200 X\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\nb\r\nhello world\r\n0\r\n\r\n");
  });
  // Bytes past the declared length are not part of the answer: the count never passes the total.
  const std::string hello_sha = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
  auto saved = download(offer(server.url("/longer.bin"), hello_sha));
  ASSERT_TRUE(saved) << saved.error().text();
  // The offered checksum is that of the five bytes kept, so reading on to "hello world" would fail
  // the check as well.
  EXPECT_EQ(read_text(dir / "longer.bin"), "hello");
  EXPECT_EQ(progressed->calls, (decltype(progressed->calls){{5, 5}}));
  // A chunked body declares no length, whatever a length header says beside it.
  progressed->calls.clear();
  saved = download(offer(server.url("/chunked.bin"), kHelloSha));
  ASSERT_TRUE(saved) << saved.error().text();
  // All 11 bytes count and the total stays empty; taking the 5 from the header would report more
  // bytes than the total.
  EXPECT_EQ(progressed->calls, (decltype(progressed->calls){{11, std::nullopt}}));
}

}  // namespace
