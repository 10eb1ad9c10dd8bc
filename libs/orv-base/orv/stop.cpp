/*
 * A call to stop, std::terminate and a fatal signal meet in run_hooks, which hands a PanicInfo to
 * the one hook in force. in_panic is set before the hooks run, so a failure inside a hook does not
 * start them again. Stops and terminations then leave through _exit, which skips static
 * destructors and atexit handlers, while a signal is raised again.
 */
#include <orv/stop.hpp>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include <unistd.h>

namespace orv {
namespace {

void write_panic_bytes(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void default_hook(const PanicInfo& info) {
  char buf[2048];
  // One byte is held back for the newline: describe is given 2047, writes at most 2046 characters
  // and a NUL, and the newline then replaces that NUL.
  size_t n = info.describe(buf, sizeof buf - 1);
  buf[n++] = '\n';
  write_panic_bytes(2, "panic: ", 7);
  write_panic_bytes(2, buf, n);
}

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
PanicHook& current_hook() {
  static PanicHook hook = default_hook;
  return hook;
}

// The hook is copied out before it runs, so a hook may itself replace the chain.
void run_hooks(const PanicInfo& info) {
  PanicHook hook;
  if (info.signal) {
    hook = current_hook();  // no lock in a signal handler: a stop in progress may hold it
  } else {
    std::lock_guard lock(hook_mutex());
    hook = current_hook();
  }
  if (hook) hook(info);
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

volatile sig_atomic_t in_panic = 0;

void on_signal(int sig) {
  if (!in_panic) {
    in_panic = 1;
    PanicInfo info{signal_name(sig), "fatal signal", sig};
    run_hooks(info);
  }
  // Re-raise with the default action so the parent sees the real signal.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void on_terminate() {
  std::string text = "an exception escaped";
  if (auto ep = std::current_exception()) {
    try {
      // Rethrowing is how the handler gets at the exception's type; one not derived from
      // std::exception keeps the general text.
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      text = std::string("an exception escaped: ") + e.what();
    } catch (...) {
    }
  }
  if (!in_panic) {
    in_panic = 1;
    run_hooks(PanicInfo{"terminate", text, 0});
  }
  ::_exit(101);
}

}  // namespace

size_t PanicInfo::describe(char* buf, size_t size) const {
  if (size == 0) return 0;
  size_t n = 0;
  auto put = [&](std::string_view s) {
    // n never passes size - 1, so the subtraction cannot wrap and the NUL has room. With size 8,
    // "ab" and "hello" give "ab: hel" and 7.
    size_t k = std::min(s.size(), size - 1 - n);
    std::memcpy(buf + n, s.data(), k);
    n += k;
  };
  put(where);
  put(": ");
  put(message);
  buf[n] = '\0';
  return n;
}

PanicHook take_panic_hook() {
  std::lock_guard lock(hook_mutex());
  PanicHook old = std::move(current_hook());
  // A moved-from std::function has an unspecified value, so the slot is refilled under the same
  // lock.
  current_hook() = default_hook;
  return old;
}

void set_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex());
  current_hook() = std::move(hook);
}

void install_panic_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::set_terminate(on_terminate);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // SA_NODEFER leaves the signal unblocked inside its handler, so the raise there takes effect
    // at once; SA_RESETHAND restores the default action on entry.
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
  });
}

void stop(std::string_view message, SourcePlace where) {
  const char* file = where.file;
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  std::string place = std::string(file) + ":" + std::to_string(where.line);
  if (!in_panic) {
    in_panic = 1;
    run_hooks(PanicInfo{place, message, 0});
  }
  ::_exit(101);
}

}  // namespace orv
