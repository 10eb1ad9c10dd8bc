#include <orv_ui/termination.hpp>

#include <orv/log.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace orv_ui::run {

namespace {

constexpr std::string_view kTerminationTarget = "orv_ui::run";

// The handler's only way out: a byte down a pipe, which a thread of ours reads.
int g_signal_pipe = -1;
std::atomic<bool> g_asked{false};

void on_termination(int sig) {
  // The quit asked by the first request is taking too long for whoever asks again.
  if (g_asked.exchange(true)) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  const int saved = errno;
  const char byte = 1;
  (void)!::write(g_signal_pipe, &byte, 1);
  errno = saved;
}

orv_gui::Task<void> termination_task(orv_gui::Receiver<int> asked, orv_gui::AsyncApp cx) {
  auto next = asked.recv();
  std::optional<int> sig = co_await next;
  if (!sig) co_return;
  orv::log_info(kTerminationTarget, "run: signal {} asks the program to end; it quits without questions", *sig);
  (void)cx.update([](orv_gui::App& app) { app.quit(); });
}

}  // namespace

void quit_on_termination(orv_gui::App& cx) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    orv::log_warn(kTerminationTarget, "run: a termination request ends the program at once: {}",
                  orv::Error::from_errno(errno).text());
    return;
  }
  g_signal_pipe = fds[1];
  auto [tx, rx] = orv_gui::channel<int>();
  // The reader lives as long as the process; the request travels on to the foreground.
  std::thread([read_end = fds[0], tx = std::move(tx)] {
    for (;;) {
      char byte = 0;
      const ssize_t n = ::read(read_end, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !tx.send(SIGTERM)) return;
    }
  }).detach();
  auto asked = std::make_shared<orv_gui::Receiver<int>>(std::move(rx));
  cx.spawn([asked](orv_gui::AsyncApp a) { return termination_task(std::move(*asked), a); }).detach();
  struct sigaction sa {};
  sa.sa_handler = on_termination;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace orv_ui::run
