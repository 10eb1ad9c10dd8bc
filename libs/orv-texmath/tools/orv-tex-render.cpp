// orv-tex-render 'FORMULA' out.svg [--inline] [--size PX] [--colour RRGGBB]: writes the formula's SVG.
#include <orv_texmath/texmath.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    fmt::print(stderr, "usage: orv-tex-render 'FORMULA' out.svg [--inline] [--size PX] [--colour RRGGBB]\n");
    return 2;
  }
  orv_texmath::Settings s;
  s.display = true;
  s.font_size = 32;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--inline") s.display = false;
    else if (a == "--size" && i + 1 < argc) s.font_size = std::atof(argv[++i]);
    else if (a == "--colour" && i + 1 < argc) {
      // The hex number holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: FF8000
      // gives 255, 128 and 0, so 1.0, about 0.502 and 0.0.
      const unsigned long v = std::strtoul(argv[++i], nullptr, 16);
      s.red = float((v >> 16) & 0xFF) / 255.0f;
      s.green = float((v >> 8) & 0xFF) / 255.0f;
      s.blue = float(v & 0xFF) / 255.0f;
    } else {
      // A --size or --colour given last, with no value after it, fails its bounds test above and
      // is refused here too.
      fmt::print(stderr, "orv-tex-render: unknown option {}\n", a);
      return 2;
    }
  }
  // Set after the options because --size changes it: the default 32 gives about 1.23, and below
  // size 13 the floor of 0.5 takes over.
  s.line_thickness = std::max(s.font_size / 26, 0.5);
  auto r = orv_texmath::typeset(argv[1], s);
  if (!r) {
    if (r.error().position) fmt::print(stderr, "orv-tex-render: {} at {}\n", r.error().message, *r.error().position);
    else fmt::print(stderr, "orv-tex-render: {}\n", r.error().message);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << r->svg << '\n';
  if (!out) {
    fmt::print(stderr, "orv-tex-render: cannot write {}\n", argv[2]);
    return 1;
  }
  for (const auto& w : r->warnings) fmt::print(stderr, "orv-tex-render: {}\n", w);
  fmt::print("width {:.3f} em, height {:.3f} em, depth {:.3f} em\n", r->width, r->height, r->depth);
  return 0;
}
