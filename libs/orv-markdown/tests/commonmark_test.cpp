// The CommonMark examples, read from the pinned npm package at test time.
#include "suite.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace orv_markdown::testing {
namespace {

// Scans the text for example blocks: 32 backticks and " example" open one, a line of just the 32
// backticks closes it. Both loops read the same stream, so the outer one resumes after the closing
// fence.
std::vector<SuiteCase> spec_examples(const std::string& spec) {
  const std::string fence(32, '`');
  std::vector<SuiteCase> cases;
  std::istringstream in(spec);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    if (line.rfind(fence + " example", 0) != 0) continue;
    SuiteCase c;
    std::string* into = &c.markdown;
    while (std::getline(in, line) && line != fence) {
      // Only the first lone "." separates source from HTML; a later one belongs to the HTML.
      if (line == "." && into == &c.markdown) {
        into = &c.html;
        continue;
      }
      *into += line + "\n";
    }
    for (std::string* s : {&c.markdown, &c.html}) {
      std::string out;
      for (size_t i = 0; i < s->size(); ++i) {
        // The arrow stands for a tab and takes three bytes in UTF-8, so two more are skipped here
        // and the loop steps over the third.
        if (s->compare(i, 3, "\u2192") == 0) {
          out += '\t';
          i += 2;
        } else {
          out += (*s)[i];
        }
      }
      *s = out;
    }
    c.id = std::to_string(++number);
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(CommonMarkSuite, EveryExampleRendersAsExpectedOrIsAnExplainedException) {
  std::string spec = read_file(ORV_MD_SPEC_FILE);
  ASSERT_FALSE(spec.empty()) << "run scripts/install-deps: " << ORV_MD_SPEC_FILE << " is missing";
  auto cases = spec_examples(spec);
  // Guards against a scan that finds few examples and so passes having checked little.
  ASSERT_GT(cases.size(), 600u);
  auto outcome = run_suite("CommonMark", cases, ParseOptions{},
                           read_exception_ids(std::string(ORV_MD_TEST_DATA) + "/commonmark-exceptions.txt"));
  for (const auto& m : outcome.unexpected) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace orv_markdown::testing
