/*
 * Starts child processes and sees them to their end. Command gathers settings, spawn_with turns
 * them into argv, envp and file actions, and the Child it returns holds the parent's pipe ends.
 * output() and status() go on to wait_with_output, a poll loop that feeds the input, reads both
 * streams and reaps the child. Once reaped_ is set the pid is neither waited for nor signalled,
 * since the system may give that number to another process.
 */
#include <orv/process.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv {
namespace {

// The -1 left behind marks the stream as finished: the poll loop skips it and a second close does
// nothing.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Expects the status of an ended child. On Linux a raw 768 gives code 3 and a raw 9 gives signal
// 9.
ExitStatus decode_status(int raw) {
  ExitStatus s;
  if (WIFSIGNALED(raw)) s.signal = WTERMSIG(raw);
  else s.code = WEXITSTATUS(raw);
  return s;
}

// Check `done` before the status: under WNOHANG a child still running yields a default ExitStatus,
// which looks like a clean exit 0.
Result<ExitStatus> reap(pid_t pid, int flags, bool& done) {
  int raw = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &raw, flags);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail_errno(errno);
    if (r == 0) return ExitStatus{};
    done = true;
    return decode_status(raw);
  }
}

// Reads what the pipe holds now; closes it at its end.
void drain(int& fd, std::string& into) {
  // The descriptor must be non-blocking, or the read after the last waiting byte would hang the
  // loop.
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) { into.append(buf, static_cast<size_t>(n)); continue; }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means empty for now and keeps the pipe; end of file or another error closes it.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) close_fd(fd);
    return;
  }
}

// Writes to a pipe whose reader may be gone: SIGPIPE is held back on this thread and a pending
// one is taken away again, so only EPIPE reports the closed pipe.
ssize_t write_no_sigpipe(int fd, const char* p, size_t n) {
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t w = ::write(fd, p, n);
  int err = errno;
  if (w < 0 && err == EPIPE) {
    // A zero time-out takes the pending signal without waiting. This must come before the old mask
    // returns, or SIGPIPE would be delivered then.
    timespec zero{0, 0};
    sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // The signal calls may change errno, and the caller decides by it whether to keep the pipe.
  errno = err;
  return w;
}

// The descriptor turns readable when the process ends, so one poll covers the streams and the
// exit. On -1 the caller falls back to short waits.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

std::string ExitStatus::text() const {
  if (signal) return "signal: " + std::to_string(signal);
  return "exit status: " + std::to_string(code);
}

Child::Child(Child&& o) noexcept
    : program_(std::move(o.program_)), pid_(o.pid_), in_(o.in_), out_(o.out_), err_(o.err_),
      input_(std::move(o.input_)), reaped_(o.reaped_) {
  o.pid_ = -1;
  o.in_ = o.out_ = o.err_ = -1;
  // Makes wait_with_output(), try_wait() and kill() on the moved-from object leave the pid alone.
  o.reaped_ = true;
}

Child::~Child() { close_fds(); }

void Child::close_fds() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
}

void Child::detach() {
  close_fds();
  if (pid_ > 0 && !reaped_) {
    // Copied, because the thread may outlive this Child.
    pid_t pid = pid_;
    std::thread([pid] {
      int raw;
      while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  // Set before the thread has reaped anything: from here on the pid belongs to that thread.
  reaped_ = true;
}

Result<ExitStatus> Child::wait() {
  // Goes the long way so that piped output is read, then dropped; a child blocked on a full pipe
  // would never end.
  auto out = ORV_TRY(wait_with_output());
  return out.status;
}

Result<std::optional<ExitStatus>> Child::try_wait() {
  if (reaped_) return fail(ErrorKind::InvalidInput, "{} was already waited for", program_);
  bool ended = false;
  ExitStatus status = ORV_TRY(reap(pid_, WNOHANG, ended));
  if (!ended) return std::optional<ExitStatus>{};
  reaped_ = true;
  return std::optional<ExitStatus>{status};
}

Result<> Child::kill() {
  if (reaped_ || pid_ <= 0) return {};
  if (::kill(pid_, SIGKILL) != 0) return fail_errno(errno);
  return {};
}

int Child::take_stdin() {
  // The pending input is dropped, as the new owner of the descriptor decides what is written.
  input_.clear();
  return std::exchange(in_, -1);
}
int Child::take_stdout() { return std::exchange(out_, -1); }
int Child::take_stderr() { return std::exchange(err_, -1); }

Result<Output> Child::wait_with_output(std::optional<std::chrono::steady_clock::time_point> deadline) {
  Output result;
  if (reaped_) return fail(ErrorKind::InvalidInput, "{} was already waited for", program_);
  for (int fd : {in_, out_, err_}) {
    // A full input pipe or an emptied output pipe would otherwise block the loop past its
    // deadline. The child's own ends stay as they were.
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  int pidfd = open_pidfd(pid_);
  size_t written = 0;
  // With nothing to write, closing now gives the child its end of file; a program reading to the
  // end would wait forever.
  if (in_ >= 0 && input_.empty()) close_fd(in_);
  bool ended = false;
  ExitStatus status;
  while (!ended) {
    int wait_ms = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(pid_, SIGKILL);
        bool done = false;
        (void)reap(pid_, 0, done);
        reaped_ = true;
        close_fd(pidfd);
        close_fds();
        return fail(ErrorKind::TimedOut, "{} timed out", program_);
      }
      // The cast rounds down, so 2.7 ms left becomes 2 and then 3, and poll does not wake early.
      // The cap keeps the value within int; a longer wait just goes round again.
      wait_ms = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
    }
    // Without a process descriptor the end of the child is noticed by looking every 10 ms.
    if (pidfd < 0 && (wait_ms < 0 || wait_ms > 10)) wait_ms = 10;
    pollfd fds[4];
    int n = 0;
    // Slots shift as streams close: with out_ gone, err_ sits at 0. An index of -1 means not
    // polled this round.
    int at_out = -1, at_err = -1, at_in = -1, at_pid = -1;
    if (out_ >= 0) { at_out = n; fds[n++] = {out_, POLLIN, 0}; }
    if (err_ >= 0) { at_err = n; fds[n++] = {err_, POLLIN, 0}; }
    if (in_ >= 0) { at_in = n; fds[n++] = {in_, POLLOUT, 0}; }
    if (pidfd >= 0) { at_pid = n; fds[n++] = {pidfd, POLLIN, 0}; }
    int r = ::poll(fds, static_cast<nfds_t>(n), wait_ms);
    if (r < 0 && errno != EINTR) {
      int err = errno;
      close_fd(pidfd);
      return fail_errno(err);
    }
    if (r > 0) {
      // Any event counts, not just POLLIN: a closed writer may raise POLLHUP alone, and drain must
      // then close the pipe or poll would return at once each round.
      if (at_out >= 0 && fds[at_out].revents) drain(out_, result.out);
      if (at_err >= 0 && fds[at_err].revents) drain(err_, result.err);
      if (at_in >= 0 && fds[at_in].revents) {
        ssize_t w = write_no_sigpipe(in_, input_.data() + written, input_.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A child that stops reading is no error: EPIPE closes the pipe and the rest of the input
        // is dropped.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input_.size()) close_fd(in_);
      }
    }
    if (pidfd < 0 || (at_pid >= 0 && fds[at_pid].revents)) {
      status = ORV_TRY(reap(pid_, WNOHANG, ended));
    }
  }
  reaped_ = true;
  close_fd(pidfd);
  // What the child wrote before it ended is in the pipes; what others still holding them write
  // later is not waited for.
  if (out_ >= 0) drain(out_, result.out);
  if (err_ >= 0) drain(err_, result.err);
  close_fds();
  result.status = status;
  return result;
}

Command::Command(std::string program) : program_(std::move(program)) {}

Command& Command::arg(std::string a) {
  args_.push_back(std::move(a));
  return *this;
}
Command& Command::args(std::vector<std::string> list) {
  for (auto& a : list) args_.push_back(std::move(a));
  return *this;
}
Command& Command::env(std::string name, std::string value) {
  env_.emplace_back(std::move(name), std::move(value));
  return *this;
}
Command& Command::env_remove(std::string name) {
  // Shares one list with env(), so the order of calls decides: env("A", "1") followed by
  // env_remove("A") leaves A unset.
  env_.emplace_back(std::move(name), std::nullopt);
  return *this;
}
Command& Command::current_dir(std::filesystem::path dir) {
  dir_ = std::move(dir);
  return *this;
}
Command& Command::stdin_from(Stdio mode) {
  in_ = mode;
  return *this;
}
Command& Command::stdout_to(Stdio mode) {
  out_ = mode;
  return *this;
}
Command& Command::stderr_to(Stdio mode) {
  err_ = mode;
  return *this;
}
Command& Command::input(std::string bytes) {
  input_ = std::move(bytes);
  in_ = Stdio::Pipe;
  return *this;
}
Command& Command::timeout(std::chrono::milliseconds limit) {
  timeout_ = limit;
  return *this;
}

Result<Child> Command::spawn() const {
  return spawn_with(in_.value_or(Stdio::Null), out_.value_or(Stdio::Inherit), err_.value_or(Stdio::Inherit));
}

Result<Output> Command::output() const {
  // Taken before the spawn, so starting the child counts against the limit.
  auto deadline = timeout_ ? std::optional(std::chrono::steady_clock::now() + *timeout_) : std::nullopt;
  Child child = ORV_TRY(spawn_with(in_.value_or(Stdio::Null), out_.value_or(Stdio::Pipe), err_.value_or(Stdio::Pipe)));
  return child.wait_with_output(deadline);
}

Result<ExitStatus> Command::status() const {
  auto deadline = timeout_ ? std::optional(std::chrono::steady_clock::now() + *timeout_) : std::nullopt;
  Child child = ORV_TRY(spawn_with(in_.value_or(Stdio::Null), out_.value_or(Stdio::Inherit), err_.value_or(Stdio::Inherit)));
  auto out = ORV_TRY(child.wait_with_output(deadline));
  return out.status;
}

Result<Child> Command::spawn_with(Stdio in, Stdio out, Stdio err) const {
  if (program_.empty()) return fail(ErrorKind::InvalidInput, "an empty program name");
  // c_str() would end at the NUL and name a different program.
  if (program_.find('\0') != std::string::npos) return fail(ErrorKind::InvalidInput, "a path holds NUL");

  // The environment: ours, with the overrides applied in order.
  std::vector<std::string> envs;
  for (char** e = environ; e && *e; ++e) envs.emplace_back(*e);
  for (const auto& entry : env_) {
    const std::string& name = entry.first;
    std::erase_if(envs, [&name](const std::string& kv) {
      // The '=' must follow the name directly: "PATH" drops "PATH=/bin" but keeps "PATHEXT=x".
      return kv.size() > name.size() && kv.compare(0, name.size(), name) == 0 && kv[name.size()] == '=';
    });
    if (entry.second) envs.push_back(name + "=" + *entry.second);
  }
  std::vector<char*> envp;
  // These pointers reach into the strings of envs, which must not change until the spawn is done.
  for (auto& kv : envs) envp.push_back(kv.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text{program_};
  argv_text.insert(argv_text.end(), args_.begin(), args_.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  Child child;
  child.program_ = program_;
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  auto close_all = [&] {
    for (auto& p : pipes) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  Stdio modes[3] = {in, out, err};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // An inherited stream needs no action.
  for (int i = 0; i < 3; ++i) {
    if (modes[i] == Stdio::Pipe) {
      // Close-on-exec keeps stray ends out of children, where a copied write end would hold off
      // end of file. The adddup2 copy loses the flag and survives.
      if (::pipe2(pipes[i], O_CLOEXEC) < 0) {
        int e = errno;
        close_all();
        posix_spawn_file_actions_destroy(&actions);
        return fail_errno(e);
      }
      posix_spawn_file_actions_adddup2(&actions, i == 0 ? pipes[i][0] : pipes[i][1], i);
    } else if (modes[i] == Stdio::Null) {
      posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  // Applied before the program is executed, so a relative path such as "bin/tool" is resolved from
  // the new folder.
  if (dir_) posix_spawn_file_actions_addchdir_np(&actions, dir_->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // Blocked and ignored signals pass through exec, so the child would otherwise inherit this
  // thread's mask and an ignored SIGPIPE.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = program_.find('/') == std::string::npos
               ? ::posix_spawnp(&pid, program_.c_str(), &actions, &attr, argv.data(), envp.data())
               : ::posix_spawn(&pid, program_.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself.
  if (rc != 0) {
    close_all();
    return fail_errno(rc, program_);
  }
  child.pid_ = pid;
  child.in_ = pipes[0][1];
  // Holding the child's ends here would hide the end of its output, and the EPIPE once it stops
  // reading.
  close_fd(pipes[0][0]);
  child.out_ = pipes[1][0];
  close_fd(pipes[1][1]);
  child.err_ = pipes[2][0];
  close_fd(pipes[2][1]);
  if (input_) child.input_ = *input_;
  return child;
}

}  // namespace orv
