// The platform's clipboard door served by the UI framework's clipboard: work from other threads
// is posted to the foreground and waited for, work on the foreground runs at once.
#pragma once

#include <orv_platform/clipboard.hpp>

#include <memory>
#include <thread>

namespace orv_gui {
class ClipboardBackend;
class Scheduler;
}  // namespace orv_gui

namespace orv_ui {

class ClipboardBridge : public orv_platform::ClipboardProvider {
 public:
  // `scheduler` posts to the foreground, which is the thread calling this constructor.
  ClipboardBridge(std::shared_ptr<orv_gui::ClipboardBackend> backend, std::shared_ptr<orv_gui::Scheduler> scheduler);

  orv::Result<> run_on_clipboard_thread(std::function<void()> work) override;
  // Succeeds when the framework's clipboard answers a read.
  orv::Result<std::unique_ptr<orv_platform::ClipboardConnection>> open() override;

 private:
  std::shared_ptr<orv_gui::ClipboardBackend> backend_;
  std::shared_ptr<orv_gui::Scheduler> scheduler_;
  std::thread::id foreground_;
};

// Installs a bridge over the platform's clipboard for the app whose scheduler this is; called on
// its foreground thread at start-up.
void install_clipboard_bridge(std::shared_ptr<orv_gui::Scheduler> scheduler);

}  // namespace orv_ui
