// Any bytes through the macro inspection: zip directories, compound-file slots and flat XML.
#include <orv_office/inspect.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)orv_office::files::inspect_bytes({reinterpret_cast<const char*>(data), size});
  return 0;
}
