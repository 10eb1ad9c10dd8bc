/*
 * Appends fields to a byte vector and reads them back in the same order through a cursor. Both
 * sides use little-endian helpers, and a text travels as a bytes field, with a UTF-8 check added
 * on reading. Each read compares remaining() with what it needs before it touches the payload,
 * which keeps pos_ from passing the end.
 */
#include <orv_ipc/payload.hpp>

#include <orv/utf8.hpp>

namespace orv_ipc {

namespace {

void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Checks no bounds: the caller makes sure that width bytes can be read at p.
std::uint64_t get_le(const std::uint8_t* p, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= std::uint64_t(p[i]) << (8 * i);
  return v;
}

orv::Unexpected short_frame() { return orv::fail(orv::ErrorKind::InvalidData, "a short frame"); }

}  // namespace

PayloadWriter& PayloadWriter::put_u64(std::uint64_t value) {
  put_le(bytes_, value, 8);
  return *this;
}

PayloadWriter& PayloadWriter::put_bytes(std::span<const std::uint8_t> bytes) {
  // A field over 4 GiB cannot be framed at all; its length wraps here and write_frame refuses it.
  put_le(bytes_, static_cast<std::uint32_t>(bytes.size()), 4);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// "hi" becomes 02 00 00 00 68 69.
PayloadWriter& PayloadWriter::put_text(std::string_view text) { return put_bytes(text_bytes(text)); }

orv::Result<std::uint64_t> PayloadReader::get_u64() {
  if (remaining() < 8) return short_frame();
  std::uint64_t v = get_le(payload_.data() + pos_, 8);
  pos_ += 8;
  return v;
}

orv::Result<std::vector<std::uint8_t>> PayloadReader::get_bytes() {
  if (remaining() < 4) return short_frame();
  std::uint64_t length = get_le(payload_.data() + pos_, 4);
  pos_ += 4;
  // The claimed length is compared before the copy, so a false one allocates nothing.
  if (remaining() < length) return short_frame();
  std::vector<std::uint8_t> out(payload_.begin() + pos_, payload_.begin() + pos_ + length);
  pos_ += length;
  return out;
}

orv::Result<std::string> PayloadReader::get_text() {
  auto bytes = ORV_TRY(get_bytes());
  std::string text(bytes.begin(), bytes.end());
  // A refused text is already consumed: the cursor stands behind it.
  if (!orv::is_valid_utf8(text)) return orv::fail(orv::ErrorKind::InvalidData, "payload is no text");
  return text;
}

}  // namespace orv_ipc
