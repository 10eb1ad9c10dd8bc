// A document of one 50 MB line stays usable: it opens, the source mode takes it, the caret goes
// to its end, typed text lands there and the save writes exactly the old bytes and the new ones.
#include "editor_run.hpp"

namespace orv_zivu::e2e {
namespace {

// One paragraph of ordinary Markdown with no line break: marks, code, links and brackets all
// along it, so that highlighting, bracket matching and the parse meet them everywhere.
std::string one_line_document(std::size_t bytes) {
  constexpr std::string_view kPhrase =
      "Words of one long paragraph with *emphasis*, `code`, a [link](#there) and (brackets [inside]). ";
  std::string out;
  out.reserve(bytes + kPhrase.size());
  while (out.size() < bytes) out += kPhrase;
  return out;
}

class LongLineE2e : public EditorRun {};

TEST_F(LongLineE2e, TypedTextAtTheEndOfAFiftyMegabyteLineIsSaved) {
  const fs::path file = work() / "line.md";
  const std::string text = one_line_document(50u << 20);
  write_text(file, text);
  Ran r = run(type_at_end("End.") +
                  "key secondary-s\n"
                  "wait-parked 60\n"
                  "wait-text zivu-state Saved\n"
                  "quit\n",
              {"line.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log.substr(0, 20000);
  const std::string saved = file_text(file);
  ASSERT_EQ(saved.size(), text.size() + 4);
  EXPECT_TRUE(std::string_view(saved).starts_with(text)) << "the line before the typed text is kept";
  EXPECT_EQ(saved.substr(text.size()), "End.");
}

}  // namespace
}  // namespace orv_zivu::e2e
