// orv-pdf-worker: reads request frames on standard input, answers each on standard output and
// logs on standard error. Exit status 0 at the end of input, 1 after a fatal failure.
#include "bindings.hpp"
#include "dispatch.hpp"
#include "script_font.hpp"
#include "worker.hpp"

#include <orv_ipc/frame.hpp>
#include <orv_ipc/payload.hpp>

#include <orv/env.hpp>
#include <orv/log.hpp>
#include <orv/random.hpp>

#include <orv_pdf.h>

#include <chrono>
#include <cstdint>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace orv_pdf_worker;

constexpr std::string_view loop_target = "orv_pdf_worker";

// The failure kind's name as the protocol's log lines spell it.
std::string_view kind_word(orv::ErrorKind kind) {
  switch (kind) {
    case orv::ErrorKind::NotFound: return "NotFound";
    case orv::ErrorKind::PermissionDenied: return "PermissionDenied";
    case orv::ErrorKind::AlreadyExists: return "AlreadyExists";
    case orv::ErrorKind::InvalidData: return "InvalidData";
    case orv::ErrorKind::InvalidInput: return "InvalidInput";
    case orv::ErrorKind::TimedOut: return "TimedOut";
    case orv::ErrorKind::UnexpectedEof: return "UnexpectedEof";
    case orv::ErrorKind::Unsupported: return "Unsupported";
    case orv::ErrorKind::Other: return "Other";
  }
  return "Other";
}

void install_worker_logger() {
  auto filter = orv::LogFilter::parse(orv::env_var_text("ORV_LOG").value_or("info"));
  auto style = orv::env_var_text("ORV_LOG_STYLE").value_or("");
  bool colour = style == "always" ? true : style == "never" ? false : ::isatty(2) == 1;
  (void)orv::install_logger(std::move(filter), {orv::LogSink{.fd = 2, .colour = colour}});
}

orv::Result<Worker> start() {
  auto font = embedded_script_font();
  orv_pdf_set_script_font(font.data(), font.size());
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return orv::fail(orv::ErrorKind::Other, "the clock is before the UNIX epoch");
  auto nanos = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() % 1'000'000'000);
  auto pid = static_cast<std::uint32_t>(::getpid());
  fz_context* context = orv_pdf_new_context();
  if (context == nullptr) return orv::fail(last_shim_error());
  Worker worker;
  worker.context = context;
  worker.next_handle = (std::uint64_t(nanos ^ pid) << 32) + 1;
  worker.documents = decltype(worker.documents)(0, HandleHash{orv::random_u64().value_or(nanos)});
  return worker;
}

orv::Result<> answer(Worker& worker, orv_ipc::ByteWriter& out, std::uint8_t kind, std::uint64_t id,
                     orv::Result<Bytes> reply) {
  orv::Result<> written;
  if (auto length = std::exchange(worker.oversized_reply, std::nullopt)) {
    // Refused before it was made: answered as the frame writer refuses an answer over the cap.
    written = orv::fail(orv::ErrorKind::InvalidInput, "a {} byte frame is over the {} byte cap", *length,
                        orv_ipc::frame_cap);
  } else if (reply) {
    written = orv_ipc::write_frame(out, orv_ipc::reply_done, id, *reply);
  } else {
    orv::log_warn(loop_target, "pdf-worker: request {} failed ({})", kind, kind_word(reply.error().kind()));
    written = orv_ipc::write_frame(out, orv_ipc::reply_failed, id, orv_ipc::text_bytes(reply.error().text()));
  }
  if (!written && written.error().kind() == orv::ErrorKind::InvalidInput) {
    orv::log_warn(loop_target, "pdf-worker: request {} answer too large", kind);
    return orv_ipc::write_frame(out, orv_ipc::reply_failed, id, orv_ipc::text_bytes(written.error().text()));
  }
  return written;
}

orv::Result<> serve(Worker& worker) {
  orv_ipc::ByteReader in(0, orv_ipc::Fd::Borrowed);
  orv_ipc::ByteWriter out(1, orv_ipc::Fd::Borrowed);
  for (;;) {
    auto frame = ORV_TRY(orv_ipc::read_frame(in, orv_ipc::frame_cap));
    if (!frame) break;
    auto reply = dispatcher(worker, frame->kind, frame->payload);
    ORV_TRY(answer(worker, out, frame->kind, frame->id, std::move(reply)));
  }
  return out.flush();
}

// A long page's layout fills tens of megabytes of small boxes, and faulting them in 4 KB at a time
// was a fifth of a 200-page export. The heap is grown now by a large step that the kernel is asked
// to back with huge pages where it can (as glibc's hugetlb tunable would, which only the
// environment at start can set); later growth steps are as large. Nothing is touched ahead.
void back_heap_with_huge_pages() {
  constexpr std::size_t step = std::size_t{64} << 20;
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  ::mallopt(M_TOP_PAD, static_cast<int>(step));
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * step));
  auto* before = static_cast<char*>(::sbrk(0));
  // Below the mmap threshold, so that it comes from the heap and makes it grow by the step; used,
  // so that the compiler keeps the allocation.
  char* volatile grow = static_cast<char*>(std::malloc(64 * 1024));
  if (grow) grow[0] = 0;
  auto* after = static_cast<char*>(::sbrk(0));
  if (before != reinterpret_cast<char*>(-1) && after != reinterpret_cast<char*>(-1) && after > before) {
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(before) + huge - 1) & ~(huge - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(after) & ~(huge - 1);
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  std::free(grow);
}

}  // namespace

// The OCR engine runs its own thread teams, whose spinning threads make a page take seconds
// instead of a fraction of one on a busy machine; the worker is single-threaded throughout. The
// thread runtime reads its limit when it loads, which is when the layer first opens the engine.
void keep_to_one_thread() { (void)::setenv("OMP_THREAD_LIMIT", "1", 0); }

int main() {
  back_heap_with_huge_pages();
  keep_to_one_thread();
  install_worker_logger();
  auto worker = start();
  orv::Result<> ended = worker ? serve(*worker) : orv::Result<>(orv::fail(worker.error()));
  if (!ended) {
    std::string line = "Error: " + ended.error().text() + "\n";
    (void)!::write(2, line.data(), line.size());
    return 1;
  }
  return 0;
}
