// Runs a shell command line for the tests that start real programs, keeping what it printed
// (standard error joined to standard output) and its exit status (-1 when it did not exit).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <initializer_list>
#include <string>

namespace shell_test {

struct Ran {
  int status = -1;
  std::string output;
};

inline Ran run(const std::string& command) {
  Ran r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The first of `tools` that is not on PATH, or "" when every one is there: a test that starts real
// programs skips only for this, decided before anything runs.
inline std::string missing_tool(std::initializer_list<const char*> tools) {
  for (const char* t : tools)
    if (run(std::string("command -v ") + t + " >/dev/null").status != 0) return t;
  return {};
}

// Shell functions for the scripts of those tests (no single quotes: the scripts go to sh -c in
// single quotes). wait_until S CMD... runs CMD every 0.1 s until it succeeds, for at most S seconds,
// and fails after that; png_done FILE holds once FILE ends with a PNG's end chunk.
constexpr const char* kShellWaits =
    "wait_until() { _wu=$(($1 * 10)); shift; until eval \"$*\"; do _wu=$((_wu - 1)); [ $_wu -gt 0 ] || return 1; "
    "sleep 0.1; done; }; "
    "png_done() { [ \"$(tail -c 8 \"$1\" 2>/dev/null | od -An -tx1 | tr -d \" \\n\")\" = 49454e44ae426082 ]; }; ";

}  // namespace shell_test
