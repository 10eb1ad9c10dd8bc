// Feeds arbitrary bytes to the frame reader, with a small and a larger cap, and decodes each
// frame's payload as a mix of fields chosen by its kind byte.
#include <orv_ipc/frame.hpp>
#include <orv_ipc/payload.hpp>

#include <cstddef>
#include <cstdint>

namespace {

void decode(const orv_ipc::Frame& frame) {
  orv_ipc::PayloadReader reader(frame.payload);
  std::uint8_t plan = frame.kind;
  for (int i = 0; i < 16; ++i) {
    bool ok = true;
    switch ((plan >> (i % 4 * 2)) & 3) {
      case 0: ok = reader.get_u64().has_value(); break;
      case 1: ok = reader.get_bytes().has_value(); break;
      default: ok = reader.get_text().has_value(); break;
    }
    if (!ok) return;
  }
}

void read_all(const std::uint8_t* data, std::size_t size, std::uint64_t cap) {
  auto in = orv_ipc::ByteReader::over_bytes({data, size});
  for (;;) {
    auto frame = orv_ipc::read_frame(in, cap);
    if (!frame || !*frame) return;
    decode(**frame);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  read_all(data, size, 64);
  // The full 64 MiB cap would make every long length allocate 64 MiB; 1 MiB keeps runs fast.
  read_all(data, size, 1u << 20);
  return 0;
}
