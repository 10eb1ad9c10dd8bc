/*
 * Compares the HTML of each parsed case with the expected text, then with the ids listed as
 * exceptions. Only an unlisted mismatch or a listed match leaves a message. Nothing here fails a
 * test: the caller must check the returned messages.
 */
#include "suite.hpp"

#include "html_writer.hpp"

#include <orv_markdown/parse.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orv_markdown::testing {

std::string read_file(const std::string& path) {
  // Binary mode keeps the bytes as stored; a file that does not open gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> read_exception_ids(const std::string& path) {
  std::vector<std::string> ids;
  std::istringstream in(read_file(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // "12  reason" gives "12"; with no blank the search returns npos and the whole line is the id.
    ids.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  return ids;
}

SuiteOutcome run_suite(const std::string& name, const std::vector<SuiteCase>& cases, const ParseOptions& options,
                       const std::vector<std::string>& exceptions) {
  SuiteOutcome o;
  for (const SuiteCase& c : cases) {
    auto root = parse(c.markdown, options);
    // A parse error becomes the output, so it normally counts as a mismatch and the run goes on.
    std::string got = root ? write_html(*root) : "error: " + root.error().message();
    bool pass = got == c.html;
    bool listed = std::find(exceptions.begin(), exceptions.end(), c.id) != exceptions.end();
    (pass ? o.passed : o.failed) += 1;
    if (pass && listed) o.unexpected.push_back(fmt::format("{} {} passes but is listed as an exception", name, c.id));
    if (!pass && !listed)
      o.unexpected.push_back(fmt::format("{} {} failed\n--- input\n{}--- expected\n{}--- got\n{}", name, c.id,
                                         c.markdown, c.html, got));
  }
  fmt::print("{}: {} passed, {} failed\n", name, o.passed, o.failed);
  return o;
}

}  // namespace orv_markdown::testing
