/*
 * Lets one copy of an application own its folder: the first takes a record lock and opens the
 * door, and a later one sends its launch files through that door. take_instance_lock finds the
 * folder and take_instance_lock_in does the rest. The locked descriptor is kept in a process-wide
 * atomic, which also tells a second call in the same process that the lock is taken.
 */
#include <orv_platform/instance.hpp>

#include <orv_platform/fs.hpp>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orv_platform::instance {
namespace {

using namespace std::chrono_literals;

// The descriptor that keeps the lock for the rest of the process's life; never closed.
std::atomic<int> instance_lock_file{-1};

orv::Error twice() { return orv::Error(orv::ErrorKind::Other, "this process took its instance lock twice"); }

// Another copy runs: hand it the files.
orv::Result<InstanceLock> hand_over(const fs::path& folder, const std::vector<std::string>& files, const orv::Error& why,
                                    std::optional<pid_t> holder) {
  // The first copy holds the lock a moment before its door file is ready, so the knock may retry
  // for ten seconds. The holder's process id lets it pass over a door file left by an earlier
  // process.
  auto knocked = door::knock_on_door(folder, files, 10s, holder);
  if (!knocked) {
    return orv::fail(knocked.error().kind(), "{} and did not take the files: {}", why.text(), knocked.error().text());
  }
  return HandedOver{};
}

}  // namespace

orv::Result<InstanceLock> take_instance_lock(AppId app, const std::vector<std::string>& launch_files) {
  auto folder = app_folder(app);
  if (!folder) return orv::fail(orv::ErrorKind::Other, "no home directory");
  return take_instance_lock_in(app, *folder, launch_files);
}

orv::Result<InstanceLock> take_instance_lock_in(AppId app, const fs::path& folder,
                                                const std::vector<std::string>& launch_files) {
  // Asked before the file is opened: closing a second descriptor of the file would drop the
  // record lock the first one holds.
  if (instance_lock_file.load() >= 0) return orv::fail(twice());
  ORV_TRY(create_private_folders(folder));
  fs::path path = folder / "instance.lock";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    orv::Error e = orv::Error::from_errno(errno);
    if (e.kind() == orv::ErrorKind::AlreadyExists) return hand_over(folder, launch_files, e, std::nullopt);
    return orv::fail(e);
  }
  for (;;) {
    struct flock lock {};
    // The start and length stay zero, which with SEEK_SET covers the whole file, whatever its
    // size.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) == 0) break;
    int err = errno;
    if (err == EINTR) continue;
    // These two codes mean that another process holds a conflicting lock; the rest are real
    // failures.
    if (err != EAGAIN && err != EACCES) {
      ::close(fd);
      orv::Error e = orv::Error::from_errno(err);
      if (e.kind() == orv::ErrorKind::AlreadyExists) return hand_over(folder, launch_files, e, std::nullopt);
      return orv::fail(e);
    }
    // F_SETLK does not tell who holds the lock. F_GETLK puts the holder's process id in l_pid, or
    // sets l_type to F_UNLCK if the lock could now be had.
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &query) != 0) {
      orv::Error e = orv::Error::from_errno(errno);
      ::close(fd);
      if (e.kind() == orv::ErrorKind::AlreadyExists) return hand_over(folder, launch_files, e, std::nullopt);
      return orv::fail(e);
    }
    if (query.l_type == F_UNLCK) continue;  // the holder ended in between
    ::close(fd);
    orv::Error running(orv::ErrorKind::AlreadyExists,
                       fmt::format("{} is already running (process {})", app_display_name(app), query.l_pid));
    return hand_over(folder, launch_files, running, query.l_pid);
  }
  int empty = -1;
  if (!instance_lock_file.compare_exchange_strong(empty, fd)) {
    ::close(fd);
    return orv::fail(twice());
  }
  // Opened only under the lock, because open_door replaces the folder's door file and must not
  // overwrite that of a running copy.
  door::Door door = ORV_TRY(door::open_door(folder));
  return Held{door};
}

}  // namespace orv_platform::instance
