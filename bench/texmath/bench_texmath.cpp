// Formulas per second for the gallery set and a harder set of real formulas, parse + layout + SVG,
// and the ratio to two peers in node on the same sets (one writing SVG, one HTML) when
// libs/orv-texmath/tools-dev is installed; every side is warmed for 3 s before it is timed.
#include <orv_texmath/texmath.hpp>

#include "bench_timing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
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

// One peer's formulas per second from its own timing loop in node, or nothing when it did not run.
std::optional<double> peer_rate(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return std::nullopt;
  char buf[256];
  std::string out;
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  const auto at = out.find("formulas per second: ");
  if (at == std::string::npos) return std::nullopt;
  return std::stod(out.substr(at + 21));
}

using orv_bench::median;

std::vector<std::string> read_formulas(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> formulas;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) formulas.push_back(line);
  return formulas;
}

// Both sides are warmed for at least this long before they are timed: the peers' JIT reaches its
// full speed only after a few seconds of work, and ours fills its glyph caches.
constexpr auto kWarmUp = std::chrono::seconds(3);

// One set of formulas: ours and each peer in turns, each rate the median of three.
void bench_set(const char* name, const std::string& list, const orv_texmath::Settings& s) {
  const auto formulas = read_formulas(list);
  if (formulas.empty()) {
    fmt::print(stderr, "bench-texmath: no formulas in {}\n", list);
    std::exit(1);
  }
  std::size_t bytes = 0, refused = 0;
  for (const auto& f : formulas) {
    auto r = orv_texmath::typeset(f, s);
    bytes += r ? r->svg.size() : 0;
    refused += !r;
  }
  using clock = std::chrono::steady_clock;
  auto run_for = [&](std::chrono::milliseconds span) {
    const auto start = clock::now();
    long n = 0;
    while (clock::now() - start < span) {
      for (const auto& f : formulas) {
        (void)orv_texmath::typeset(f, s);
        ++n;
      }
    }
    return n / std::chrono::duration<double>(clock::now() - start).count();
  };
  run_for(std::chrono::duration_cast<std::chrono::milliseconds>(kWarmUp));
  struct Peer {
    const char* name;
    std::string package;
    std::string command;
    const char* goal;
    std::vector<double> rates;
  };
  const std::string tools = std::string(ORV_TEXMATH_DIR) + "/tools-dev";
  std::vector<Peer> peers = {
      {"mathjax (SVG)", tools + "/node_modules/mathjax-full", fmt::format("node '{}/mathjax-svg.js' --bench '{}'", tools, list), "", {}},
      {"katex (HTML)", tools + "/node_modules/katex", fmt::format("node '{}/katex-bench.js' '{}'", tools, list), " (goal >= 5)", {}},
  };
  std::erase_if(peers, [](const Peer& p) { return !std::filesystem::exists(p.package); });
  // Ours and each peer take turns, so that a change of the machine's load falls on all of them.
  std::vector<double> ours;
  const int rounds = peers.empty() ? 1 : 3;
  for (int round = 0; round < rounds; ++round) {
    ours.push_back(run_for(std::chrono::milliseconds(1500)));
    for (Peer& p : peers)
      if (auto r = peer_rate(p.command)) p.rates.push_back(*r);
  }
  const double rate = median(ours);
  fmt::print("texmath, {} set: {:.1f} formulas per second ({} formulas, {} refused, {} bytes of SVG)\n", name, rate,
             formulas.size(), refused, bytes);
  if (peers.empty()) fmt::print("peers: not installed (scripts/install-deps --dev); no ratio\n");
  for (const Peer& p : peers) {
    if (p.rates.empty()) {
      fmt::print("peer {} in node, {} set: no measurement\n", p.name, name);
      continue;
    }
    const double peer = median(p.rates);
    fmt::print("peer {} in node, {} set: {:.1f} formulas per second; ratio texmath / peer: {:.2f}{}\n", p.name, name,
               peer, rate / peer, p.goal);
  }
}

int main() {
  const std::string dir = ORV_TEXMATH_DIR;
  orv_texmath::Settings s;
  s.display = true;
  s.font_size = 16;
  s.line_thickness = 0.62;
  // The gallery, one or two commands a formula, and a set of the formulas papers hold: matrices,
  // aligned equations, nested fractions and big operators with limits.
  bench_set("gallery", dir + "/tests/data/gallery.txt", s);
  bench_set("harder", std::string(ORV_BENCH_TEXMATH_DIR) + "/hard-formulas.txt", s);
  refusal(read_formulas(dir + "/tests/data/gallery.txt"), s);
  return 0;
}
