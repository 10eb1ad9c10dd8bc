/*
 * Fetches an offered package, checks its SHA-256 and gives it its final name. A detached reader
 * thread pulls the body from the server and passes chunks through a Channel; the calling thread
 * hashes them, writes them to the ".part" file, reports progress and watches the cancel flag. The
 * two threads share only the Channel, so the caller can leave while the reader is still blocked in
 * a read. The rename comes after the flush and the digest check, so this code puts no unchecked
 * file under the final name. Digests go through libcrypto functions bound at run time.
 */
#include <orv_platform/update/download.hpp>

#include <orv_platform/hex.hpp>

#include <orv/file_io.hpp>
#include <orv/log.hpp>
#include <orv/shared_library.hpp>

#include <fmt/core.h>
#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace orv_platform::update {

namespace {

constexpr std::string_view kTarget = "orv_platform::update";

// What the reader thread sends: a chunk (empty at the end of the body) or a read failure.
using Message = std::variant<std::vector<std::uint8_t>, orv::Error>;

// An unbounded one-way channel; either side may go, and the other then learns it.
class Channel {
 public:
  // False tells the reader that nobody listens any more, which is how it learns of a cancel or a
  // failure on the other side.
  bool send(Message m) {
    std::lock_guard lock(mutex_);
    if (!receiver_) return false;
    queue_.push_back(std::move(m));
    changed_.notify_one();
    return true;
  }
  void drop_sender() {
    std::lock_guard lock(mutex_);
    sender_ = false;
    changed_.notify_one();
  }
  void drop_receiver() {
    std::lock_guard lock(mutex_);
    receiver_ = false;
    // Chunks still waiting are freed here, as the reader may hold the channel for some time yet.
    queue_.clear();
  }
  enum class Got { Message, Nothing, Closed };
  Got receive(Message& out, Millis wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return !queue_.empty() || !sender_; });
    // The queue is looked at before sender_, so chunks and errors sent just before the reader left
    // are still delivered. Closed means drained as well as ended.
    if (!queue_.empty()) {
      out = std::move(queue_.front());
      queue_.pop_front();
      return Got::Message;
    }
    return sender_ ? Got::Nothing : Got::Closed;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Message> queue_;
  bool sender_ = true;
  bool receiver_ = true;
};

void read_body(Answer answer, std::shared_ptr<Channel> channel) {
  std::uint64_t total = 0;
  for (;;) {
    // A new buffer each round, because the last one was moved into the channel.
    std::vector<std::uint8_t> buf(download_chunk, 0);
    auto n = answer.read(buf);
    if (!n) {
      channel->send(std::move(n).error());
      break;
    }
    total += *n;
    // Counted from the bytes received, whatever length the answer declared. A body of exactly
    // 4294967296 bytes passes; one byte more ends the download.
    if (total > package_size_limit) {
      channel->send(orv::Error(orv::ErrorKind::InvalidData, fmt::format("the body is longer than {} bytes", package_size_limit)));
      break;
    }
    // A read of 0 bytes makes the chunk empty, and that empty chunk is sent as the end mark before
    // the loop stops.
    buf.resize(*n);
    if (!channel->send(std::move(buf)) || *n == 0) break;
  }
  channel->drop_sender();
}

// The partial file and the receiving end, closed together on every way out.
struct Partial {
  int fd = -1;
  std::shared_ptr<Channel> channel;
  // Can be called twice: fd and channel are reset, so the destructor finds nothing left to do
  // after an early close.
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (channel) channel->drop_receiver();
    channel.reset();
  }
  ~Partial() { close(); }
};

}  // namespace

ClientSettings download_client_settings(Millis stall) {
  ClientSettings s;
  s.connect = Millis(15'000);
  s.head = Millis(15'000);
  s.idle = stall;
  return s;
}

orv::Result<std::string> package_file_name(std::string_view address) {
  std::string_view base = address.substr(0, address.find_first_of("?#"));
  std::string_view rest = base;
  if (auto sep = base.find("://"); sep != std::string_view::npos) rest = base.substr(sep + 3);
  auto slash = rest.find('/');
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  // The name is joined to the updates folder, so nothing that could lead elsewhere is accepted. An
  // address without a path, or ending in a slash, gives an empty name and is refused too.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(":\\") != std::string_view::npos) {
    return orv::fail(orv::ErrorKind::InvalidInput, "{} names no safe file", base);
  }
  return std::string(name);
}

orv::Result<DownloadOutcome> download_update(const UpdateOffer& offer, const fs::path& folder,
                                             std::shared_ptr<std::atomic<bool>> cancel, Millis stall,
                                             const Progress& progress) {
  return download_update(offer, folder, std::move(cancel), stall, progress, download_client_settings(stall));
}

orv::Result<DownloadOutcome> download_update(const UpdateOffer& offer, const fs::path& folder,
                                             std::shared_ptr<std::atomic<bool>> cancel, Millis stall,
                                             const Progress& progress, ClientSettings client_settings) {
  // Both checks come before any request or file, so they return directly and need none of the
  // cleanup below.
  std::string host = ORV_TRY(check_update_url(offer.url));
  std::string name = ORV_TRY(package_file_name(offer.url));
  fs::path partial_path = folder / (name + ".part");
  fs::path final_path = folder / name;
  std::string version = offer.version.text();
  orv::log_info(kTarget, "update download: {} from {}", version, host);

  Partial partial;
  // Closes the file and drops the receiver before removing the partial file. A removal that fails
  // is only logged, so the caller gets the error that stopped the download.
  auto failed = [&](orv::Error e) -> orv::Result<DownloadOutcome> {
    partial.close();
    orv::log_warn(kTarget, "update download: {} failed: {}", version, error_chain(e));
    if (auto removed = remove_file_quietly(partial_path); !removed) {
      orv::log_warn(kTarget, "update download: {}", error_chain(removed.error()));
    }
    return orv::fail(std::move(e));
  };
  auto cancelled = [&]() -> orv::Result<DownloadOutcome> {
    partial.close();
    orv::log_info(kTarget, "update download: {} cancelled", version);
    // Here a partial file that cannot be removed turns the cancel into an error.
    ORV_TRY(remove_file_quietly(partial_path));
    return DownloadOutcome{true, {}};
  };

  Client client(std::move(client_settings));
  auto answer = http_get_following_redirects(client, offer.url);
  if (!answer) return failed(std::move(answer).error());
  // Read now, because the answer is moved into the reader thread below.
  std::optional<std::uint64_t> total = answer->declared_length();

  partial.channel = std::make_shared<Channel>();
  try {
    // The thread owns the answer and a share of the channel, so neither depends on this call's
    // lifetime. It is detached because joining would make a cancel wait for a blocked read.
    std::thread(read_body, std::move(*answer), partial.channel).detach();
  } catch (const std::system_error& e) {
    return failed(orv::Error(orv::ErrorKind::Other, fmt::format("the download thread did not start: {}", orv::errno_text(e.code().value()))));
  }

  // Created only once the server answered, so a refused request leaves nothing behind.
  partial.fd = ::open(partial_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (partial.fd < 0) return failed(orv::Error::from_errno(errno).context(fmt::format("cannot create {}", partial_path.string())));

  Sha256 digest;
  if (digest.failure()) return failed(*digest.failure());
  std::uint64_t written = 0;
  if (cancel->load()) return cancelled();
  for (;;) {
    Message message;
    // The 100 ms limit is how often the cancel flag is looked at while no data comes; it is not
    // the stall limit. With data flowing the flag is read after each chunk.
    switch (partial.channel->receive(message, Millis(100))) {
      case Channel::Got::Nothing:
        if (cancel->load()) return cancelled();
        continue;
      case Channel::Got::Closed:
        return failed(orv::Error(orv::ErrorKind::UnexpectedEof, "the download thread ended early"));
      case Channel::Got::Message:
        break;
    }
    if (auto* error = std::get_if<orv::Error>(&message)) {
      // The stall itself is noticed by the client's read, under the settings it was given; stall
      // only supplies the duration in this message.
      if (error->kind() == orv::ErrorKind::TimedOut || error->os_error() == EAGAIN) {
        return failed(orv::Error(orv::ErrorKind::TimedOut, fmt::format("the download stalled: no data for {}", duration_text(stall))));
      }
      return failed(error->context("the download was interrupted"));
    }
    auto& chunk = std::get<std::vector<std::uint8_t>>(message);
    if (chunk.empty()) break;
    digest.feed(chunk);
    if (auto w = orv::write_all(partial.fd, std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size())); !w) {
      return failed(w.error().context(fmt::format("cannot write {}", partial_path.string())));
    }
    written += chunk.size();
    if (progress) progress(written, total);
    if (cancel->load()) return cancelled();
  }

  // Flushed before the rename, so that the final name is not given to data the disk does not hold
  // yet.
  if (::fsync(partial.fd) != 0) {
    return failed(orv::Error::from_errno(errno).context(fmt::format("cannot flush {}", partial_path.string())));
  }
  if (auto checked = verify_sha256(digest, offer.sha256); !checked) return failed(checked.error());
  partial.close();
  // A failed move keeps the partial file: it is whole and checked, and the next try rewrites it.
  if (::rename(partial_path.c_str(), final_path.c_str()) != 0) {
    return orv::fail(orv::Error::from_errno(errno).context(fmt::format("cannot move {} into place", partial_path.string())));
  }
  orv::log_info(kTarget, "update download: {} saved to {}", version, final_path.string());
  return DownloadOutcome{false, final_path};
}

namespace {

// libcrypto is opened at the first digest, not with every start of the program.
struct Digests {
  // These types repeat the signatures of the OpenSSL functions bound in digests, so a field and
  // its symbol name have to change together.
  const EVP_MD* (*sha256)();
  EVP_MD_CTX* (*ctx_new)();
  void (*ctx_free)(EVP_MD_CTX*);
  int (*init)(EVP_MD_CTX*, const EVP_MD*, ENGINE*);
  int (*update)(EVP_MD_CTX*, const void*, size_t);
  int (*final)(EVP_MD_CTX*, unsigned char*, unsigned int*);
};

orv::Result<const Digests*> digests() {
  return orv::SharedLibrary::bound_once<Digests>(
      ORV_CRYPTO_LIBRARY, "update: the crypto library", [](orv::SharedLibrary& lib, Digests& d) {
    lib.bind(d.sha256, "EVP_sha256");
    lib.bind(d.ctx_new, "EVP_MD_CTX_new");
    lib.bind(d.ctx_free, "EVP_MD_CTX_free");
    lib.bind(d.init, "EVP_DigestInit_ex");
    lib.bind(d.update, "EVP_DigestUpdate");
    lib.bind(d.final, "EVP_DigestFinal_ex");
  });
}

}  // namespace

Sha256::Sha256() {
  auto d = digests();
  if (!d) {
    // A constructor has no result to return, so the error is kept and verify_sha256 hands it on.
    failure_ = d.error();
    return;
  }
  digests_ = *d;
  ctx_ = (*d)->ctx_new();
  (*d)->init(static_cast<EVP_MD_CTX*>(ctx_), (*d)->sha256(), nullptr);
}
Sha256::~Sha256() {
  // ctx_ is null when the library did not load, and then digests_ is null as well.
  if (ctx_) static_cast<const Digests*>(digests_)->ctx_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Sha256::feed(std::span<const std::uint8_t> bytes) {
  // Does nothing after a failed load, so callers may feed first and learn of it from
  // verify_sha256.
  if (failure_) return;
  static_cast<const Digests*>(digests_)->update(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

std::string Sha256::finish_hex() {
  if (failure_) return {};
  std::uint8_t md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // SHA-256 sets n to 32, which makes the 64 digits. The context is finished by this call, so a
  // second call gives no valid digest.
  static_cast<const Digests*>(digests_)->final(static_cast<EVP_MD_CTX*>(ctx_), md, &n);
  std::string out;
  hex_into(std::span<const std::uint8_t>(md, n), out);
  return out;
}

orv::Result<> verify_sha256(Sha256& digest, std::string_view expected) {
  // Tested first, or a library that did not load would be reported as a wrong hash with an empty
  // digest.
  if (digest.failure()) return orv::fail(*digest.failure());
  std::string got = digest.finish_hex();
  // The sizes are compared first because std::equal reads as many characters of expected as got
  // has. Only expected is lowered, got being lower-case already: "AB" matches "ab". The cast is
  // needed since tolower is undefined for negative char values.
  bool same = got.size() == expected.size() && std::equal(got.begin(), got.end(), expected.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
              });
  if (!same) return orv::fail(orv::ErrorKind::InvalidData, "the file has sha256 {}, the release says {}", got, expected);
  return {};
}

orv::Result<> hash_file_sha256(const fs::path& path, std::string_view expected) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return orv::fail(orv::Error::from_errno(errno).context(fmt::format("cannot open {}", path.string())));
  Sha256 digest;
  std::vector<std::uint8_t> buf(download_chunk);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // A read broken off by a signal has consumed nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return orv::fail(orv::Error::from_errno(err).context(fmt::format("cannot read {}", path.string())));
    }
    if (n == 0) break;
    digest.feed(std::span<const std::uint8_t>(buf.data(), static_cast<size_t>(n)));
  }
  ::close(fd);
  return verify_sha256(digest, expected);
}

orv::Result<> remove_file_quietly(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return orv::fail(orv::Error::from_errno(errno).context(fmt::format("cannot remove {}", path.string())));
  }
  return {};
}

}  // namespace orv_platform::update
