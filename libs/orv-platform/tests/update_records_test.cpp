/*
 * Pins down the text formats behind an update: version numbers, the latest-release record and the
 * manifest. The tables pair an input with whether it reads, or with a piece of the error it must
 * give, so error wording and line and column positions are held fixed too. One richer sample of
 * each record is then checked field by field. The last test damages a good manifest with a
 * repeatable number sequence and accepts either a value or an error that names a line.
 */
#include <orv_platform/update/records.hpp>
#include <orv_platform/update/version.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orv_platform::update;

TEST(UpdateVersion, FormsThatReadAndThatDoNot) {
  struct Case {
    std::string text;
    bool valid;
  };
  // A numeric pre-release part may not start with zero, so "1.2.3-01" is refused, yet the build
  // part may, as "+b.07" shows. The last entry is a well-formed number that exceeds 64 bits (the
  // largest is 18446744073709551615), so overflow must refuse the text and not wrap round.
  const std::vector<Case> cases = {
      {"1.2.3", true},         {"0.0.0", true},        {"1.2.3-beta.1", true},  {"1.2.3+b", true},
      {"1.2.3-rc.1+b.07", true}, {"10.20.30", true},   {"1.2.3-x-y", true},     {"1.2", false},
      {"v1.2.3", false},       {"1.2.3.4", false},     {"01.2.3", false},       {"1.02.3", false},
      {"1.2.3-", false},       {"1.2.3-a..b", false},  {"1.2.3+", false},       {"1.2.3-01", false},
      {"1.2.3-a_b", false},    {"", false},            {" 1.2.3", false},       {"1.2.x", false},
      {"99999999999999999999.0.0", false},
  };
  for (const Case& c : cases) {
    auto v = parse_version(c.text);
    EXPECT_EQ(v.has_value(), c.valid) << c.text;
    if (v) {
      // An accepted version must give back its exact input, pre-release and build parts included.
      EXPECT_EQ(v->text(), c.text);
    }
  }
}

// Numeric parts compare as numbers, so 1.0.0-2 comes before 1.0.0-10, which a plain text
// comparison would reverse. Semantic versioning leaves the build part out of precedence; here it
// breaks ties, so 1.0.0 < 1.0.0+a < 1.0.0+b.
TEST(UpdateVersion, OrderIsPrecedenceThenBuild) {
  // Each list is in rising order.
  const std::vector<std::string> rising = {
      "0.9.9",        "1.0.0-1",      "1.0.0-2",       "1.0.0-10",  "1.0.0-alpha", "1.0.0-alpha.1",
      "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
      "1.0.0+a",      "1.0.0+b",      "1.0.0+b.2",     "1.0.0+b.10", "1.0.1",       "1.1.0",
      "2.0.0",        "10.0.0",
  };
  // Checks neighbours only: 20 entries give 19 pairs. A new entry must go at its exact place in
  // the order.
  for (size_t i = 0; i + 1 < rising.size(); ++i) {
    // Both results are dereferenced unchecked, so each entry of the list has to be a form that
    // parse_version accepts.
    auto a = *parse_version(rising[i]), b = *parse_version(rising[i + 1]);
    EXPECT_TRUE(a < b) << rising[i] << " < " << rising[i + 1];
    EXPECT_TRUE(b > a);
    EXPECT_FALSE(a == b);
  }
  EXPECT_TRUE(*parse_version("1.2.3") == *parse_version("1.2.3"));
}

TEST(UpdateRecords, TheLatestRelease) {
  struct Case {
    std::string text;
    std::optional<std::string> error;  // a part of the reader's error, or none for a good read
    size_t assets = 0;
  };
  // Mixes the two accepted shapes of an asset: an object with named fields, and an array holding
  // the name and then the URL. The fields the reader has no use for, nested ones among them, must
  // be skipped without an error.
  const std::string full =
      R"({"id": 9, "tag_name": "v1.2.4", "draft": false, "author": {"login": "x", "tags": [1, 2, {"a": null}]},
          "assets": [{"id": 1, "name": "orv-zivu.json", "size": 12, "browser_download_url": "https://h/m.json", "uploader": {}},
                     ["pkg.tar.gz", "https://h/p"]],
          "body": "notes\u00e9", "prerelease": false})";
  // Positions count from 1. For the repeated tag_name, column 32 is where the second value "v2"
  // starts, not its key at column 20. A missing field is reported at the start of the object that
  // lacks it, hence column 1.
  const std::vector<Case> cases = {
      {full, std::nullopt, 2},
      {R"({"tag_name": "v1", "assets": []})", std::nullopt, 0},
      {R"(["v1", []])", std::nullopt, 0},
      {R"({"tag_name": "v1", "assets": []}   )" "\n\n", std::nullopt, 0},
      {R"({"assets": []})", "has no field tag_name at line 1 column 1"},
      {R"({"tag_name": "v1"})", "has no field assets"},
      {R"({"tag_name": "v1", "tag_name": "v2", "assets": []})", "the field tag_name of the latest release is repeated at line 1 column 32"},
      {R"({"tag_name": 1, "assets": []})", "the field tag_name must be a string, not a number"},
      {R"({"tag_name": null, "assets": []})", "must be a string, not null"},
      {R"({"tag_name": "v1", "assets": {}})", "the field assets must be an array, not an object"},
      {R"({"tag_name": "v1", "assets": [{"name": "orv-zivu.json"}]})", "a release asset has no field browser_download_url"},
      {R"({"tag_name": "v1", "assets": [{"Name": "a", "browser_download_url": "u"}]})", "has no field name"},
      {R"({"tag_name": "v1", "assets": [["a"]]})", "a release asset needs 2 values, not 1"},
      {R"(["v1", [], 3])", "the latest release needs 2 values, not 3"},
      {R"({"tag_name": "v1", "assets": []} {})", "unexpected text after the value at line 1 column 34"},
      {"{\"tag_name\": \"v1\",\n  \"assets\": [}", "at line 2 column 14"},
      {R"("v1")", "the latest release must be an object, not a string"},
      {"", "the text ends where a value should be"},
  };
  for (const Case& c : cases) {
    auto latest = read_latest(c.text);
    if (!c.error) {
      // ASSERT leaves the test at once, so the dereference on the next line is never reached with
      // an error in hand.
      ASSERT_TRUE(latest) << c.text << ": " << latest.error().text();
      EXPECT_EQ(latest->assets.size(), c.assets);
      continue;
    }
    ASSERT_FALSE(latest) << c.text;
    // Looks for a fragment, so a case can pin the part it cares about and leave out the rest of
    // the message.
    EXPECT_NE(latest.error().text().find(*c.error), std::string::npos) << latest.error().text();
  }
  auto latest = *read_latest(full);
  EXPECT_EQ(latest.tag_name, "v1.2.4");
  EXPECT_EQ(latest.assets[0].name, "orv-zivu.json");
  EXPECT_EQ(latest.assets[0].browser_download_url, "https://h/m.json");
  EXPECT_EQ(latest.assets[1].browser_download_url, "https://h/p");
}

TEST(UpdateRecords, TheManifest) {
  struct Case {
    std::string text;
    std::optional<std::string> error;
  };
  // Unlike in the latest release, assets is an object here, keyed by platform, so "[]" is a type
  // error. The last case nests 100 arrays against a limit of 64 and must end in an error instead
  // of deep recursion.
  const std::vector<Case> cases = {
      {R"({"version": "1.2.3", "assets": {"linux-x86_64": {"url": "https://h/p", "sha256": "ab"}}})", std::nullopt},
      {R"(["1.0.0", {}])", std::nullopt},
      {R"({"version": "1.2.3-beta.1", "extra": [1, {"x": "y"}], "assets": {}})" "\n\n\n", std::nullopt},
      {R"({"version": "1.2", "assets": {}})", "1.2 is not a semantic version at line 1 column 13"},
      {R"({"version": "v1.2.3", "assets": {}})", "v1.2.3 is not a semantic version"},
      {R"({"version": 123, "assets": {}})", "the field version must be a string, not a number"},
      {R"({"version": "1.2.3", "assets": []})", "the field assets must be an object, not an array"},
      {R"({"version": "1.2.3", "assets": {"linux-x86_64": {"url": "u", "sha256": 12}}})", "the field sha256 must be a string, not a number"},
      {R"({"version": "1.2.3", "assets": {"linux-x86_64": {"url": null, "sha256": "ab"}}})", "the field url must be a string, not null"},
      {R"({"version": "1.2.3", "assets": {"a": {"url": "u"}}})", "a manifest asset has no field sha256"},
      {R"({"version": "1.2.3", "version": "1.2.4", "assets": {}})", "the field version of the manifest is repeated"},
      {R"({"version": "1.2.3", "assets": {}}{"version": "1.2.4", "assets": {}})", "unexpected text after the value"},
      {R"({"version": "1.2.3", "assets": {}} x)", "unexpected text after the value"},
      {R"({"version": "1.2.3", "assets": {"a": {"url": "u\q", "sha256": ""}}})", "an unknown escape \\q"},
      {R"({"version": "1.2.3" "assets": {}})", "a ',' or '}' must follow an object member"},
      {std::string(100, '[') + std::string(100, ']'), "values nest deeper than 64"},
  };
  for (const Case& c : cases) {
    auto m = read_manifest(c.text);
    if (!c.error) {
      EXPECT_TRUE(m) << c.text << ": " << m.error().text();
      continue;
    }
    ASSERT_FALSE(m) << c.text;
    EXPECT_NE(m.error().text().find(*c.error), std::string::npos) << m.error().text();
  }

  // A platform named twice keeps the later entry; escapes are decoded.
  auto m = read_manifest(R"({"assets": {"linux-x86_64": {"url": "https://a", "sha256": "1"},
                                         "linux-x86_64": {"sha256": "2", "url": "https://b\/\u00e9\ud83d\ude00"}},
                             "version": "2.0.0+build.5"})");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->assets.size(), 1u);
  EXPECT_EQ(m->assets.at(platform_key()).url, "https://b/\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(m->assets.at(platform_key()).sha256, "2");
  EXPECT_EQ(m->version.text(), "2.0.0+build.5");
  EXPECT_EQ(platform_key(), "linux-x86_64");
  EXPECT_EQ(manifest_file_name("orv-zivu"), "orv-zivu.json");
}

TEST(UpdateRecords, DamagedAnswersAreRefusedOrReadNeverCrash) {
  const std::string manifest = R"({"version": "1.2.3-rc.1+b.2", "assets": {"linux-x86_64": {"url": "https://h/p\u00e9", "sha256": "ab"},
                                   "other": ["https://h/q", "cd"]}, "notes": [1.5e3, -0, true, null, {"a": [[]]}]})";
  std::uint32_t seed = 7;
  // A linear congruential generator that relies on unsigned 32-bit wrap-around. The fixed seed
  // makes each run damage the text in the same way, so a failure can be repeated; the first value
  // is 7 * 1664525 + 1013904223 = 1025555898.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // Mostly characters with a meaning in JSON, to reach the reader's branches more often, plus two
  // bytes that are not valid UTF-8 on their own.
  const std::string alphabet = "{}[]\",:\\u0123456789abcdefe+-. \n\x80\xff";
  for (int round = 0; round < 400; ++round) {
    std::string text = manifest;
    // One to four edits by round: round 0 makes one, round 3 four, round 4 one again.
    for (int k = 0; k < 1 + round % 4; ++k) {
      // Four edits remove at most 32 bytes, far fewer than the manifest has, so the size is never
      // zero in the modulo.
      size_t at = next() % text.size();
      switch (next() % 3) {
        case 0: text[at] = alphabet[next() % alphabet.size()]; break;
        // Removes one to eight bytes; erase stops at the end of the string when fewer are left.
        case 1: text.erase(at, 1 + next() % 8); break;
        default: text.insert(at, 1, alphabet[next() % alphabet.size()]); break;
      }
    }
    auto m = read_manifest(text);
    auto l = read_latest(text);
    // Some edits leave valid JSON, so success is allowed and only the form of an error is checked.
    if (!m) {
      EXPECT_NE(m.error().text().find(" at line "), std::string::npos) << m.error().text();
    }
    if (!l) {
      EXPECT_NE(l.error().text().find(" at line "), std::string::npos) << l.error().text();
    }
  }
}

}  // namespace
