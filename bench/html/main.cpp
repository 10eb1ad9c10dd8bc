// Writes a 10 MB Markdown document as an HTML body and times it against parsing the same text
// alone, both measured in this run: the ratio is the writer's cost over the parse it builds on.
// Usage: bench-html [megabytes] (default 10).
#include "bench_timing.hpp"

#include <orv_zivu/output/html.hpp>
#include <orv_zivu/output/plain.hpp>
#include <orv_zivu/output_parse.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One section of an ordinary document: a heading, prose with marks and links, a list, a table,
// code, a note and now and then a formula.
std::string section(std::mt19937_64& rng, size_t n) {
  static const std::vector<std::string> words{
      "the",      "writer",   "reads",  "every",  "block",   "**strong**", "*emphasis*", "`code`",
      "[a link](https://example.com/page)", "caf\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87", "~~gone~~", "text",
      "<u>under</u>", "&amp;", "a < b", ":smile:", "[ref][r]"};
  auto line = [&] {
    std::string s;
    for (size_t k = 6 + rng() % 14; k > 0; --k) {
      s += words[rng() % words.size()];
      s += ' ';
    }
    return s;
  };
  std::string out = fmt::format("## Section {}\n\n", n);
  for (int p = 0; p < 3; ++p) out += line() + "\n" + line() + "\n\n";
  out += fmt::format("- {}\n- [x] {}\n  - {}\n\n", line(), line(), line());
  out += fmt::format("| a | b |\n|:--|--:|\n| {} | {} |\n| x | y |\n\n", line(), line());
  out += "```cpp\nint main() { return 0; }\n```\n\n";
  out += fmt::format("A note[^n{}] and more.\n\n[^n{}]: {}\n\n", n, n, line());
  if (n % 50 == 0) out += "Inline $x^2 + y^2$ formula.\n\n";
  return out;
}

std::string document(size_t bytes) {
  std::mt19937_64 rng(42);
  std::string out = "# Benchmark\n\n[toc]\n\n[r]: https://example.com/ref\n\n";
  for (size_t n = 1; out.size() < bytes; ++n) out += section(rng, n);
  return out;
}

using orv_bench::millis;
using orv_bench::timed;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10;
  if (megabytes == 0) {
    fmt::print(stderr, "usage: bench-html [megabytes > 0]\n");
    return 2;
  }
  const std::string text = document(megabytes * 1024 * 1024);
  size_t html_bytes = 0, plain_bytes = 0;
  auto parse = [&] { (void)orv_zivu::parse_markdown_for_output(text); };
  auto write = [&] {
    auto out = orv_zivu::output::render_html(text, std::nullopt, orv_zivu::output::PictureMode::as_written());
    html_bytes = out ? out->html.size() : 0;
  };
  auto plain = [&] { plain_bytes = orv_zivu::output::export_plain(text).size(); };
  // A warm round first: fresh memory faults in slowly, and the formula fonts load once.
  parse();
  write();
  std::vector<double> parses, writes, plains;
  for (int round = 0; round < 3; ++round) {
    parses.push_back(timed(parse));
    writes.push_back(timed(write));
    plains.push_back(timed(plain));
  }
  const double p = median(parses), w = median(writes), t = median(plains);
  fmt::print("document {:.1f} MB, body {:.1f} MB, plain text {:.1f} MB\n", double(text.size()) / 1048576.0,
             double(html_bytes) / 1048576.0, double(plain_bytes) / 1048576.0);
  fmt::print("parse alone   {:8.1f} ms\n", p);
  fmt::print("html writer   {:8.1f} ms  ({:.2f} of the parse)\n", w, w / p);
  fmt::print("plain writer  {:8.1f} ms  ({:.2f} of the parse)\n", t, t / p);
  return 0;
}
