// What a table's cells cost the block reading the view keeps: the heap it holds per cell, for a
// long table and a wide one.
#include <orv_tavu_component/documents/document/blocks.hpp>

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orv_tavu_component::documents::document {
namespace {

size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Whether the allocator in use reports what it holds (a sanitizer's does not).
bool heap_reported() {
  const size_t before = heap_in_use();
  auto probe = std::make_unique<char[]>(64 * 1024);
  probe[0] = 1;
  return heap_in_use() >= before + 64 * 1024;
}

TEST(TableModelCost, WellUnderAKilobyteACell) {
  if (!heap_reported()) GTEST_SKIP() << "the allocator does not report its heap";
  struct Case {
    const char* name;
    size_t columns, rows;
  };
  const Case cases[] = {{"three columns, twenty thousand rows", 3, 20000}, {"a thousand columns, fifty rows", 1000, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = "|";
    for (size_t i = 0; i < c.columns; ++i) line += "x|";
    std::string delimiter = "|";
    for (size_t i = 0; i < c.columns; ++i) delimiter += "-|";
    std::string text = line + "\n" + delimiter + "\n";
    for (size_t r = 0; r < c.rows; ++r) text += line + "\n";
    // The parser pools the blocks of its last tree for the next parse: a small reading on either
    // side leaves only the big one's display blocks counted.
    (void)read_blocks("x\n");
    const size_t before = heap_in_use();
    const DocumentBlocks read = read_blocks(text);
    (void)read_blocks("x\n");
    const auto held = static_cast<int64_t>(heap_in_use()) - static_cast<int64_t>(before);
    ASSERT_EQ(read.blocks.size(), 1u);
    const auto cells = static_cast<int64_t>(c.columns * (c.rows + 1));
    // The text itself is kept twice, once for the commands and once for the display context.
    const int64_t kept_text = static_cast<int64_t>(read.source.capacity() + read.context.source.capacity());
    const int64_t per_cell = (held - kept_text) / cells;
    EXPECT_LT(per_cell, 400) << held << " bytes for " << cells << " cells";
  }
}

}  // namespace
}  // namespace orv_tavu_component::documents::document
