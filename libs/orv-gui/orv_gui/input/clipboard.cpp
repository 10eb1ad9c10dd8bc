/*
 * Offers the clipboard to callers on other threads by running the backend on the foreground. The
 * write and read methods wrap their work in a function and give it to run(), which calls it
 * directly or posts it and waits. Failures come back as results with a shared context message.
 */
#include <orv_gui/input/clipboard.hpp>

#include <orv_gui/runtime/scheduler.hpp>

#include <fmt/core.h>

#include <future>

namespace orv_gui {

// The value is padded to 16 hex digits. Empty input skips the loop and gives the starting value,
// "cbf29ce484222325".
std::string picture_id(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return fmt::format("{:016x}", h);
}

orv::Result<void> MemoryClipboard::write(const ClipboardItem& item) {
  if (broken) return orv::fail(orv::ErrorKind::Other, "no clipboard");
  writes.push_back(item);
  return {};
}

orv::Result<ClipboardItem> MemoryClipboard::read() {
  if (broken) return orv::fail(orv::ErrorKind::Other, "no clipboard");
  // An empty clipboard is no error: it reads as an item without text, HTML or picture.
  if (writes.empty()) return ClipboardItem{};
  return writes.back();
}

ClipboardService::ClipboardService(std::shared_ptr<ClipboardBackend> backend, Scheduler& scheduler)
    : backend_(std::move(backend)), scheduler_(&scheduler), foreground_(std::this_thread::get_id()) {}

void ClipboardService::set_backend(std::shared_ptr<ClipboardBackend> b) {
  std::lock_guard lock(mutex_);
  backend_ = std::move(b);
}

orv::Result<ClipboardItem> ClipboardService::run(std::function<orv::Result<ClipboardItem>(ClipboardBackend&)> f) {
  std::shared_ptr<ClipboardBackend> b;
  {
    // The copied pointer keeps this backend alive through the call even if set_backend() replaces
    // it meanwhile.
    std::lock_guard lock(mutex_);
    b = backend_;
  }
  auto opened = [](orv::Result<ClipboardItem> r) {
    if (!r) return orv::Result<ClipboardItem>(orv::fail(std::move(r).error().context("the system clipboard opens")));
    return r;
  };
  if (!b) return orv::fail(orv::Error(orv::ErrorKind::Unsupported, "no clipboard").context("the system clipboard opens"));
  // Posting from the foreground and then waiting would block the very thread that has to run the
  // work.
  if (std::this_thread::get_id() == foreground_) return opened(f(*b));
  // A std::promise cannot be copied, so a shared pointer carries it into the posted work.
  auto promise = std::make_shared<std::promise<orv::Result<ClipboardItem>>>();
  auto future = promise->get_future();
  // Work dropped unrun (the application is closing) breaks the promise, which ends the wait.
  scheduler_->post([promise, b, f = std::move(f)]() mutable { promise->set_value(f(*b)); });
  // Leaves the posted work as the sole owner. Without this the promise would survive dropped work
  // and the wait below would not end.
  promise.reset();
  try {
    return opened(future.get());
  } catch (const std::future_error&) {
    return orv::fail(orv::Error(orv::ErrorKind::Other, "the foreground is gone").context("the system clipboard opens"));
  }
}

orv::Result<void> ClipboardService::write_text(std::string text) {
  // run() deals in items, so the writers return the one they wrote and drop it afterwards, keeping
  // just the error.
  auto r = run([t = std::move(text)](ClipboardBackend& b) -> orv::Result<ClipboardItem> {
    ClipboardItem item;
    item.text = t;
    ORV_TRY(b.write(item));
    return item;
  });
  if (!r) return orv::fail(std::move(r).error());
  return {};
}

orv::Result<void> ClipboardService::write_html(std::string html, std::string plain) {
  auto r = run([h = std::move(html), p = std::move(plain)](ClipboardBackend& b) -> orv::Result<ClipboardItem> {
    ClipboardItem item;
    item.text = p;
    item.html = h;
    ORV_TRY(b.write(item));
    return item;
  });
  if (!r) return orv::fail(std::move(r).error());
  return {};
}

orv::Result<void> ClipboardService::write_png(std::vector<uint8_t> png) {
  auto r = run([png = std::move(png)](ClipboardBackend& b) -> orv::Result<ClipboardItem> {
    ClipboardItem item;
    item.picture = ClipboardPicture{"png", png, picture_id(png)};
    ORV_TRY(b.write(item));
    return item;
  });
  if (!r) return orv::fail(std::move(r).error());
  return {};
}

orv::Result<ClipboardItem> ClipboardService::read() {
  return run([](ClipboardBackend& b) { return b.read(); });
}

orv::Result<std::optional<std::string>> ClipboardService::read_html() {
  // A read error is passed on, while an item without HTML succeeds with none.
  auto item = ORV_TRY(read());
  return item.html;
}

}  // namespace orv_gui
