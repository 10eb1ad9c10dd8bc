// Any bytes through the formula engine: the first byte is odd for a display and even for an inline
// formula ("1" and "0" in the seeds), the rest is the TeX. The outcome is a failure or one closed
// SVG root of a bounded size, never a crash or a hang.
#include <orv_texmath/texmath.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

// Fontconfig keeps parts of the configuration it loads on first use for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  orv_texmath::Settings s;
  s.display = (data[0] & 1) != 0;
  const std::string_view tex(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool parses = !orv_texmath::check(tex, s.display);
  auto r = orv_texmath::typeset(tex, s);
  if (r) {
    const std::string& svg = r->svg;
    if (!parses || svg.rfind("<svg ", 0) != 0 || svg.size() < 6 || svg.compare(svg.size() - 6, 6, "</svg>") != 0)
      __builtin_trap();
    if (!(r->width <= 1000 && r->height + r->depth <= 1000)) __builtin_trap();
  }
  return 0;
}
