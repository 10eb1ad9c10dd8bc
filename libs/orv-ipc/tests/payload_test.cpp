/*
 * Checks how payload fields are laid out, read back and refused. Numbers take 8 little-endian
 * bytes; bytes and texts follow a 4 byte little-endian length. Fields carry no type mark, so the
 * reader must ask for them in the order they were put.
 */
#include <orv_ipc/payload.hpp>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Payload, TextFieldLayout) {
  orv_ipc::PayloadWriter w;
  w.put_text("page.html");
  Bytes expected = {9, 0, 0, 0, 'p', 'a', 'g', 'e', '.', 'h', 't', 'm', 'l'};
  EXPECT_EQ(w.bytes(), expected);
}

TEST(Payload, FieldsRoundTripInOrderAndTrailingBytesAreIgnored) {
  orv_ipc::PayloadWriter w;
  // Covers zero bytes inside a field, an empty text and characters of several bytes, whose length
  // is counted in bytes.
  w.put_u64(0x1122334455667788).put_bytes(Bytes{0, 255, 0}).put_text("").put_text("页面 ü").put_u64(0);
  Bytes payload = std::move(w).take();
  EXPECT_EQ(payload[0], 0x88);  // little-endian
  payload.push_back(0xEE);
  orv_ipc::PayloadReader r(payload);
  EXPECT_EQ(*r.get_u64(), 0x1122334455667788u);
  EXPECT_EQ(*r.get_bytes(), (Bytes{0, 255, 0}));
  EXPECT_EQ(*r.get_text(), "");
  EXPECT_EQ(*r.get_text(), "页面 ü");
  EXPECT_EQ(*r.get_u64(), 0u);
  EXPECT_EQ(r.remaining(), 1u);
}

// The position shows how far a failed read got: a number cut short takes nothing, a length that
// reaches too far leaves the reader behind its 4 bytes, and bad text is found after 4 + 2 bytes
// were taken.
TEST(Payload, DecodeFailures) {
  struct Case {
    const char* name;
    Bytes payload;
    char field;  // 'u' number, 'b' bytes, 't' text
    const char* message;
    std::size_t position_after;
  };
  std::vector<Case> cases = {
      {"number with 7 bytes left", Bytes(7, 1), 'u', "a short frame", 0},
      {"length with 3 bytes left", {1, 0, 0}, 'b', "a short frame", 0},
      {"length past the end", {5, 0, 0, 0, 'a', 'b'}, 'b', "a short frame", 4},
      {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 't', "a short frame", 4},
      {"text not UTF-8", {2, 0, 0, 0, 0xC3, 0x28}, 't', "payload is no text", 6},
      {"text cut inside a character", {2, 0, 0, 0, 0xE9, 0xA1}, 't', "payload is no text", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orv_ipc::PayloadReader r(c.payload);
    // Starts with a kind no row expects, so a row whose field letter matches nothing fails.
    orv::Error err(orv::ErrorKind::Other, "");
    if (c.field == 'u') err = r.get_u64().error();
    if (c.field == 'b') err = r.get_bytes().error();
    if (c.field == 't') err = r.get_text().error();
    EXPECT_EQ(err.kind(), orv::ErrorKind::InvalidData);
    EXPECT_EQ(err.text(), c.message);
    EXPECT_EQ(r.position(), c.position_after);
  }
}

}  // namespace
