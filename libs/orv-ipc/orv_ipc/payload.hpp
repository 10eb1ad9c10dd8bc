// The payload codec: fields laid one after the other with no tags; the receiver knows their
// order from the frame's kind.
//   number  8 bytes, u64 little-endian
//   bytes   u32 little-endian length, then the bytes
//   text    like bytes; the bytes are UTF-8 with no terminator
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv_ipc {

// Builds a payload. Fields cannot fail here: one too long for a frame is refused by write_frame.
class PayloadWriter {
 public:
  PayloadWriter& put_u64(std::uint64_t value);
  PayloadWriter& put_bytes(std::span<const std::uint8_t> bytes);
  PayloadWriter& put_text(std::string_view text);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() && { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A forward-only cursor over a received payload; the payload must outlive it. Trailing bytes
// after the last field read are ignored. Every failure has kind invalid data:
// "a short frame" when a field runs past the end, "payload is no text" for a text that is not
// UTF-8. After a failure of get_bytes on the body, the cursor stays behind the length.
class PayloadReader {
 public:
  explicit PayloadReader(std::span<const std::uint8_t> payload) : payload_(payload) {}

  orv::Result<std::uint64_t> get_u64();
  orv::Result<std::vector<std::uint8_t>> get_bytes();
  orv::Result<std::string> get_text();

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return payload_.size() - pos_; }

 private:
  std::span<const std::uint8_t> payload_;
  std::size_t pos_ = 0;
};

// The bytes of a text, for payload fields and raw failure replies.
inline std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace orv_ipc
