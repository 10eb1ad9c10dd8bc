// The document driver run as a script author runs it: Enter, Tab and Shift+Tab in lists and
// cells, and find, show and replace, each script's output compared whole.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the driver as a separate process on a document and a script written to a temporary
// directory, and collects what it prints. Log lines are dropped, and the rest is compared with the
// expected answers. The driver is looked up beside the test binary, so the working directory does
// not matter.
std::filesystem::path tool_path() {
  // The driver is built beside the test program.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orv-doc-drive";
}

std::string run_driver(const std::string& name, const std::string& text, const std::string& script) {
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("doc-drive-" + name);
  std::filesystem::create_directories(dir);
  // Each stream is a temporary that closes at the end of its statement, so both files are complete
  // before the driver starts.
  std::ofstream(dir / "doc.md", std::ios::binary) << text;
  std::ofstream(dir / "script.txt", std::ios::binary) << script;
  std::string command = tool_path().string() + " " + (dir / "doc.md").string() + " " + (dir / "script.txt").string();
  // The deleter closes the pipe and waits for the driver to end, on every return.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "no pipe";
  std::string out;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

// The lines that are not the document's log, which the scripts mostly do not check.
std::string answers(const std::string& out) {
  std::string kept;
  size_t at = 0;
  while (at < out.size()) {
    size_t nl = out.find('\n', at);
    // Keeps the line feed with its line. A last line without one runs to the end of the output and
    // ends the loop.
    std::string line = out.substr(at, nl == std::string::npos ? std::string::npos : nl - at + 1);
    if (!line.starts_with("log: ")) kept += line;
    at = nl == std::string::npos ? out.size() : nl + 1;
  }
  return kept;
}

struct DriveCase {
  std::string name;
  std::string text;
  std::string script;
  std::string answers;
};

TEST(DocDrive, ListsAndFindScripts) {
  // Stops here if the driver was not built, rather than failing every script.
  ASSERT_TRUE(std::filesystem::exists(tool_path()));
  // Printed carriage returns appear as a backslash and an r. Enter on an empty item leaves the
  // list, a second shift-tab changes nothing, and tab in the last cell stays there. Hits count
  // from 0, so "replace 2" changes the third, and one undo takes back a whole replace-all.
  const std::vector<DriveCase> cases = {
      {"a list typed in its block", "- a\r\n- b\r\n",
       "open 0 last\nenter\ntype c\nenter\nenter\nprint\nclose\nprint\n",
       "- a\\r\n- b\\r\n- c\\r\n\\r\n‸\\r\n\n- a\\r\n- b\\r\n- c\\r\n\\r\n‸\\r\n\n"},
      {"tab and shift-tab", "- a\n- b\n\n| x | y |\n| - | - |",
       "open 0 last\ntab\nprint\nshift-tab\nshift-tab\nprint\nopen 1 first\ntab\ntype !\ntab\nprint\n",
       "- a\n    - b‸\n\n| x | y |\n| - | - |\n- a\n- b‸\n\n| x | y |\n| - | - |\n- a\n- b\n\n| x | y!‸ |\n| - | - |\n"},
      {"source mode", "1. one", "mode Source\ncaret 6\nenter\nprint\nenter\nprint\n", "1. one\n2. ‸\n1. one\n\n‸\n"},
      {"find, show and replace", "cat\n\n| a | cat |\n| - | - |\n\nCat dog",
       "find - cat\nshow 1\nprint\nfind cw cat\nreplace-all dog\nprint\nundo\nprint\nfind - CAT\nshow 2\nreplace 2 cow\n"
       "print\nmode Preview\nreplace-all x\nfind r (\nshow 0\n",
       "find: 3 hits 0..3 11..14 28..31\ncat\n\n| a | ⟨cat⟩ |\n| - | - |\n\nCat dog\nfind: 2 hits 0..3 11..14\n"
       "replace: taken\ndog\n\n| a | dog‸ |\n| - | - |\n\nCat dog\ncat\n\n| a | cat‸ |\n| - | - |\n\nCat dog\n"
       "find: 3 hits 0..3 11..14 28..31\nreplace: taken\ncat\n\n| a | cat |\n| - | - |\n\ncow‸ dog\nreplace: refused\n"
       "find: missing closing parenthesis\nshow: 0 is no hit\n"},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's index names its directory, which keeps scripts apart. It is a pointer difference,
    // so c must stay a reference into the vector.
    EXPECT_EQ(answers(run_driver(std::to_string(&c - cases.data()), c.text, c.script)), c.answers);
  }
}

}  // namespace
