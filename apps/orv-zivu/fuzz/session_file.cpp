// The session file reader on arbitrary bytes: it gives a record or an error and never fails
// otherwise, and what it read writes back as text that reads to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <orv_zivu/features/session_file.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto saved = orv_zivu::features::parse_session(bytes);
  if (!saved) return 0;
  // Every text the reader accepts is UTF-8, so no record is left out of the written file.
  auto back = orv_zivu::features::parse_session(orv_zivu::features::session_json(*saved));
  if (!back || *back != *saved) std::abort();
  return 0;
}
