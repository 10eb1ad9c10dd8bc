// Downloading an offered package into the updates folder: streamed by a reader thread into a
// ".part" file, hashed as it is written, with a stall limit, a cancel flag and progress, then
// checked against the manifest's SHA-256 and moved into place. Beside it, the checks the update
// flow makes of a saved package and of how the program was installed.
#pragma once

#include <orv_platform/update/fetch.hpp>

#include <orv/result.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace orv_platform::update {

namespace fs = std::filesystem;

// Bytes written so far, and the body length the answer declared when it declared one.
using Progress = std::function<void(std::uint64_t written, std::optional<std::uint64_t> total)>;

// A saved package, or a download that was cancelled (then no path).
struct DownloadOutcome {
  bool cancelled = false;
  fs::path path;
};

inline constexpr std::uint64_t package_size_limit = 4'294'967'296ull;
inline constexpr std::size_t download_chunk = 65'536;

// The download client: 15 s to connect and 15 s for the answer's head, no limit on the whole
// request, and `stall` for any single wait once connected.
ClientSettings download_client_settings(Millis stall);

// The package's file name from its address: the last path segment, percent escapes kept.
orv::Result<std::string> package_file_name(std::string_view address);

orv::Result<DownloadOutcome> download_update(const UpdateOffer& offer, const fs::path& folder,
                                             std::shared_ptr<std::atomic<bool>> cancel, Millis stall,
                                             const Progress& progress);
// The same with a client of the caller's (tests trust a certificate of their own this way).
orv::Result<DownloadOutcome> download_update(const UpdateOffer& offer, const fs::path& folder,
                                             std::shared_ptr<std::atomic<bool>> cancel, Millis stall,
                                             const Progress& progress, ClientSettings client);

// A running SHA-256 over the bytes fed to it.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void feed(std::span<const std::uint8_t> bytes);
  // 64 lower-case hexadecimal digits; the digest is finished by it.
  std::string finish_hex();
  // Why no digest is made (the crypto library did not load); then `finish_hex` is empty.
  const std::optional<orv::Error>& failure() const { return failure_; }

 private:
  const void* digests_ = nullptr;
  void* ctx_ = nullptr;
  std::optional<orv::Error> failure_;
};

// Finishes the digest and compares it with `expected`, letters in any case.
orv::Result<> verify_sha256(Sha256& digest, std::string_view expected);
orv::Result<> hash_file_sha256(const fs::path& path, std::string_view expected);
// Removes a file; one that is not there is no error.
orv::Result<> remove_file_quietly(const fs::path& path);
// True when the running executable lies under a folder that a package manager owns.
orv::Result<bool> package_managed_install();
// The same rule for a given executable path.
bool package_managed_path(const fs::path& exe);

}  // namespace orv_platform::update
