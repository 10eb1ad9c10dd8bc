// Reading a changed text from its earlier reading: whatever the change, the blocks, their display
// and the document's context equal those of a whole reading of the new text, and the range is
// read alone where nothing outside it can change.
#include <orv_tavu_component/documents/document/reread.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::document {
namespace {

// The equality a reading must have with a whole reading, with the first difference named.
::testing::AssertionResult same_reading(const DocumentBlocks& got, const DocumentBlocks& want) {
  if (got.source != want.source) return ::testing::AssertionFailure() << "sources differ";
  // The counts must agree before the loop, which uses one index for both lists.
  if (got.blocks.size() != want.blocks.size())
    return ::testing::AssertionFailure() << got.blocks.size() << " blocks, a whole reading has " << want.blocks.size();
  for (size_t i = 0; i < want.blocks.size(); ++i) {
    const Block& a = got.blocks[i];
    const Block& b = want.blocks[i];
    if (a.start != b.start || a.end != b.end || a.kind != b.kind || a.level != b.level)
      return ::testing::AssertionFailure() << "block " << i << " is [" << a.start << ", " << a.end << ") kind "
                                         << block_kind_name(a.kind) << ", a whole reading has [" << b.start << ", "
                                         << b.end << ") kind " << block_kind_name(b.kind);
    if (a.display != b.display) return ::testing::AssertionFailure() << "block " << i << " displays otherwise";
  }
  // The context is compared as well as the blocks, because an edit in one block can change what
  // others show through contents, definitions or note numbers.
  if (got.context.toc != want.context.toc) return ::testing::AssertionFailure() << "the tables of contents differ";
  if (got.context.definitions != want.context.definitions || got.context.note_numbers != want.context.note_numbers)
    return ::testing::AssertionFailure() << "definitions or note numbers differ";
  if (got.context.source != want.context.source || got.context.keep_line_breaks != want.context.keep_line_breaks)
    return ::testing::AssertionFailure() << "the contexts differ";
  return ::testing::AssertionSuccess();
}

// It holds no definitions, notes, contents marker or front matter, so a row that cannot be read by
// range owes that to its own edit.
const std::string kDocument =
    "# Title\n\nFirst paragraph with *emphasis*\nand a second line.\n\n- one\n- two\n\n  more of two\n\n"
    "> quoted\n> text\n\n## Second\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nLast words.\n";

// Offsets and lengths are bytes. The end of the removed part must not pass the text's end, or
// substr throws; removing the whole text is fine, since a start equal to the size gives an empty
// tail.
std::string edited(const std::string& text, size_t at, size_t removed, const std::string& inserted) {
  return text.substr(0, at) + inserted + text.substr(at + removed);
}

TEST(Reread, EditsReadAsAWholeReadingWouldAndOnlyTheirRangeWhereThatIsSound) {
  struct Case {
    const char* name;
    std::string find;  // the edit starts where this is found in the document
    // Counted in bytes from the start of the found text, and it may run past that text or stop
    // short of it.
    size_t removed;
    std::string inserted;
    bool ranged;  // whether the range is read alone
  };
  // An edit is ranged when its effect stays near it. An opened or unclosed fence reaches on
  // through later blocks, and definitions or a contents marker affect the document's shared
  // context, so those rows expect no range. In the setext row, 19 bytes are "and a second line."
  // with its line feed, and the "===" put there turns the line above into a heading.
  const std::vector<Case> cases = {
      {"a letter in a paragraph", "second line", 0, "x", true},
      {"a letter removed", "second line", 1, "", true},
      {"a paragraph split", "and a second", 0, "\n", true},
      {"a paragraph becomes a heading", "First", 0, "### ", true},
      {"a heading title", "Second\n", 0, "The ", true},
      {"a list item added", "- two", 0, "- half\n", true},
      {"an indented line joins the list", "> quoted", 0, "  also two\n\n", true},
      {"a setext underline", "and a second line.\n", 19, "===\n", true},
      {"two blocks joined", "\n\n> quoted", 2, "", true},
      {"a table row", "| 1 | 2 |", 0, "| 3 | 4 |\n", true},
      {"typed at the very end", "Last words.\n", 12, "More", true},
      {"typed at the very start", "# Title", 0, "x", true},
      {"an open fence swallows the rest", "> quoted", 0, "```\n", false},
      {"a closing fence removed", "```\n\n| a", 3, "", false},
      {"a link definition", "Last words.", 0, "[x]: /y\n\n", false},
      {"a footnote definition", "Last words.", 0, "[^1]: a note\n\n", false},
      {"a table of contents", "Last words.", 0, "[toc]\n\n", false},
      {"front matter away from the start", "## Second", 0, "---\na: b\n---\n\n", true},
      {"the whole text removed", "# Title", kDocument.size(), "", true},
      {"a character of many bytes", "emphasis", 0, "\xe4\xb8\xad", true},
  };
  // One earlier reading serves all rows, since each edit starts again from the unedited document.
  const DocumentBlocks before = read_blocks(kDocument);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t at = kDocument.find(c.find);
    ASSERT_NE(at, std::string::npos);
    const std::string after = edited(kDocument, at, c.removed, c.inserted);
    // The full reading of the new text is the reference for both roads below.
    const DocumentBlocks whole = read_blocks(after);
    // This must hold whether or not the range could be read alone.
    EXPECT_TRUE(same_reading(read_blocks_after(before, after), whole));
    const std::optional<DocumentBlocks> ranged = reread_range(before, after);
    // Checked both ways: a lost range costs speed, while a range taken where the edit reaches
    // further risks wrong blocks.
    EXPECT_EQ(ranged.has_value(), c.ranged);
    if (ranged) {
      // Compared on its own, so a wrong range is reported even if read_blocks_after did not use
      // it.
      EXPECT_TRUE(same_reading(*ranged, whole));
    }
  }
}

// Here the edit is an ordinary letter far from the definition or marker, yet the range is still
// declined, because the document already holds something that ties its blocks together.
TEST(Reread, DocumentsWithDefinitionsOrContentsReadWhole) {
  const std::vector<std::string> texts = {
      "Intro\n\nSee [x].\n\nMore\n\n[x]: /url\n",
      "Intro\n\nA note[^1].\n\nMore\n\n[^1]: the note\n",
      "[toc]\n\n# A\n\ntext\n\nMore\n\n# B\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const DocumentBlocks before = read_blocks(text);
    const std::string after = edited(text, text.find("More"), 0, "x");
    EXPECT_FALSE(reread_range(before, after).has_value());
    // Declining the range must not change the result, only the road to it.
    EXPECT_TRUE(same_reading(read_blocks_after(before, after), read_blocks(after)));
  }
}

std::vector<std::pair<std::string, std::string>> reread_corpus() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : std::filesystem::directory_iterator(ORV_KIT_MD_CORPUS)) {
    // Binary mode keeps the bytes as stored, so line ends and offsets are those of the file.
    std::ifstream in(entry.path(), std::ios::binary);
    out.emplace_back(entry.path().filename().string(),
                     std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  return out;
}

// Typed characters, removals and the openers of every construct at line starts and inside
// lines of every corpus document: each reading equals the whole reading.
TEST(Reread, EveryEditOfTheCorpusReadsAsAWholeReading) {
  const std::vector<std::string> insertions = {"x", "\n", "\n\n", "```\n", "~~~", "$$\n", "- ", "1. ", "> ", "# ",
                                               "---\n", "===\n", "    ", "|", "<div>\n", "*", "`", "[", "]", "\\"};
  size_t ranged = 0;  // edits read by their range alone: the corpus reaches that road too
  for (const auto& [name, text] : reread_corpus()) {
    SCOPED_TRACE(name);
    const DocumentBlocks before = read_blocks(text);
    // Tries about sixty places in each document: 6000 bytes give a step of 100. The floor of 1
    // covers texts under 60 bytes, where a step of 0 would never end the loop.
    const size_t step = std::max<size_t>(1, text.size() / 60);
    // The end of the text is included, so appending is tried too. The inner loop moves past UTF-8
    // continuation bytes (10xxxxxx), so that no insertion splits a character.
    for (size_t at = 0; at <= text.size(); at += step) {
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
      for (const std::string& ins : insertions) {
        const std::string after = edited(text, at, 0, ins);
        if (reread_range(before, after)) ++ranged;
        ASSERT_TRUE(same_reading(read_blocks_after(before, after), read_blocks(after))) << "inserting " << ins << " at " << at;
      }
      // Finds the end of the character at this place, so the removal takes all of it: 3 bytes for
      // 中, 1 for a Latin letter.
      size_t next = at + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      // At the end of the text there is no character to remove.
      if (next <= text.size() && at < text.size()) {
        const std::string after = edited(text, at, next - at, "");
        ASSERT_TRUE(same_reading(read_blocks_after(before, after), read_blocks(after))) << "removing at " << at;
      }
    }
  }
  // Without this, the test would still pass if every edit were declined and read whole, and the
  // range road would go unproved.
  EXPECT_GT(ranged, 0u);
}

}  // namespace
}  // namespace orv_tavu_component::documents::document
