// Any bytes through the Mermaid parser: an error or a diagram, never a crash or a hang.
#include <orv_mermaid/parse.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto r = orv_mermaid::parse_diagram(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)r;
  return 0;
}
