#include <orv_pdf_engine/client.hpp>

#include <orv_ipc/frame.hpp>
#include <orv_ipc/payload.hpp>
#include <orv_ipc/relay.hpp>

#include <orv/env.hpp>
#include <orv/log.hpp>
#include <orv/process.hpp>
#include <orv/utf8.hpp>

#include <orv_pdf_fingerprint.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orv_pdf_engine {

namespace {

using orv::ErrorKind;

constexpr std::string_view target = "orv_pdf_engine::client";
constexpr std::array<std::string_view, 7> permission_words = {"print", "copy", "edit", "annotate",
                                                              "fill", "assemble", "owner"};

// How long a worker whose pipe broke gets to be seen ending before the pipe is blamed.
constexpr std::chrono::milliseconds exit_grace{2000};

// The child's exit once it is there, waiting up to `limit` for it; nothing while it still runs.
orv::Result<std::optional<orv::ExitStatus>> wait_for_exit(orv::Child& child, std::chrono::milliseconds limit) {
  auto ended = ORV_TRY(child.try_wait());
  if (ended || child.pid() < 0) return ended;
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0));
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (pidfd >= 0) {
      // The descriptor turns readable when the child ends.
      pollfd p{.fd = pidfd, .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(2)));
    }
    auto now = child.try_wait();
    if (!now || *now) {
      if (pidfd >= 0) ::close(pidfd);
      return now;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return std::optional<orv::ExitStatus>{};
}

}  // namespace

std::string_view client_fingerprint() { return ORV_PDF_FINGERPRINT; }

std::optional<Refused> refused_of(const orv::Error& error) {
  if (error.kind() != ErrorKind::Other || error.cause() != nullptr) return std::nullopt;
  std::string_view text = error.message();
  if (!text.starts_with("restricted:")) return std::nullopt;
  text.remove_prefix(11);
  for (auto word : permission_words)
    if (text == word) return Refused{std::string(word)};
  return std::nullopt;
}

orv::Result<std::string> path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (!orv::is_valid_utf8(bytes)) return orv::fail(ErrorKind::Other, "a path that is not UTF-8");
  return bytes;
}

orv::Result<std::filesystem::path> locate_worker(const std::filesystem::path& executable) {
  std::error_code ec;
  if (auto named = orv::env_var_text("ORV_PDF_WORKER")) {
    if (!std::filesystem::is_regular_file(*named, ec))
      return orv::fail(ErrorKind::NotFound, "ORV_PDF_WORKER {} is not there", *named);
    return std::filesystem::path(*named);
  }
  auto folder = executable.parent_path();
  for (const auto& candidate : {folder / "orv-pdf-worker", folder.parent_path() / "orv-pdf-worker"}) {
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return orv::fail(ErrorKind::NotFound, "no orv-pdf-worker binary (set ORV_PDF_WORKER)");
}

orv::Result<PdfClient> PdfClient::launch() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  auto program = ORV_TRY(locate_worker(self));
  return spawn(program);
}

PdfClient::PdfClient(orv::Child child, int in, int out)
    : child_(std::move(child)), requests_(in, orv_ipc::Fd::Owned), replies_(out, orv_ipc::Fd::Owned) {}

PdfClient::PdfClient(PdfClient&& other) noexcept
    : child_(std::move(other.child_)),
      requests_(std::move(other.requests_)),
      replies_(std::move(other.replies_)),
      last_id_(other.last_id_) {}

PdfClient::~PdfClient() {
  shutdown();
  requests_.close();
  replies_.close();
}

orv::Result<PdfClient> PdfClient::spawn(const std::filesystem::path& program) {
  std::string path = program.native();
  // A bare name means the file in the working folder, as the locating rules found it, not one
  // looked up in PATH.
  auto started = orv::Command(path.find('/') == std::string::npos ? "./" + path : path)
                     .stdin_from(orv::Stdio::Pipe)
                     .stdout_to(orv::Stdio::Pipe)
                     .stderr_to(orv::Stdio::Pipe)
                     .spawn();
  if (!started) {
    int e = started.error().os_error();
    return orv::fail(started.error().kind(), "pdf-worker spawn: {}", e ? orv::errno_text(e) : started.error().text());
  }
  int in = started->take_stdin(), out = started->take_stdout(), err = started->take_stderr();
  orv_ipc::spawn_relay_thread(err, "pdf-worker");
  PdfClient client(std::move(*started), in, out);
  orv::log_info(target, "pdf: worker from {}", path);
  auto greeting = ORV_TRY(client.call(10, {}));
  orv_ipc::PayloadReader reader(greeting);
  std::string fingerprint = ORV_TRY(reader.get_text());
  if (fingerprint != client_fingerprint()) {
    return orv::fail(ErrorKind::Other,
                     "the pdf worker {} is from other sources; rebuild it with: cmake --build {} --target orv-pdf-worker",
                     path, ORV_PDF_BUILD_DIR);
  }
  orv::log_info(target, "pdf: worker up");
  return client;
}

orv::Result<std::vector<std::uint8_t>> PdfClient::call(std::uint8_t kind, std::span<const std::uint8_t> payload) {
  std::uint64_t id = ++last_id_;
  if (auto written = orv_ipc::write_frame(requests_, kind, id, payload); !written) {
    // Over the cap nothing was sent; any other failure means the pipe to the worker broke.
    if (written.error().kind() == ErrorKind::InvalidInput) return orv::fail(written.error());
    return orv::fail(worker_gone(written.error()));
  }
  auto frame = orv_ipc::read_frame(replies_, orv_ipc::frame_cap);
  if (!frame) return orv::fail(worker_gone(frame.error()));
  if (!*frame) return orv::fail(worker_gone(orv::Error(ErrorKind::Other, "the pdf worker closed its pipe")));
  ORV_TRY(orv_ipc::check_reply_id(id, (*frame)->id));
  if ((*frame)->kind == orv_ipc::reply_done) return std::move((*frame)->payload);
  if ((*frame)->kind == orv_ipc::reply_failed) {
    const auto& bytes = (*frame)->payload;
    std::string text = orv::lossy_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return orv::fail(ErrorKind::Other, "{}", text);
  }
  return orv::fail(ErrorKind::Other, "pdf-worker answered tag {}", (*frame)->kind);
}

orv::Error PdfClient::worker_gone(orv::Error pipe_failure) {
  // A dying worker's pipes close a moment before its exit can be reaped, and on a busy machine
  // that moment can be long: wait for the exit itself, with a bound for a worker that closed
  // its pipe and runs on.
  if (auto ended = wait_for_exit(child_, exit_grace); ended && *ended)
    return orv::Error(ErrorKind::Other, fmt::format("the pdf worker exited: {}", (*ended)->text()));
  return pipe_failure;
}

orv::Result<> PdfClient::html_to_pdf(const std::filesystem::path& folder, std::string_view entry,
                                     const std::filesystem::path& output, orv::Progress* progress) {
  std::string folder_text = ORV_TRY(path_text(folder));
  std::string output_text = ORV_TRY(path_text(output));
  orv_ipc::PayloadWriter w;
  w.put_text(folder_text).put_text(entry).put_text(output_text);
  if (!progress) {
    ORV_TRY(call(60, w.bytes()));
    return {};
  }
  // The descriptor names this very process, so a cancel that comes after the worker was reaped
  // cannot reach another one that took its number.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child_.pid(), 0));
  const pid_t pid = child_.pid();
  const bool armed = progress->set_stop_hook([pidfd, pid] {
    if (pidfd >= 0) (void)::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    else (void)::kill(pid, SIGKILL);
  });
  auto done = armed ? call(60, w.bytes()) : orv::Result<std::vector<std::uint8_t>>{};
  progress->clear_stop_hook();
  if (pidfd >= 0) ::close(pidfd);
  if (progress->cancelled()) return orv::fail(ErrorKind::Other, "{}", kCancelled);
  if (!done) return orv::fail(done.error());
  return {};
}

void PdfClient::shutdown() {
  if (child_.pid() < 0 || child_.reaped()) return;
  if (auto killed = child_.kill(); !killed)
    orv::log_info(target, "pdf: the worker was already gone: {}", killed.error().text());
  if (auto ended = child_.wait(); !ended) {
    orv::log_warn(target, "pdf: the worker was not reaped: {}", ended.error().text());
    child_.detach();  // never signal that number again: it may belong to another process by now
  }
}

}  // namespace orv_pdf_engine
