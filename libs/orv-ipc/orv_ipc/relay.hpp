// The relay of a child's standard error into this program's log: the child's own log lines are
// logged again at their level under their target, numbered stack-trace lines as errors, and any
// other native output is withheld and only counted (shown at debug level).
#pragma once

#include <orv/log.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace orv_ipc {

// The message of the child's latest error-level line, behind "the relay lock".
struct RelayLastError {
  std::mutex lock;
  std::optional<std::string> text;
};

// What the start gives back: the shared last error and the thread. Dropping the handle lets the
// thread run on by itself until the pipe ends.
struct RelayHandle {
  std::shared_ptr<RelayLastError> last_error;
  std::thread thread;
  RelayHandle() = default;
  RelayHandle(RelayHandle&&) = default;
  RelayHandle& operator=(RelayHandle&&) = default;
  ~RelayHandle();
  std::optional<std::string> last_error_text() const;
};

// Starts the relay on its own thread; it owns and finally closes fd. relay_name must outlive the
// thread (a literal). If no thread can be started, the pipe is closed after a warning line.
RelayHandle spawn_relay_thread(int fd, std::string_view relay_name);

// The relay's body: runs until the pipe ends or a read fails, then closes fd.
void relay_worker_log(int fd, std::string_view relay_name, std::shared_ptr<RelayLastError> last_error);

struct WorkerLogLine {
  orv::Level level;
  std::string_view target;   // slices of the parsed line
  std::string_view message;
};

// "[<time> <LEVEL> <target>] <message>", or nothing when the line is not of that shape.
std::optional<WorkerLogLine> parse_worker_log_line(std::string_view line);
// "<index> <module> 0x<address> ..." with an index that fits in 32 bits.
bool is_trace_line(std::string_view line);

}  // namespace orv_ipc
