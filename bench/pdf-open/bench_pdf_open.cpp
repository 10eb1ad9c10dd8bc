// Seconds and peak memory of the worker opening files that are large inside: one stream that
// inflates to a gibibyte, 156,000 objects missing from their object stream, and both with their
// offsets put off so that a repaired copy stands in. Each open is a fresh worker; `mutool info`
// of the same file is the baseline, the two in turns. Prints each figure and the ratios.
#include <orv_pdf_engine/client.hpp>

#include <orv_ipc/payload.hpp>

#include <orv/process.hpp>

#include "odd_pdfs.hpp"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using odd_pdfs::stream_object;

// Numbered objects with a cross-reference table; `objects[0]` is object 1, the catalog.
std::string with_table(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (std::size_t off : offsets) out += fmt::format("{:010} 00000 n \n", off);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return out;
}

const char* const red_square = "1 0 0 rg 10 10 80 80 re f";

std::string bomb_file() {
  return with_table({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Bomb 5 0 R >>",
                     stream_object(red_square), stream_object(odd_pdfs::zero_bomb(1024), " /Filter /FlateDecode")});
}

// Seventeen bytes after the header: every offset is off, and MuPDF repairs the file.
std::string shifted(const std::string& file) { return file.substr(0, 9) + "% seventeen bytes\n" + file.substr(9); }

// The worker's peak resident memory in MiB, from its status file.
double peak_mib(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/status", pid));
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
  return -1;
}

struct Open {
  double seconds = -1;
  double mib = -1;
};

// One open by a fresh worker, timed from the request to the answer.
Open worker_open(const fs::path& file) {
  auto client = orv_pdf_engine::PdfClient::launch();
  if (!client) return {};
  orv_ipc::PayloadWriter w;
  w.put_text(file.string());
  auto t0 = Clock::now();
  auto reply = client->call(1, w.bytes());
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!reply) return fmt::print(stderr, "bench-pdf-open: {}: {}\n", file.filename().string(), reply.error().text()), Open{};
  return {seconds, peak_mib(client->pid())};
}

double mutool_info(const std::string& mutool, const fs::path& file) {
  auto t0 = Clock::now();
  auto done = orv::Command(mutool).args({"info", file.string()}).output();
  if (!done) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main() {
  const int runs = 3;
  fs::path dir = fs::temp_directory_path() / fmt::format("orv-bench-pdf-open-{}", ::getpid());
  fs::create_directories(dir);
  ::setenv("ORV_PDF_WORKER", ORV_PDF_WORKER_PATH, 0);
  std::string bomb = bomb_file(), missing = odd_pdfs::missing_objects(10, 156000);
  std::vector<std::pair<std::string, std::string>> files = {
      {"gibibyte-stream.pdf", bomb}, {"missing-objects.pdf", missing},
      {"gibibyte-stream-damaged.pdf", shifted(bomb)}, {"missing-objects-damaged.pdf", shifted(missing)}};
  std::string mutool = fs::exists("/usr/bin/mutool") ? "/usr/bin/mutool" : "";
  if (mutool.empty()) fmt::print("bench-pdf-open: mutool not installed; baseline skipped\n");
  int failed = 0;
  for (const auto& [name, bytes] : files) {
    fs::path file = dir / name;
    std::ofstream(file, std::ios::binary) << bytes;
    double ours = 0, theirs = 0, mib = 0;
    for (int i = 0; i < runs; ++i) {
      Open o = worker_open(file);
      if (o.seconds < 0) {
        failed = 1;
        break;
      }
      ours += o.seconds;
      mib = std::max(mib, o.mib);
      if (!mutool.empty()) theirs += mutool_info(mutool, file);
    }
    if (failed) break;
    fmt::print("bench-pdf-open: {} ({} KB): ours {:.3f} s, peak {:.0f} MiB (goal < 1 s, < 200 MB)", name, bytes.size() / 1024,
               ours / runs, mib);
    if (!mutool.empty()) fmt::print("; mutool info {:.3f} s; ratio ours/mutool {:.2f}", theirs / runs, ours / theirs);
    fmt::print("\n");
  }
  fs::remove_all(dir);
  return failed;
}
