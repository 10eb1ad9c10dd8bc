// Feeds the worker's dispatcher request payloads of the document kinds, several to an input, on
// a small PDF opened afresh for each input: opening, reading, rendering, page edits with undo and
// redo, written copies, outputs, annotations and fields, properties, attachments, links,
// redaction, protection and the damage bookkeeping.
//
// Input: a sequence of requests, each a kind selector byte, a 16-bit length and that many bytes
// of payload after the document prefix; for kind 1 the bytes are a file of their own, opened
// (with the object check at open held to a small bound) and closed with the input. Paths in payloads are the worker's business, so the
// kinds that take one get a fixed path in a private folder, with the rest of the payload as fed.
#include "dispatch.hpp"
#include "script_font.hpp"
#include "worker.hpp"

#include <orv_ipc/payload.hpp>

#include <orv_pdf.h>

#include <mupdf/fitz.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

using orv_pdf_worker::Bytes;

// OCR (34) and signing (52) stay out: the one is slow, the other needs a certificate file.
constexpr std::array<std::uint8_t, 58> kinds = {2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                21, 22, 24, 26, 27, 28, 29, 30, 31, 32, 33, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
                                                45, 46, 47, 48, 49, 50, 51, 53, 54, 55, 56, 57, 58, 59, 0,  61, 200, 23, 1};

const char sample[] =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 8 0 R /AcroForm << /Fields [7 0 R] >> >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 6 0 R >> >> "
    "/Contents 4 0 R /Annots [7 0 R 10 0 R] >> endobj\n"
    "4 0 obj << /Length 64 >> stream\nq 1 0 0 rg 10 10 50 50 re f Q BT /F1 12 Tf 20 100 Td (Hi) Tj ET\nendstream endobj\n"
    "5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Rotate 90 >> endobj\n"
    "6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
    "7 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (A) /Rect [10 10 90 30] /P 3 0 R /F 4 >> endobj\n"
    "8 0 obj << /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >> endobj\n"
    "9 0 obj << /Title (One) /Parent 8 0 R /Dest [5 0 R /Fit] >> endobj\n"
    "10 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 20 20] /Dest [5 0 R /Fit] >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

struct Setup {
  std::filesystem::path dir;
  std::string pdf;
  orv_pdf_worker::Worker worker;
};

void quiet(void*, const char*) {}

Setup& setup() {
  static Setup* s = [] {
    auto* made = new Setup;
    made->dir = std::filesystem::temp_directory_path() / ("orv-pdf-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made->dir);
    made->pdf = (made->dir / "sample.pdf").string();
    std::ofstream(made->pdf, std::ios::binary) << sample;
    made->worker.context = orv_pdf_new_context();
    fz_set_warning_callback(made->worker.context, quiet, nullptr);
    fz_set_error_callback(made->worker.context, quiet, nullptr);
    made->worker.next_handle = 1;
    // Opened inputs are checked within a small bound, so that an inflating stream or a run of
    // missing objects costs the fuzzer little time and memory.
    made->worker.open_bound = {0.05, std::size_t(1) << 20, 8};
    auto font = orv_pdf_worker::embedded_script_font();
    orv_pdf_set_script_font(font.data(), font.size());
    // The fuzzer ends by exit(); the private folder goes with it.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("orv-pdf-fuzz-" + std::to_string(::getpid())), ec);
    });
    return made;
  }();
  return *s;
}

// A text preview is drawn at a scale of at most 2: one the size of the frame cap takes seconds,
// which is the fuzzer's time limit and no fault of the worker.
void keep_preview_small(Bytes& payload) {
  orv_ipc::PayloadReader r(payload);
  for (int i = 0; i < 4; ++i) (void)r.get_u64();  // handle, revision, page, block
  for (int i = 0; i < 3; ++i)
    if (!r.get_text()) return;
  for (int i = 0; i < 5; ++i)
    if (!r.get_u64()) return;  // size, colour, x, y, width
  std::size_t at = r.position();
  if (at + 4 > payload.size()) return;
  float scale;
  std::memcpy(&scale, payload.data() + at, 4);
  if (!(scale <= 2)) scale = 2;
  std::memcpy(payload.data() + at, &scale, 4);
}

// How much of a body goes in front of a path that follows numbers: only whole numbers, so that no
// text of the input can stand where the path is read.
std::size_t numbers_before_path(std::uint8_t kind, const std::uint8_t* body, std::size_t length) {
  std::size_t keep = 0;
  if (kind == 18) keep = 8;
  if (kind == 54) keep = 16;
  if (kind == 47) keep = 8;
  if (kind == 24) keep = 72;
  if (kind == 19 && length >= 8) {
    std::uint64_t count = 0;
    for (int i = 7; i >= 0; --i) count = (count << 8) | body[i];
    keep = 8 + 8 * std::min<std::uint64_t>(count, (length - 8) / 8);
  }
  return std::min(keep, length);
}

// The path field a kind takes, and whether it comes before the other fields.
std::optional<std::pair<std::string, bool>> path_of(std::uint8_t kind, const std::filesystem::path& dir) {
  switch (kind) {
    case 18: case 24: return std::pair{(dir / "sample.pdf").string(), false};
    case 19: case 47: case 54: return std::pair{(dir / "out").string(), false};
    case 20: case 46: case 50: case 55: case 56: case 57: return std::pair{(dir / "out").string(), true};
    case 51: return std::pair{(dir / "sample.pdf").string(), true};
    default: return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Setup& s = setup();
  orv_ipc::PayloadWriter open;
  open.put_text(s.pdf);
  auto opened = orv_pdf_worker::dispatcher(s.worker, 1, open.bytes());
  if (!opened) std::abort();  // the sample always opens
  orv_ipc::PayloadReader r(*opened);
  std::uint64_t handle = *r.get_u64();

  std::size_t at = 0;
  for (int requests = 0; at + 3 <= size && requests < 16; ++requests) {
    std::uint8_t kind = kinds[data[at] % kinds.size()];
    std::size_t length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
    const std::uint8_t* body = data + at + 3;
    at += 3 + length;
    if (kind == 1) {
      auto file = s.dir / "input.pdf";
      std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(body),
                                                                     static_cast<std::streamsize>(length));
      orv_ipc::PayloadWriter p;
      p.put_text(file.string());
      (void)orv_pdf_worker::dispatcher(s.worker, 1, p.bytes());
      continue;
    }
    Bytes payload;
    orv_ipc::PayloadWriter w;
    // The expected revision comes from the input's first body byte: mostly any, sometimes stale.
    w.put_u64(handle).put_u64(length > 0 && body[0] == 0 ? 0 : UINT64_MAX);
    payload = std::move(w).take();
    auto path = path_of(kind, s.dir);
    if (kind == 43) {
      // An attachment's source is a file of the private folder, under a name the input picks.
      orv_ipc::PayloadWriter p;
      p.put_text(length > 0 && body[0] % 2 ? "a.txt" : "sample.pdf").put_text(s.pdf);
      payload.insert(payload.end(), p.bytes().begin(), p.bytes().end());
      length = 0;
    }
    if (kind == 45) {
      // The regions are the input's own text; the redacted copy goes to the private folder.
      orv_ipc::PayloadWriter p;
      p.put_text(std::string_view(reinterpret_cast<const char*>(body), length)).put_text((s.dir / "out").string());
      payload.insert(payload.end(), p.bytes().begin(), p.bytes().end());
      length = 0;
    }
    if (path && path->second) {
      orv_ipc::PayloadWriter p;
      p.put_text(path->first);
      payload.insert(payload.end(), p.bytes().begin(), p.bytes().end());
    }
    if (path && !path->second) length = numbers_before_path(kind, body, length);
    payload.insert(payload.end(), body, body + length);
    if (path && !path->second) {
      orv_ipc::PayloadWriter p;
      p.put_text(path->first);
      payload.insert(payload.end(), p.bytes().begin(), p.bytes().end());
    }
    if (kind == 23) keep_preview_small(payload);
    (void)orv_pdf_worker::dispatcher(s.worker, kind, payload);
    s.worker.oversized_reply.reset();
  }
  // Whatever the requests did, the document is closed before the next input.
  while (!s.worker.documents.empty()) (void)s.worker.close_document(s.worker.documents.begin()->first);
  return 0;
}
