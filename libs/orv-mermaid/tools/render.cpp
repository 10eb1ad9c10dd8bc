// orv-mermaid-render FILE.mmd OUT.svg [--dark]: draws one diagram with the installed fonts.
#include <orv_mermaid/render.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// Returns 2 for bad arguments and 1 when reading, rendering or writing fails, with the reason on
// stderr.
int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--dark")) {
    fmt::print(stderr, "usage: orv-mermaid-render FILE.mmd OUT.svg [--dark]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fmt::print(stderr, "{}: cannot be read\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  orv_mermaid::FontDatabase fonts;
  fonts.load_system_fonts();
  // A fourth argument can only be "--dark" here, since the check at the top rejects anything else.
  orv_mermaid::Theme theme = argc == 4 ? orv_mermaid::dark_theme() : orv_mermaid::light_theme();
  auto svg = orv_mermaid::render_svg(text.str(), theme, fonts);
  if (!svg) {
    fmt::print(stderr, "{}: {}\n", argv[1], svg.error().text());
    return 1;
  }
  // Opened only after rendering succeeded, so a bad diagram leaves an existing OUT.svg as it was.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << *svg;
  // The flush brings out late write errors; a failed open is caught here too.
  if (!out.flush()) {
    fmt::print(stderr, "{}: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
