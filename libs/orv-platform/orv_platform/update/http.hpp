// The HTTP client of the update code: one GET at a time over TLS (certificates from the system
// store), proxies from the environment, no redirects of its own, statuses 400 to 599 as errors,
// and the time limits a caller sets: whole request, connecting, the answer's head, and every
// single wait on an established connection. An answer's body is read afterwards, piece by piece.
#pragma once

#include <orv/result.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv_platform::update {

using Millis = std::chrono::milliseconds;

struct ClientSettings {
  std::optional<Millis> whole_request;  // from name lookup to the body's last byte
  std::optional<Millis> connect;
  std::optional<Millis> head;           // the status line and headers, once connected
  std::optional<Millis> idle;           // any one wait for the network
  // When set, only this file's certificates are trusted instead of the system's public roots.
  std::optional<std::filesystem::path> trusted_certificates;
};

// A limit as log lines and messages write it: "30s", "1500ms".
std::string duration_text(Millis d);

struct Transfer;

class Answer {
 public:
  explicit Answer(std::unique_ptr<Transfer> t);
  Answer(Answer&&) noexcept;
  Answer& operator=(Answer&&) noexcept;
  ~Answer();

  long status() const;
  // The first header of that name (any letter case), its value without the surrounding blanks.
  std::optional<std::string> header(std::string_view name) const;
  // The body length the answer declares, when it declares one.
  std::optional<std::uint64_t> declared_length() const;
  // Up to buf.size() bytes of the body; 0 at its end. A wait that runs out is a TimedOut error.
  orv::Result<std::size_t> read(std::span<std::uint8_t> buf);
  // The whole body as UTF-8 text of at most `limit` bytes.
  orv::Result<std::string> read_text(std::size_t limit);

 private:
  std::unique_ptr<Transfer> t_;
};

class Client {
 public:
  explicit Client(ClientSettings settings) : settings_(std::move(settings)) {}
  // Sends the GET and waits for the answer's head. Failures are the client's own errors;
  // a status of 400 to 599 is one of them.
  orv::Result<Answer> get(const std::string& url) const;
  const ClientSettings& settings() const { return settings_; }

 private:
  ClientSettings settings_;
};

}  // namespace orv_platform::update
