// orv-mermaid-layout: reads one graph layout request on standard input, lays it out with
// Graphviz and writes the result on standard output. The renderer starts it for every layout,
// so Graphviz never runs inside the editor: it is not safe on several threads, keeps state from
// one layout to the next, and can crash or stop its process on odd graphs.
#include <orv_mermaid/dot_layout.hpp>
#include <orv_mermaid/layout_wire.hpp>

#include <cerrno>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_LAYOUT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORV_LAYOUT_ASAN 1
#endif

#if defined(ORV_LAYOUT_ASAN)
// Graphviz frees little of what it allocates, and this program lives for one layout.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:malloc_fill_byte=0"; }
#else
// Graphviz does not check what its allocations return and crashes on a null pointer: within
// the address space limit, a failed allocation ends the program with a status of its own.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

namespace {
[[noreturn]] void out_of_memory() {
  static const char kText[] = "orv-mermaid-layout: out of memory\n";
  ssize_t ignored = write(STDERR_FILENO, kText, sizeof kText - 1);
  (void)ignored;
  _exit(orv_mermaid::kHelperOutOfMemory);
}
}  // namespace

void* malloc(std::size_t n) {
  void* p = __libc_malloc(n);
  if (!p && n) out_of_memory();
  return p;
}
void* calloc(std::size_t count, std::size_t n) {
  void* p = __libc_calloc(count, n);
  if (!p && count && n) out_of_memory();
  return p;
}
void* realloc(void* old, std::size_t n) {
  void* p = __libc_realloc(old, n);
  if (!p && n) out_of_memory();
  return p;
}
}
#endif

int main() {
#if !defined(ORV_LAYOUT_ASAN)
  // A graph that needs more memory than this fails here, not on the machine (the sanitizers
  // reserve far more address space than they use, so their builds run without the limit).
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(orv_mermaid::helper_memory_mib()) << 20;
  setrlimit(RLIMIT_AS, &limit);
#endif
  // Graphviz reads some blocks before writing them; zeroed blocks keep its output stable.
  mallopt(M_PERTURB, 0xff);
  std::string request;
  char buf[65536];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    if (n == 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  auto in = orv_mermaid::wire::decode_input(request);
  if (!in) {
    std::fprintf(stderr, "orv-mermaid-layout: %s\n", in.error().text().c_str());
    return 2;
  }
  std::string bytes = orv_mermaid::wire::encode_output(orv_mermaid::dot_layout(*in));
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  // Nothing is left to tidy: ending here also skips leak reports on what Graphviz keeps.
  _exit(0);
}
