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
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Graphviz frees little of what it allocates, and this program lives for one layout.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:malloc_fill_byte=0"; }
#endif

int main() {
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
