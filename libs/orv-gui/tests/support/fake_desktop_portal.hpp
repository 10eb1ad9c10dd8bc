// A small desktop portal for the portal tests, served on the test's private session bus: the
// FileChooser answers as scripted, Settings gives a colour scheme and signals changes, Print
// confirms its dialog and keeps what it is given to print, OpenURI and FileManager1.ShowItems
// record what they were asked. Everything runs on its connection's own loop thread; the test
// steers it through a control interface on the bus, so no sd-bus object is touched from two
// threads.
#pragma once

#include "hang_waits.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace orv_gui::testing {

class FakeDesktopPortal {
 public:
  static constexpr const char* kControl = "org.orv.test.FakePortal";

  // How the next panel answers: Response code 0 with `uris`, 1, 2, or "vanish" (the portal leaves
  // the bus without answering).
  struct Script {
    uint32_t code = 0;
    std::vector<std::string> uris;
    bool vanish = false;
  };

  explicit FakeDesktopPortal(bool with_file_manager = true) {
    conn_ = sdbus::createSessionBusConnection();
    take_name("org.freedesktop.portal.Desktop");
    if (with_file_manager) take_name("org.freedesktop.FileManager1");
    take_name(kControl);
    desktop_ = sdbus::createObject(*conn_, "/org/freedesktop/portal/desktop");
    using Options = std::map<std::string, sdbus::Variant>;
    auto chooser = [this](std::string method) {
      return [this, method](sdbus::MethodCall call) {
        std::string parent, title;
        Options options;
        call >> parent >> title >> options;
        std::string path = request_path(call, options);
        Script script;
        {
          std::lock_guard lock(m_);
          std::string folder;
          if (options.count("current_folder")) {
            // A path as bytes ending in NUL.
            auto bytes = options["current_folder"].get<std::vector<uint8_t>>();
            if (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
            folder.assign(bytes.begin(), bytes.end());
          }
          calls_.push_back({method, options.count("current_name") ? options["current_name"].get<std::string>() : "",
                            options.count("multiple") && options["multiple"].get<bool>(), std::move(folder)});
          script = script_;
        }
        auto reply = call.createReply();
        reply << sdbus::ObjectPath(path);
        reply.send();
        if (script.vanish) {
          conn_->releaseName("org.freedesktop.portal.Desktop");
          return;
        }
        auto request = sdbus::createObject(*conn_, path);
        request->registerSignal("Response").onInterface("org.freedesktop.portal.Request").withParameters<uint32_t, Options>();
        request->finishRegistration();
        Options results;
        results["uris"] = sdbus::Variant(script.uris);
        request->emitSignal("Response").onInterface("org.freedesktop.portal.Request").withArguments(script.code, results);
        requests_.push_back(std::move(request));
      };
    };
    // The print dialog is confirmed for A4 portrait at once; the printed file's bytes are kept.
    desktop_->registerMethod("org.freedesktop.portal.Print", "PreparePrint", "ssa{sv}a{sv}a{sv}", "o",
                             [this](sdbus::MethodCall call) {
                               std::string parent, title;
                               Options settings, page_setup, options;
                               call >> parent >> title >> settings >> page_setup >> options;
                               {
                                 std::lock_guard lock(m_);
                                 calls_.push_back({"PreparePrint", "", false, ""});
                               }
                               Options results;
                               results["token"] = sdbus::Variant(uint32_t{7});
                               results["settings"] = sdbus::Variant(Options{});
                               results["page-setup"] = sdbus::Variant(Options{{"Width", sdbus::Variant(210.0)},
                                                                              {"Height", sdbus::Variant(297.0)},
                                                                              {"Orientation", sdbus::Variant(std::string("portrait"))}});
                               answer(call, options, 0, std::move(results));
                             });
    desktop_->registerMethod("org.freedesktop.portal.Print", "Print", "ssha{sv}", "o", [this](sdbus::MethodCall call) {
      std::string parent, title;
      sdbus::UnixFd file;
      Options options;
      call >> parent >> title >> file >> options;
      std::string bytes;
      char chunk[65536];
      for (off_t at = 0;;) {
        ssize_t n = ::pread(file.get(), chunk, sizeof chunk, at);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
        at += n;
      }
      {
        std::lock_guard lock(m_);
        calls_.push_back({"Print", "", false, ""});
        printed_.push_back(std::move(bytes));
      }
      answer(call, options, 0, {});
    });
    desktop_->registerMethod("org.freedesktop.portal.FileChooser", "OpenFile", "ssa{sv}", "o", chooser("OpenFile"));
    desktop_->registerMethod("org.freedesktop.portal.FileChooser", "SaveFile", "ssa{sv}", "o", chooser("SaveFile"));
    desktop_->registerMethod("Read").onInterface("org.freedesktop.portal.Settings").implementedAs(
        [this](const std::string& ns, const std::string& key) -> sdbus::Variant {
          std::lock_guard lock(m_);
          if (ns != "org.freedesktop.appearance" || key != "color-scheme")
            throw sdbus::Error("org.freedesktop.portal.Error.NotFound", "no such setting");
          return sdbus::Variant(sdbus::Variant(scheme_));
        });
    desktop_->registerSignal("SettingChanged").onInterface("org.freedesktop.portal.Settings").withParameters<std::string, std::string, sdbus::Variant>();
    desktop_->registerMethod("OpenURI").onInterface("org.freedesktop.portal.OpenURI").implementedAs(
        [this](const std::string&, const std::string& uri, const Options&) {
          std::lock_guard lock(m_);
          opened_.push_back(uri);
          return sdbus::ObjectPath("/org/freedesktop/portal/desktop/request/x/open");
        });
    desktop_->finishRegistration();

    if (with_file_manager) {
      file_manager_ = sdbus::createObject(*conn_, "/org/freedesktop/FileManager1");
      file_manager_->registerMethod("ShowItems").onInterface("org.freedesktop.FileManager1").implementedAs(
          [this](const std::vector<std::string>& uris, const std::string&) {
            std::lock_guard lock(m_);
            for (const auto& u : uris) shown_.push_back(u);
          });
      file_manager_->finishRegistration();
    }

    control_ = sdbus::createObject(*conn_, "/org/orv/test/FakePortal");
    control_->registerMethod("SetScheme").onInterface(kControl).implementedAs([this](uint32_t scheme) {
      {
        std::lock_guard lock(m_);
        scheme_ = scheme;
      }
      desktop_->emitSignal("SettingChanged").onInterface("org.freedesktop.portal.Settings").withArguments(
          std::string("org.freedesktop.appearance"), std::string("color-scheme"), sdbus::Variant(scheme));
    });
    control_->finishRegistration();
    conn_->enterEventLoopAsync();
  }

  ~FakeDesktopPortal() {
    conn_->leaveEventLoop();
    requests_.clear();
    control_.reset();
    file_manager_.reset();
    desktop_.reset();
    conn_.reset();
  }

  void script(Script s) {
    std::lock_guard lock(m_);
    script_ = std::move(s);
  }
  void set_initial_scheme(uint32_t s) {
    std::lock_guard lock(m_);
    scheme_ = s;
  }
  // Changes the scheme and signals it, through the bus.
  static void change_scheme(uint32_t scheme) {
    auto conn = sdbus::createSessionBusConnection();
    auto proxy = sdbus::createProxy(*conn, kControl, "/org/orv/test/FakePortal");
    proxy->callMethod("SetScheme").onInterface(kControl).withArguments(scheme);
  }

  struct Call {
    std::string method;
    std::string current_name;
    bool multiple = false;
    std::string current_folder;  // empty when the caller named none
  };
  std::vector<Call> calls() const { std::lock_guard lock(m_); return calls_; }
  std::vector<std::string> opened() const { std::lock_guard lock(m_); return opened_; }
  std::vector<std::string> shown() const { std::lock_guard lock(m_); return shown_; }
  // The bytes of each file handed to the print portal.
  std::vector<std::string> printed() const { std::lock_guard lock(m_); return printed_; }

  // Waits for `ready()`, up to a minute of hang time; fire-and-forget calls land on other threads,
  // which a loaded machine runs late.
  template <typename F>
  static bool wait_for(F ready) {
    return poll_within(std::chrono::seconds(60), std::move(ready));
  }

 private:
  // The handle a portal answers a request on: the caller's bus name without its colon, dots as
  // underscores, and the caller's token.
  static std::string request_path(sdbus::MethodCall& call, std::map<std::string, sdbus::Variant>& options) {
    std::string token = options.count("handle_token") ? options["handle_token"].get<std::string>() : "t";
    std::string sender = call.getSender();
    sender.erase(0, 1);
    for (char& c : sender)
      if (c == '.') c = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
  }

  // The fake of the previous test may still be leaving the bus.
  void take_name(const std::string& name) {
    const HangClock hang;
    for (;;) {
      try {
        conn_->requestName(name);
        return;
      } catch (const sdbus::Error&) {
        if (hang.past(std::chrono::seconds(60))) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  // Replies to a request call with its handle, then answers on that handle as a portal does.
  void answer(sdbus::MethodCall& call, std::map<std::string, sdbus::Variant>& options, uint32_t code,
              std::map<std::string, sdbus::Variant> results) {
    std::string path = request_path(call, options);
    auto reply = call.createReply();
    reply << sdbus::ObjectPath(path);
    reply.send();
    auto request = sdbus::createObject(*conn_, path);
    request->registerSignal("Response").onInterface("org.freedesktop.portal.Request").withParameters<uint32_t, std::map<std::string, sdbus::Variant>>();
    request->finishRegistration();
    request->emitSignal("Response").onInterface("org.freedesktop.portal.Request").withArguments(code, results);
    requests_.push_back(std::move(request));
  }

  mutable std::mutex m_;
  std::unique_ptr<sdbus::IConnection> conn_;
  std::unique_ptr<sdbus::IObject> desktop_, file_manager_, control_;
  std::vector<std::unique_ptr<sdbus::IObject>> requests_;
  Script script_;
  uint32_t scheme_ = 0;
  std::vector<Call> calls_;
  std::vector<std::string> opened_, shown_, printed_;
};

}  // namespace orv_gui::testing
