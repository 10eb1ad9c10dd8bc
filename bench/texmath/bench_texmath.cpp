// Formulas per second for the gallery set, parse + layout + SVG, and the ratio to the peer's SVG
// output of the same set in node when libs/orv-texmath/tools-dev is installed.
#include <orv_texmath/texmath.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A megabyte of formula is refused while it is read: the time of that refusal against the time
// of setting the whole gallery once, the two measured in turn.
void refusal(const std::vector<std::string>& gallery, const orv_texmath::Settings& s) {
  std::string huge;
  while (huge.size() < 1000000) huge += "x+";
  using clock = std::chrono::steady_clock;
  double refused = 0, set = 0;
  const int rounds = 20;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = clock::now();
    for (const auto& f : gallery) (void)orv_texmath::typeset(f, s);
    auto t1 = clock::now();
    if (orv_texmath::typeset(huge, s)) fmt::print("texmath: the 1 MB formula was drawn\n");
    auto t2 = clock::now();
    set += std::chrono::duration<double>(t1 - t0).count();
    refused += std::chrono::duration<double>(t2 - t1).count();
  }
  fmt::print("texmath: a 1 MB formula is refused in {:.1f} ms, {:.2f} times one pass of the gallery\n",
             refused / rounds * 1000, refused / set);
}

int main() {
  const std::string dir = ORV_TEXMATH_DIR;
  const std::string list = dir + "/tests/data/gallery.txt";
  std::ifstream in(list);
  std::vector<std::string> formulas;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) formulas.push_back(line);
  if (formulas.empty()) {
    fmt::print(stderr, "bench-texmath: no formulas in {}\n", list);
    return 1;
  }
  orv_texmath::Settings s;
  s.display = true;
  s.font_size = 16;
  s.line_thickness = 0.62;
  std::size_t bytes = 0;
  for (const auto& f : formulas) bytes += orv_texmath::typeset(f, s).value_or(orv_texmath::Layout{}).svg.size();
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  long n = 0;
  while (clock::now() - start < std::chrono::milliseconds(1500)) {
    for (const auto& f : formulas) {
      auto r = orv_texmath::typeset(f, s);
      bytes += r ? r->svg.size() : 0;
      ++n;
    }
  }
  const double secs = std::chrono::duration<double>(clock::now() - start).count();
  const double ours = n / secs;
  fmt::print("texmath: {:.1f} formulas per second ({} formulas, {} bytes of SVG)\n", ours, formulas.size(), bytes);
  refusal(formulas, s);
  const std::string tool = dir + "/tools-dev/mathjax-svg.js";
  if (!std::filesystem::exists(dir + "/tools-dev/node_modules/mathjax-full")) {
    fmt::print("peer: not installed (scripts/install-deps --dev); no ratio\n");
    return 0;
  }
  const std::string cmd = fmt::format("node '{}' --bench '{}'", tool, list);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  char buf[256];
  std::string out;
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  const auto at = out.find("formulas per second: ");
  if (at == std::string::npos) {
    fmt::print("peer: no measurement ({})\n", out);
    return 0;
  }
  const double peer = std::stod(out.substr(at + 21));
  fmt::print("peer (node): {:.1f} formulas per second\n", peer);
  fmt::print("ratio texmath / peer: {:.2f}\n", ours / peer);
  return 0;
}
