// Feeds the cutter of long HTML pages any bytes: it reads only inside them, and the pieces it
// gives lie inside the body in order, each at least the size asked but the last.
//
// Input: the first byte picks the piece size (1 to 256 bytes), the rest is the page.
extern "C" {
#include <internal.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t(data[0]) + 1;
  auto out = std::make_unique<orv_html_pieces>();
  const int n = orv_pdf_html_pieces(data + 1, size - 1, piece, out.get());
  if (n == 1) return 0;
  if (n != out->n + 1 || out->body_start > out->body_end || out->body_end > size - 1) std::abort();
  std::size_t from = out->body_start;
  for (int k = 0; k < out->n; ++k) {
    if (out->cuts[k] < from + piece || out->cuts[k] >= out->body_end) std::abort();
    from = out->cuts[k];
  }
  return 0;
}
