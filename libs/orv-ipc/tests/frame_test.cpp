/*
 * Checks the frame format from both sides: frames are written into memory or a pipe, and read back
 * from bytes or a pipe. A frame is a 4 byte little-endian payload length, a kind byte, an 8 byte
 * id and the payload, so 13 bytes come before the payload. read_frame has three outcomes that the
 * tests keep apart: an error, a frame, or success without a frame at a clean end. That is why they
 * test both the result and what it holds.
 */
#include <orv_ipc/frame.hpp>
#include <orv_ipc/payload.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

using orv::ErrorKind;
using Bytes = std::vector<std::uint8_t>;

// Does not flush itself: written() shows flushed bytes only, so a small frame appears here because
// write_frame sends it out.
Bytes encode(std::uint8_t kind, std::uint64_t id, const Bytes& payload) {
  auto out = orv_ipc::ByteWriter::into_memory();
  EXPECT_TRUE(orv_ipc::write_frame(out, kind, id, payload));
  return out.written();
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// With no payload the length is 0, so it counts the payload alone and not the 9 bytes of kind and
// id.
TEST(Frame, GreetingIsThirteenBytes) {
  EXPECT_EQ(encode(10, 1, {}), (Bytes{0, 0, 0, 0, 0x0A, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Frame, RoundTripsKindIdAndPayload) {
  struct Case {
    std::uint8_t kind;
    std::uint64_t id;
    Bytes payload;
  };
  std::vector<Case> cases = {
      {0, 0, {}},
      {255, UINT64_MAX, {1, 2, 3}},
      {60, 0x0102030405060708, Bytes(20000, 0xAB)},  // larger than the stream buffer
  };
  // The frames stand back to back in one stream of 13 + 16 + 20013 bytes, so a read that takes too
  // much or too little spoils the next frame.
  Bytes wire;
  for (const auto& c : cases) wire = concat(wire, encode(c.kind, c.id, c.payload));
  auto in = orv_ipc::ByteReader::over_bytes(wire);
  for (const auto& c : cases) {
    auto frame = orv_ipc::read_frame(in, orv_ipc::frame_cap);
    ASSERT_TRUE(frame && *frame) << (frame ? "no frame" : frame.error().text());
    EXPECT_EQ((*frame)->kind, c.kind);
    EXPECT_EQ((*frame)->id, c.id);
    EXPECT_EQ((*frame)->payload, c.payload);
  }
  auto end = orv_ipc::read_frame(in, orv_ipc::frame_cap);
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

// A payload of exactly the cap passes and one byte more is refused. The refusal comes before any
// byte is sent, so the stream is not left with half a frame.
TEST(Frame, WriterCapIsInclusive) {
  auto out = orv_ipc::ByteWriter::into_memory();
  Bytes at_cap(orv_ipc::frame_cap);
  ASSERT_TRUE(orv_ipc::write_frame(out, 1, 1, at_cap));
  EXPECT_EQ(out.written().size(), orv_ipc::frame_cap + 13);

  auto refused_out = orv_ipc::ByteWriter::into_memory();
  Bytes over(orv_ipc::frame_cap + 1);
  auto r = orv_ipc::write_frame(refused_out, 1, 1, over);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(r.error().text(), "a 67108865 byte frame is over the 67108864 byte cap");
  EXPECT_TRUE(refused_out.written().empty());
}

// The cap is the caller's argument, here 64. The reader reports an oversized length as invalid
// data, while the writer calls it invalid input.
TEST(Frame, ReaderCapRefusesBeforeReadingOn) {
  // Length at the cap is read whole.
  auto in_cap = orv_ipc::ByteReader::over_bytes(encode(7, 3, Bytes(64, 1)));
  auto ok = orv_ipc::read_frame(in_cap, 64);
  ASSERT_TRUE(ok && *ok);
  EXPECT_EQ((*ok)->payload.size(), 64u);

  // One over: refused, and the kind byte behind the length is still unread.
  auto in_over = orv_ipc::ByteReader::over_bytes(encode(7, 3, Bytes(65, 1)));
  auto over = orv_ipc::read_frame(in_over, 64);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(over.error().text(), "a 65 byte frame is over the 64 byte cap");
  std::uint8_t next = 0;
  ASSERT_TRUE(in_over.read_exact({&next, 1}));
  EXPECT_EQ(next, 7);

  // A 4 GiB length with nothing behind it: refused on the header alone, nothing allocated.
  Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF};
  auto in_huge = orv_ipc::ByteReader::over_bytes(huge);
  // Reading on would have met the end of the bytes, so the cap message shows that the length was
  // judged first.
  auto r = orv_ipc::read_frame(in_huge, orv_ipc::frame_cap);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "a 4294967295 byte frame is over the 67108864 byte cap");
}

// Where the stream stops decides the outcome: before the first length byte it is a clean end,
// after one to three length bytes a cut header, and later the plain failure of an exact read.
TEST(Frame, StreamEnds) {
  // 18 bytes: 4 of length, 1 of kind, 8 of id and 5 of payload. Cut to 9 bytes it stops after four
  // id bytes; without its last byte it lacks one of the payload.
  Bytes whole = encode(9, 4, {1, 2, 3, 4, 5});
  struct Case {
    const char* name;
    Bytes wire;
    int frames_first;
    ErrorKind kind;
    const char* message;  // nullptr: a clean end
  };
  std::vector<Case> cases = {
      {"empty", {}, 0, ErrorKind::Other, nullptr},
      {"after a frame", whole, 1, ErrorKind::Other, nullptr},
      {"two header bytes", {5, 0}, 0, ErrorKind::UnexpectedEof, "a cut frame header"},
      {"two bytes of the next header", concat(whole, {5, 0}), 1, ErrorKind::UnexpectedEof, "a cut frame header"},
      {"inside kind", {5, 0, 0, 0}, 0, ErrorKind::UnexpectedEof, "failed to fill whole buffer"},
      {"inside id", Bytes(whole.begin(), whole.begin() + 9), 0, ErrorKind::UnexpectedEof,
       "failed to fill whole buffer"},
      {"inside payload", Bytes(whole.begin(), whole.end() - 1), 0, ErrorKind::UnexpectedEof,
       "failed to fill whole buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = orv_ipc::ByteReader::over_bytes(c.wire);
    // Whole frames ahead of the cut must still be read normally.
    for (int i = 0; i < c.frames_first; ++i) {
      auto f = orv_ipc::read_frame(in, orv_ipc::frame_cap);
      ASSERT_TRUE(f && *f);
    }
    auto r = orv_ipc::read_frame(in, orv_ipc::frame_cap);
    // For a clean end the row's kind is not looked at.
    if (c.message == nullptr) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_FALSE(*r);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind(), c.kind);
      EXPECT_EQ(r.error().text(), c.message);
    }
  }
}

// The 34 byte frame arrives one byte at a time, so the reader has to gather many short reads into
// each field.
TEST(Frame, ReadsAFrameTricklingThroughAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  orv_ipc::PayloadWriter p;
  p.put_text("page.html").put_u64(42);
  Bytes wire = encode(60, 2, p.bytes());
  std::thread writer([&] {
    for (std::uint8_t b : wire) {
      ASSERT_EQ(write(fds[1], &b, 1), 1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Ends the stream; without it the second read_frame would wait forever.
    close(fds[1]);
  });
  orv_ipc::ByteReader in(fds[0]);
  auto f = orv_ipc::read_frame(in, orv_ipc::frame_cap);
  // Joined before the first assertion that can leave the test, as destroying a thread that is
  // still joinable ends the process.
  writer.join();
  ASSERT_TRUE(f && *f) << (f ? "no frame" : f.error().text());
  EXPECT_EQ((*f)->id, 2u);
  orv_ipc::PayloadReader r((*f)->payload);
  EXPECT_EQ(*r.get_text(), "page.html");
  EXPECT_EQ(*r.get_u64(), 42u);
  auto end = orv_ipc::read_frame(in, orv_ipc::frame_cap);
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

TEST(Frame, WritingToAGonePeerIsAnErrorNotASignal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With no reading end left, the write raises SIGPIPE, which by default kills the process;
  // getting to the assertions is part of the check.
  close(fds[0]);
  orv_ipc::ByteWriter out(fds[1]);
  // The 13 bytes would fit the buffer, so the error can show here only because write_frame
  // flushes.
  auto r = orv_ipc::write_frame(out, 10, 1, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "broken pipe");
}

// The first argument is the id asked for, the second the id that came back.
TEST(Frame, ReplyIdCheck) {
  EXPECT_TRUE(orv_ipc::check_reply_id(4, 4));
  auto r = orv_ipc::check_reply_id(4, 5);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(r.error().text(), "the worker answered request 5, not 4");
}

}  // namespace
