// Child processes started with posix_spawn from a program and an argument list (never through a
// shell), with environment overrides, a working folder, null, inherited or piped streams, and an
// optional time-out after which the child is killed.
#pragma once

#include <orv/result.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orv {

enum class Stdio { Null, Inherit, Pipe };

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
  int code = 0;
  int signal = 0;
  bool success() const { return signal == 0 && code == 0; }
  // "exit status: N" or "signal: N".
  std::string text() const;
};

struct Output {
  ExitStatus status;
  std::string out;  // standard output, bytes as written
  std::string err;  // standard error, bytes as written
};

class Child {
 public:
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) = delete;
  Child(const Child&) = delete;
  ~Child();  // closes the pipes; a child never waited for is reaped by detach()

  pid_t pid() const { return pid_; }
  // Waits for the end, writing the input and reading the piped streams meanwhile. Once the child
  // has ended, only what is already in the pipes is read: a grandchild that keeps them open does
  // not hold the caller. Past the deadline the child is killed and the error is "timed out".
  Result<Output> wait_with_output(std::optional<std::chrono::steady_clock::time_point> deadline = {});
  Result<ExitStatus> wait();
  // The status when the child has ended (it is then reaped), nothing while it runs; never blocks.
  Result<std::optional<ExitStatus>> try_wait();
  // Sends SIGKILL, unless the child was already waited for; wait() still has to reap it.
  Result<> kill();
  bool reaped() const { return reaped_; }
  // Hands a piped stream's end to the caller, who then owns and closes it; -1 when the stream is
  // not piped or was taken already. A child whose standard input was taken gets no input().
  int take_stdin();
  int take_stdout();
  int take_stderr();
  // Lets the child run on; a thread of its own reaps it when it ends.
  void detach();

 private:
  friend class Command;
  Child() = default;
  void close_fds();

  std::string program_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string input_;
  bool reaped_ = false;
};

class Command {
 public:
  // A program without a slash is looked up in the caller's PATH.
  explicit Command(std::string program);

  Command& arg(std::string a);
  Command& args(std::vector<std::string> list);
  Command& env(std::string name, std::string value);
  Command& env_remove(std::string name);
  Command& current_dir(std::filesystem::path dir);
  Command& stdin_from(Stdio mode);
  Command& stdout_to(Stdio mode);
  Command& stderr_to(Stdio mode);
  // Bytes written to a piped standard input (which this sets), closed when all are written.
  Command& input(std::string bytes);
  Command& timeout(std::chrono::milliseconds limit);

  const std::string& program() const { return program_; }

  // Starts the child. Unset streams: standard input null, output and error inherited.
  Result<Child> spawn() const;
  // Runs to the end and collects the output. Unset streams: input null, output and error piped.
  Result<Output> output() const;
  // Runs to the end. Unset streams: input null, output and error inherited.
  Result<ExitStatus> status() const;

 private:
  Result<Child> spawn_with(Stdio in, Stdio out, Stdio err) const;

  std::string program_;
  std::vector<std::string> args_;
  std::vector<std::pair<std::string, std::optional<std::string>>> env_;
  std::optional<std::filesystem::path> dir_;
  std::optional<Stdio> in_, out_, err_;
  std::optional<std::string> input_;
  std::optional<std::chrono::milliseconds> timeout_;
};

}  // namespace orv
