// The file tree's model: folders before files, sorting by lower-cased names, the filter on single
// names and the folders it keeps open, status marks and their dots, and icons by name.
#include <orv_tavu_component/lists/files/model.hpp>

#include <gtest/gtest.h>

namespace orv_tavu_component::lists::files {
namespace {

using tree::TreeNode;

// The tree as "id" lines, children indented by two spaces, with detail and tone when set.
void dump(const std::vector<TreeNode>& nodes, int depth, std::string& out) {
  // Nodes are written before their children, so the text fixes sibling order as well as nesting.
  for (const TreeNode& n : nodes) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + n.id;
    // The tone is printed only beside a detail; a tone set on a node without one would not show in
    // these expectations.
    if (n.detail) out += " [" + *n.detail + " " + std::to_string(n.tone) + "]";
    out += "\n";
    // get_if returns null when children holds another alternative, so such a node prints as a
    // single line.
    if (const auto* l = std::get_if<tree::Loaded>(&n.children)) dump(l->children, depth + 1, out);
  }
}
std::string dump(const FileRows& rows) {
  std::string out;
  dump(rows.nodes, 0, out);
  return out;
}

TEST(FileRows, FoldersFirstSortedByLowerCasedNameStably) {
  // Names equal after lower-casing keep their input order: Docs stays before docs and A.md before
  // a.md, as separate entries. The repeated b.md gives two rows. The empty part in a//b becomes a
  // folder of its own with the id "a/".
  FileRows rows = file_rows({"b.md", "Docs/a.md", "A.md", "docs/b.md", "a.md", "z/x", "a//b", "b.md"}, {}, "", {});
  EXPECT_EQ(dump(rows),
            "a\n"
            "  a/\n"
            "    a//b\n"
            "Docs\n"
            "  Docs/a.md\n"
            "docs\n"
            "  docs/b.md\n"
            "z\n"
            "  z/x\n"
            "A.md\n"
            "a.md\n"
            "b.md\n"
            "b.md\n");
  // The nested folder "a/" is absent from this list, so it starts closed.
  EXPECT_EQ(rows.open, (std::vector<std::string>{"a", "Docs", "docs", "z"})) << "top-level folders open at first";
  EXPECT_EQ(rows.nodes[1].icon, "folder");
  EXPECT_TRUE(file_rows({}, {}, "", {}).nodes.empty());
}

TEST(FileRows, TheFilterKeepsMatchingNamesAndOpensTheWayToThem) {
  const std::vector<std::string> paths = {"notes/README.md", "notes/other.md", "reading/x.txt", "top.md",
                                          "deep/er/Already.md"};
  struct Case {
    std::string filter;
    std::string tree;
    std::vector<std::string> open;
  };
  // "read" matches inside Already.md, and it matches the folder reading by its own name, which
  // stays although x.txt below it is dropped. Open folders are listed inner before outer, deep/er
  // ahead of deep. "notes/" finds nothing because a single name holds no slash, and " top" finds
  // nothing because the blank counts.
  const std::vector<Case> cases = {
      {"read",
       "deep\n  deep/er\n    deep/er/Already.md\nnotes\n  notes/README.md\nreading\n",
       {"deep/er", "deep", "notes", "reading"}},
      {"READ", "deep\n  deep/er\n    deep/er/Already.md\nnotes\n  notes/README.md\nreading\n",
       {"deep/er", "deep", "notes", "reading"}},
      {"notes/", "", {}},
      {" top", "", {}},
      {"op.", "top.md\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("filter \"" + c.filter + "\"");
    FileRows rows = file_rows(paths, {}, c.filter, {});
    EXPECT_EQ(dump(rows), c.tree);
    EXPECT_EQ(rows.open, c.open);
  }
}

TEST(FileRows, MarksShowOnFilesAndADotOnTheirFolders) {
  const std::vector<std::string> paths = {"src/a.c", "src/deep/b.h", "c.md", "d.md", "e.md"};
  // c.md is marked twice and the first mark, kind 4, wins. Kind 9 has no look, so d.md stays bare.
  // The mark on b.h passes its tone 4 up through src/deep to src as a dot.
  const std::vector<FileMark> marks = {{"src/deep/b.h", 0}, {"c.md", 4}, {"c.md", 5}, {"d.md", 9}, {"e.md", 2}};
  EXPECT_EQ(dump(file_rows(paths, marks, "", {})),
            "src [\u2022 4]\n"
            "  src/deep [\u2022 4]\n"
            "    src/deep/b.h [M 4]\n"
            "  src/a.c\n"
            "c.md [R 2]\n"
            "d.md\n"
            "e.md [D 5]\n");
  EXPECT_EQ(dump(file_rows(paths, marks, "a", {})), "src\n  src/a.c\n") << "a hidden marked file puts no dot";
  // The wanted strings join detail and tone, so "M4" means detail M with tone 4.
  const std::vector<std::pair<std::uint8_t, std::string>> looks = {{0, "M4"}, {1, "A3"}, {2, "D5"},
                                                                   {3, "U3"}, {4, "R2"}, {5, "!5"}};
  for (const auto& [kind, want] : looks) {
    auto l = mark_look(kind);
    ASSERT_TRUE(l);
    EXPECT_EQ(std::string(l->detail) + std::to_string(l->tone), want);
  }
}

TEST(FileIconsTest, ChosenByNameThenByLastExtension) {
  // Only the part after the last dot counts, in any case: archive.tar.gz goes by gz and config.ENV
  // by env. The name .env is treated as extension env, while x. has an empty extension and gets
  // the plain file icon.
  const std::vector<std::pair<std::string, std::string>> builtin = {
      {"Makefile", "file"},         {".env", "file-cog"},         {"config.ENV", "file-cog"},
      {"archive.tar.gz", "file-archive"}, {"photo.JPEG", "file-image"}, {"notes.md", "file-text"},
      {"x.", "file"},                {"main.cpp", "file-code"},    {"run.command", "file-terminal"},
      {"a.woff2", "file-type"},      {"clip.webm", "file-video-camera"}, {"data.json", "file-json"},
      {"song.flac", "file-audio"},   {"t.numbers", "file-spreadsheet"},
  };
  for (const auto& [name, icon] : builtin) EXPECT_EQ(file_icon(name, {}), icon) << name;
  // The first list maps whole names and the second extensions. Keys are lower case and still match
  // Makefile and README.MD; what neither list covers, like x.txt, falls through to the built-in
  // icons.
  FileIcons own{{{"makefile", "file-terminal"}}, {{"md", "pen-line"}}};
  EXPECT_EQ(file_icon("Makefile", own), "file-terminal");
  EXPECT_EQ(file_icon("README.MD", own), "pen-line");
  EXPECT_EQ(file_icon("x.txt", own), "file-text");
}

}  // namespace
}  // namespace orv_tavu_component::lists::files
