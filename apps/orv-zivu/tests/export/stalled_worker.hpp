// A PDF worker that never finishes a page, for the cancel tests in and out of the program: a
// wrapper of the real worker that lets the greeting through, notes "asked" beside itself when the
// request to set the page out arrives, and then waits for ever. Its process id is in "pid".
#pragma once

#include <filesystem>
#include <fstream>

namespace orv_zivu::export_test {

// Writes the wrapper into `dir` and returns its path; ORV_PDF_WORKER names it.
inline std::filesystem::path stalled_worker(const std::filesystem::path& dir) {
  const std::filesystem::path script = dir / "stalled-worker";
  std::ofstream(script) << "#!/bin/sh\n"
                           "here=\"$(dirname \"$0\")\"\n"
                           "echo $$ > \"$here/pid.part\" && mv \"$here/pid.part\" \"$here/pid\"\n"
                           "fifo=\"$here/stalled-input\"\n"
                           "rm -f \"$fifo\"; mkfifo \"$fifo\"\n"
                           "'" ORV_PDF_WORKER_EXE "' < \"$fifo\" &\n"
                           "exec 3> \"$fifo\"\n"
                           // The greeting is a bare 13-byte header; the next header is the page's.
                           "head -c 13 >&3\n"
                           "head -c 13 > /dev/null\n"
                           "touch \"$here/asked\"\n"
                           // Killed, the wrapper's end of the fifo closes and the real worker ends.
                           "exec sleep 100000\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

}  // namespace orv_zivu::export_test
