/*
 * Carries bytes between a descriptor and its callers through one buffer per stream, so that small
 * pieces need no system call each. A reader hands out the bytes between pos_ and end_ before it
 * asks the descriptor again, and read_exact loops over read_some. A writer collects bytes in
 * write_all, and flush passes them to send, which appends to memory or loops over write. Moving
 * from or closing a stream sets fd_ to -1, so that an owned descriptor is closed once.
 */
#include <orv_ipc/stream.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace orv_ipc {

ByteReader::ByteReader(int fd, Fd ownership, std::size_t buffer_size)
    : fd_(fd), owned_(ownership == Fd::Owned), buffer_(buffer_size == 0 ? 1 : buffer_size) {}

// Copies the bytes into the buffer and marks them as already read in. As fd_ stays -1, read_some
// reports the end once they are used up.
ByteReader ByteReader::over_bytes(std::span<const std::uint8_t> bytes) {
  ByteReader r;
  r.buffer_.assign(bytes.begin(), bytes.end());
  r.end_ = r.buffer_.size();
  return r;
}

ByteReader::ByteReader(ByteReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      buffer_(std::move(other.buffer_)),
      pos_(std::exchange(other.pos_, 0)),
      end_(std::exchange(other.end_, 0)) {}

// The descriptor held so far is closed first if owned, or it would leak when fd_ is overwritten.
ByteReader& ByteReader::operator=(ByteReader&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    buffer_ = std::move(other.buffer_);
    pos_ = std::exchange(other.pos_, 0);
    end_ = std::exchange(other.end_, 0);
  }
  return *this;
}

ByteReader::~ByteReader() { close(); }

void ByteReader::close() {
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owned_ = false;
}

orv::Result<std::size_t> ByteReader::read_some(std::span<std::uint8_t> out) {
  if (out.empty()) return 0;
  if (pos_ == end_) {
    // No descriptor: a reader over bytes, a closed one or one moved from.
    if (fd_ < 0) return 0;
    // A request larger than the buffer goes straight into the caller's memory.
    bool direct = out.size() >= buffer_.size();
    for (;;) {
      ssize_t n = direct ? ::read(fd_, out.data(), out.size()) : ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return orv::fail_errno(errno);
      }
      if (direct) return static_cast<std::size_t>(n);
      // Set before the test for 0, so that at the end of the stream pos_ and end_ are equal and
      // the buffer counts as empty.
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
      if (n == 0) return 0;
      break;
    }
  }
  // May give less than asked: with 3 bytes buffered and 10 wanted, it returns 3 and does not go on
  // to the descriptor.
  std::size_t n = std::min(out.size(), end_ - pos_);
  std::memcpy(out.data(), buffer_.data() + pos_, n);
  pos_ += n;
  return n;
}

// On failure the bytes already taken are gone from the stream and lie at the front of out.
orv::Result<> ByteReader::read_exact(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    std::size_t n = ORV_TRY(read_some(out.subspan(done)));
    if (n == 0) return orv::fail(orv::ErrorKind::UnexpectedEof, "failed to fill whole buffer");
    done += n;
  }
  return {};
}

ByteWriter::ByteWriter(int fd, Fd ownership, std::size_t buffer_size)
    : fd_(fd), owned_(ownership == Fd::Owned), buffer_(buffer_size == 0 ? 1 : buffer_size) {}

ByteWriter ByteWriter::into_memory() {
  ByteWriter w;
  w.in_memory_ = true;
  // Bytes reach memory_ only when they are flushed or too large for this buffer.
  w.buffer_.resize(stream_buffer_size);
  return w;
}

ByteWriter::ByteWriter(ByteWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      in_memory_(std::exchange(other.in_memory_, false)),
      buffer_(std::move(other.buffer_)),
      used_(std::exchange(other.used_, 0)),
      memory_(std::move(other.memory_)) {}

// Closing first sends the bytes still buffered to the old target, before buffer_ and used_ are
// replaced.
ByteWriter& ByteWriter::operator=(ByteWriter&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    in_memory_ = std::exchange(other.in_memory_, false);
    buffer_ = std::move(other.buffer_);
    used_ = std::exchange(other.used_, 0);
    memory_ = std::move(other.memory_);
  }
  return *this;
}

ByteWriter::~ByteWriter() { close(); }

void ByteWriter::close() {
  // Must come before the descriptor is closed, since send needs fd_.
  if (used_ > 0 && (fd_ >= 0 || in_memory_)) (void)flush();
  used_ = 0;
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owned_ = false;
}

orv::Result<> ByteWriter::write_all(std::span<const std::uint8_t> bytes) {
  // An empty payload may come with no storage at all, which memcpy must never be handed.
  if (bytes.empty()) return {};
  if (bytes.size() <= buffer_.size() - used_) {
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {};
  }
  // Older bytes go out first to keep the order. With 8190 of 8192 bytes used, a 5 byte piece
  // empties the buffer and then starts it anew, while a 20000 byte piece is sent on without being
  // copied into it.
  ORV_TRY(flush());
  if (bytes.size() < buffer_.size()) {
    std::memcpy(buffer_.data(), bytes.data(), bytes.size());
    used_ = bytes.size();
    return {};
  }
  return send(bytes);
}

orv::Result<> ByteWriter::flush() {
  if (used_ == 0) return {};
  auto r = send(std::span<const std::uint8_t>(buffer_.data(), used_));
  // Emptied even when send failed: part of the bytes may already be out, and sending them again
  // would repeat that part.
  used_ = 0;
  return r;
}

namespace {

// Writes with SIGPIPE held back on this thread, and swallows the one a dead peer raised, so that
// a broken pipe is an error value rather than the end of the process.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Asked before the write, to tell a signal that was already waiting from one our own write
    // raises.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_);
  }
  void swallow() {
    // A SIGPIPE that was waiting beforehand belongs to someone else and stays pending.
    if (was_pending_) return;
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    // A zero time-out takes a waiting signal or returns at once; only an interruption repeats the
    // call.
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  // Puts the old mask back rather than unblocking SIGPIPE, so a thread that had it blocked keeps
  // it so. A signal not swallowed by then would be delivered here.
  ~SigpipeHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

}  // namespace

orv::Result<> ByteWriter::send(std::span<const std::uint8_t> bytes) {
  if (in_memory_) {
    memory_.insert(memory_.end(), bytes.begin(), bytes.end());
    return {};
  }
  if (fd_ < 0) return orv::fail_errno(EBADF);
  SigpipeHeld held;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // Kept in a local, because swallow makes calls that can change errno.
      int err = errno;
      if (err == EINTR) continue;
      if (err == EPIPE) held.swallow();
      return orv::fail_errno(err);
    }
    // A pipe or socket may take only part of the bytes; the loop goes on behind them.
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace orv_ipc
