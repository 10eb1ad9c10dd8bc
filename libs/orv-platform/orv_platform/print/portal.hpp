// The conversation with the desktop's print portal: one session-bus connection per job, whose
// input and output run on a thread of its own; the request procedure (handle token, predicted
// request path, Response subscribed before the call); PreparePrint and Print; and the in-memory
// file that carries the sheet PDF to the portal.
#pragma once

#include <orv_platform/print/async.hpp>
#include <orv_platform/print/plan.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orv_platform::print {

// "orv{pid}_{n}".
std::string handle_token(std::uint32_t pid, std::uint32_t n);
// The next handle token of this process: every request takes its own number.
std::string next_handle_token();
// ":1.42" gives "1_42".
std::string sender_part(std::string_view unique_name);
// Where the portal puts the request that `unique_name` made with `token`.
std::string request_path(std::string_view unique_name, std::string_view token);

// The part of a request's answer that the job reads; each entry that is there is read already,
// or holds the error of reading it.
struct PortalResults {
  std::optional<orv::Result<std::uint32_t>> token;
  std::optional<orv::Result<PortalDict>> settings;
  std::optional<orv::Result<PortalDict>> page_setup;
};

class PortalConnection;
using PortalLink = std::shared_ptr<PortalConnection>;

struct PrepareBody {
  double sheet_width = 0;
  double sheet_height = 0;
};
struct PrintBody {
  std::uint32_t token = 0;
  int fd = -1;  // the caller keeps it open until the request answered
};
using RequestBody = std::variant<PrepareBody, PrintBody>;

struct Prepared {
  std::uint32_t token = 0;
  PrintPlan plan;
};

// A connection to the session bus and the Print proxy on it; closed when the last holder drops it.
Job<orv::Result<PortalLink>> open_portal_connection();
// One request from its call to its Response: the results, nothing when the user cancelled, or an
// error.
Job<orv::Result<std::optional<PortalResults>>> portal_request(PortalLink link, std::string method, RequestBody body);
// The print dialog: the portal's token and the plan its answer makes, nothing when cancelled.
Job<orv::Result<std::optional<Prepared>>> portal_prepare_print(PortalLink link, double sheet_width, double sheet_height);
// Printing the file: true when the portal took it, false when the user cancelled.
Job<orv::Result<bool>> portal_print(PortalLink link, std::uint32_t token, int fd);

// An anonymous in-memory file holding `bytes`, read from its start; closed with the object.
class PrintFile {
 public:
  explicit PrintFile(int fd) : fd_(fd) {}
  PrintFile(PrintFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  PrintFile& operator=(PrintFile&&) = delete;
  ~PrintFile();
  int fd() const { return fd_; }

 private:
  int fd_;
};
orv::Result<PrintFile> write_print_file(std::string_view bytes);

}  // namespace orv_platform::print
