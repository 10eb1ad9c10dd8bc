/*
 * Hashes text with a streaming SipHash and checks texts against stored fingerprints. Input may
 * come in pieces: full 8-byte words go into the four state words at once, and up to seven leftover
 * bytes wait in the tail. Each hash takes a new hasher, since finishing alters the state without
 * resetting it.
 */
#include <orv_zivu/fingerprint.hpp>

#include <fmt/core.h>

#include <bit>
#include <cstring>

namespace orv_zivu {
namespace {

// Incremental SipHash-1-3; the fingerprint feeds the text and then its one-byte terminator.
class Sip13 {
 public:
  void write(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    length_ += n;
    // Completes a word begun by an earlier write: with 5 bytes waiting, the next one is shifted by
    // 40 bits and 3 fill the word.
    while (n > 0 && pending_ > 0 && pending_ < 8) {
      tail_ |= std::uint64_t{static_cast<unsigned char>(*p)} << (8 * pending_);
      ++p, --n, ++pending_;
    }
    if (pending_ == 8) {
      block(tail_);
      tail_ = 0, pending_ = 0;
    }
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t m;
      std::memcpy(&m, p, 8);
      if constexpr (std::endian::native == std::endian::big) m = __builtin_bswap64(m);
      block(m);
    }
    for (; n > 0; ++p, --n, ++pending_) tail_ |= std::uint64_t{static_cast<unsigned char>(*p)} << (8 * pending_);
  }

  std::uint64_t finish() {
    // Only the low 8 bits of the length survive the shift, and the tail holds at most 7 bytes, so
    // the two do not overlap.
    std::uint64_t b = (std::uint64_t{length_} << 56) | tail_;
    block(b);
    v2_ ^= 0xff;
    for (int i = 0; i < 3; ++i) round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }
  void block(std::uint64_t m) {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }

  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;
  std::size_t pending_ = 0;
  std::size_t length_ = 0;
};

}  // namespace

std::uint64_t siphash13(std::string_view bytes) {
  Sip13 h;
  h.write(bytes);
  return h.finish();
}

std::string text_fingerprint(std::string_view text) {
  Sip13 h;
  h.write(text);
  h.write("\xFF");
  return fmt::format("{}:{:016x}", text.size(), h.finish());
}

bool matches_fingerprint(std::string_view text, std::string_view fingerprint) {
  const std::string length = fmt::format("{}:", text.size());
  // The colon is part of the prefix, or a 12-byte text would also match a stored length of 123.
  if (!fingerprint.starts_with(length)) return false;
  return text_fingerprint(text) == fingerprint;
}

}  // namespace orv_zivu
