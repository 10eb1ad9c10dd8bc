// The GitHub extensions against the recorded output of cmark-gfm (tools-dev/record-gfm.sh).
#include "suite.hpp"

#include <orv_markdown/dump.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace orv_markdown::testing {
namespace {

TEST(GfmSuite, EveryCaseRendersAsTheOracleOrIsAnExplainedException) {
  namespace fs = std::filesystem;
  std::vector<SuiteCase> cases;
  for (const auto& entry : fs::directory_iterator(std::string(ORV_MD_TEST_DATA) + "/gfm")) {
    if (entry.path().extension() != ".md") continue;
    fs::path html = entry.path();
    html.replace_extension(".html");
    cases.push_back({entry.path().stem().string(), read_file(entry.path().string()), read_file(html.string())});
  }
  std::sort(cases.begin(), cases.end(), [](const SuiteCase& a, const SuiteCase& b) { return a.id < b.id; });
  ASSERT_FALSE(cases.empty());
  // The editor's set without formulas and front matter, which the oracle does not read.
  ParseOptions options = full_options();
  options.constructs.math_flow = options.constructs.math_text = options.constructs.frontmatter = false;
  auto outcome =
      run_suite("GFM", cases, options, read_exception_ids(std::string(ORV_MD_TEST_DATA) + "/gfm-exceptions.txt"));
  for (const auto& m : outcome.unexpected) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace orv_markdown::testing
