// Node kinds, spans and values against the reference trees recorded by
// tools-dev/record-positions.mjs (offsets there converted to UTF-8 bytes).
#include "suite.hpp"

#include <orv_markdown/dump.hpp>
#include <orv_markdown/parse.hpp>

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace orv_markdown::testing {
namespace {

// Newlines are dropped and a final one adds no line: "a\n" and "a" both give one. Dumps that
// differ only there are reported one past the last line, with "(end)" on both sides.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// The first line where the two dumps part, with both versions, for the failure message.
std::string first_difference(const std::string& want, const std::string& got) {
  auto a = lines_of(want), b = lines_of(got);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return fmt::format("line {}\n  reference: {}\n  ours:      {}", i + 1, i < a.size() ? a[i] : "(end)",
                     i < b.size() ? b[i] : "(end)");
}

TEST(PositionSuite, EveryCaseMatchesTheReferenceTreeOrIsAnExplainedException) {
  namespace fs = std::filesystem;
  const std::string dir = std::string(ORV_MD_TEST_DATA) + "/positions";
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".md") cases.push_back(entry.path());
  // Directory order is unspecified; sorting keeps failure messages in the same order between runs.
  std::sort(cases.begin(), cases.end());
  ASSERT_FALSE(cases.empty());
  auto exceptions = read_exception_ids(std::string(ORV_MD_TEST_DATA) + "/positions-exceptions.txt");
  int passed = 0, failed = 0;
  for (const fs::path& md : cases) {
    fs::path fixture = md;
    fixture.replace_extension(".positions");
    // A file that cannot be opened reads as empty, so the check below also catches a missing
    // recording. It ends the whole test, while a mismatch lets later cases run.
    std::string want = read_file(fixture.string());
    ASSERT_FALSE(want.empty()) << "no recorded tree for " << md;
    auto root = parse(read_file(md.string()), full_options());
    ASSERT_TRUE(root);
    std::string got = dump_tree(*root);
    std::string id = md.stem().string();
    bool pass = got == want;
    bool listed = std::find(exceptions.begin(), exceptions.end(), id) != exceptions.end();
    (pass ? passed : failed) += 1;
    if (pass && listed) ADD_FAILURE() << "positions " << id << " matches but is listed as an exception";
    if (!pass && !listed) ADD_FAILURE() << "positions " << id << " differs at " << first_difference(want, got);
  }
  // Listed exceptions count as failed too, so a passing test can print a nonzero count.
  fmt::print("Positions: {} passed, {} failed\n", passed, failed);
}

}  // namespace
}  // namespace orv_markdown::testing
