// A press's place carried back to the byte of the source it stands for.
#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/model/press_target.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_tavu_component::documents::model {
namespace {

// The rich text of the first paragraph or heading of a one-block text.
tree::RichText text_of(const document::DocumentBlocks& doc) {
  // at() throws if the text gave no block, which fails the test instead of reading past the end.
  const tree::DisplayBlock& b = doc.blocks.at(0).display->at(0);
  if (const auto* p = std::get_if<tree::display::Paragraph>(&b.value)) return p->text;
  if (const auto* h = std::get_if<tree::display::Heading>(&b.value)) return h->text;
  // For a list, the text is that of the first item's first block. That block must be a paragraph,
  // or std::get throws.
  if (const auto* l = std::get_if<tree::display::List>(&b.value))
    return std::get<tree::display::Paragraph>(l->items.at(0).blocks.at(0).value).text;
  ADD_FAILURE() << "no text in the first block";
  return {};
}

// One press on shown text. `source` counts bytes from the start of the block, and the index
// pressed is the byte length of `shown_before`.
struct IndexCase {
  std::string markdown;
  std::string shown_before;  // the displayed text before the pressed index
  std::optional<size_t> source;
};

TEST(PressTarget, AnIndexOfTheShownTextMapsToItsSourceByte) {
  // Markers are counted in the source but not shown: "stron" is 5 bytes and maps to 7 past the
  // opening stars, while the end of "strong" maps to 10, past the closing ones too. An escape or
  // entity maps as a whole, so the end of "x &" is 2 + 5 = 7. Offsets are bytes, so two Chinese
  // characters of three bytes each give 6.
  const std::vector<IndexCase> cases = {
      {"plain words\n", "plain ", 6},
      {"# Head line\n", "Head ", 7},
      {"**strong** after\n", "stron", 7},
      {"**strong** after\n", "strong", 10},
      {"**strong** after\n", "strong after", 16},
      {"a \\* b\n", "a ", 2},
      {"a \\* b\n", "a *", 4},
      {"x &amp; y\n", "x ", 2},
      {"x &amp; y\n", "x &", 7},
      {"- item text\n", "item ", 7},
      {"line one\nline two\n", "line one\n", 9},
      {"中文 字\n", "中文", 6},
      {"`code` x\n", "cod", 4},
      {"`code` x\n", "code", 6},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.markdown + " at " + c.shown_before);
    document::DocumentBlocks doc = document::read_blocks(c.markdown);
    tree::RichText rich = text_of(doc);
    // Only if the shown text really starts with this prefix is the prefix's length the index
    // meant, so a mismatch stops the test here.
    ASSERT_TRUE(rich.text.starts_with(c.shown_before)) << rich.text;
    const document::Block& b = doc.blocks[0];
    // This view points into doc.source, so `doc` has to outlive the call below.
    std::string_view block = std::string_view(doc.source).substr(b.start, b.end - b.start);
    EXPECT_EQ(source_of_text_index(rich, block, c.shown_before.size()), c.source);
  }
}

TEST(PressTarget, EachPlaceOpensAsItsKindAsks) {
  // Byte offsets behind the expected values: the fence opens at 6, its content starts at 10, and
  // "cd" starts at 13.
  const std::string text = "para\n\n```\nab\ncd\n```\n";
  const document::DocumentBlocks doc = document::read_blocks(text);
  ASSERT_EQ(doc.blocks.size(), 2u);
  const document::Block& code = doc.blocks[1];
  const auto& shown = std::get<tree::display::Code>(code.display->at(0).value);
  // A code place carries a shared pointer to its text, and one case below passes null to see what
  // happens without it.
  auto code_text = std::make_shared<const std::string>(shown.text);
  // Turns each kind of target into a short string, so that one table can compare them all; a kind
  // not handled here reads "other".
  auto place_of = [](OpenTarget t) -> std::string {
    if (auto* b = std::get_if<target::Byte>(&t)) return "byte " + std::to_string(b->offset);
    if (auto* c = std::get_if<target::Cell>(&t)) {
      if (auto* at = std::get_if<document::CellIndex>(&c->point)) return "cell " + std::to_string(at->row) + "," + std::to_string(at->column);
      if (auto* by = std::get_if<document::CellByte>(&c->point)) return "cell byte " + std::to_string(by->offset);
    }
    return std::holds_alternative<target::Last>(t) ? "last" : "other";
  };
  struct Case {
    std::string name;
    render::Press press;
    std::string want;
  };
  // With its text, index 3 in "ab\ncd" is the start of the second line, 10 + 3 = 13. Without it,
  // the press falls back to the content's start, 10. The picture's offset counts from the block,
  // so 6 + 2 = 8, and a diagram has no byte to offer and opens at the last place.
  const std::vector<Case> cases = {
      {"code, second line", render::Press{render::place::Code{shown.content_start, 3, code_text}}, "byte 13"},
      {"code, no text", render::Press{render::place::Code{shown.content_start, 3, nullptr}}, "byte 10"},
      {"picture", render::Press{render::place::Image{2}}, "byte 8"},
      {"diagram", render::Press{render::place::Diagram{}}, "last"},
      {"cell", render::Press{render::place::Cell{render::CellAt{0, 2, 1}}}, "cell 2,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(place_of(press_target(c.press, text, code.start, code.end)), c.want);
  }
  // Text inside a table names its cell by the byte.
  render::Press in_table{render::place::Image{1}};
  // The flag changes the kind of target but not the sum: 6 + 1 = 7, now given as a byte that names
  // a cell.
  in_table.in_table = true;
  EXPECT_EQ(place_of(press_target(in_table, text, code.start, code.end)), "cell byte 7");
}

}  // namespace
}  // namespace orv_tavu_component::documents::model
