/*
 * Turns frames into bytes and back, building integers by shifts so that the wire order does not
 * depend on the host's. write_frame refuses an oversized payload first, then sends header and
 * payload and flushes. read_frame takes the length on its own, which settles a clean end and an
 * oversized claim before the payload is allocated. Matching ids is left to the caller, through
 * check_reply_id.
 */
#include <orv_ipc/frame.hpp>

#include <array>

namespace orv_ipc {

orv::Result<> write_frame(ByteWriter& out, std::uint8_t kind, std::uint64_t id,
                          std::span<const std::uint8_t> payload) {
  if (payload.size() > frame_cap) {
    return orv::fail(orv::ErrorKind::InvalidInput, "a {} byte frame is over the {} byte cap", payload.size(),
                     frame_cap);
  }
  std::array<std::uint8_t, frame_header_size> header{};
  auto length = static_cast<std::uint32_t>(payload.size());
  // A 300 byte payload, 0x12C, starts 2C 01 00 00.
  for (int i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(length >> (8 * i));
  header[4] = kind;
  for (int i = 0; i < 8; ++i) header[5 + i] = static_cast<std::uint8_t>(id >> (8 * i));
  ORV_TRY(out.write_all(header));
  ORV_TRY(out.write_all(payload));
  return out.flush();
}

orv::Result<std::optional<Frame>> read_frame(ByteReader& in, std::uint64_t cap) {
  std::array<std::uint8_t, 4> len_bytes{};
  std::size_t got = 0;
  // read_some may give fewer bytes than asked, so each pass goes on from got.
  while (got < len_bytes.size()) {
    std::size_t n = ORV_TRY(in.read_some(std::span(len_bytes).subspan(got)));
    if (n == 0) {
      if (got == 0) return std::optional<Frame>();
      return orv::fail(orv::ErrorKind::UnexpectedEof, "a cut frame header");
    }
    got += n;
  }
  std::uint64_t length = 0;
  for (int i = 0; i < 4; ++i) length |= std::uint64_t(len_bytes[i]) << (8 * i);
  if (length > cap) {
    return orv::fail(orv::ErrorKind::InvalidData, "a {} byte frame is over the {} byte cap", length, cap);
  }
  // Nine bytes: kind at 0, id at 1 to 8.
  std::array<std::uint8_t, frame_header_size - 4> rest{};
  ORV_TRY(in.read_exact(rest));
  Frame frame;
  frame.kind = rest[0];
  for (int i = 0; i < 8; ++i) frame.id |= std::uint64_t(rest[1 + i]) << (8 * i);
  frame.payload.resize(static_cast<std::size_t>(length));
  ORV_TRY(in.read_exact(frame.payload));
  return std::optional<Frame>(std::move(frame));
}

orv::Result<> check_reply_id(std::uint64_t expected, std::uint64_t got) {
  if (got != expected) {
    return orv::fail(orv::ErrorKind::InvalidData, "the worker answered request {}, not {}", got, expected);
  }
  return {};
}

}  // namespace orv_ipc
