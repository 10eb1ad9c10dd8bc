// The log file is started once per process, so each case runs the probe in a process of its own.
#include "test_support.hpp"

#include <sys/stat.h>

namespace {

using namespace orv_platform_test;

constexpr size_t MiB = 1u << 20;

// Each test gets a new fixture and so an empty data folder, but the runs within one test share it
// and add to the same log file.
class LogFile : public ::testing::Test {
 protected:
  fs::path app() const { return dir / "OrvOffice/orv-zivu"; }
  fs::path log() const { return app() / "orv.log"; }
  orv::Output run(std::vector<std::string> args, std::optional<std::string> filter = std::nullopt) {
    auto c = probe(std::move(args));
    c.env("XDG_DATA_HOME", dir.path().string());
    // An unset filter has to be removed from the child's environment, or an ORV_LOG from the
    // developer's shell would change which lines are written.
    if (filter) c.env("ORV_LOG", *filter);
    else c.env_remove("ORV_LOG");
    auto out = c.output();
    // This fails only if the probe gave no output to collect. A nonzero exit is an ordinary
    // result, which the callers check through status.code.
    EXPECT_TRUE(out) << out.error().text();
    return *out;
  }
  TempDir dir;
};

// "[2026-01-31T09:15:02Z INFO  target] text" with a real time stamp.
void expect_line(const std::string& line, const std::string& level_and_target, const std::string& text) {
  // The bracket and the 20 characters of the stamp fill positions 0 to 20, with the T at 11 and
  // the Z at 20; the length check keeps these accesses and substr(21) within the line.
  ASSERT_GE(line.size(), 22u) << line;
  EXPECT_EQ(line[0], '[');
  EXPECT_EQ(line[11], 'T');
  EXPECT_EQ(line[20], 'Z');
  EXPECT_EQ(line.substr(21), " " + level_and_target + "] " + text);
}

// The started line is an INFO line of orv_platform::logging and passes the same filter as any
// other, so "warn" hides it and "orv_platform=debug" lets it through. In "info/needle" the part
// after the slash must occur in the text, which neither line fulfils.
TEST_F(LogFile, AFreshFileStartsWithTheStartedLineAndHonoursTheFilter) {
  struct Case {
    std::optional<std::string> filter;
    std::string level, target;
    bool written, started;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "info", "orv_platform::storage", true, true},
      {std::nullopt, "warn", "orv_platform::storage", true, true},
      {std::nullopt, "error", "orv_ui", true, true},
      {std::nullopt, "debug", "orv_platform::storage", false, true},
      {"warn", "warn", "x", true, false},
      {"warn", "info", "x", false, false},
      {"error,orv_ui=trace", "trace", "orv_ui::shell", true, false},
      {"orv_platform=debug", "debug", "orv_platform::door", true, true},
      {"info/needle", "info", "x", false, false},
  };
  for (const Case& c : cases) {
    // Starts each case without a file, so the line count below belongs to this run alone.
    fs::remove(log());
    auto out = run({"log-line", c.level, c.target, "the text"}, c.filter);
    ASSERT_EQ(out.status.code, 0) << out.err;
    auto lines = lines_of(read_text(log()));
    size_t expected = (c.started ? 1 : 0) + (c.written ? 1 : 0);
    ASSERT_EQ(lines.size(), expected) << c.filter.value_or("unset") << " " << c.level;
    if (c.started) expect_line(lines[0], "INFO  orv_platform::logging", "OrvZivu 0.1.8 started");
    std::string upper = c.level;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
    // Levels are padded to five characters, so "WARN" is followed by two spaces before the target.
    upper.resize(5, ' ');
    if (c.written) expect_line(lines.back(), upper + " " + c.target, "the text");
  }
  struct stat st {};
  ASSERT_EQ(::stat(app().c_str(), &st), 0);
  // The probe created this folder itself, and it must be open to its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LogFile, LinesAreAppendedAcrossRuns) {
  run({"log-line", "info", "t", "one"});
  run({"log-line", "info", "t", "two"});
  auto lines = lines_of(read_text(log()));
  // Each run writes its started line and then its text, so the texts sit at 1 and 3.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[1].ends_with("] one"));
  EXPECT_TRUE(lines[3].ends_with("] two"));
}

// Only a file above 8 MiB is cut. At 8 MiB + 1 the last 4 MiB begin at offset 4 MiB + 1, and
// everything up to and including the first line feed from there is dropped too, so no partial line
// stays in front. With the line feed at that very offset, the kept text starts at 4 MiB + 2; with
// none, nothing is kept.
TEST_F(LogFile, OversizedFilesAreCutAtALineBreakOfTheirLastFourMiB) {
  struct Case {
    std::string name;
    std::string content;
    std::string kept;  // what stays in front of the new lines
  };
  std::string exact(8 * MiB, 'a');
  std::string lf_late = std::string(4 * MiB + 1, 'b') + "\n" + "kept tail\n";
  lf_late.resize(8 * MiB + 1, 'c');  // the line feed sits inside the last 4 MiB
  std::string no_lf(8 * MiB + 1, 'd');
  std::string lf_at_cut = std::string(4 * MiB + 1, 'e');
  lf_at_cut += '\n';
  lf_at_cut.resize(8 * MiB + 1, 'f');
  const std::vector<Case> cases = {
      {"exactly 8 MiB", exact, exact},
      {"line feed in the last 4 MiB", lf_late, lf_late.substr(4 * MiB + 2)},
      {"no line feed", no_lf, ""},
      {"line feed on the cut", lf_at_cut, lf_at_cut.substr(4 * MiB + 2)},
  };
  for (const Case& c : cases) {
    write_text(log(), c.content);
    auto out = run({"log-line", "info", "t", "new"});
    ASSERT_EQ(out.status.code, 0) << out.err;
    std::string after = read_text(log());
    ASSERT_GE(after.size(), c.kept.size()) << c.name;
    // A plain true or false, since EXPECT_EQ would print megabytes of text on a mismatch.
    EXPECT_TRUE(after.compare(0, c.kept.size(), c.kept) == 0) << c.name;
    // Split only after the kept part: most of these contents do not end in a line feed, so the
    // started line follows directly on their last character.
    auto rest = lines_of(after.substr(c.kept.size()));
    ASSERT_EQ(rest.size(), 2u) << c.name;
    EXPECT_TRUE(rest[0].ends_with("] OrvZivu 0.1.8 started")) << c.name;
  }
}

TEST_F(LogFile, FailuresNameThePathAndTheCause) {
  // A file stands where the application folder should be.
  write_text(dir / "OrvOffice/orv-zivu", "");
  auto out = run({"log-line", "info", "t", "x"});
  EXPECT_EQ(out.status.code, 1);
  EXPECT_EQ(out.err, "error: logging did not start: cannot create " + app().string() + ": file exists\n");
  // The file has to go first, as no folder can be created below it.
  fs::remove(dir / "OrvOffice/orv-zivu");
  // A folder stands where the log file should be.
  fs::create_directories(log());
  out = run({"log-line", "info", "t", "x"});
  EXPECT_EQ(out.status.code, 1);
  EXPECT_EQ(out.err, "error: logging did not start: cannot open " + log().string() + ": is a directory\n");
}

TEST_F(LogFile, APanicIsLoggedThenPrintedAsBefore) {
  auto out = run({"panic", "the rule broke"});
  EXPECT_EQ(out.status.code, 101);
  auto lines = lines_of(read_text(log()));
  ASSERT_EQ(lines.size(), 2u);
  // The line number after the file name is left open, so edits to the probe do not break the test.
  EXPECT_TRUE(lines[1].find(" ERROR orv_platform::logging] panic: orv-platform-probe.cpp:") != std::string::npos) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(": the rule broke"));
  EXPECT_TRUE(out.err.starts_with("panic: orv-platform-probe.cpp:")) << out.err;
  // With every level off nothing is logged, and the previous hook still prints.
  out = run({"panic", "quiet"}, "off");
  // Still the two lines of the first run: "off" suppresses the started line as well as the panic.
  EXPECT_EQ(lines_of(read_text(log())).size(), 2u);
  EXPECT_TRUE(out.err.ends_with(": quiet\n"));
}

}  // namespace
