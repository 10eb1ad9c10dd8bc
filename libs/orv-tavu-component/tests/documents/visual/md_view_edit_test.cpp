// orv-md-view's editing scripts run as their author runs them: the text printed at the end, with
// the caret marked, and a script line the tool does not know failing the run.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Runs the built viewer as a separate process and compares what it prints and how it exits.
// run_view writes the document and script to files, starts the tool through a shell, and reads its
// output to the end before collecting the exit status. The status stays -1 when the pipe cannot be
// opened, which keeps that apart from the tool's own 0 and 1.
struct ToolRun {
  std::string out;
  int status = -1;
};

ToolRun run_view(const std::string& name, const std::string& text, const std::string& script) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("md-view-edit-" + name);
  std::filesystem::create_directories(dir);
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before the tool starts. Binary mode keeps the bytes as given.
  std::ofstream(dir / "doc.md", std::ios::binary) << text;
  std::ofstream(dir / "script.txt", std::ios::binary) << script;
  // The tool is built beside the test program.
  const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orv-md-view";
  // The shell receives these paths unquoted, so `name` must hold no spaces. Error output is
  // dropped and never mixes with the text being compared.
  const std::string command = tool.string() + " " + (dir / "doc.md").string() + " --shot " + (dir / "shot.png").string() +
                              " --edit " + (dir / "script.txt").string() + " 2>/dev/null";
  ToolRun r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
  // pclose waits for the process and returns a wait status, not an exit code. WEXITSTATUS has
  // meaning only after a normal exit; otherwise -1 is reported.
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  EXPECT_TRUE(std::filesystem::exists(dir / "shot.png")) << "the last shot is written";
  return r;
}

struct Case {
  std::string name;
  std::string text;
  std::string script;
  std::string out;
  int status;
};

TEST(MdViewEdit, ScriptsDriveTheDrawnDocument) {
  // The script's "\\n" reaches the tool as a backslash and an n, which it types as a line break.
  // `print` writes the text at once and the end of the run writes it again, hence the doubled
  // output. The two failing scripts still print the untouched text, with status 1.
  const std::vector<Case> cases = {
      {"typed at a pressed character", "one\n\ntwo\n", "click block 1 14\ntype X\nkey escape\n", "one\n\nX‸two\n\n", 0},
      {"a list goes on", "- a\n", "click block 0 400\nkey enter\ntype b\n", "- a\n- b‸\n\n", 0},
      {"a new block after the last", "one", "click more\ntype two\\nthree\nprint\nkey escape\n",
       "one\n\ntwo\nthree‸\none\n\ntwo\nthree‸\n", 0},
      {"an unknown line stops the script", "one\n", "jump 3\n", "‸one\n\n", 1},
      {"a block that is not drawn", "one\n", "click block 7\n", "‸one\n\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first word of the name plus the case's index gives a directory without spaces that no
    // other case shares, such as "a1" and "a2". The index comes from the address, so `c` must stay
    // a reference into `cases`.
    ToolRun r = run_view(c.name.substr(0, c.name.find(' ')) + std::to_string(&c - cases.data()), c.text, c.script);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
}

}  // namespace
