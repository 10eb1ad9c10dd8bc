// Merges two copies of a 10 MB text, each with its own scattered line edits, and times it
// against the line difference of the base and one copy alone, measured in the same run.
// Usage: bench-merge [edits per side] (default 1000).
#include "bench_timing.hpp"

#include <orv_tavu_component/git/line_diff.hpp>
#include <orv_tavu_component/git/merge.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t text_bytes = 10 * 1024 * 1024;

std::string random_line(std::mt19937_64& rng) {
  static const std::vector<std::string> words{"the", "merge", "of", "lines", "text", "caf\xC3\xA9", "\xCE\xB1\xCE\xB2",
                                              "\xE4\xB8\xAD\xE6\x96\x87", "-", "*", "#", "value", "[link](x)", "`code`"};
  std::string line;
  for (std::size_t n = 4 + rng() % 10; n > 0; --n) {
    line += words[rng() % words.size()];
    line += ' ';
  }
  line += '\n';
  return line;
}

std::vector<std::string> make_lines(std::mt19937_64& rng) {
  std::vector<std::string> lines;
  std::size_t size = 0;
  while (size < text_bytes) {
    lines.push_back(rng() % 8 == 0 ? std::string("\n") : random_line(rng));
    size += lines.back().size();
  }
  return lines;
}

// A copy with `edits` lines replaced, removed or added at random places.
std::string edited(std::vector<std::string> lines, std::size_t edits, std::mt19937_64& rng) {
  for (std::size_t k = 0; k < edits; ++k) {
    std::size_t at = rng() % lines.size();
    switch (rng() % 3) {
      case 0: lines[at] = random_line(rng); break;
      case 1: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at)); break;
      default: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), random_line(rng));
    }
  }
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

using orv_bench::millis;
using orv_bench::timed;

}  // namespace

int main(int argc, char** argv) {
  std::size_t edits = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000;
  if (edits == 0) {
    fmt::print(stderr, "usage: bench-merge [edits per side > 0]\n");
    return 2;
  }
  std::mt19937_64 rng(20261216);
  std::vector<std::string> lines = make_lines(rng);
  const std::string base = joined(lines);
  const std::string ours = edited(lines, edits, rng);
  const std::string theirs = edited(lines, edits, rng);
  fmt::print("base: {} bytes, {} lines; {} edits on each side\n", base.size(), lines.size(), edits);

  std::size_t hunks = 0, regions = 0, conflicts = 0, merged_bytes = 0;
  auto diff_once = [&] { hunks = orv_tavu_component::git::diff_lines(orv_tavu_component::git::cut_lines(base), orv_tavu_component::git::cut_lines(ours)).size(); };
  auto merge_once = [&] {
    auto r = orv_tavu_component::git::merge_three_way(base, ours, theirs);
    auto m = orv_tavu_component::git::merged_text(r, {});
    regions = r.size(), conflicts = m.open_conflicts, merged_bytes = m.text.size();
  };
  // One untimed round faults the memory in; then the cases take turns, so that a busy moment
  // of the machine falls on all of them alike, and each keeps its best time.
  diff_once(), merge_once();
  double diff_ms = 1e300, merge_ms = 1e300;
  for (int round = 0; round < 5; ++round) {
    diff_ms = std::min(diff_ms, timed(diff_once));
    merge_ms = std::min(merge_ms, timed(merge_once));
  }

  // The regions must hold all three texts line for line: a wrong merge is no result to time.
  auto all = orv_tavu_component::git::merge_three_way(base, ours, theirs);
  std::string b, o, t;
  for (const auto& r : all) {
    for (const auto& l : r.base) b += l;
    for (const auto& l : r.ours) o += l;
    for (const auto& l : r.theirs) t += l;
  }
  if (b != base || o != ours || t != theirs) {
    fmt::print(stderr, "bench-merge: the regions do not hold the three texts\n");
    return 1;
  }

  fmt::print("line difference (base, ours): {:.1f} ms, {} hunks\n", diff_ms, hunks);
  fmt::print("merge_three_way + merged_text: {:.1f} ms, {} regions, {} open conflicts, {} bytes\n", merge_ms, regions, conflicts,
             merged_bytes);
  fmt::print("ratio merge / line difference: {:.2f}\n", merge_ms / diff_ms);
  return 0;
}
