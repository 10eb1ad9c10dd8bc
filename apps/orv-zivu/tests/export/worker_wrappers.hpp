// PDF workers that fail on purpose, for the export tests in and out of the program: wrappers of
// the real worker that let its greeting through and then act when the request to set the page
// out arrives. ORV_PDF_WORKER names the wrapper.
#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

namespace orv_zivu::export_test {

namespace wrappers {

// A wrapper named `name` in `dir`: `before` runs first (with `here`, the wrapper's folder),
// `start` starts the real worker reading the fifo, and `then` runs once the page's request came.
inline std::filesystem::path wrap_worker(const std::filesystem::path& dir, std::string_view name,
                                         std::string_view before, std::string_view start, std::string_view then) {
  const std::filesystem::path script = dir / name;
  std::ofstream(script) << "#!/bin/sh\n"
                           "here=\"$(dirname \"$0\")\"\n"
                        << before << "fifo=\"$here/" << name << "-input\"\n"
                        << "rm -f \"$fifo\"; mkfifo \"$fifo\"\n"
                        << "'" ORV_PDF_WORKER_EXE "' < \"$fifo\" " << start << "\n"
                        << "exec 3> \"$fifo\"\n"
                           // The greeting is a bare 13-byte header; the next header is the page's.
                           "head -c 13 >&3\n"
                           "head -c 13 > /dev/null\n"
                        << then;
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

}  // namespace wrappers

// A worker killed with SIGKILL once the page's request arrives.
inline std::filesystem::path killed_worker(const std::filesystem::path& dir) {
  return wrappers::wrap_worker(dir, "killed-worker", "", "& worker=$!",
                               "kill -9 $worker\n"
                               "wait $worker\n"
                               "exit 0\n");
}

// A worker that never finishes a page: it notes "asked" beside itself when the page's request
// arrives, and then waits for ever. Its process id is in "pid".
inline std::filesystem::path stalled_worker(const std::filesystem::path& dir) {
  return wrappers::wrap_worker(dir, "stalled-worker", "echo $$ > \"$here/pid.part\" && mv \"$here/pid.part\" \"$here/pid\"\n",
                               "&",
                               "touch \"$here/asked\"\n"
                               // Killed, the wrapper's end of the fifo closes and the real worker ends.
                               "exec sleep 100000\n");
}

}  // namespace orv_zivu::export_test
