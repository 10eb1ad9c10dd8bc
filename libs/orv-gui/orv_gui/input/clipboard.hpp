// The regular clipboard (never the primary selection): plain text, HTML with a plain-text
// alternative, and pictures. The platform's clipboard lives on the foreground thread; the service
// below may be called from any thread and marshals each call to the foreground, waiting for the
// answer; called on the foreground itself it runs directly.
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orv_gui {

class Scheduler;

struct ClipboardPicture {
  std::string format;          // "png", "jpeg", … (the image loader's names)
  std::vector<uint8_t> bytes;
  std::string id;              // a content hash: the platform names no picture
};

struct ClipboardItem {
  std::optional<std::string> text;  // absent on a picture-only clipboard
  std::optional<std::string> html;
  std::optional<ClipboardPicture> picture;
  // Items compare by their text.
  bool operator==(const ClipboardItem& o) const { return text == o.text; }
};

// The content hash that identifies a picture's bytes.
std::string picture_id(const std::vector<uint8_t>& bytes);

// What the platform offers; foreground only.
class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  virtual orv::Result<void> write(const ClipboardItem& item) = 0;
  virtual orv::Result<ClipboardItem> read() = 0;
};

// The recording fake of tests, and the in-process clipboard of the windowless platform.
class MemoryClipboard : public ClipboardBackend {
 public:
  orv::Result<void> write(const ClipboardItem& item) override;
  orv::Result<ClipboardItem> read() override;
  std::vector<ClipboardItem> writes;  // every write, in order
  // Makes the clipboard unopenable: every call fails.
  bool broken = false;
};

// The platform's clipboard (Qt's, on the foreground thread); without a running Qt application
// every call fails with "no platform clipboard".
std::shared_ptr<ClipboardBackend> platform_clipboard();

class ClipboardService {
 public:
  // `scheduler` posts to the foreground, which is the thread calling this constructor.
  ClipboardService(std::shared_ptr<ClipboardBackend> backend, Scheduler& scheduler);

  orv::Result<void> write_text(std::string text);
  orv::Result<void> write_html(std::string html, std::string plain);
  // PNG bytes; the picture's id is their hash.
  orv::Result<void> write_png(std::vector<uint8_t> png);
  orv::Result<ClipboardItem> read();
  // The HTML part, or none (after a plain-text copy, say).
  orv::Result<std::optional<std::string>> read_html();

  void set_backend(std::shared_ptr<ClipboardBackend> b);

 private:
  orv::Result<ClipboardItem> run(std::function<orv::Result<ClipboardItem>(ClipboardBackend&)> f);
  std::mutex mutex_;  // guards backend_ only; never held while waiting on the foreground
  std::shared_ptr<ClipboardBackend> backend_;
  Scheduler* scheduler_;
  std::thread::id foreground_;
};

}  // namespace orv_gui
