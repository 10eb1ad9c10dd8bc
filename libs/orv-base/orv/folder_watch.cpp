/*
 * Runs one thread per watch, which polls an inotify descriptor and a stop pipe together. start
 * prepares all of State before launching the thread; the thread turns raw events into FolderEvent
 * values and hands them to the handler. The destructor wakes the thread through the pipe and joins
 * it before State closes the descriptors.
 */
#include <orv/folder_watch.hpp>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace orv {

// Owned by FolderWatch and used by its thread through a plain pointer, so it must outlive the
// thread. Descriptors start at -1 so that a start that fails halfway closes only what it opened.
struct FolderWatch::State {
  int inotify = -1;
  int stop_pipe[2] = {-1, -1};
  std::filesystem::path folder;
  Handler handler;
  std::thread thread;

  ~State() {
    for (int fd : {inotify, stop_pipe[0], stop_pipe[1]})
      if (fd >= 0) ::close(fd);
  }

  void run() {
    // Aligned because the bytes are read in place as inotify_event records.
    alignas(inotify_event) char buf[16384];
    for (;;) {
      pollfd fds[2] = {{inotify, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        handler(fail_errno(errno));
        return;
      }
      // Checked before reading, so a stop wins over events still waiting.
      if (fds[1].revents) return;
      ssize_t n = ::read(inotify, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        handler(fail_errno(errno));
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        // Records vary in length: a 16-byte header with a len of 16 moves on by 32.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          handler(fail(ErrorKind::Other, "the watch lost events"));
          continue;
        }
        // The kernel sends this when the watch itself is removed; it names no change, so the
        // handler does not see it.
        if (e->mask & IN_IGNORED) continue;
        FolderEvent ev;
        if (e->mask & IN_CLOSE_WRITE) ev.kind = FolderEvent::Kind::CloseWrite;
        else if (e->mask & (IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE)) ev.kind = FolderEvent::Kind::Access;
        // len is 0 when the event concerns the folder itself. The name is padded with null bytes,
        // and building the string from a C string drops them.
        ev.paths.push_back(e->len ? folder / std::string(e->name) : folder);
        handler(ev);
      }
    }
  }
};

Result<std::unique_ptr<FolderWatch>> FolderWatch::start(const std::filesystem::path& folder, Handler handler) {
  auto s = std::make_unique<State>();
  s->folder = folder;
  s->handler = std::move(handler);
  s->inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (s->inotify < 0 || ::pipe2(s->stop_pipe, O_CLOEXEC) != 0)
    return fail(Error::from_errno(errno).context("cannot start the file watcher"));
  constexpr uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                            IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  if (::inotify_add_watch(s->inotify, folder.c_str(), mask) < 0)
    return fail(Error::from_errno(errno).context("cannot watch " + folder.string()));
  // Moving the unique_ptr into FolderWatch leaves State at the same address, so this pointer stays
  // valid.
  State* raw = s.get();
  try {
    s->thread = std::thread([raw] { raw->run(); });
  } catch (const std::system_error& e) {
    return fail(Error::from_errno(e.code().value()).context("cannot start the file watcher"));
  }
  return std::unique_ptr<FolderWatch>(new FolderWatch(std::move(s)));
}

FolderWatch::FolderWatch(std::unique_ptr<State> s) : s_(std::move(s)) {}

FolderWatch::~FolderWatch() {
  if (!s_) return;
  char one = 1;
  ssize_t w = ::write(s_->stop_pipe[1], &one, 1);
  (void)w;
  // The handler must not destroy its own watch, since the thread would then join itself.
  if (s_->thread.joinable()) s_->thread.join();
}

}  // namespace orv
