/*
 * Serves the platform layer's clipboard requests from the UI framework's backend. open() hands out
 * a connection that shares the backend, and each setter of that connection packs its content into
 * one ClipboardItem and writes it. The connection does no thread switching of its own: that is the
 * part of run_on_clipboard_thread, which blocks a caller on another thread until the foreground
 * has run the work.
 */
#include <orv_ui/clipboard_bridge.hpp>

#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/runtime/scheduler.hpp>

#include <future>

namespace orv_ui {
namespace {

class BridgeConnection : public orv_platform::ClipboardConnection {
 public:
  explicit BridgeConnection(std::shared_ptr<orv_gui::ClipboardBackend> b) : b_(std::move(b)) {}

  orv::Result<> set_text(const std::string& text) override {
    orv_gui::ClipboardItem item;
    item.text = text;
    return b_->write(item);
  }
  orv::Result<> set_html(const std::string& html, const std::string& plain) override {
    orv_gui::ClipboardItem item;
    item.text = plain;
    item.html = html;
    return b_->write(item);
  }
  // The framework's clipboard carries pictures as encoded bytes: the pixels go as an RGBA PNG.
  orv::Result<> set_image(const orv_platform::ClipboardImage& image) override {
    auto png = ORV_TRY(orv_platform::encode_png_rgba(image));
    orv_gui::ClipboardItem item;
    // The id is taken from the bytes before the next line moves them away.
    std::string id = orv_gui::picture_id(png);
    item.picture = orv_gui::ClipboardPicture{"png", std::move(png), std::move(id)};
    return b_->write(item);
  }
  orv::Result<std::optional<std::string>> get_html() override {
    auto item = ORV_TRY(b_->read());
    return item.html;
  }

 private:
  std::shared_ptr<orv_gui::ClipboardBackend> b_;
};

}  // namespace

ClipboardBridge::ClipboardBridge(std::shared_ptr<orv_gui::ClipboardBackend> backend,
                                 std::shared_ptr<orv_gui::Scheduler> scheduler)
    : backend_(std::move(backend)), scheduler_(std::move(scheduler)), foreground_(std::this_thread::get_id()) {}

orv::Result<> ClipboardBridge::run_on_clipboard_thread(std::function<void()> work) {
  if (std::this_thread::get_id() == foreground_) {
    work();
    return {};
  }
  // A promise cannot be copied, so it is held by a shared pointer, which lets the posted closure
  // be copied.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  // Work dropped unrun (the application is closing) breaks the promise, which ends the wait.
  scheduler_->post([done, work = std::move(work)] {
    work();
    done->set_value();
  });
  // Leaves the closure as the only owner of the promise. With this reference still held, dropping
  // the closure would not break the promise and the wait below would never end.
  done.reset();
  try {
    finished.get();
  } catch (const std::future_error&) {
    return orv::fail(orv::ErrorKind::Other, "the foreground is gone");
  }
  return {};
}

orv::Result<std::unique_ptr<orv_platform::ClipboardConnection>> ClipboardBridge::open() {
  ORV_TRY(backend_->read());
  return std::make_unique<BridgeConnection>(backend_);
}

void install_clipboard_bridge(std::shared_ptr<orv_gui::Scheduler> scheduler) {
  orv_platform::install_clipboard_provider(
      std::make_shared<ClipboardBridge>(orv_gui::platform_clipboard(), std::move(scheduler)));
}

}  // namespace orv_ui
