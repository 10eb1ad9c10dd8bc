// Opening real files from the command line, as a table: line ends of every kind, a byte order
// mark, an empty and a very large file open as tabs; invalid UTF-8, a missing file, a link that
// points at itself, a file the user may not read, a FIFO and a device each give the open-failed
// notice; the same file named twice opens once. No file is changed by being opened.
#include "editor_run.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace orv_zivu::e2e {
namespace {

struct OpenCase {
  std::string name;   // the launch argument, inside the run's work folder unless absolute
  std::string error;  // empty: it opens as a tab of this name; else a part of the notice's error
};

class OpenE2e : public EditorRun {};

TEST_F(OpenE2e, EachKindOfFileOpensOrIsRefusedAndNoneIsChanged) {
  std::string large;
  large.reserve(100u << 20);
  while (large.size() < (100u << 20)) large += "A line of a very large document, one of many thousands of them.\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"lf.md", "# LF\n\nline\n"},
      {"crlf.md", "# CRLF\r\n\r\nline\r\n"},
      {"cr.md", "# CR\r\rline\r"},
      {"bom.md", "\xEF\xBB\xBF# Marked\n"},
      {"empty.md", ""},
      {"large.md", large},
      {"invalid.md", "# Bad \xFF byte\n"},
      {"locked.md", "# Not for you\n"},
  };
  for (const auto& [name, bytes] : files) write_text(work() / name, bytes);
  fs::create_symlink("loop.md", work() / "loop.md");
  ASSERT_EQ(::mkfifo((work() / "pipe.md").c_str(), 0644), 0);
  if (!run_unprivileged()) GTEST_SKIP() << "running as root without setpriv: every file is readable";
  ::chmod((work() / "locked.md").c_str(), 0);

  const std::vector<OpenCase> cases = {
      {"lf.md", ""},
      {"crlf.md", ""},
      {"cr.md", ""},
      {"bom.md", ""},
      {"empty.md", ""},
      {"large.md", ""},
      {"invalid.md", "not UTF-8 at byte 6"},
      {"missing.md", "no such file or directory"},
      {"loop.md", "too many levels of symbolic links"},
      {"locked.md", "permission denied"},
      {"pipe.md", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {"lf.md", ""},  // named again: the open tab is shown, nothing opens twice
  };
  std::vector<std::string> args;
  for (const auto& c : cases) args.push_back(c.name);
  // The large file takes a while to read on a loaded machine.
  Ran r = run("wait-parked 90\n" + dump_line("opened") + "quit\n", args);
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.name.starts_with("/") ? c.name : (work() / c.name).string();
    const std::string refused = fmt::format("orv-zivu: {} did not open: ", path);
    const std::string opened = fmt::format("orv-zivu: opened {} as tab ", c.name);
    if (c.error.empty()) {
      EXPECT_EQ(r.log.find(refused), std::string::npos) << r.log;
      size_t at = r.log.find(opened);
      ASSERT_NE(at, std::string::npos) << r.log;
      EXPECT_EQ(r.log.find(opened, at + 1), std::string::npos) << "opened once";
    } else {
      size_t at = r.log.find(refused);
      ASSERT_NE(at, std::string::npos) << r.log;
      std::string line = r.log.substr(at, r.log.find('\n', at) - at);
      EXPECT_NE(line.find(c.error), std::string::npos) << line;
      EXPECT_EQ(r.log.find(opened), std::string::npos);
    }
  }
  EXPECT_EQ(r.log.find("is locked, a password failed"), std::string::npos) << "a refused read never asks a password";
  for (const auto& [name, bytes] : files) {
    if (name == "locked.md") continue;
    EXPECT_TRUE(file_text(work() / name) == bytes) << name << " changed";
  }
  struct stat st {};
  ASSERT_EQ(::stat((work() / "locked.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0u);
  EXPECT_EQ(st.st_size, 14);
}

}  // namespace
}  // namespace orv_zivu::e2e
