// The diagnostics report: log tails that start at a line's start, the header, and the redaction
// of paths, web addresses and the user's names.
#include "test_support.hpp"

#include <orv_platform/diagnostics.hpp>
#include <orv_platform/storage.hpp>

namespace {

using namespace orv_platform;
using namespace orv_platform_test;

TEST(RedactPaths, LinesAsTheyComeOut) {
  struct Case {
    std::string line;
    std::string redacted;
  };
  std::vector<Case> cases = {
      // An unquoted path takes the rest of the line, but not its line feed.
      {"zivu: exported /home/ann/notes.md, revision 4\n", "zivu: exported <path>\n"},
      {"/home/ann/notes.md", "<path>"},
      // Quoted paths with spaces end at their quote; the rest of the line stays.
      {"open: \"/home/ann/My Notes/a.md\" is locked\n", "open: \"<path>\" is locked\n"},
      {"open: '/home/ann/My Notes/a.md' is locked\n", "open: '<path>' is locked\n"},
      {"name \"/tmp/a \\\" b\" and more\n", "name \"<path>\" and more\n"},
      {"it's 'C:\\Users\\Ann Smith\\x.md' now\n", "it's '<path>' now\n"},
      // Without its closing quote a quoted path runs over the line feed too.
      {"say \"/tmp/a b\n", "say \"<path>"},
      {"say '/tmp/a b\n", "say '<path>"},
      // Web addresses: two or more scheme characters, then "://".
      {"manifest url=https://example.com/a?b=c then\n", "manifest url=<path>\n"},
      {"see (git+ssh://host/repo)\n", "see (<path>\n"},
      {"HTTPS://EXAMPLE.COM/X\n", "<path>\n"},
      {"code 12://host\n", "code <path>\n"},
      // One scheme character is too few, but the colon is a boundary for the slashes after it.
      {"code 1://host\n", "code 1:<path>\n"},
      // Home, drive and backslash paths.
      {"saved to ~/notes/a.md\n", "saved to <path>\n"},
      {"drive D:\\data\\x\n", "drive <path>\n"},
      {"drive d:/data\n", "drive <path>\n"},
      {"share \\\\server\\share\n", "share <path>\n"},
      {"[/a] <~/b>\n", "[<path>\n"},
      {"x=/etc/passwd\n", "x=<path>\n"},
      // Words that only look like paths: no boundary before the slash, or nothing after it.
      {"ratio a/b or 3/4 and/or\n", "ratio a/b or 3/4 and/or\n"},
      {"a lone /\n", "a lone /\n"},
      {"a / b\n", "a / b\n"},
      {"~ and ~x and ~\n", "~ and ~x and ~\n"},
      {"key:value/path\n", "key:value/path\n"},
      {"caf\xC3\xA9/x\n", "caf\xC3\xA9/x\n"},
      {"", ""},
      {"\n", "\n"},
      // A single-slash scheme is no address, but its colon is a boundary for the slash after it.
      {"http:/x\n", "http:<path>\n"},
      // Any Unicode white space is a boundary.
      {"no-break\xC2\xA0/etc/x\n", "no-break\xC2\xA0<path>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_paths(c.line), c.redacted) << c.line;
}

TEST(RedactReport, WordsLongestFirstAndCaseSensitive) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> words;
    std::string redacted;
  };
  std::vector<Case> cases = {
      {"longer word first", "by Ann Smith and ann, not ANN or Ann\n", {"ann", "Ann Smith"},
       "by <user> and <user>, not ANN or Ann\n"},
      {"words are trimmed; blank ones add nothing", "Ann Smith wrote  \n", {"  Ann Smith ", "   ", ""},
       "<user> wrote  \n"},
      {"equal lengths keep their order", "abc\n", {"ab", "bc"}, "<user>c\n"},
      {"equal lengths keep their order, the other way", "abc\n", {"bc", "ab"}, "a<user>\n"},
      {"every line, the last without a line feed", "ann: /home/ann/x\nann 'C:\\ann'\nfor ann",
       {"ann"}, "<user>: <path>\n<user> '<path>'\nfor <user>"},
      {"non-overlapping, left to right", "aaaaa", {"aa"}, "<user><user>a"},
      {"no words, paths still go", "at /x\n", {}, "at <path>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_report(c.text, c.words), c.redacted) << c.name;
}

const std::string kHeader = "OrvZivu 0.1.8 diagnostics\nsystem: linux x86_64\n";

TEST(DiagnosticsReport, TailsStartAtALineStart) {
  struct Case {
    std::string content;
    std::uint64_t limit;
    std::string tail;
  };
  std::vector<Case> cases = {
      {"a\nb\nc\n", 6, "a\nb\nc\n"},
      {"a\nb\nc\n", 100, "a\nb\nc\n"},
      {"a\nb\nc\n", 4, "b\nc\n"},   // the byte before is a line feed
      {"a\nb\nc\n", 3, "c\n"},      // the tail begins inside "b"
      {"a\nb\nc", 2, "c"},
      {"one long line", 4, ""},     // no line feed in the tail: nothing of it
      {"a\nb\n", 0, ""},
      {"", 0, ""},
      {"bad \xFF byte\n", 100, "bad \xEF\xBF\xBD byte\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    write_text(dir / "orv.log", c.content);
    auto report = diagnostics_report(AppId::OrvZivu, {{dir / "orv.log", c.limit}}, std::nullopt);
    ASSERT_TRUE(report) << report.error().text();
    EXPECT_EQ(*report, kHeader + "\n===== orv.log =====\n" + c.tail) << c.content << " / " << c.limit;
  }
}

TEST(DiagnosticsReport, SourcesInOrderRedactedOnRequest) {
  TempDir dir;
  write_text(dir / "first.log", "[t INFO  x] zivu: exported /home/ann/a.md, revision 2\n");
  write_text(dir / "second \xFF.log", "ann signs\n");
  std::vector<LogSource> sources = {{dir / "first.log", 1000}, {dir / "second \xFF.log", 1000}};
  auto plain = diagnostics_report(AppId::OrvTree, sources, std::nullopt);
  ASSERT_TRUE(plain) << plain.error().text();
  EXPECT_EQ(*plain, "OrvTree 0.1.8 diagnostics\nsystem: linux x86_64\n"
                    "\n===== first.log =====\n[t INFO  x] zivu: exported /home/ann/a.md, revision 2\n"
                    "\n===== second \xEF\xBF\xBD.log =====\nann signs\n");
  auto redacted = diagnostics_report(AppId::OrvTree, sources, std::vector<std::string>{"ann"});
  ASSERT_TRUE(redacted) << redacted.error().text();
  EXPECT_EQ(*redacted, "OrvTree 0.1.8 diagnostics\nsystem: linux x86_64\n"
                       "\n===== first.log =====\n[t INFO  x] zivu: exported <path>\n"
                       "\n===== second \xEF\xBF\xBD.log =====\n<user> signs\n");
}

TEST(DiagnosticsReport, AnUnreadableSourceFailsTheWholeReport) {
  TempDir dir;
  write_text(dir / "ok.log", "fine\n");
  fs::create_directories(dir / "folder.log");
  struct Case {
    fs::path path;
    orv::ErrorKind kind;
  };
  for (const auto& c : std::vector<Case>{{dir / "missing.log", orv::ErrorKind::NotFound}, {dir / "folder.log", orv::ErrorKind::Other}}) {
    auto report = diagnostics_report(AppId::OrvZivu, {{dir / "ok.log", 10}, {c.path, 10}}, std::nullopt);
    ASSERT_FALSE(report) << c.path;
    EXPECT_EQ(report.error().kind(), c.kind) << report.error().text();
    EXPECT_TRUE(report.error().text().starts_with(c.path.string() + ": ")) << report.error().text();
  }
}

TEST(DiagnosticsSources, TheLogWithItsLimit) {
  TempDir dir;
  ScopedEnv env{{"XDG_DATA_HOME", dir.path().string()}};
  fs::path log = *app_folder(AppId::OrvZivu) / "orv.log";
  auto none = diagnostics_sources(AppId::OrvZivu);
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_TRUE(none->empty());
  auto header_only = diagnostics_report(AppId::OrvZivu, *none, std::nullopt);
  ASSERT_TRUE(header_only);
  EXPECT_EQ(*header_only, kHeader);

  // 100-byte lines: the 4 MiB cut falls inside a line, which is dropped.
  auto log_of = [&](size_t lines) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) text += fmt::format("{:099}\n", i);
    write_text(log, text);
    return text;
  };
  for (size_t lines : {104858u, 31458u}) {  // just over 10 MiB, and 3 MiB
    std::string text = log_of(lines);
    auto sources = diagnostics_sources(AppId::OrvZivu);
    ASSERT_TRUE(sources) << sources.error().text();
    std::uint64_t limit = std::min<std::uint64_t>(text.size(), 4194304);
    ASSERT_EQ(*sources, (std::vector<LogSource>{{log, limit}}));
    auto report = diagnostics_report(AppId::OrvZivu, *sources, std::nullopt);
    ASSERT_TRUE(report);
    size_t first_kept = lines - std::min<size_t>(lines, 4194304 / 100);  // whole lines inside the limit
    EXPECT_EQ(*report, kHeader + "\n===== orv.log =====\n" + text.substr(first_kept * 100)) << lines;
  }

  // A folder where the application folder should be is no missing log.
  fs::remove_all(*app_folder(AppId::OrvZivu));
  write_text(*app_folder(AppId::OrvZivu), "");
  auto broken = diagnostics_sources(AppId::OrvZivu);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text(), log.string() + ": not a directory");
}

TEST(RedactionWords, NameAuthorAndLoginVariables) {
  TempDir dir;
  ScopedEnv env{{"XDG_DATA_HOME", dir.path().string()}, {"USER", "ann"}, {"USERNAME", "asmith"}};
  auto shared = *app_folder(AppId::OrvZivu) / "../settings.json";
  write_text(shared, R"({"version": 1, "author": "  Ann Smith  "})");
  auto words = redaction_words();
  ASSERT_TRUE(words) << words.error().text();
  ASSERT_EQ(words->size(), 4u);
  EXPECT_EQ((std::vector<std::string>(words->begin() + 1, words->end())),
            (std::vector<std::string>{"Ann Smith", "ann", "asmith"}));

  {
    ScopedEnv more{{"USERNAME", "bad\xFF"}};
    write_text(shared, R"({"author": "   "})");
    words = redaction_words();
    ASSERT_TRUE(words);
    ASSERT_EQ(words->size(), 3u);
    EXPECT_EQ((*words)[2], "ann");
    // The blank author is a word that redact_report drops.
    EXPECT_EQ(redact_report("ann\n", *words), "<user>\n");
  }

  write_text(shared, R"({"author": 5})");
  words = redaction_words();
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().kind(), orv::ErrorKind::InvalidData);
}

}  // namespace
