// PdfClient: the editor's handle on one running orv-pdf-worker. It finds and starts the worker,
// relays its log, greets it and refuses one built from other sources, sends requests and turns
// replies into results, and kills and reaps the worker when dropped. One thread uses a client.
#pragma once

#include <orv_ipc/stream.hpp>

#include <orv/process.hpp>
#include <orv/progress.hpp>
#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace orv_pdf_engine {

// The message of a request given up because its progress was cancelled.
inline constexpr std::string_view kCancelled = "cancelled";

// The build fingerprint of these sources, which a worker must greet with.
std::string_view client_fingerprint();

// A worker's refusal for lack of a document permission (print, copy, edit, annotate, fill,
// assemble or owner). It travels as an error of kind other whose text is "restricted:<word>".
struct Refused {
  std::string word;
  std::string text() const { return "restricted:" + word; }
};
// The refusal an error carries, if it is one.
std::optional<Refused> refused_of(const orv::Error& error);

// The path's text; "a path that is not UTF-8" (kind other) when it has none.
orv::Result<std::string> path_text(const std::filesystem::path& path);

class PdfClient {
 public:
  // Finds the worker (ORV_PDF_WORKER, else beside this executable, else one folder up) and spawns it.
  static orv::Result<PdfClient> launch();
  // Starts the program at path and greets it.
  static orv::Result<PdfClient> spawn(const std::filesystem::path& program);

  PdfClient(PdfClient&& other) noexcept;
  PdfClient& operator=(PdfClient&&) = delete;
  PdfClient(const PdfClient&) = delete;
  PdfClient& operator=(const PdfClient&) = delete;
  ~PdfClient();

  // One request and its reply payload.
  orv::Result<std::vector<std::uint8_t>> call(std::uint8_t kind, std::span<const std::uint8_t> payload);
  // Sets folder/entry out as a PDF file at output (request kind 60). A cancel of `progress` while
  // the worker works kills it, and the call fails with kCancelled.
  orv::Result<> html_to_pdf(const std::filesystem::path& folder, std::string_view entry,
                            const std::filesystem::path& output, orv::Progress* progress = nullptr);
  // Kills and reaps the worker; never fails.
  void shutdown();

  pid_t pid() const { return child_.pid(); }

 private:
  PdfClient(orv::Child child, int in, int out);
  // The failure of a broken pipe: the worker's exit when it ended, else the pipe's own failure.
  orv::Error worker_gone(orv::Error pipe_failure);

  orv::Child child_;
  orv_ipc::ByteWriter requests_;
  orv_ipc::ByteReader replies_;
  std::uint64_t last_id_ = 0;
};

// Where launch() looks: the program named by ORV_PDF_WORKER, or the first worker found beside
// or one folder above the given executable.
orv::Result<std::filesystem::path> locate_worker(const std::filesystem::path& executable);

}  // namespace orv_pdf_engine
