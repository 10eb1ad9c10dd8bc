// A print portal for the print job tests, on the test's private bus: PreparePrint and Print answer
// as scripted (a code and results, the Response sent before or after the reply, a handle of
// another path, an error reply, leaving the bus instead of answering, or holding the answer until
// the test releases it), and every call is recorded with the bytes of the file handed to Print.
// It runs on its connection's own loop thread; the test steers a held answer through the bus.
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orv_platform_test {

using Options = std::map<std::string, sdbus::Variant>;

class FakePrintPortal {
 public:
  static constexpr const char* kName = "org.freedesktop.portal.Desktop";
  static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
  static constexpr const char* kControl = "org.orv.test.FakePrint";

  enum class How { ReplyFirst, SignalFirst, OtherHandle, ErrorReply, Vanish, Hold };
  struct Script {
    How how = How::ReplyFirst;
    std::uint32_t code = 0;
    // PreparePrint only: the results besides the page setup; the page setup sent is echoed back
    // unless `page_setup` is false.
    Options results;
    bool page_setup = true;
  };

  struct Call {
    std::string method, sender, parent, title;
    std::size_t settings = 0;
    Options page_setup, options;
    std::string file;  // Print: what the handed file reads from its current position
  };

  FakePrintPortal() {
    conn_ = sdbus::createSessionBusConnection();
    conn_->requestName(kName);
    conn_->requestName(kControl);
    desktop_ = sdbus::createObject(*conn_, kPath);
    desktop_->registerMethod("org.freedesktop.portal.Print", "PreparePrint", "ssa{sv}a{sv}a{sv}", "o",
                             [this](sdbus::MethodCall call) { answer("PreparePrint", std::move(call)); });
    desktop_->registerMethod("org.freedesktop.portal.Print", "Print", "ssha{sv}", "o",
                             [this](sdbus::MethodCall call) { answer("Print", std::move(call)); });
    desktop_->finishRegistration();
    control_ = sdbus::createObject(*conn_, "/org/orv/test/FakePrint");
    control_->registerMethod("Release").onInterface(kControl).implementedAs([this] {
      std::optional<Held> held;
      {
        std::lock_guard lock(m_);
        held = std::move(held_);
        held_.reset();
      }
      if (held) respond(held->path, held->code, held->results);
    });
    control_->finishRegistration();
    // The loop outlives a bus that goes away under it.
    loop_ = std::thread([this] {
      try {
        conn_->enterEventLoop();
      } catch (const sdbus::Error&) {
      }
    });
  }
  ~FakePrintPortal() {
    conn_->leaveEventLoop();
    loop_.join();
    requests_.clear();
    control_.reset();
    desktop_.reset();
    conn_.reset();
  }

  void script(const std::string& method, Script s) {
    std::lock_guard lock(m_);
    scripts_[method] = std::move(s);
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(m_);
    return calls_;
  }
  bool holding() const {
    std::lock_guard lock(m_);
    return held_.has_value();
  }
  // Sends the held Response, through the bus as any client would.
  static void release() {
    auto conn = sdbus::createSessionBusConnection();
    auto proxy = sdbus::createProxy(*conn, kControl, "/org/orv/test/FakePrint");
    proxy->callMethod("Release").onInterface(kControl);
  }

 private:
  struct Held {
    std::string path;
    std::uint32_t code;
    Options results;
  };

  void answer(const std::string& method, sdbus::MethodCall call) {
    Call c;
    c.method = method;
    c.sender = call.getSender();
    call >> c.parent >> c.title;
    if (method == "PreparePrint") {
      Options settings;
      call >> settings >> c.page_setup >> c.options;
      c.settings = settings.size();
    } else {
      sdbus::UnixFd fd;
      call >> fd >> c.options;
      char buf[65536];
      for (ssize_t n; (n = ::read(fd.get(), buf, sizeof buf)) > 0;) c.file.append(buf, static_cast<size_t>(n));
    }
    std::string token = c.options.count("handle_token") ? c.options.at("handle_token").get<std::string>() : "none";
    std::string sender = c.sender.substr(1);
    for (char& ch : sender)
      if (ch == '.') ch = '_';
    std::string path = std::string(kPath) + "/request/" + sender + "/" + token;
    Script s;
    {
      std::lock_guard lock(m_);
      calls_.push_back(c);
      s = scripts_[method];
    }
    Options results = s.results;
    if (method == "PreparePrint" && s.page_setup) results["page-setup"] = sdbus::Variant(c.page_setup);

    if (s.how == How::ErrorReply) {
      call.createErrorReply(sdbus::Error("org.freedesktop.portal.Error.Failed", "the printer caught fire")).send();
      return;
    }
    if (s.how == How::SignalFirst) respond(path, s.code, results);
    auto reply = call.createReply();
    reply << sdbus::ObjectPath(s.how == How::OtherHandle ? std::string(kPath) + "/request/elsewhere/t1" : path);
    reply.send();
    switch (s.how) {
      case How::ReplyFirst:
      case How::OtherHandle:
        respond(path, s.code, results);
        break;
      case How::Vanish:
        conn_->releaseName(kName);
        break;
      case How::Hold: {
        std::lock_guard lock(m_);
        held_ = Held{path, s.code, results};
        break;
      }
      default:
        break;
    }
  }

  void respond(const std::string& path, std::uint32_t code, const Options& results) {
    auto request = sdbus::createObject(*conn_, path);
    request->registerSignal("Response").onInterface("org.freedesktop.portal.Request").withParameters<std::uint32_t, Options>();
    request->finishRegistration();
    request->emitSignal("Response").onInterface("org.freedesktop.portal.Request").withArguments(code, results);
    requests_.push_back(std::move(request));
  }

  mutable std::mutex m_;
  std::unique_ptr<sdbus::IConnection> conn_;
  std::thread loop_;
  std::unique_ptr<sdbus::IObject> desktop_, control_;
  std::vector<std::unique_ptr<sdbus::IObject>> requests_;
  std::map<std::string, Script> scripts_;
  std::vector<Call> calls_;
  std::optional<Held> held_;
};

}  // namespace orv_platform_test
