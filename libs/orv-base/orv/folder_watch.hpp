// A watch on one folder (not its subfolders) over inotify, with a thread of its own that hands
// each event, or the watch's error, to a handler. Events tell plain accesses from a close after
// writing and from every other change, and carry the path they name.
#pragma once

#include <orv/result.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace orv {

struct FolderEvent {
  enum class Kind { Access, CloseWrite, Other };
  Kind kind = Kind::Other;
  std::vector<std::filesystem::path> paths;
};

class FolderWatch {
 public:
  // Runs on the watch's thread, one call per event or error (a lost event queue is an error).
  using Handler = std::function<void(const Result<FolderEvent>&)>;

  // Starts watching `folder`: "cannot start the file watcher" or "cannot watch {folder}" on failure.
  static Result<std::unique_ptr<FolderWatch>> start(const std::filesystem::path& folder, Handler handler);
  ~FolderWatch();  // stops the thread; the handler is not called after it returns
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

 private:
  struct State;
  explicit FolderWatch(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace orv
