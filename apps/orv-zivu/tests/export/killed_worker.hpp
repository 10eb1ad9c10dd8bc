// A PDF worker that dies mid-way, for the export tests in and out of the program: a wrapper of
// the real worker that lets the greeting through and kills the worker with SIGKILL once the
// request to set the page out arrives.
#pragma once

#include <filesystem>
#include <fstream>

namespace orv_zivu::export_test {

// Writes the wrapper into `dir` and returns its path; ORV_PDF_WORKER names it.
inline std::filesystem::path killed_worker(const std::filesystem::path& dir) {
  const std::filesystem::path script = dir / "killed-worker";
  std::ofstream(script) << "#!/bin/sh\n"
                           "fifo=\"$(dirname \"$0\")/worker-input\"\n"
                           "rm -f \"$fifo\"; mkfifo \"$fifo\"\n"
                           "'" ORV_PDF_WORKER_EXE "' < \"$fifo\" & worker=$!\n"
                           "exec 3> \"$fifo\"\n"
                           // The greeting is a bare 13-byte header; the next header is the page's.
                           "head -c 13 >&3\n"
                           "head -c 13 > /dev/null\n"
                           "kill -9 $worker\n"
                           "wait $worker\n"
                           "exit 0\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

}  // namespace orv_zivu::export_test
