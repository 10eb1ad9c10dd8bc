// A stand-in worker for the client's tests. ORV_FAKE_WORKER picks its misbehaviour:
//   greet:TEXT     greet with TEXT instead of the fingerprint
//   exit:N         exit with status N before answering anything
//   die-mid-answer greet, then write half of the next reply and exit
//   wrong-id       greet, then answer the next request with id 1
//   fail:TEXT      greet, then answer the next request with failure TEXT
//   tag:N          greet, then answer the next request with reply kind N
//   close          greet, then close standard output and keep running
//   hang:PATH      greet, then create PATH when the next request comes and never answer it
// Anything else greets properly and answers every later request with an empty success.
#include <orv_ipc/frame.hpp>
#include <orv_ipc/payload.hpp>

#include <orv_pdf_fingerprint.hpp>

#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>

int main() {
  const char* env = std::getenv("ORV_FAKE_WORKER");
  std::string mode = env ? env : "";
  auto arg = [&](std::string_view prefix) -> std::optional<std::string> {
    if (!mode.starts_with(prefix)) return std::nullopt;
    return mode.substr(prefix.size());
  };
  if (auto code = arg("exit:")) return std::atoi(code->c_str());
  orv_ipc::ByteReader in(0, orv_ipc::Fd::Borrowed);
  orv_ipc::ByteWriter out(1, orv_ipc::Fd::Borrowed);
  bool greeted = false;
  for (;;) {
    auto frame = orv_ipc::read_frame(in, orv_ipc::frame_cap);
    if (!frame || !*frame) return frame ? 0 : 1;
    auto id = (*frame)->id;
    if (!greeted) {
      greeted = true;
      orv_ipc::PayloadWriter w;
      w.put_text(arg("greet:").value_or(ORV_PDF_FINGERPRINT));
      (void)orv_ipc::write_frame(out, orv_ipc::reply_done, id, w.bytes());
      continue;
    }
    if (mode == "die-mid-answer") {
      std::uint8_t half[] = {20, 0, 0, 0, orv_ipc::reply_done, static_cast<std::uint8_t>(id)};
      (void)!::write(1, half, sizeof half);
      return 0;
    }
    if (auto marker = arg("hang:")) {
      ::close(::open(marker->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      for (;;) ::pause();
    }
    if (mode == "wrong-id") id = 1;
    if (mode == "close") {
      ::close(1);
      ::pause();
    }
    if (auto text = arg("fail:")) {
      (void)orv_ipc::write_frame(out, orv_ipc::reply_failed, id, orv_ipc::text_bytes(*text));
    } else if (auto tag = arg("tag:")) {
      (void)orv_ipc::write_frame(out, static_cast<std::uint8_t>(std::atoi(tag->c_str())), id, {});
    } else {
      (void)orv_ipc::write_frame(out, orv_ipc::reply_done, id, {});
    }
  }
}
