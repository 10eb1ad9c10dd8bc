// Properties of every command over a corpus, at random carets and selections: a refusal leaves the
// text alone, a plan stays inside the text and on character boundaries, undo gives the text back
// byte for byte and redo the edited one, and commands that change only structure keep what the
// text says.
#include <orv_tavu_component/documents/document/drive.hpp>
#include <orv_tavu_component/documents/document/toolkit.hpp>
#include <orv_tavu_component/documents/tree/context.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace orv_tavu_component::documents::document {
namespace {

// The fixed texts come before the files, so the random draws they receive do not depend on what
// the directory holds.
std::vector<std::string> corpus() {
  std::vector<std::string> texts = {
      "",
      "plain",
      "# Title\n\nSome **bold** and *em* text.\n\n- a\n- b\n  more\n\n> quote\n> two\n",
      "a\r\nb\r\n\r\n## h\r\n\r\n- x\r\n- y\r\n",
      "a\rb\r\r> q\r\r1. one\r2. two\r",
      "中文段落，**粗体**。\n\n- 列表 😀\n- 第二 🎉\n\n| 表 | 格 |\n| - | - |\n| 一 | 二 |\n",
      "---\ntitle: x\n---\n\n# T\n\ntext [link](/u) `code` $x$ [^1]\n\n[^1]: note\n",
      "```js\nlet a = 1;\n```\n\n$$\nx^2\n$$\n\n<div>\nhtml\n</div>\n\n***\n",
      "> [!NOTE]\n> alert text\n\n- [ ] task\n- [x] done\n\n[toc]\n\n[ref]: /url\n",
      "Setext\n===\n\nTwo\n---\n\n|a|b|\n|:-|-:|\n|1|2|\n|3|4|\n",
      "- outer\n  - inner\n\n    para\n\n> > nested\n> back\n",
      "last without break",
      "last with break\n",
      "\n\n\n",
  };
  // Takes each entry directly in the directory, whatever its extension, and throws if the
  // directory cannot be opened.
  for (const auto& entry : std::filesystem::directory_iterator(ORV_KIT_MD_CORPUS)) {
    // Binary mode keeps CR LF as two bytes; a translated read could hide line-end errors and shift
    // offsets.
    std::ifstream in(entry.path(), std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return texts;
}

// Builds commands from their numeric values, so a new one is covered as soon as its count constant
// includes it. This needs values that run from 0 without gaps.
std::vector<DocumentCommand> every_command() {
  std::vector<DocumentCommand> out;
  for (uint8_t k = 0; k < kBlockCommandCount; ++k) {
    auto kind = static_cast<BlockCommandKind>(k);
    uint8_t level = kind == BlockCommandKind::Heading ? 2 : 0;
    out.push_back(DocumentCommand::block(BlockCommand{kind, level}));
  }
  // Level 2 can be written with an underline, level 5 only with #, so both heading forms are
  // reached.
  out.push_back(DocumentCommand::block(BlockCommand{BlockCommandKind::Heading, 5}));
  for (uint8_t t = 0; t < kTableCommandCount; ++t) out.push_back(DocumentCommand::table(static_cast<TableCommand>(t)));
  for (uint8_t f = 0; f < kInlineFormatCount; ++f) out.push_back(DocumentCommand::format(static_cast<InlineFormat>(f)));
  return out;
}

// UTF-8 continuation bytes have 10 as their top bits. In "中", three bytes long, offsets 0 and 3
// are boundaries and 1 and 2 are not. The end of the text counts; an offset past it does not.
bool on_boundary(std::string_view text, size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

size_t boundary_at_or_before(std::string_view text, size_t at) {
  while (at > 0 && !on_boundary(text, at)) --at;
  return at;
}

// Headings, paragraphs and table tidying move markers only: the characters and their styles stay.
bool keeps_what_it_says(const DocumentCommand& c) {
  if (c.family == CommandFamily::Table) return static_cast<TableCommand>(c.value) == TableCommand::Tidy;
  if (c.family != CommandFamily::Block) return false;
  auto k = static_cast<BlockCommandKind>(c.value);
  // Relies on the order of the enum: a kind inserted before Demote falls under the signature check
  // as well.
  return k <= BlockCommandKind::Demote;
}

tree::DisplayContext context_of(const std::string& text, const Node& root) {
  return tree::build_display_context(text, root, true);
}

// Plans each command directly and also runs it through the driver, so the two must agree on the
// refusal code or on the resulting text.
TEST(CommandProperties, PlansHoldAndUndoRedoGiveTheTextBack) {
  std::mt19937 random(20261216);
  std::vector<DocumentCommand> commands = every_command();
  size_t applied = 0;
  for (const std::string& text : corpus()) {
    for (int round = 0; round < 150; ++round) {
      size_t a = boundary_at_or_before(text, text.empty() ? 0 : random() % (text.size() + 1));
      // Every third round draws a second offset, giving up to 50 selections in 150 rounds; the
      // others use a bare caret.
      size_t b = round % 3 == 0 ? boundary_at_or_before(text, text.empty() ? 0 : random() % (text.size() + 1)) : a;
      MarkedText start{text, std::min(a, b), std::max(a, b)};
      const DocumentCommand& c = commands[random() % commands.size()];
      SCOPED_TRACE(command_name(c) + " at " + std::to_string(start.start) + ".." + std::to_string(start.end) +
                   " on \"" + text + "\"");
      // A drawn offset may still fall between CR and LF, since only character boundaries were
      // checked. The direct plan gets normalised offsets, the driver the drawn ones.
      auto [s, e] = normalise_caret(text, start.start, start.end);
      Planned plan = run_command_job(CommandText{text, 0, s, e}, c);
      CommandDriver driver(start);
      uint8_t code = driver.run(c);
      if (!plan) {
        EXPECT_EQ(code, static_cast<uint8_t>(plan.error()));
        EXPECT_EQ(driver.now().text, text);
        continue;
      }
      ASSERT_EQ(code, kDone);
      // Edits must come in order without overlapping, though they may touch. Their offsets count
      // in the old text, while the plan's caret counts in the new one.
      size_t previous_end = 0;
      for (const BlockEdit& edit : plan->edits) {
        ASSERT_LE(previous_end, edit.start);
        ASSERT_LE(edit.start, edit.end);
        ASSERT_LE(edit.end, text.size());
        EXPECT_TRUE(on_boundary(text, edit.start) && on_boundary(text, edit.end));
        previous_end = edit.end;
      }
      std::string after = apply_plan(text, *plan);
      ASSERT_EQ(driver.now().text, after);
      EXPECT_LE(plan->caret_start, plan->caret_end);
      EXPECT_LE(plan->caret_end, after.size());
      if (keeps_what_it_says(c)) {
        Node old_root = markdown::parse_markdown(text, markdown::markdown_parse_options());
        Node new_root = markdown::parse_markdown(after, markdown::markdown_parse_options());
        EXPECT_EQ(document_signature(context_of(text, old_root), old_root),
                  document_signature(context_of(after, new_root), new_root))
            << "AFTER[" << after << "]";
      }
      // A command can succeed without edits, and then there is no change for undo to take back.
      if (plan->edits.empty()) continue;
      ++applied;
      ASSERT_TRUE(driver.undo());
      EXPECT_EQ(driver.now().text, text);
      EXPECT_EQ(driver.now().start, start.start);
      ASSERT_TRUE(driver.redo());
      EXPECT_EQ(driver.now().text, after);
    }
  }
  // The corpus and carets must reach plans at all, or the property says nothing.
  EXPECT_GT(applied, 100u);
}

TEST(CommandProperties, ChainsOfCommandsUndoToTheStart) {
  std::mt19937 random(7);
  std::vector<DocumentCommand> commands = every_command();
  for (const std::string& text : corpus()) {
    CommandDriver driver(MarkedText{text, 0, 0});
    // Holds the starting text and then the text after each change, so seen[i - 1] is what undoing
    // change i must give.
    std::vector<std::string> seen{text};
    for (int i = 0; i < 12; ++i) {
      const std::string& now = driver.now().text;
      size_t at = boundary_at_or_before(now, now.empty() ? 0 : random() % (now.size() + 1));
      // Moving the caret must not add an undo step, or the walk back below would fall out of line
      // with seen.
      driver.step("caret " + std::to_string(at));
      std::string before = driver.now().text;
      // Refusals and commands that leave the text as it was are not recorded, as they must add no
      // undo step either.
      if (driver.run(commands[random() % commands.size()]) == kDone && driver.now().text != before) {
        seen.push_back(driver.now().text);
      }
    }
    for (size_t i = seen.size() - 1; i > 0; --i) {
      ASSERT_TRUE(driver.undo());
      ASSERT_EQ(driver.now().text, seen[i - 1]);
    }
    // With the starting text back, the history must be empty; redo then has to replay the same
    // texts in order.
    EXPECT_FALSE(driver.undo());
    for (size_t i = 1; i < seen.size(); ++i) {
      ASSERT_TRUE(driver.redo());
      ASSERT_EQ(driver.now().text, seen[i]);
    }
  }
}

}  // namespace
}  // namespace orv_tavu_component::documents::document
