// The office file helpers: formats of a path, canonical paths, display names, allowed links.
#include <orv_office/files.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace orv_office::files {
namespace {

namespace stdfs = std::filesystem;

// Checks the path and link helpers by their results, mostly with tables of inputs and expected
// answers. Only the canonical path test touches the disk, in a temporary folder with a real
// directory and a symbolic link to it. Refusals are compared by text and, for paths and formats,
// by error kind too, so a changed wording fails here.
TEST(OfficeFiles, SaveFormatAndFormatOf) {
  struct Case {
    std::vector<std::string> list;
    std::string path;
    std::optional<std::string> want;
    std::string refusal;
  };
  const std::vector<Case> cases{
      {{"md"}, "notes/a.MD", "md", ""},
      {{"md"}, "a.markdown", std::nullopt, "cannot save .markdown"},
      {{"md"}, "README", std::nullopt, "cannot save ."},
      {{"md"}, ".md", std::nullopt, "cannot save ."},  // a name that is only an extension has none
      {{"md", "markdown"}, "x.tar.Markdown", "markdown", ""},
      {{"md"}, "a.\xCE\x9C\xCE\x94", std::nullopt, "cannot save .\xCE\xBC\xCE\xB4"},  // full Unicode lower case
      {{"md"}, "a.m\xFF", std::nullopt, "cannot save ."},
  };
  // Both helpers read the same list and must agree: where format_of gives nothing, save_format
  // gives an error naming the extension. For x.tar.Markdown the part after the last dot is lowered
  // to markdown and found in the list; an extension that is not valid UTF-8 leaves nothing after
  // the dot in the message.
  for (const Case& c : cases) {
    EXPECT_EQ(format_of(c.list, c.path), c.want) << c.path;
    auto r = save_format(c.list, c.path);
    if (c.want) {
      ASSERT_TRUE(r) << c.path;
      EXPECT_EQ(*r, *c.want);
    } else {
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error().text(), c.refusal);
      EXPECT_EQ(r.error().kind(), orv::ErrorKind::Unsupported);
    }
  }
  // Opening accepts more than saving: a .markdown file can be opened, but save_format with the
  // saved list refuses that extension.
  EXPECT_EQ(markdown_formats().opened, (std::vector<std::string>{"md", "markdown"}));
  EXPECT_EQ(markdown_formats().saved, std::vector<std::string>{"md"});
  EXPECT_FALSE(markdown_formats().macros);
}

TEST(OfficeFiles, CanonicalPaths) {
  std::string tmpl = (stdfs::temp_directory_path() / "orv-office-XXXXXX").string();
  // mkdtemp writes the final name into tmpl, so it needs a mutable buffer. The result is made
  // canonical because the temporary folder may itself lie behind a link, which would break the
  // comparisons below.
  stdfs::path dir = stdfs::canonical(::mkdtemp(tmpl.data()));
  stdfs::create_directory(dir / "real");
  stdfs::create_directory_symlink(dir / "real", dir / "link");
  std::ofstream(dir / "real" / "a.md") << "a";

  EXPECT_EQ(*canonical_path(dir / "link" / "a.md"), dir / "real" / "a.md");
  // The file does not exist yet, so its folder is resolved and the name is put back on:
  // link/../link becomes real, giving real/new.md.
  EXPECT_EQ(*canonical_path(dir / "link" / ".." / "link" / "new.md"), dir / "real" / "new.md");
  // A bare name is resolved against the working directory. That is shared by the whole process, so
  // it is restored before the folder is removed.
  auto cwd = stdfs::current_path();
  stdfs::current_path(dir / "link");
  EXPECT_EQ(*canonical_path("fresh.md"), dir / "real" / "fresh.md");
  stdfs::current_path(cwd);

  // When the folder is missing too, the error names the folder and not the file.
  auto missing = canonical_path(dir / "nowhere" / "a.md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), orv::ErrorKind::NotFound);
  EXPECT_EQ(missing.error().text(), (dir / "nowhere").string() + ": no such file or directory");

  // The path is not found and ends in "..", which is no name that could be joined to a resolved
  // folder.
  auto no_name = canonical_path(dir / "nowhere" / "..");
  ASSERT_FALSE(no_name);
  EXPECT_EQ(no_name.error().text(), "no file name");
  EXPECT_EQ(no_name.error().kind(), orv::ErrorKind::Other);

  auto through_file = canonical_path(dir / "real" / "a.md" / "b.md");
  ASSERT_FALSE(through_file);
  // Only "not found" tries the folder; any other failure is the answer.
  EXPECT_EQ(through_file.error().text(), (dir / "real" / "a.md" / "b.md").string() + ": not a directory");
  stdfs::remove_all(dir);
}

TEST(OfficeFiles, FileNameText) {
  EXPECT_EQ(file_name_text("/home/u/notes.md"), "notes.md");
  EXPECT_EQ(file_name_text("caf\xC3\xA9.md"), "caf\xC3\xA9.md");
  EXPECT_EQ(file_name_text("/x/bad\xFF.md"), "bad\xEF\xBF\xBD.md");
  // A path without a last name gives an empty text, not the slash or the dots.
  EXPECT_EQ(file_name_text("/"), "");
  EXPECT_EQ(file_name_text("a/.."), "");
}

TEST(OfficeFiles, AllowedLinks) {
  struct Case {
    std::string link;
    bool allowed;
  };
  // Only the start of a link decides, in either case of letters. The web schemes need both
  // slashes, mailto needs just its colon, and a leading space is not trimmed. Relative links and
  // fragments have no scheme and are refused.
  const std::vector<Case> cases{
      {"https://example.org/a b", true}, {"http://x", true},   {"HTTP://X", true},       {"Mailto:a@b.c", true},
      {"mailto:", true},                 {"ftp://x", false},    {"http:x", false},        {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},     {"https:/", false},    {"", false},              {" https://x", false},
      {"data:text/html,x", false},       {"../other.md", false}, {"#h-2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_allowed_link(c.link), c.allowed) << c.link;
}

}  // namespace
}  // namespace orv_office::files
