// The save step through the engine over real files: the scratch file in the file's own form, the
// log line, a second save over the first, and the formats and folders it refuses.
#include "document_window.hpp"
#include "feature_support.hpp"

#include <orv_zivu/features/engine_save.hpp>

namespace orv_zivu::features {
namespace {

using testing::read_file;
using testing::TempDir;

// Checks what saving through the engine returns, leaves on disk and logs, using a fresh temporary
// folder for each case. The helper decodes raw bytes as a file would be opened, then may swap in
// edited text, so the form found in the original bytes stays with the new text. The tests cover
// the round trip, overwriting, and the two refusals.
std::shared_ptr<SharedText> shared_of(std::string bytes, std::optional<std::string> edited = std::nullopt) {
  auto file = decode_text_file(std::move(bytes));
  EXPECT_TRUE(file);
  auto shared = std::make_shared<SharedText>(*file);
  if (edited) shared->lock().text() = *edited;
  return shared;
}

TEST(EngineSave, WritesTheScratchFileInTheFilesFormAndReadsItBack) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> edited;
    std::string format;
    std::string saved;
  };
  // In the second case the edit holds 6 characters with bare line feeds; the original's CRLF ends
  // turn it into 9 saved bytes. The first case also keeps its three leading mark bytes, 13 in all.
  const std::vector<Case> cases = {
      {"unchanged, byte for byte", "\xEF\xBB\xBFone\r\ntwo\r\n", std::nullopt, "md", "\xEF\xBB\xBFone\r\ntwo\r\n"},
      {"edited, in the file's line ends", "a\r\nb\r\n", "a\nb\nc\n", "markdown", "a\r\nb\r\nc\r\n"},
      {"empty", "", std::nullopt, "md", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so a line from an earlier case cannot satisfy the check below.
    testing::LogLines log;
    TempDir work;
    auto shared = shared_of(c.bytes, c.edited);
    auto saved = save_through_engine(*shared, work.path(), c.format);
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_EQ(*saved, c.saved);
    EXPECT_EQ(read_file(work / ("save." + c.format)), c.saved);
    EXPECT_TRUE(log.has(fmt::format("office: the kernel wrote {} bytes of {}", c.saved.size(), c.format)));
  }
}

TEST(EngineSave, TheSecondSaveReplacesTheFirst) {
  TempDir work;
  auto shared = shared_of("a long first text\n");
  ASSERT_TRUE(save_through_engine(*shared, work.path(), "md"));
  // Shorter on purpose: 6 bytes over the first save's 18, so any leftover tail would show in the
  // file.
  shared->lock().text() = "short\n";
  auto saved = save_through_engine(*shared, work.path(), "md");
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, "short\n");
  EXPECT_EQ(read_file(work / "save.md"), "short\n");
}

TEST(EngineSave, RefusesOtherFormatsAndReportsTheFolder) {
  testing::LogLines log;
  TempDir work;
  auto shared = shared_of("text\n");
  auto refused = save_through_engine(*shared, work.path(), "txt");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), orv::ErrorKind::Unsupported);
  EXPECT_EQ(refused.error().text(), "writing .txt");
  // A refused format must not leave even an empty scratch file behind.
  EXPECT_FALSE(std::filesystem::exists(work / "save.txt"));

  // The folder "gone" is never created, so the save fails on its target, and the error must name
  // that full path.
  auto missing = save_through_engine(*shared, work / "gone", "md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), orv::ErrorKind::NotFound);
  EXPECT_NE(missing.error().text().find((work / "gone/save.md").string()), std::string::npos);
  // Neither failure may log the success line.
  for (const std::string& m : log.messages()) EXPECT_EQ(m.find("the kernel wrote"), std::string::npos) << m;
}

}  // namespace
}  // namespace orv_zivu::features
