// Sibling programs found beside this one in a temporary install tree, started with their
// arguments, and files handed to a fake desktop opener on PATH.
#include "test_support.hpp"

#include <orv_platform/apps.hpp>

#include <orv/file_io.hpp>

#include <chrono>

#include <sys/stat.h>

namespace orv_platform_test {
namespace {

using orv_platform::AppId;
using namespace orv_platform::apps;

void write_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

// Waits until the file exists with a whole line in it, or gives up after a generous while.
std::string wait_for_line(const fs::path& path) {
  std::string line;
  (void)poll_within(std::chrono::seconds(20), [&] {
    auto text = orv::read_file(path);
    if (!text || text->empty() || text->back() != '\n') return false;
    line = *text;
    return true;
  });
  return line;
}

TEST(SiblingSearchPlaces, FollowTheInstallLayoutsInOrder) {
  struct Case {
    const char* program;
    AppId app;
    std::vector<std::string> places;
  } cases[] = {
      {"/opt/orv/orv-zivu/bin/orv-zivu",
       AppId::OrvDoc,
       {"/opt/orv/orv-zivu/bin/orv-doc", "/opt/OrvDoc.app/Contents/MacOS/orv-doc", "/opt/orv/orv-zivu/OrvDoc/orv-doc",
        "/opt/orv/orv-doc/bin/orv-doc"}},
      // Paths are joined as written: no link or parent step is resolved.
      {"/a/../b/orv-zivu", AppId::OrvPdf, {"/a/../b/orv-pdf", "/OrvPDF.app/Contents/MacOS/orv-pdf", "/a/../OrvPDF/orv-pdf", "/a/orv-pdf/bin/orv-pdf"}},
      {"/bin/orv-zivu", AppId::OrvTree, {"/bin/orv-tree", "/OrvTree/orv-tree"}},
      // Installed at the top: only beside itself.
      {"/orv-zivu", AppId::OrvMail, {"/orv-mail"}},
      {"orv-zivu", AppId::OrvDoc, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& p : app_search_places(c.program, c.app)) got.push_back(p.string());
    EXPECT_EQ(got, c.places) << c.program;
  }
}

TEST(SiblingSearchPlaces, OnlyARegularFileCounts) {
  TempDir tmp;
  fs::path program = tmp / "suite/orv-zivu/bin/orv-zivu";
  fs::create_directories(program.parent_path());
  // Beside the program, a folder of the sibling's name; in the bundle, a link to nothing.
  fs::create_directories(tmp / "suite/orv-zivu/bin/orv-doc");
  fs::create_directories(tmp / "OrvDoc.app/Contents/MacOS");
  fs::create_symlink(tmp / "nowhere", tmp / "OrvDoc.app/Contents/MacOS/orv-doc");
  EXPECT_EQ(find_app_executable_for(program, AppId::OrvDoc), std::nullopt);

  // A link to a file is followed; the execute bit is not asked for.
  fs::create_directories(tmp / "suite/orv-zivu/OrvDoc");
  std::ofstream(tmp / "real-doc") << "";
  fs::create_symlink(tmp / "real-doc", tmp / "suite/orv-zivu/OrvDoc/orv-doc");
  EXPECT_EQ(find_app_executable_for(program, AppId::OrvDoc), tmp / "suite/orv-zivu/OrvDoc/orv-doc");
  // The install of the sibling beside this one is the last place.
  write_script(tmp / "suite/orv-table/bin/orv-table", "exit 0\n");
  EXPECT_EQ(find_app_executable_for(program, AppId::OrvTable), tmp / "suite/orv-table/bin/orv-table");
}

TEST(SiblingLaunch, StartsTheSiblingWithItsArgumentsOrSaysItIsMissing) {
  TempDir tmp;
  LogCapture log;
  fs::path program = tmp / "bin/orv-zivu";
  fs::path record = tmp / "args.txt";
  write_script(tmp / "bin/orv-pdf", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + record.string() +
                                        ".part'; echo >> '" + record.string() + ".part'; mv '" + record.string() +
                                        ".part' '" + record.string() + "'\n");

  auto missing = launch_app_for(program, AppId::OrvTable, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), orv::ErrorKind::NotFound);
  EXPECT_EQ(missing.error().text(), "OrvTable is not installed");

  ASSERT_TRUE(launch_app_for(program, AppId::OrvPdf, {"/tmp/a b.pdf", ""}));
  EXPECT_EQ(wait_for_line(record), "[/tmp/a b.pdf][]\n");
  auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("apps: started OrvPDF as ")) << lines[0];

  // No arguments, and a sibling that ends at once, still count as started.
  fs::remove(record);
  ASSERT_TRUE(launch_app_for(program, AppId::OrvPdf, {}));
  EXPECT_EQ(wait_for_line(record), "\n");
}

TEST(SystemOpener, ItsFailureTextIsTheError) {
  TempDir tmp;
  LogCapture log;
  struct Case {
    const char* script;
    bool ok;
    const char* message;
  } cases[] = {
      {"exit 0\n", true, ""},
      {"echo \"  no handler for $1 \" >&2; echo noise; exit 4\n", false, "no handler for /tmp/x.html"},
      {"exit 2\n", false, ""},
      // Invalid bytes become the replacement character.
      {"printf 'bad \\377 bytes' >&2; exit 1\n", false, "bad \xEF\xBF\xBD bytes"},
      {"kill -9 $$\n", false, ""},
  };
  for (const auto& c : cases) {
    write_script(tmp / "path/xdg-open", c.script);
    ScopedEnv env({{"PATH", (tmp / "path").string()}});
    auto opened = open_with_system("/tmp/x.html");
    EXPECT_EQ(opened.has_value(), c.ok) << c.script;
    if (!opened) {
      EXPECT_EQ(opened.error().kind(), orv::ErrorKind::Other);
      EXPECT_EQ(opened.error().text(), c.message) << c.script;
    }
    auto lines = log.take();
    EXPECT_EQ(lines.size(), c.ok ? 1u : 0u) << c.script;
    if (c.ok && !lines.empty()) {
      EXPECT_EQ(lines[0], "apps: the system opened an output");
    }
  }
  // No opener at all: the system's own error.
  ScopedEnv env({{"PATH", (tmp / "empty").string()}});
  auto none = open_with_system("/tmp/x.html");
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().text().find("no such file or directory"), std::string::npos) << none.error().text();
}

}  // namespace
}  // namespace orv_platform_test
