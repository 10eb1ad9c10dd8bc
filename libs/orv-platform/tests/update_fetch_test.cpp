// The update check against servers the test starts on loopback: HTTPS with a certificate made
// here and trusted by the test's client alone, and plain HTTP, which the rule allows to loopback.
#include "http_server.hpp"
#include "test_support.hpp"

#include <orv_platform/update/fetch.hpp>

#include <fmt/format.h>

namespace {

using namespace orv_platform::update;
using namespace orv_platform_test;

// Fixture for checks over real TLS. One certificate is made for the whole suite, and each test
// starts its own servers with it. Without an openssl program each test is skipped, so the helpers
// may rely on certs being set.
class UpdateNet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Returning early leaves certs null, which is the sign SetUp looks for.
    if (!program_on_path("openssl")) return;
    certs = new TempDir;
    auto made = orv::Command("openssl")
                    .args({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                           "-keyout", (*certs / "key.pem").string(), "-out", (*certs / "cert.pem").string(), "-days", "2",
                           "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"})
                    .output();
    ASSERT_TRUE(made && made->status.success()) << (made ? made->err : made.error().text());
  }
  static void TearDownTestSuite() {
    delete certs;
    // Back to null, so a repeated run in the same process starts from the state SetUpTestSuite
    // expects.
    certs = nullptr;
  }
  void SetUp() override {
    // The skip returns from SetUp, so no log capture starts; resetting the empty optional in
    // TearDown then does nothing.
    if (!certs) GTEST_SKIP() << "no openssl program to make a certificate with";
    log.emplace();
  }
  void TearDown() override { log.reset(); }

  // Looks in each PATH entry for a file that may be executed, so a missing openssl is found out
  // without trying to start it.
  static bool program_on_path(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The bound is <= so that the last entry is reached. For "/a:/b", of length 5, the entries
    // start at 0 and 3, and the next start, 6, ends the loop.
    for (size_t start = 0; start <= path.size();) {
      size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      if (::access((path.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
      start = end + 1;
    }
    return false;
  }

  // The check client, trusting the throw-away certificate and nothing else.
  static ClientSettings trusting() {
    ClientSettings s = check_client_settings();
    s.trusted_certificates = *certs / "cert.pem";
    return s;
  }
  std::unique_ptr<HttpServer> https(HttpHandler h) {
    return std::make_unique<HttpServer>(std::move(h), *certs / "cert.pem", *certs / "key.pem");
  }
  std::vector<std::string> messages() { return log->take(); }

  // A plain pointer because its life is the suite's, not that of one test: made in SetUpTestSuite
  // and deleted in TearDownTestSuite.
  static inline TempDir* certs = nullptr;
  // Answers go through no proxy a developer's shell may name.
  ScopedEnv no_proxy{{"http_proxy", std::nullopt}, {"https_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
                     {"all_proxy", std::nullopt}, {"ALL_PROXY", std::nullopt}, {"no_proxy", "*"}};
  // Optional so that capturing begins in SetUp, after the skip check, and ends in TearDown.
  std::optional<LogCapture> log;
};

TEST(UpdateUrlRule, AddressesAndTheirOutcomes) {
  struct Case {
    std::string address;
    std::string outcome;  // the host, or the whole error
  };
  const std::vector<Case> cases = {
      {"https://releases.example.org/api/v1/x", "releases.example.org"},
      {"https://Releases.Example.org:8443/x?y=1#z", "Releases.Example.org"},
      {"HTTPS://h/x", "h"},
      {"http://localhost:8080/m.json", "localhost"},
      {"http://127.1.2.3/m.json", "127.1.2.3"},
      {"http://[::1]:9000/m.json", "[::1]"},
      {"https://[2001:db8::1]/x", "[2001:db8::1]"},
      {"http://LOCALHOST/m.json", "http://LOCALHOST/m.json is not https"},
      {"http://[::ffff:127.0.0.1]/m.json", "http://[::ffff:127.0.0.1]/m.json is not https"},
      {"http://128.0.0.1/m.json", "http://128.0.0.1/m.json is not https"},
      {"http://example.org/m.json", "http://example.org/m.json is not https"},
      {"http://localhost.example.org/m", "http://localhost.example.org/m is not https"},
      {"ftp://example.org/m.json", "ftp://example.org/m.json is not https"},
      {"//example.org/m.json", "//example.org/m.json is not https"},
      {"/releases/latest", "/releases/latest has no host"},
      {"next/page", "next/page has no host"},
      {"https:///x", "https:///x has no host"},
      {"https://user@example.org/x", "https://user@example.org/x carries credentials"},
      {"https://user:pw@127.0.0.1/x", "https://user:pw@127.0.0.1/x carries credentials"},
      {"https://exa mple.org/", "https://exa mple.org/ is not a URL: the byte 0x20 is not allowed"},
      {"https://example.org/%zz", "https://example.org/%zz is not a URL: a percent sign without two hexadecimal digits"},
      {"https://example.org:8x/", "https://example.org:8x/ is not a URL: the port is not a number"},
      {"https://[::1/", "https://[::1/ is not a URL: a bracketed host is not closed"},
      {"1https://h/", "1https://h/ is not a URL: the text before the first colon is no scheme"},
      {"https://h/\xc3\xa9", "https://h/\xc3\xa9 is not a URL: the byte 0xc3 is not allowed"},
  };
  for (const Case& c : cases) {
    auto host = check_update_url(c.address);
    // One string holds either result, so an address that is wrongly accepted shows its host in the
    // failure message.
    EXPECT_EQ(host ? *host : host.error().text(), c.outcome) << c.address;
  }
}

TEST_F(UpdateNet, RedirectsAreFollowedHopByHopUnderTheRule) {
  // /hop/N redirects to /hop/N+1 up to `last`, whose answer is the body "end N".
  int last = 0;
  auto handler = [&](HttpConn& c, const HttpRequest& r) {
    // Drops the five characters of "/hop/": "/hop/3" gives 3, which is odd and so redirects with
    // 301 to /hop/4; even hops use 307.
    int n = std::stoi(r.path.substr(5));
    if (n < last) c.respond(n % 2 ? 301 : 307, "", "Location: /hop/" + std::to_string(n + 1) + "\r\n");
    else c.respond(200, "end " + std::to_string(n));
  };
  // The same chain runs over TLS and over plain HTTP to loopback, so the hop limit must not depend
  // on the scheme.
  for (bool tls : {true, false}) {
    auto server = tls ? https(handler) : std::make_unique<HttpServer>(handler);
    Client client(trusting());
    last = 5;  // five redirects, six requests: the sixth answer is returned
    auto answer = http_get_following_redirects(client, server->url("/hop/0"));
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(answer->status(), 200);
    EXPECT_EQ(*answer->read_text(100), "end 5");
    // Nothing is skipped and nothing is asked twice on the way.
    EXPECT_EQ(server->paths(), (std::vector<std::string>{"/hop/0", "/hop/1", "/hop/2", "/hop/3", "/hop/4", "/hop/5"}));
    last = 6;  // a sixth redirect is one too many
    answer = http_get_following_redirects(client, server->url("/hop/0"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), "too many redirects");
    // The server's list covers both fetches: six requests from the first and six from the second.
    // The answer of /hop/5 is the sixth redirect, and it is refused without asking for /hop/6.
    EXPECT_EQ(server->paths().size(), 12u);
  }
}

TEST_F(UpdateNet, RedirectTargetsAndBrokenRedirects) {
  // The odd cases are deliberate: a header name in lower or upper case, spaces around the value, a
  // target starting with two slashes, one with no leading slash, a 304 with no target, and a
  // target with bytes outside ASCII.
  auto server = https([](HttpConn& c, const HttpRequest& r) {
    if (r.path == "/loop") c.respond(302, "", "Location: /loop\r\n");
    else if (r.path == "/to-plain") c.respond(302, "", "Location: http://example.org/pkg\r\n");
    else if (r.path == "/to-query") c.respond(303, "", "location:   /next?x=1  \r\n");
    else if (r.path == "/to-double") c.respond(302, "", "LOCATION: //next\r\n");
    else if (r.path == "/to-bare") c.respond(302, "", "Location: next/page\r\n");
    else if (r.path == "/not-modified") c.respond(304, "");
    else if (r.path == "/bad-location") c.respond(302, "", "Location: /caf\xc3\xa9\r\n");
    else if (r.path == "/gone") c.respond(404, "no such thing");
    else if (r.path == "/broken") c.respond(500, "");
    else c.respond(200, "reached " + r.path);
  });
  Client client(trusting());
  struct Case {
    std::string path;
    std::string outcome;  // the body reached, or the whole error
  };
  std::string at = server->url("");
  // "//next" is taken as a path on the same server, not as a host called "next". A target such as
  // "next/page" is not resolved against the current address and fails the address rule. A 304
  // counts as a redirect here, so what it lacks is a location. A 404 or 500 is named by its
  // status, without its body.
  const std::vector<Case> cases = {
      {"/loop", "too many redirects"},
      {"/to-plain", "http://example.org/pkg is not https"},
      {"/to-query", "reached /next?x=1"},
      {"/to-double", "reached //next"},
      {"/to-bare", "next/page has no host"},
      {"/not-modified", at + "/not-modified redirects without a location"},
      {"/bad-location", at + "/bad-location redirects without a location"},
      {"/gone", "cannot fetch " + at + "/gone: the server answered with status 404"},
      {"/broken", "cannot fetch " + at + "/broken: the server answered with status 500"},
  };
  for (const Case& c : cases) {
    auto answer = http_get_following_redirects(client, at + c.path);
    // The limit of 100 bytes is far above these bodies, so reading the text does not fail here.
    std::string outcome = answer ? *answer->read_text(100) : answer.error().text();
    EXPECT_EQ(outcome, c.outcome) << c.path;
  }
  // The loop ended after its sixth request.
  auto paths = server->paths();
  // The first request plus five followed redirects make six; the sixth answer redirects once more
  // and is refused.
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/loop"), 6);
}

TEST_F(UpdateNet, CertificatesAreCheckedAndNothingListeningFails) {
  auto server = https([](HttpConn& c, const HttpRequest&) { c.respond(200, "secret"); });
  // The system's roots do not know the throw-away certificate.
  Client system(check_client_settings());
  // The address passes the rule, so what fails here is the TLS handshake. The exact wording
  // depends on the TLS library, hence the search for the word "certificate" alone.
  auto answer = http_get_following_redirects(system, server->url("/x"));
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().text().starts_with("cannot fetch " + server->url("/x") + ": ")) << answer.error().text();
  EXPECT_NE(answer.error().text().find("certificate"), std::string::npos) << answer.error().text();

  // A port nobody listens on.
  std::string closed;
  {
    // The server lives just long enough to be given a port. The address is copied out before it
    // closes, so the later connection finds no listener.
    HttpServer gone([](HttpConn&, const HttpRequest&) {});
    closed = gone.url("/x");
  }
  Client client(trusting());
  answer = http_get_following_redirects(client, closed);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().text().starts_with("cannot fetch " + closed + ": ")) << answer.error().text();
}

TEST_F(UpdateNet, TheLatestReleaseNamesTheManifest) {
  std::string release;
  // The endpoint itself answers with a redirect, so each case below also shows that the release
  // lookup follows one. The body is captured by reference and replaced for each case.
  auto server = https([&](HttpConn& c, const HttpRequest& r) {
    if (r.path == "/api/v1/repos/orv/zivu/releases/latest") c.respond(302, "", "Location: /real\r\n");
    else c.respond(200, release);
  });
  std::string endpoint = server->url("/api/v1/repos/orv/zivu/releases/latest");
  struct Case {
    std::string body;
    std::string outcome;
  };
  // With two assets of the wanted name the first wins, and the name is compared with its case. The
  // manifest address is returned as found, even plain http to another host; the rule is applied
  // when it is fetched. An asset without an address spoils the whole release although a good one
  // follows, and column 31 is where that asset's brace opens.
  const std::vector<Case> cases = {
      {R"({"tag_name": "v2", "id": 5, "assets": [{"name": "orv-zivu.tar.gz", "browser_download_url": "https://h/p"},
           {"name": "orv-zivu.json", "browser_download_url": "https://h/first.json"},
           {"name": "orv-zivu.json", "browser_download_url": "https://h/second.json"}]})",
       "https://h/first.json"},
      {R"({"tag_name": "v2", "assets": [{"name": "orv-zivu.json", "browser_download_url": "http://any.host/m"}]})", "http://any.host/m"},
      {R"({"tag_name": "v2", "assets": []})", "release v2 has no orv-zivu.json"},
      {R"({"tag_name": "v2", "assets": [{"name": "Orv-Zivu.json", "browser_download_url": "https://h/m"}]})",
       "release v2 has no orv-zivu.json"},
      {R"({"tag_name": "v2", "assets": [{"name": "x"}, {"name": "orv-zivu.json", "browser_download_url": "https://h/m"}]})",
       "the latest release is not valid: a release asset has no field browser_download_url at line 1 column 31"},
      {"\xff", "cannot read the latest release: the answer is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    release = c.body;
    auto url = fetch_latest_release(endpoint, "orv-zivu.json", trusting());
    EXPECT_EQ(url ? *url : url.error().text(), c.outcome) << c.body;
  }
  // The lookup itself logs nothing, not even for the cases that failed.
  EXPECT_TRUE(messages().empty());
}

TEST_F(UpdateNet, TheManifestAgainstTheRunningBuild) {
  std::string manifest;
  auto server = https([&](HttpConn& c, const HttpRequest&) { c.respond(200, manifest); });
  // Builds a manifest with one linux-x86_64 build. The doubled braces are how fmt writes a single
  // brace, so the text opens with {"version": "1.2.4".
  auto with = [](std::string version, std::string url) {
    return fmt::format(R"({{"version": "{}", "assets": {{"linux-x86_64": {{"url": "{}", "sha256": "AB12"}}}}}})", version, url);
  };
  Version current = *parse_version("1.2.3");
  std::string address = server->url("/orv-zivu.json");
  struct Case {
    std::string body;
    std::string outcome;  // "offer {version} {url}", "none", or the whole error
    std::string line;
  };
  // Against the running 1.2.3, the pre-release 1.2.3-rc.1 is older and gives no offer, while
  // 1.2.3+b counts as newer, so build metadata takes part in the comparison. A newer version is
  // refused if its package address breaks the rule or this platform has no build. Column 13 is
  // where the value "1.2" begins.
  const std::vector<Case> cases = {
      {with("1.2.4", "https://dl.example.org/p.tar.gz"), "offer 1.2.4 https://dl.example.org/p.tar.gz",
       "update check: localhost offers 1.2.4"},
      {with("1.2.3", "https://dl/p"), "none", "update check: localhost has nothing newer than 1.2.3"},
      {with("1.2.3-rc.1", "https://dl/p"), "none", "update check: localhost has nothing newer than 1.2.3"},
      {with("1.2.3+b", "https://dl/p"), "offer 1.2.3+b https://dl/p", "update check: localhost offers 1.2.3+b"},
      {with("1.0.0", "http://dl.example.org/p"), "http://dl.example.org/p is not https",
       "update check: localhost failed: http://dl.example.org/p is not https"},
      {R"({"version": "1.2.4", "assets": {"linux-aarch64": {"url": "https://dl/p", "sha256": ""}}})",
       "release 1.2.4 has no build for linux-x86_64", "update check: localhost failed: release 1.2.4 has no build for linux-x86_64"},
      {R"({"version": "1.2", "assets": {}})", "the update manifest is not valid: 1.2 is not a semantic version at line 1 column 13",
       "update check: localhost failed: the update manifest is not valid: 1.2 is not a semantic version at line 1 column 13"},
  };
  for (const Case& c : cases) {
    manifest = c.body;
    auto checked = check_manifest(current, address, trusting());
    // Three results are told apart: an error, a success without an offer, and a success that holds
    // one.
    std::string outcome = !checked ? checked.error().text()
                          : *checked ? fmt::format("offer {} {}", (*checked)->version.text(), (*checked)->url)
                                     : "none";
    EXPECT_EQ(outcome, c.outcome) << c.body;
    if (checked && *checked) {
      // The checksum is passed on as written, upper case included; its form is not judged at this
      // stage.
      EXPECT_EQ((*checked)->sha256, "AB12");
    }
    // Each check logs two lines, the question and its result, and names the host without the port.
    EXPECT_EQ(messages(), (std::vector<std::string>{"update check: asking localhost", c.line})) << c.body;
  }

  // A body of exactly 1 MiB is read; one byte more is refused.
  std::string good = with("1.2.4", "https://dl/p");
  // Spaces after a JSON value are allowed, so the padding changes the length but not the meaning.
  // The next check adds a single space to go one byte over.
  manifest = good + std::string(answer_text_limit - good.size(), ' ');
  EXPECT_TRUE(check_manifest(current, address, trusting()));
  manifest += " ";
  auto over = check_manifest(current, address, trusting());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "cannot read the update manifest: the answer is longer than 1048576 bytes");
  // Throws away the lines of the two size checks, so the empty capture below speaks for the
  // refused address alone.
  messages();

  // An address that breaks the rule is refused before anything is asked or logged.
  auto refused = check_manifest(current, "http://example.org/orv-zivu.json", trusting());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "http://example.org/orv-zivu.json is not https");
  EXPECT_TRUE(messages().empty());
}

TEST_F(UpdateNet, AnAbsoluteLocationMayChangeSchemeAndServer) {
  auto secure = https([](HttpConn& c, const HttpRequest& r) { c.respond(200, "secure " + r.path); });
  // Declared after the secure server, whose address its handler reads, so it is also destroyed
  // first.
  HttpServer plain([&](HttpConn& c, const HttpRequest&) { c.respond(308, "", "Location: " + secure->url("/moved") + "\r\n"); });
  Client client(trusting());
  // Starts on plain HTTP and must end on the other server over TLS, with the rule applied to the
  // new address.
  auto answer = http_get_following_redirects(client, plain.url("/start"));
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*answer->read_text(100), "secure /moved");
}

TEST_F(UpdateNet, ASilentAnswerEndsAtTheWholeRequestLimit) {
  auto server = https([](HttpConn& c, const HttpRequest&) {
    // The head is complete and one of the 100 bytes arrives. The client has its answer and is
    // reading the body when the silence begins, which is why the error says "cannot read" and not
    // "cannot fetch".
    c.write("HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\n{");
    c.wait_until_closed();
  });
  ClientSettings settings = trusting();
  // Shortened to a second so the test ends soon; this limit covers the request as a whole, not the
  // gap between two pieces of data.
  settings.whole_request = Millis(1000);
  auto checked = check_manifest(*parse_version("1.2.3"), server->url("/m.json"), settings);
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().text().starts_with("cannot read the update manifest: ")) << checked.error().text();
  EXPECT_EQ(checked.error().kind(), orv::ErrorKind::TimedOut);
}

TEST_F(UpdateNet, PlainHttpToLoopbackIsFetched) {
  HttpServer server([](HttpConn& c, const HttpRequest&) {
    // The offered package address is plain http to [::1], which the rule accepts. The check only
    // passes it on, so nothing has to listen there.
    c.respond(200, R"({"version": "9.0.0", "assets": {"linux-x86_64": {"url": "http://[::1]:1/p", "sha256": "00"}}})");
  });
  auto checked = check_manifest(*parse_version("1.2.3"), server.url("/m.json"), trusting());
  // Both steps are needed before the offer is read: the check may fail, or succeed with nothing
  // newer.
  ASSERT_TRUE(checked && *checked) << (checked ? "nothing newer" : checked.error().text());
  EXPECT_EQ((*checked)->url, "http://[::1]:1/p");
  EXPECT_EQ(messages(), (std::vector<std::string>{"update check: asking 127.0.0.1", "update check: 127.0.0.1 offers 9.0.0"}));
}

}  // namespace
