// Formulas per second for the gallery set, parse + layout + SVG, and the ratio to two peers in node
// on the same set (one writing SVG, one HTML) when libs/orv-texmath/tools-dev is installed.
#include <orv_texmath/texmath.hpp>

#include "bench_timing.hpp"

#include <fmt/format.h>

#include <algorithm>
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
  auto our_rate = [&] {
    const auto start = clock::now();
    long n = 0;
    while (clock::now() - start < std::chrono::milliseconds(1500)) {
      for (const auto& f : formulas) {
        auto r = orv_texmath::typeset(f, s);
        bytes += r ? r->svg.size() : 0;
        ++n;
      }
    }
    return n / std::chrono::duration<double>(clock::now() - start).count();
  };
  struct Peer {
    const char* name;
    std::string package;
    std::string command;
    const char* goal;
    std::vector<double> rates;
  };
  const std::string tools = dir + "/tools-dev";
  std::vector<Peer> peers = {
      {"mathjax (SVG)", tools + "/node_modules/mathjax-full", fmt::format("node '{}/mathjax-svg.js' --bench '{}'", tools, list), "", {}},
      {"katex (HTML)", tools + "/node_modules/katex", fmt::format("node '{}/katex-bench.js' '{}'", tools, list), " (goal >= 5)", {}},
  };
  std::erase_if(peers, [](const Peer& p) { return !std::filesystem::exists(p.package); });
  // Ours and each peer take turns, so that a change of the machine's load falls on all of them.
  std::vector<double> ours;
  const int rounds = peers.empty() ? 1 : 3;
  for (int round = 0; round < rounds; ++round) {
    ours.push_back(our_rate());
    for (Peer& p : peers)
      if (auto r = peer_rate(p.command)) p.rates.push_back(*r);
  }
  const double rate = median(ours);
  fmt::print("texmath: {:.1f} formulas per second ({} formulas, {} bytes of SVG)\n", rate, formulas.size(), bytes);
  refusal(formulas, s);
  if (peers.empty()) fmt::print("peers: not installed (scripts/install-deps --dev); no ratio\n");
  for (const Peer& p : peers) {
    if (p.rates.empty()) {
      fmt::print("peer {}: no measurement\n", p.name);
      continue;
    }
    const double peer = median(p.rates);
    fmt::print("peer {} in node: {:.1f} formulas per second; ratio texmath / peer: {:.2f}{}\n", p.name, peer, rate / peer,
               p.goal);
  }
  return 0;
}
