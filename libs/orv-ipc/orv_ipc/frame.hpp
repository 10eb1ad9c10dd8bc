// Frames: the one message shape on every pipe and socket between the programs.
//
//   offset 0  4 bytes  length   payload byte count, u32 little-endian
//   offset 4  1 byte   kind     request or reply kind
//   offset 5  8 bytes  id       request id, u64 little-endian; a reply carries its request's id
//   offset 13 length   payload  fields written with PayloadWriter (payload.hpp)
//
// No magic, no checksum, no padding. One owner per stream writes and reads frames whole; after
// any read error the stream is out of step and must not be used again.
#pragma once

#include <orv_ipc/stream.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv_ipc {

inline constexpr std::size_t frame_header_size = 13;
// The largest payload the writer sends, and the PDF protocol's reading cap (64 MiB).
inline constexpr std::uint64_t frame_cap = 67'108'864;

// The PDF protocol's reply kinds.
inline constexpr std::uint8_t reply_done = 100;
inline constexpr std::uint8_t reply_failed = 101;

struct Frame {
  std::uint8_t kind = 0;
  std::uint64_t id = 0;
  std::vector<std::uint8_t> payload;
};

// Writes one frame and flushes the writer. A payload over frame_cap fails with kind invalid
// input, "a {} byte frame is over the {} byte cap", before anything is written; stream errors
// come back unchanged (the frame may then be half written).
orv::Result<> write_frame(ByteWriter& out, std::uint8_t kind, std::uint64_t id,
                          std::span<const std::uint8_t> payload);

// Reads one frame with a payload of at most `cap` bytes.
// - nothing (std::nullopt): the stream ended cleanly before the first header byte;
// - unexpected end, "a cut frame header": it ended inside the 4 length bytes;
// - invalid data, "a {} byte frame is over the {} byte cap": the length exceeds cap; nothing
//   after the length is read and nothing is allocated;
// - unexpected end, "failed to fill whole buffer": it ended inside kind, id or payload.
orv::Result<std::optional<Frame>> read_frame(ByteReader& in, std::uint64_t cap);

// Success when a reply's id is the request's; else invalid data,
// "the worker answered request {got}, not {expected}".
orv::Result<> check_reply_id(std::uint64_t expected, std::uint64_t got);

}  // namespace orv_ipc
