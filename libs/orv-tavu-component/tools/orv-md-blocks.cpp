// orv-md-blocks FILE: reads a Markdown file into the document's block list and prints one line per
// block (index, kind, level, byte range), then the blocks and their display content as JSON.
#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/document/blocks_json.hpp>

#include <orv/utf8.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: orv-md-blocks FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fputs(fmt::format("orv-md-blocks: cannot read {}\n", argv[1]).c_str(), stderr);
    return 1;
  }
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text = orv::lossy_utf8(raw);
  using namespace orv_tavu_component::documents::document;
  DocumentBlocks doc = read_blocks(text);
  for (size_t i = 0; i < doc.blocks.size(); ++i) {
    const Block& b = doc.blocks[i];
    std::fputs(fmt::format("{} {} {} {}..{}\n", i, block_kind_name(b.kind), b.level, b.start, b.end).c_str(), stdout);
  }
  std::fputs(document_blocks_json(doc).c_str(), stdout);
  std::fputs("\n", stdout);
  return 0;
}
