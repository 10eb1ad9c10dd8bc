// Buffered byte streams over a file descriptor (pipe or socket), the ends that frames are read
// from and written to. Both also have an in-memory form for tests and fuzzing.
//
// Ownership: a stream made with Fd::Owned closes its descriptor when it is closed or destroyed;
// Fd::Borrowed leaves the descriptor to its owner (e.g. the door's socket, closed by the caller).
// Time-outs are the descriptor's business: a socket with SO_RCVTIMEO/SO_SNDTIMEO makes a read or
// write fail with kind timed out (EAGAIN), which is returned like any other error.
#pragma once

#include <orv/result.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orv_ipc {

// The buffer size both programs wrap their pipes and sockets in.
inline constexpr std::size_t stream_buffer_size = 8192;

enum class Fd { Owned, Borrowed };

// A buffered reader. Reads interrupted by a signal are retried; other read errors are returned
// unchanged as system errors.
class ByteReader {
 public:
  explicit ByteReader(int fd, Fd ownership = Fd::Owned, std::size_t buffer_size = stream_buffer_size);
  // A reader over fixed bytes: it ends after them.
  static ByteReader over_bytes(std::span<const std::uint8_t> bytes);

  ByteReader(ByteReader&& other) noexcept;
  ByteReader& operator=(ByteReader&& other) noexcept;
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;
  ~ByteReader();

  // Up to out.size() bytes, from the buffer first; 0 only at the end of the stream (or for an
  // empty out).
  orv::Result<std::size_t> read_some(std::span<std::uint8_t> out);
  // Fills out whole; the end of the stream before that fails with kind unexpected end and
  // "failed to fill whole buffer".
  orv::Result<> read_exact(std::span<std::uint8_t> out);

  int fd() const { return fd_; }
  // Closes an owned descriptor; later reads see the end of the stream.
  void close();

 private:
  ByteReader() = default;
  int fd_ = -1;
  bool owned_ = false;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// A buffered writer. Writes are retried on interruption and never raise SIGPIPE: a peer that is
// gone gives the error "broken pipe" instead of ending the process.
class ByteWriter {
 public:
  explicit ByteWriter(int fd, Fd ownership = Fd::Owned, std::size_t buffer_size = stream_buffer_size);
  // A writer that keeps everything written in memory (see written()).
  static ByteWriter into_memory();

  ByteWriter(ByteWriter&& other) noexcept;
  ByteWriter& operator=(ByteWriter&& other) noexcept;
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;
  // Flushes what is buffered (errors ignored) and closes an owned descriptor.
  ~ByteWriter();

  // Buffers the bytes; what the buffer cannot hold is written through to the descriptor.
  orv::Result<> write_all(std::span<const std::uint8_t> bytes);
  // Sends everything buffered to the descriptor.
  orv::Result<> flush();

  int fd() const { return fd_; }
  // The bytes flushed so far by an in-memory writer.
  const std::vector<std::uint8_t>& written() const { return memory_; }
  // Flushes (errors ignored) and closes an owned descriptor.
  void close();

 private:
  ByteWriter() = default;
  orv::Result<> send(std::span<const std::uint8_t> bytes);
  int fd_ = -1;
  bool owned_ = false;
  bool in_memory_ = false;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  std::vector<std::uint8_t> memory_;
};

}  // namespace orv_ipc
