/*
 * Writes, lists, reads and prunes recovery points in a store's "points" folder, where the file
 * name carries the time and the extension the kind. With a key, a write packs cursor and text into
 * one bundle and seals it; without one they go into separate files. It then prunes and removes the
 * ".discarded" marker. Reading goes the other way: `scan_points` turns file names into times, and
 * `read_point` looks for the sealed file before the plain ones. The store's busy flag turns away a
 * second write while one runs.
 */
#include <orv_files/recovery.hpp>

#include <orv_files/fs.hpp>
#include <orv_files/save.hpp>

#include <orv/log.hpp>
#include <orv/random.hpp>
#include <orv/shared_library.hpp>
#include <orv/utf8.hpp>

#include <openssl/evp.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace orv_files::recovery {
namespace {

constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;
constexpr size_t kBundleHead = 5;
// What sealing adds to cursor and text: 12 + 5 + 16 = 33 bytes, counted against the cap before
// anything is written.
constexpr std::uint64_t kSealedOverhead = kNonce + kBundleHead + kTag;
// Recovery folders hold unsaved text: private to the user.
constexpr mode_t kRecoveryPrivateFolder = 0700;

stdfs::path points_folder(const stdfs::path& folder) { return folder / "points"; }

stdfs::path point_file(const stdfs::path& folder, PointTime name, std::string_view ext) {
  return points_folder(folder) / (point_name(name) + "." + std::string(ext));
}

// Whether a file exists; a failure to find out other than absence is an error.
orv::Result<bool> file_exists(const stdfs::path& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link still counts as present.
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return orv::fail_errno(errno, path.string());
}

// Absence is zero bytes, not an error, because `prune_points` asks for all four extensions of a
// point and a point has only some of them.
orv::Result<std::uint64_t> size_or_zero(const stdfs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return static_cast<std::uint64_t>(st.st_size);
  if (errno == ENOENT) return std::uint64_t{0};
  return orv::fail_errno(errno, path.string());
}

// Signed, so that a time before 1970 stays negative and callers can test for it before converting
// to the unsigned `PointTime`.
__int128 signed_nanos(std::chrono::system_clock::time_point when) {
  return static_cast<__int128>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count());
}

orv::Result<> fill_random(std::span<std::uint8_t> out) {
  if (!orv::random_bytes(out)) return orv::fail(orv::ErrorKind::Other, "system randomness failed");
  return {};
}

// libcrypto is opened at the first seal or unseal, not with the program: its thousands of
// references to itself were a quarter of the symbol lookups of every start.
struct Crypto {
  const EVP_CIPHER* (*aes_256_gcm)();
  EVP_CIPHER_CTX* (*ctx_new)();
  void (*ctx_free)(EVP_CIPHER_CTX*);
  int (*ctx_ctrl)(EVP_CIPHER_CTX*, int, int, void*);
  int (*encrypt_init)(EVP_CIPHER_CTX*, const EVP_CIPHER*, ENGINE*, const unsigned char*, const unsigned char*);
  int (*encrypt_update)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);
  int (*encrypt_final)(EVP_CIPHER_CTX*, unsigned char*, int*);
  int (*decrypt_init)(EVP_CIPHER_CTX*, const EVP_CIPHER*, ENGINE*, const unsigned char*, const unsigned char*);
  int (*decrypt_update)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);
  int (*decrypt_final)(EVP_CIPHER_CTX*, unsigned char*, int*);
};

// Each pointer is bound to the symbol whose signature its field declares; another libcrypto call
// needs both a field in `Crypto` and a bind here.
orv::Result<const Crypto*> crypto() {
  return orv::SharedLibrary::bound_once<Crypto>(
      ORV_CRYPTO_LIBRARY, "recovery: the crypto library", [](orv::SharedLibrary& lib, Crypto& c) {
    lib.bind(c.aes_256_gcm, "EVP_aes_256_gcm");
    lib.bind(c.ctx_new, "EVP_CIPHER_CTX_new");
    lib.bind(c.ctx_free, "EVP_CIPHER_CTX_free");
    lib.bind(c.ctx_ctrl, "EVP_CIPHER_CTX_ctrl");
    lib.bind(c.encrypt_init, "EVP_EncryptInit_ex");
    lib.bind(c.encrypt_update, "EVP_EncryptUpdate");
    lib.bind(c.encrypt_final, "EVP_EncryptFinal_ex");
    lib.bind(c.decrypt_init, "EVP_DecryptInit_ex");
    lib.bind(c.decrypt_update, "EVP_DecryptUpdate");
    lib.bind(c.decrypt_final, "EVP_DecryptFinal_ex");
  });
}

// The deleter carries the table because the free function is itself a looked-up pointer.
// unique_ptr does not call it for a null context.
struct CipherCtxFree {
  const Crypto* c;
  void operator()(EVP_CIPHER_CTX* ctx) const { c->ctx_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// The result is the nonce, then ciphertext as long as the bundle, then the tag: a 100-byte bundle
// gives 128 bytes with the tag at offset 112. `unseal_point` relies on this layout.
orv::Result<std::string> seal(const SealingKey& key, const std::string& bundle) {
  const Crypto* c = ORV_TRY(crypto());
  std::string out(kNonce + bundle.size() + kTag, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  // GCM must not see the same nonce twice under one key, so each seal draws a new one. It is
  // stored unencrypted in front, as unsealing needs it.
  ORV_TRY(fill_random({bytes, kNonce}));
  auto sealing_failed = [] { return orv::fail(orv::ErrorKind::Other, "sealing failed"); };
  CipherCtx ctx(c->ctx_new(), CipherCtxFree{c});
  int len = 0;
  // No IV length is set: the GCM default of 12 bytes is what `kNonce` matches, so changing that
  // constant needs a control call as well.
  if (!ctx || c->encrypt_init(ctx.get(), c->aes_256_gcm(), nullptr, key.data(), bytes) != 1) return sealing_failed();
  if (!bundle.empty() &&
      c->encrypt_update(ctx.get(), bytes + kNonce, &len, reinterpret_cast<const unsigned char*>(bundle.data()),
                        static_cast<int>(bundle.size())) != 1)
    return sealing_failed();
  int tail = 0;
  if (c->encrypt_final(ctx.get(), bytes + kNonce + len, &tail) != 1) return sealing_failed();
  // The tag can be fetched only after the final call has closed the encryption.
  if (c->ctx_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, bytes + kNonce + bundle.size()) != 1)
    return sealing_failed();
  return out;
}

}  // namespace

std::string point_name(PointTime time) {
  if (time == 0) return "0";
  std::string out;
  // The digits come out lowest first and are reversed afterwards; the standard number formatting
  // has no overload for 128 bits.
  while (time > 0) {
    out.push_back(static_cast<char>('0' + static_cast<int>(time % 10)));
    time /= 10;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::optional<PointTime> parse_point_name(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  PointTime value = 0;
  constexpr PointTime kMax = ~PointTime{0};
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before multiplying, as the unsigned product would wrap unnoticed. With a maximum of
    // 255 and value 25, digit 5 passes (250 / 10 = 25) and digit 6 is refused (249 / 10 = 24).
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

orv::Result<PointTime> point_time(std::chrono::system_clock::time_point when) {
  __int128 ns = signed_nanos(when);
  if (ns < 0) return orv::fail(orv::ErrorKind::InvalidData, "time before 1970");
  return static_cast<PointTime>(ns);
}

orv::Result<std::optional<stdfs::path>> write_recovery_point(RecoveryStore& store, Bytes text,
                                                             std::optional<Bytes> cursor,
                                                             std::chrono::system_clock::time_point when) {
  // A running write is no error: the caller gets an empty optional and nothing is written.
  if (store.busy) {
    orv::log_info(kLogTarget, "recovery: a task is already running for {}", store.folder.string());
    return std::optional<stdfs::path>();
  }
  // A point that alone exceeds the cap would be written and then dropped again by `prune_points`,
  // so it is refused first. With a key, 1000 bytes of text and a 50-byte cursor need 1083.
  std::uint64_t need = text.size() + (store.key ? kSealedOverhead : 0) + (cursor ? cursor->size() : 0);
  if (need > store.cap)
    return orv::fail(orv::ErrorKind::InvalidInput, "the recovery point exceeds its {} byte cap", store.cap);

  store.busy = true;
  // The steps run in a lambda so that an early return from any of them still reaches the line that
  // clears `busy`.
  auto written = [&]() -> orv::Result<stdfs::path> {
    ORV_TRY(fs::create_folders(points_folder(store.folder), kRecoveryPrivateFolder));
    PointTime name = ORV_TRY(point_time(when));
    if (store.key) {
      std::string bundle;
      bundle.reserve(kBundleHead + (cursor ? cursor->size() : 0) + text.size());
      std::uint32_t cursor_len = cursor ? static_cast<std::uint32_t>(cursor->size()) : 0;
      // The flag keeps an empty cursor apart from none, since both have length 0.
      bundle.push_back(cursor ? 1 : 0);
      // Lowest byte first: a cursor of 300 bytes is stored as 2C 01 00 00.
      for (int k = 0; k < 4; ++k) bundle.push_back(static_cast<char>((cursor_len >> (8 * k)) & 0xFF));
      if (cursor) bundle.append(reinterpret_cast<const char*>(cursor->data()), cursor->size());
      bundle.append(reinterpret_cast<const char*>(text.data()), text.size());
      std::string sealed = ORV_TRY(seal(*store.key, bundle));
      stdfs::path path = point_file(store.folder, name, "enc");
      ORV_TRY(save::write_file_atomically(path, orv::as_bytes(sealed), 0));
      orv::log_info(kLogTarget, "recovery: a sealed point at {}", path.string());
      return path;
    }
    stdfs::path path = point_file(store.folder, name, "bin");
    ORV_TRY(save::write_file_atomically(path, text, 0));
    // The text goes first. `scan_points` finds a plain point by its "bin" file, so a failure here
    // leaves a point without a cursor, not a cursor without its text.
    if (cursor) ORV_TRY(save::write_file_atomically(point_file(store.folder, name, "cursor"), *cursor, 0));
    orv::log_info(kLogTarget, "recovery: a point at {}", path.string());
    return path;
  }();
  store.busy = false;
  if (!written) return orv::fail(written.error());

  // Pruning against the point's own time gives it age zero, so the age limit cannot drop what was
  // just written.
  ORV_TRY(prune_points(store, when));
  stdfs::path marker = store.folder / ".discarded";
  if (::unlink(marker.c_str()) != 0 && errno != ENOENT) return orv::fail_errno(errno, marker.string());
  return std::optional<stdfs::path>(*written);
}

orv::Result<std::vector<PointTime>> scan_points(const stdfs::path& folder) {
  stdfs::path points = points_folder(folder);
  std::vector<PointTime> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(points.c_str()), ::closedir);
  if (!dir) {
    // Before the first write there is no folder, which means no points.
    if (errno == ENOENT) return names;
    return orv::fail_errno(errno, points.string());
  }
  for (;;) {
    // readdir gives null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    struct dirent* d = ::readdir(dir.get());
    if (!d) {
      if (errno != 0) return orv::fail_errno(errno, points.string());
      break;
    }
    std::string name = orv::lossy_utf8(d->d_name);
    if (name == "." || name == "..") continue;
    // The split is at the first dot: "17.bin" gives 17 and "bin", while ".tmpAb12Cd" has nothing
    // before the dot and so no time.
    size_t dot = name.find('.');
    std::string_view ext = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
    auto time = dot == std::string::npos ? std::nullopt : parse_point_name(std::string_view(name).substr(0, dot));
    if (time && (ext == "bin" || ext == "enc")) {
      names.push_back(*time);
    } else if (!time || (ext != "cursor" && ext != "history")) {
      // Temporary files of a write in progress and anything else a point is not made of.
      orv::log_info(kLogTarget, "recovery: {} in {} is no point; skipped", name, points.string());
    }
  }
  std::sort(names.begin(), names.end(), [](PointTime a, PointTime b) { return a > b; });
  // A time with both a "bin" and an "enc" file was added twice; sorting has put the two side by
  // side, as unique needs.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

orv::Result<std::string> unseal_point(const SealingKey& key, const stdfs::path& path) {
  auto raw = fs::read_file(path);
  if (!raw) return orv::fail(orv::Error(raw.error().kind(), fmt::format("{}: {}", path.string(), raw.error().text())));
  const std::string& data = *raw;
  if (data.size() < kNonce) return orv::fail(orv::ErrorKind::InvalidData, "a short sealed point");
  auto unreadable = [] { return orv::fail(orv::ErrorKind::InvalidData, "the sealed point is unreadable"); };
  // The smallest readable file is nonce plus tag, 28 bytes; below that the subtraction for `body`
  // would wrap.
  if (data.size() < kNonce + kTag) return unreadable();
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  size_t body = data.size() - kNonce - kTag;
  const Crypto* c = ORV_TRY(crypto());
  std::string out(body, '\0');
  CipherCtx ctx(c->ctx_new(), CipherCtxFree{c});
  int len = 0;
  if (!ctx || c->decrypt_init(ctx.get(), c->aes_256_gcm(), nullptr, key.data(), bytes) != 1) return unreadable();
  if (body > 0 && c->decrypt_update(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, bytes + kNonce,
                                    static_cast<int>(body)) != 1)
    return unreadable();
  std::array<unsigned char, kTag> tag;
  std::copy_n(bytes + kNonce + body, kTag, tag.begin());
  // GCM compares the tag in the final call, so it must be set before. Until that call succeeds the
  // decrypted bytes are unproven, and a wrong key or a changed byte ends there; the text is
  // returned only afterwards.
  if (c->ctx_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) != 1) return unreadable();
  int tail = 0;
  if (c->decrypt_final(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail) != 1)
    return unreadable();
  return out;
}

orv::Result<RecoveryPoint> read_point(const RecoveryStore& store, PointTime name) {
  RecoveryPoint point;
  point.time = name;
  stdfs::path enc = point_file(store.folder, name, "enc");
  // A sealed file wins over plain files of the same time, which are then not looked at.
  if (ORV_TRY(file_exists(enc))) {
    point.path = enc;
    point.sealed = true;
    // Without a key the point still comes back, marked sealed and with its path, but with no
    // cursor.
    if (store.key) {
      std::string bundle = ORV_TRY(unseal_point(*store.key, enc));
      auto short_bundle = [] { return orv::fail(orv::ErrorKind::InvalidData, "a short sealed bundle"); };
      if (bundle.empty()) return short_bundle();
      if (bundle[0] != 0) {
        if (bundle.size() < kBundleHead) return short_bundle();
        std::uint32_t len = 0;
        // The step through unsigned char keeps a byte such as 0x80 from turning negative where
        // char is signed.
        for (int k = 0; k < 4; ++k) len |= std::uint32_t{static_cast<unsigned char>(bundle[1 + k])} << (8 * k);
        // The size is at least 5 here, so the subtraction cannot wrap. A bundle of 20 bytes can
        // hold a cursor of at most 15.
        if (len > bundle.size() - kBundleHead) return short_bundle();
        std::string cursor = bundle.substr(kBundleHead, len);
        if (!orv::is_valid_utf8(cursor)) return orv::fail(orv::ErrorKind::InvalidData, "cursor is no text");
        point.cursor = std::move(cursor);
      }
    }
    return point;
  }
  stdfs::path cursor = point_file(store.folder, name, "cursor");
  auto read = fs::read_file(cursor);
  if (read) {
    // A plain point may have no cursor file; only other read failures count.
    point.cursor = std::move(*read);
  } else if (read.error().os_error() != ENOENT) {
    return orv::fail(orv::Error(read.error().kind(), fmt::format("{}: {}", cursor.string(), read.error().text())));
  }
  point.path = point_file(store.folder, name, "bin");
  point.has_history = ORV_TRY(file_exists(point_file(store.folder, name, "history")));
  return point;
}

orv::Result<std::vector<RecoveryPoint>> RecoveryStore::points() const {
  std::vector<RecoveryPoint> out;
  for (PointTime name : ORV_TRY(scan_points(folder))) {
    // One damaged point must not hide the others, the newest above all.
    auto point = read_point(*this, name);
    if (!point) {
      orv::log_warn(kLogTarget, "recovery: the point {} is skipped: {}", point_name(name), point.error().text());
      continue;
    }
    out.push_back(std::move(*point));
  }
  return out;
}

// The companions go before "bin" and "enc". `scan_points` finds a point by those two, so a removal
// that stops halfway leaves it listed and can be repeated; files already gone are passed over.
orv::Result<> remove_point(const stdfs::path& folder, PointTime name) {
  for (std::string_view ext : {"cursor", "history", "bin", "enc"}) {
    stdfs::path path = point_file(folder, name, ext);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return orv::fail_errno(errno, path.string());
  }
  return {};
}

// Applies count, age and total size in that order, dropping from the back of the newest-first list
// and starting over after each drop for age or size. With a cap of 64 and points of 30, 30 and 20
// bytes, the total of 80 costs the oldest, and 60 fits.
orv::Result<> prune_points(const RecoveryStore& store, std::chrono::system_clock::time_point now) {
  std::vector<PointTime> names = ORV_TRY(scan_points(store.folder));
  const __int128 now_ns = signed_nanos(now);
  const __int128 max_age_ns = static_cast<__int128>(store.max_age.count()) * 1'000'000'000;
  auto drop_oldest = [&]() -> orv::Result<> {
    ORV_TRY(remove_point(store.folder, names.back()));
    names.pop_back();
    return {};
  };
  for (;;) {
    while (names.size() > store.keep) ORV_TRY(drop_oldest());
    if (names.empty()) return {};
    // A point dated after `now` is never old.
    const PointTime oldest = names.back();
    // The order test comes before the subtraction, which is unsigned: a later point would wrap to
    // an enormous age. A point exactly `max_age` old stays.
    if (now_ns >= 0 && oldest <= static_cast<PointTime>(now_ns) &&
        static_cast<PointTime>(now_ns) - oldest > static_cast<PointTime>(max_age_ns)) {
      ORV_TRY(drop_oldest());
      continue;
    }
    std::uint64_t total = 0;
    for (PointTime name : names) {
      for (std::string_view ext : {"bin", "cursor", "history", "enc"})
        total += ORV_TRY(size_or_zero(point_file(store.folder, name, ext)));
    }
    if (total <= store.cap) return {};
    ORV_TRY(drop_oldest());
  }
}

}  // namespace orv_files::recovery
