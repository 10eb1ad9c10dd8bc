// Which language colours a fenced code block, from its fence name or a file name.

#include <orv_tavu_component/documents/render/languages.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::render {
namespace {

// "none", "fallback", or the entry's comment marker and first keyword ("#:and").
std::string shown(const forms::LanguageDefinition* l) {
  // Null is tested first, and the fallback is told by its address before any field is read. An
  // entry that merely held the same words as the fallback would show its marker and keyword
  // instead.
  if (!l) return "none";
  if (l == &fallback_language()) return "fallback";
  // An entry may have no keywords, and front() on an empty list is undefined, so "-" stands in:
  // "latex" shows as "%:-".
  std::string first = l->keywords.empty() ? "-" : std::string(l->keywords.front());
  return std::string(l->line_comment) + ":" + first + (l->comment_after_space ? ":space" : "");
}

TEST(CodeLanguage, FenceNamesThroughAliases) {
  struct Case {
    std::string name, want;
  };
  // "none" means a null definition, as for "text", while a name such as "cobol" still gets the
  // fallback entry. "Python" and "py" must give one result, as case and alias do not matter there.
  const std::vector<Case> cases{
      {"Python", "#:and"},       {"py", "#:and"},          {"latex", "%:-"},        {"TeX", "%:-"},
      {"markdown", "none"},      {"text", "none"},         {"plaintext", "none"},   {"cobol", "fallback"},
      {"rust", "//:as"},         {"typescript", "//:as"},  {"JavaScript", "//:as"}, {"shell", "#:case:space"},
      {"console", "#:case:space"}, {"yaml", "#:-:space"},  {"sql", "--:SELECT"},    {"haskell", "--:case"},
      {"clojure", ";:defun"},    {"elisp", ";:defun"},     {"erlang", "%:after"},   {"ini", ";:-"},
      {"toml", "#:-"},           {"lua", "--:and"},        {"ruby", "#:alias"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(code_language(c.name)), c.want) << c.name;
}

TEST(CodeLanguage, FileNames) {
  struct Case {
    std::string name, want;
  };
  // The directory is no part of the match: "src/Makefile" finds its entry. A whole file name is
  // matched with its case, so "makefile" gives none.
  const std::vector<Case> cases{
      {"src/Makefile", "#:-"}, {"CMakeLists.txt", "#:-"}, {"makefile", "none"}, {"README", "none"},
      {"a/b.MD", "none"},      {"x.tar.gz", "fallback"},  {"lib.rs", "//:as"},  {"dir.d/notes.log", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(language_for_file(c.name)), c.want) << c.name;
  const forms::LanguageDefinition& f = fallback_language();
  // These sizes pin the fallback's word lists, so adding or removing a word there means changing
  // the number here.
  EXPECT_EQ(f.keywords.size(), 41u);
  EXPECT_EQ(f.constants.size(), 7u);
  EXPECT_NE(&f, &forms::builtin_language());
}

}  // namespace
}  // namespace orv_tavu_component::documents::render
