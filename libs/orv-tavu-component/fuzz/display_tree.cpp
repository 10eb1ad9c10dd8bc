// Builds the document's block list from any text (made valid UTF-8 first, as every document the
// editor holds is); checks that the blocks lie in order inside the text.
#include <orv_tavu_component/documents/document/blocks.hpp>

#include <orv/utf8.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = orv::lossy_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  auto doc = orv_tavu_component::documents::document::read_blocks(text);
  size_t last_end = 0;
  for (const auto& block : doc.blocks) {
    if (block.start > block.end || block.end > text.size() || block.start < last_end) std::abort();
    last_end = block.end;
  }
  return 0;
}
