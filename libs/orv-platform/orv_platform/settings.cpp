/*
 * Keeps settings as one JSON object in a file, one section to a key, and turns the common keys
 * into a SharedSettings. Every save ends in save_locked(), which takes a lock file in the folder,
 * reads the settings again, replaces one key and renames a finished temporary file over the old
 * one. Readers take no lock, because the rename shows them either the whole old file or the whole
 * new one. A file that cannot be read or parsed makes a save fail, so it is not overwritten.
 */
#include <orv_platform/settings.hpp>

#include <orv_platform/fs.hpp>
#include <orv_platform/storage.hpp>

#include <orv/log.hpp>
#include <orv/random.hpp>
#include <orv/text.hpp>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orv_platform {
namespace {

constexpr std::string_view kTarget = "orv_platform::settings";

orv::Unexpected invalid(const fs::path& path, std::string_view what) {
  return orv::fail(orv::ErrorKind::InvalidData, "{}: {}", path.string(), what);
}

// The exclusive lock on a folder's `.settings.lock`, released and closed on every way out.
class SettingsLock {
 public:
  // Waits until the lock is free. The lock is on a separate file because each save replaces
  // settings.json with a new file, and a lock on the old one would no longer keep others out. Each
  // call opens its own descriptor, so flock also holds apart two threads of one process.
  static orv::Result<SettingsLock> take(const fs::path& folder) {
    fs::path path = folder / ".settings.lock";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return orv::fail_errno(errno, path.string());
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // Kept aside because close() may change errno.
      int err = errno;
      ::close(fd);
      return orv::fail_errno(err, path.string());
    }
    return SettingsLock(fd);
  }
  // The source gives up its descriptor, so its destructor does not release the lock that the new
  // object now holds.
  SettingsLock(SettingsLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  SettingsLock& operator=(SettingsLock&&) = delete;
  ~SettingsLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }

 private:
  explicit SettingsLock(int fd) : fd_(fd) {}
  int fd_;
};

// ".tmp" and six letters or digits, created exclusively with mode 0600 in the folder.
struct TempFile {
  int fd = -1;
  fs::path path;
};

// Returns an open descriptor that the caller must close, together with a file that the caller must
// rename or remove; TempFile does neither by itself.
orv::Result<TempFile> create_temp_file(const fs::path& folder) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Each thread has its own generator, so no lock is needed. If no random seed can be had, the
  // process id makes one that still differs between running processes.
  thread_local std::mt19937_64 gen(orv::random_u64().value_or(static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull));
  // Both ends are included: 62 characters, without the terminating zero of the array.
  std::uniform_int_distribution<int> pick(0, 61);
  for (int attempt = 1; attempt <= 65536; ++attempt) {
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i) name += alphabet[pick(gen)];
    fs::path path = folder / name;
    // O_EXCL makes a taken name fail with EEXIST, which leads to another try; any other error ends
    // the search at once. The 0600 mode stays with the file through the rename and becomes that of
    // the settings file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return TempFile{fd, path};
    if (errno != EEXIST) {
      int err = errno;
      return orv::fail(orv::Error(orv::errno_kind(err), fmt::format("{} at path {}", orv::errno_text(err), quoted_path(path))));
    }
    // Names keep colliding: the generator may have been copied into another process.
    if (attempt == 3) {
      if (auto seed = orv::random_u64()) gen.seed(*seed);
    }
  }
  return orv::fail(orv::ErrorKind::AlreadyExists, "too many temporary files exist at path {}", folder.string());
}

// True means saved, false means that a newer request made this one pointless and nothing was
// written.
orv::Result<bool> save_locked(const fs::path& path, const std::string& key, const SettingsDocument& value,
                              const SaveGeneration* generation) {
  fs::path folder = path.parent_path();
  if (folder.empty()) return orv::fail(orv::ErrorKind::Other, "settings have no folder");
  ORV_TRY(create_private_folders(folder).map_error([&](orv::Error e) {
    return orv::Error(e.kind(), fmt::format("{}: {}", folder.string(), e.text()));
  }));
  // Held until the function returns, so reading, changing and renaming are one step to other
  // savers. Without it, two programs saving different keys could each write back a copy lacking
  // the other's change.
  SettingsLock lock = ORV_TRY(SettingsLock::take(folder));
  // Asked only once the lock is held, since newer requests may have raised the counter during the
  // wait. A save asked as number 3 that finds the counter at 4 steps aside. Without a generation
  // or a counter the save always goes on.
  if (generation && generation->counter && generation->counter->load() != generation->asked) {
    orv::log_info(kTarget, "settings: {} overtaken while waiting", key);
    return false;
  }
  // Read afresh under the lock, so the sections saved by others meanwhile are kept; a missing file
  // starts as an empty object.
  SettingsDocument doc = ORV_TRY(load_settings_file(path));
  doc[key] = value;
  doc["version"] = 1;
  std::string text = settings_text(doc);

  TempFile tmp = ORV_TRY(create_temp_file(folder));
  // Every failure after the temporary file exists must leave through here, or the descriptor and
  // the file would stay behind.
  auto discard = [&](orv::Error e) {
    if (tmp.fd >= 0) ::close(tmp.fd);
    ::unlink(tmp.path.c_str());
    return orv::fail(std::move(e));
  };
  if (auto w = write_all(tmp.fd, text); !w) {
    const orv::Error& e = w.error();
    return discard(orv::Error(e.kind(), fmt::format("{} at path {}", e.text(), quoted_path(tmp.path))));
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the settings
  // name on an empty or partial file.
  if (::fsync(tmp.fd) != 0) {
    int err = errno;
    return discard(orv::Error(orv::errno_kind(err), fmt::format("{} at path {}", orv::errno_text(err), quoted_path(tmp.path))));
  }
  // The temporary file is in the same folder and so on the same file system, which lets rename
  // replace the target in one step.
  if (::rename(tmp.path.c_str(), path.c_str()) != 0) return discard(orv::Error::from_errno(errno, path.string()));
  ::close(tmp.fd);
  orv::log_info(kTarget, "settings: {} saved in {}", key, path.string());
  return true;
}

}  // namespace

std::string settings_text(const SettingsDocument& doc) {
  // Invalid UTF-8 in a string is written as the replacement character; the default handler would
  // throw.
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string compact_json(const SettingsDocument& value) {
  // An indent of -1 puts everything on one line, which suits the error messages that quote a
  // value.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

orv::Result<fs::path> shared_settings_path() { return ORV_TRY(suite_folder()) / "settings.json"; }

orv::Result<SettingsDocument> load_settings_file(const fs::path& path) {
  auto bytes = read_file(path);
  if (!bytes) {
    // Only a missing file counts as empty settings. Any other read error is passed on, so that a
    // save does not replace a file it could not read.
    if (bytes.error().os_error() == ENOENT) return SettingsDocument::object();
    return orv::fail(std::move(bytes).error());
  }
  SettingsDocument doc;
  try {
    // Strict: nothing but white space may follow the value.
    doc = SettingsDocument::parse(*bytes, nullptr, true, false);
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    // The reader's message names the line and column; its "[json.exception...] " tag does not help.
    if (what.starts_with("[json.exception.")) {
      if (size_t close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
    }
    return invalid(path, what);
  }
  if (!doc.is_object()) return invalid(path, "not a JSON object");
  if (auto v = doc.find("version"); v != doc.end()) {
    if (!v->is_number()) return invalid(path, "the version is not a number");
    // 0, 1 and their floating forms (1.0) are the whole numbers 0 and 1.
    double d = v->get<double>();
    // Integers are compared as integers and only floating values as doubles. So 1 and 1.0 pass,
    // while 2, 1.5 and -1 are refused.
    bool whole = v->is_number_float() ? (d == 0.0 || d == 1.0)
                                      : (v->is_number_unsigned() ? v->get<std::uint64_t>() <= 1 : v->get<std::int64_t>() == 0);
    if (!whole) return invalid(path, fmt::format("version {} is newer than this Orv reads", compact_json(*v)));
  }
  return doc;
}

// A missing key takes its default, but a present key with a wrong type or an unknown word refuses
// the whole document.
orv::Result<SharedSettings> parse_shared_settings(const SettingsDocument& doc) {
  SharedSettings s;
  auto refuse = [](std::string_view key, const SettingsDocument& v) {
    return orv::fail(orv::ErrorKind::InvalidData, "settings: {} cannot be {}", key, compact_json(v));
  };
  // Gives the word's place in the list, so "dark" is 2 for the appearance. The order of each list
  // is therefore part of its meaning, and the first word is also what a missing key gives.
  auto word = [&](std::string_view key, std::initializer_list<std::string_view> words) -> orv::Result<std::uint8_t> {
    auto it = doc.find(key);
    if (it == doc.end()) return 0;
    if (it->is_string()) {
      std::uint8_t i = 0;
      for (std::string_view w : words) {
        if (it->get_ref<const std::string&>() == w) return i;
        ++i;
      }
    }
    return refuse(key, *it);
  };
  auto flag = [&](std::string_view key, bool missing) -> orv::Result<bool> {
    auto it = doc.find(key);
    if (it == doc.end()) return missing;
    if (it->is_boolean()) return it->get<bool>();
    return refuse(key, *it);
  };
  s.appearance = static_cast<Appearance>(ORV_TRY(word("appearance", {"system", "light", "dark"})));
  s.language = ORV_TRY(word("language", {"system", "en-US", "zh-CN"}));
  s.motion = ORV_TRY(word("motion", {"system", "reduce", "full"}));
  s.check_updates = ORV_TRY(flag("check_updates", false));
  s.omarchy_sync = ORV_TRY(flag("omarchy_sync", true));
  if (auto it = doc.find("author"); it != doc.end()) {
    if (!it->is_string()) return refuse("author", *it);
    // An author of nothing but white space becomes an empty string.
    s.author = std::string(orv::trim_white_space(it->get_ref<const std::string&>()));
  }
  return s;
}

orv::Result<SharedSettings> read_shared_settings() {
  fs::path path = ORV_TRY(shared_settings_path());
  SettingsDocument doc = ORV_TRY(load_settings_file(path));
  return parse_shared_settings(doc);
}

orv::Result<> save_settings_section(const fs::path& path, const std::string& key, const SettingsDocument& value) {
  // The bool can be dropped: without a generation, save_locked() answers true or an error.
  ORV_TRY(save_locked(path, key, value, nullptr));
  return {};
}

orv::Result<bool> save_settings_with_wait(const fs::path& path, const std::string& key, const SettingsDocument& value,
                                          const SaveGeneration& generation) {
  return save_locked(path, key, value, &generation);
}

orv::Result<bool> save_settings_section_task(const std::string& key, const SettingsDocument& value,
                                             const std::optional<SaveGeneration>& generation) {
  fs::path path = ORV_TRY(shared_settings_path());
  // The pointer is used only during this call, so the caller's optional needs to live no longer
  // than that.
  return save_locked(path, key, value, generation ? &*generation : nullptr);
}

}  // namespace orv_platform
