// Running a suite of (input, expected HTML) cases against a committed list of explained
// exceptions: unlisted failures and listed cases that pass both fail the test.
#pragma once

#include <orv_markdown/options.hpp>

#include <string>
#include <vector>

namespace orv_markdown::testing {

struct SuiteCase {
  std::string id;
  std::string markdown;
  std::string html;
};

struct SuiteOutcome {
  int passed = 0;
  int failed = 0;
  std::vector<std::string> unexpected;  // messages for the test to print
};

std::string read_file(const std::string& path);
// The exceptions file: "id  reason" per line, "#" comments.
std::vector<std::string> read_exception_ids(const std::string& path);
SuiteOutcome run_suite(const std::string& name, const std::vector<SuiteCase>& cases, const ParseOptions& options,
                       const std::vector<std::string>& exceptions);

}  // namespace orv_markdown::testing
