/*
 * Turns the 64-bit numbers, lists and texts of a request into the ints, floats and strings the PDF
 * layer takes. Most conversions refuse a value that does not fit, while low_bits_arg and f32_arg
 * drop the upper 32 bits without checking them. Page lists take two steps, reading and then
 * converting, so a bad page number is reported only after the reader has passed the whole list.
 */
#include "args.hpp"

#include <cstring>
#include <limits>

namespace orv_pdf_worker {

namespace {

constexpr std::uint64_t below_int = std::uint64_t(1) << 31;

// The check comes before the cast: 2147483647 passes and 2147483648 is refused.
orv::Result<int> below_2_31(std::uint64_t value, const char* message) {
  if (value >= below_int) return orv::fail(orv::ErrorKind::Other, "{}", message);
  return static_cast<int>(value);
}

}  // namespace

orv::Error conversion_error() {
  return orv::Error(orv::ErrorKind::Other, "out of range integral type conversion attempted");
}

orv::Result<int> page_number_arg(std::uint64_t value) { return below_2_31(value, "a page number too large"); }
orv::Result<int> object_number_arg(std::uint64_t value) { return below_2_31(value, "an object number too large"); }
orv::Result<int> int_arg(std::uint64_t value) { return below_2_31(value, "a number too large"); }

orv::Result<int> signed_arg(std::uint64_t value) {
  // Negative numbers arrive in two's complement: all 64 bits set gives -1, while 0xFFFFFFFF is
  // 4294967295 and is refused.
  auto v = static_cast<std::int64_t>(value);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return orv::fail(conversion_error());
  return static_cast<int>(v);
}

orv::Result<int> low_bits_arg(std::uint64_t value) {
  // 0x100000005 gives 5, as the upper half is ignored.
  auto low = static_cast<std::uint32_t>(value);
  if (low & 0x80000000u) return orv::fail(conversion_error());
  return static_cast<int>(low);
}

float f32_arg(std::uint64_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  float f;
  // Copies the bit pattern, so 0x3F800000 becomes 1.0; NaN and infinity pass through.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

orv::Result<std::uint64_t> layer_count(int value) {
  if (value < 0) return orv::fail(conversion_error());
  return static_cast<std::uint64_t>(value);
}

orv::Result<std::vector<std::uint64_t>> read_page_list(orv_ipc::PayloadReader& reader) {
  std::uint64_t count = ORV_TRY(reader.get_u64());
  std::vector<std::uint64_t> list;
  // The payload bounds the list: no room is taken for a count the bytes cannot hold.
  for (std::uint64_t i = 0; i < count; ++i) list.push_back(ORV_TRY(reader.get_u64()));
  return list;
}

orv::Result<std::vector<int>> page_list_arg(const std::vector<std::uint64_t>& list) {
  std::vector<int> pages;
  pages.reserve(list.size());
  for (std::uint64_t p : list) pages.push_back(ORV_TRY(page_number_arg(p)));
  if (pages.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return orv::fail(orv::ErrorKind::Other, "too many pages");
  return pages;
}

orv::Result<std::string> to_c_text(std::string text) {
  // A C string ends at its first NUL, so the layer would silently see a shortened text.
  if (text.find('\0') != std::string::npos) return orv::fail(orv::ErrorKind::Other, "text with a NUL byte");
  return text;
}

}  // namespace orv_pdf_worker
