// The one door to the system clipboard: text, HTML with its plain-text alternative, or a PNG
// handed over as RGBA pixels, and the clipboard's HTML read back. The clipboard itself belongs to
// the UI framework, which the start-up installs here as a provider; every operation runs on the
// provider's own thread, one at a time behind the process-wide clipboard lock.
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace orv_platform {

// 8-bit red, green, blue and alpha, row by row.
struct ClipboardImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const ClipboardImage&) const = default;
};

struct ClipboardText {
  std::string text;
};
struct ClipboardHtml {
  std::string html;
  std::string plain;
};
struct ClipboardPng {
  std::vector<std::uint8_t> bytes;
};
using ClipboardContent = std::variant<ClipboardText, ClipboardHtml, ClipboardPng>;

// An open clipboard; used only on the provider's thread, with the clipboard lock held.
class ClipboardConnection {
 public:
  virtual ~ClipboardConnection() = default;
  virtual orv::Result<> set_text(const std::string& text) = 0;
  virtual orv::Result<> set_html(const std::string& html, const std::string& plain) = 0;
  virtual orv::Result<> set_image(const ClipboardImage& image) = 0;
  // The regular selection's HTML; nothing when it holds none.
  virtual orv::Result<std::optional<std::string>> get_html() = 0;
};

class ClipboardProvider {
 public:
  virtual ~ClipboardProvider() = default;
  // Runs `work` on the thread that owns the system clipboard and waits for its end; at once when
  // called there. Fails when that thread takes no more work (the application is closing).
  virtual orv::Result<> run_on_clipboard_thread(std::function<void()> work) = 0;
  // Opens the connection; called on the clipboard thread.
  virtual orv::Result<std::unique_ptr<ClipboardConnection>> open() = 0;
};

// Installed once by the start-up; without one every operation fails to open the clipboard.
void install_clipboard_provider(std::shared_ptr<ClipboardProvider> provider);
// Drops the provider and the open connection, so that a test starts from nothing.
void reset_clipboard_for_tests();

// Puts the content on the regular selection; logs "clipboard: wrote {}".
orv::Result<> clipboard_copy(const ClipboardContent& content);
// The clipboard's HTML, or nothing when it holds none.
orv::Result<std::optional<std::string>> clipboard_read_html();

// PNG bytes (and only PNG) decoded to 8-bit RGBA.
orv::Result<ClipboardImage> decode_png_rgba(std::span<const std::uint8_t> bytes);
// The pixels as PNG bytes.
orv::Result<std::vector<std::uint8_t>> encode_png_rgba(const ClipboardImage& image);

}  // namespace orv_platform
