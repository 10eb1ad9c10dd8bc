// The text a tab shares with background work, behind "the text lock", and the editor's engine
// that writes a document's save copy from it.
#pragma once

#include <orv_zivu/text_file.hpp>

#include <orv/result.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orv_zivu {

class SharedText {
 public:
  explicit SharedText(TextFile file);
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  // Holding the text lock. A holder that leaves by an exception marks the lock broken, so no
  // one goes on with a record that may be half changed.
  class Guard {
   public:
    explicit Guard(SharedText& shared);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    TextFile& file() { return shared_.file_; }
    std::string& text() { return shared_.text_; }
    // The fingerprint of the text last written and not yet taken by a snapshot.
    std::optional<std::string>& written() { return shared_.written_; }

   private:
    SharedText& shared_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // Takes the text lock; a broken lock stops the program with "the text lock".
  Guard lock() { return Guard(*this); }

  // The fingerprint of the last written text if no snapshot took it yet, else of the text now.
  std::string snapshot();

 private:
  std::mutex mutex_;
  bool broken_ = false;
  TextFile file_;
  std::string text_;
  std::optional<std::string> written_;
};

using SharedTextHandle = std::shared_ptr<SharedText>;

class Engine {
 public:
  // Writes the current text to `path` in the form of the file it was read from (created or
  // truncated, 0666 before the umask) and records its fingerprint as written. Only the formats
  // "markdown" and "md" are written; another fails as unsupported with "writing .{}".
  static orv::Result<> write_text(SharedText& shared, const std::filesystem::path& path, std::string_view format);
};

}  // namespace orv_zivu
