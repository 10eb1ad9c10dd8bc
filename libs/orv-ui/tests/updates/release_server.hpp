// A plain HTTP release server on 127.0.0.1 for the update flow's tests: each path answers with
// the bytes its script writes, and a script may hold the connection silent until the client goes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv_ui::test {

// An acceptor thread takes connections and gives each a thread of its own, which reads the request
// head, looks its path up among the scripts and sends the bytes found. The test sets scripts
// through serve before the client asks, and reads the request log through asked. One mutex guards
// scripts and log, since test and connection threads share them.
class ReleaseServer {
 public:


  struct Script {
    std::string bytes;
    bool hold = false;  // after the bytes, stay silent until the client hangs up
  };

  ReleaseServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one; getsockname then tells which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~ReleaseServer() {
    done_ = true;
    // The acceptor alone adds to conns_, so once it is joined the list can be walked without a
    // lock.
    acceptor_.join();
    for (auto& t : conns_) t.join();
    ::close(fd_);
  }

  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  // A whole answer of status 200 with its declared length.
  static std::string ok(std::string_view body, std::string_view length = {}) {
    // A given length is declared unchecked: ok("abc", "10") promises 10 bytes but carries 3.
    std::string declared = length.empty() ? std::to_string(body.size()) : std::string(length);
    return "HTTP/1.1 200 OK\r\nContent-Length: " + declared + "\r\nConnection: close\r\n\r\n" + std::string(body);
  }
  void serve(const std::string& path, Script script) {
    std::lock_guard lock(m_);
    scripts_[path] = std::move(script);
  }
  size_t asked(const std::string& path) {
    std::lock_guard lock(m_);
    return std::count(asked_.begin(), asked_.end(), path);
  }

 private:
  void accept_loop() {
    while (!done_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit lets the loop notice done_ when nobody connects.
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) conns_.emplace_back([this, c] { answer(c); });
    }
  }
  void answer(int c) {
    std::string head;
    char ch;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(c, &ch, 1, 0) == 1) head += ch;
    auto sp = head.find(' ');
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so 2 characters from 4 give "/a".
    std::string path = sp == std::string::npos ? "" : head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
    Script script{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
    {
      std::lock_guard lock(m_);
      // Logged before any byte is sent, so a client holding an answer is already counted, 404s
      // included.
      asked_.push_back(path);
      if (auto it = scripts_.find(path); it != scripts_.end()) script = it->second;
    }
    std::string_view rest = script.bytes;
    while (!rest.empty()) {
      // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that would
      // end the test program.
      long n = ::send(c, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    while (script.hold && !done_) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0 && ::recv(c, &ch, 1, 0) <= 0) break;
    }
    ::shutdown(c, SHUT_RDWR);
    ::close(c);
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> done_{false};
  std::thread acceptor_;
  std::vector<std::thread> conns_;
  std::mutex m_;
  std::map<std::string, Script> scripts_;
  std::vector<std::string> asked_;
};

}  // namespace orv_ui::test
