// Time to SVG for a 200-node flowchart, a 100-message sequence diagram and a state diagram of 20
// composite states (each laid out apart: one more run of the layout helper each), ours against
// the reference command-line tool on the same inputs (when installed with scripts/install-deps --dev).
// Then long labels: wrapping 1 MB of words against 100 KB (linear is 10x), and a 1 MB label,
// which is refused, against a two-node flowchart.
#include <orv_mermaid/canvas.hpp>
#include <orv_mermaid/render.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string flowchart() {
  std::string s = "flowchart TD\n";
  // A tree with cross links: 200 nodes, labels of a few words, some shapes.
  for (int i = 1; i < 200; ++i) {
    // Three children to a node: 1 to 3 hang from n0, 4 to 6 from n1, and 199 from n66. The parent
    // number is smaller than i, so these links form no cycle.
    int parent = (i - 1) / 3;
    // 7 is tested before 5, so node 35 gets braces. The closing choice must test in the same
    // order, or the brackets would not pair.
    const char* open = i % 7 == 0 ? "{" : i % 5 == 0 ? "(" : "[";
    const char* close = i % 7 == 0 ? "}" : i % 5 == 0 ? ")" : "]";
    s += fmt::format("    n{} --> n{}{}Step {} of the plan{}\n", parent, i, open, i, close);
    // 18 dotted links lead back up to node i / 2, as from 11 to 5, on top of the 199 tree links.
    // They close cycles or cross branches, which a plain tree would not ask of the layout.
    if (i % 11 == 0) s += fmt::format("    n{} -.->|back| n{}\n", i, i / 2);
  }
  return s;
}

std::string sequence() {
  std::string s = "sequenceDiagram\n    autonumber\n";
  const char* who[] = {"Client", "Gateway", "Service", "Cache", "Database"};
  for (int i = 0; i < 100; ++i) {
    int a = i % 5, b = (i * 3 + 1) % 5;
    // Sender and receiver coincide when i % 5 is 2 (i = 2 gives 2 and 7 % 5 = 2); moving the
    // receiver one on, here to 3, keeps every message between two participants.
    if (a == b) b = (b + 1) % 5;
    s += fmt::format("    {}{}{}: message number {}\n", who[a], i % 2 ? "-->>" : "->>", who[b], i);
    // Five notes, at 10, 30, 50, 70 and 90, come in addition to the 100 messages. Each i is a
    // multiple of 5, so they all span Client and Gateway.
    if (i % 20 == 10) s += fmt::format("    Note over {},{}: checkpoint {}\n", who[a], who[b], i);
  }
  return s;
}

std::string composite_states() {
  std::string s = "stateDiagram-v2\n    [*] --> C0\n";
  for (int i = 0; i < 20; ++i) {
    // Doubled braces print as single ones. The state names carry the number i, so that no two
    // composites share an inner state; the direction alternates between them.
    s += fmt::format("    state C{} {{\n        direction {}\n        [*] --> a{}\n        a{} --> b{} : go\n        b{} --> c{}\n    }}\n", i,
                     i % 2 ? "LR" : "TB", i, i, i, i, i);
    // C0 is entered from the start marker, so the chain of links begins with the second composite.
    if (i > 0) s += fmt::format("    C{} --> C{} : next\n", i - 1, i);
  }
  return s;
}

// Gives the median of `runs` full renders, which must be at least 1; with 5 it is the third
// fastest. A failed render ends the program, since its time would mean nothing.
double ours_ms(const std::string& src, const orv_mermaid::FontDatabase& fonts, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    auto svg = orv_mermaid::render_svg(src, orv_mermaid::light_theme(), fonts);
    auto t1 = Clock::now();
    if (!svg) {
      fmt::print(stderr, "bench-mermaid: {}\n", svg.error().text());
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// One call of the reference tool (it starts a browser each time), or a negative value.
double reference_ms(const std::string& src, const fs::path& dir, const std::string& name) {
  fs::path mmdc = fs::path(ORV_MERMAID_TOOLS_DEV) / "node_modules/.bin/mmdc";
  const char* env = std::getenv("PUPPETEER_EXECUTABLE_PATH");
  std::string browser = env ? env : "/usr/bin/chromium";
  std::error_code ec;
  // The error_code overloads turn a path that cannot be checked into "not there" instead of an
  // exception, and the caller takes the negative value as no reference time.
  if (!fs::exists(mmdc, ec) || !fs::exists(browser, ec)) return -1;
  fs::path in = dir / (name + ".mmd"), out = dir / (name + ".svg"), cfg = dir / "puppeteer.json";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the tool reads it. The same holds for the configuration below.
  std::ofstream(in) << src;
  std::ofstream(cfg) << fmt::format("{{\"executablePath\": \"{}\", \"args\": [\"--no-sandbox\", \"--disable-gpu\"]}}\n", browser);
  std::string cmd = fmt::format("PUPPETEER_EXECUTABLE_PATH='{}' '{}' -q -p '{}' -i '{}' -o '{}' >/dev/null 2>&1", browser, mmdc.string(),
                                cfg.string(), in.string(), out.string());
  // The time covers the shell, the tool and its browser, not the writing of the input files.
  auto t0 = Clock::now();
  int rc = std::system(cmd.c_str());
  auto t1 = Clock::now();
  if (rc != 0) return -1;
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

std::string words(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "lorem **ipsum** dolor sit amet ";
  // Cuts the last phrase so the length is exactly n. The text is plain ASCII, so the cut cannot
  // split a character, though it may split a word or a bold marker.
  s.resize(n);
  return s;
}

double wrap_ms(const std::string& text, const orv_mermaid::FontDatabase& fonts) {
  // The measurer and canvas are built anew for each call and before the clock starts, so only the
  // wrapping is timed.
  orv_mermaid::TextMeasurer measure(fonts, "sans-serif");
  orv_mermaid::Theme theme = orv_mermaid::light_theme();
  orv_mermaid::Canvas canvas(theme, measure);
  auto t0 = Clock::now();
  std::string out = canvas.wrap(text, 200);
  auto t1 = Clock::now();
  // Output shorter than the input means that text was lost, and such a run must not count as a
  // time.
  if (out.size() < text.size()) std::exit(1);
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Medians of runs taken in turn, so both sides see the same machine.
std::pair<double, double> alternate(int runs, const std::function<double()>& a, const std::function<double()>& b) {
  std::vector<double> ta, tb;
  for (int i = 0; i < runs; ++i) {
    ta.push_back(a());
    tb.push_back(b());
  }
  std::sort(ta.begin(), ta.end());
  std::sort(tb.begin(), tb.end());
  // Each side is sorted by itself, so the two medians may come from different rounds. `runs` must
  // be at least 1.
  return {ta[ta.size() / 2], tb[tb.size() / 2]};
}

// Unlike ours_ms, this takes one run and accepts an error, because the time to refuse a label is
// itself one of the results wanted.
double render_ms(const std::string& src, const orv_mermaid::FontDatabase& fonts) {
  auto t0 = Clock::now();
  auto svg = orv_mermaid::render_svg(src, orv_mermaid::light_theme(), fonts);
  auto t1 = Clock::now();
  (void)svg;
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void long_labels(const orv_mermaid::FontDatabase& fonts) {
  // 1,048,576 bytes against 102,400, so strictly linear wrapping would give a ratio near 10.24.
  std::string big = words(1 << 20), small = words(100 << 10);
  auto [t_big, t_small] = alternate(3, [&] { return wrap_ms(big, fonts); }, [&] { return wrap_ms(small, fonts); });
  fmt::print("label-wrap-1mb: {:.1f} ms, 100 KB {:.1f} ms, ratio {:.3g} for 10x the text (linear is 10)\n", t_big, t_small,
             t_big / t_small);
  // The same big text goes into a quoted node label, while the plain chart has the same two nodes
  // and link without it.
  std::string refused = "graph TD\n  A[\"" + big + "\"] --> B\n", plain = "graph TD\n  A --> B\n";
  auto [t_refused, t_plain] = alternate(3, [&] { return render_ms(refused, fonts); }, [&] { return render_ms(plain, fonts); });
  fmt::print("label-1mb-refused: {:.1f} ms, two-node flowchart {:.1f} ms, ratio {:.3g}\n", t_refused, t_plain, t_refused / t_plain);
}

}  // namespace

int main() {
  orv_mermaid::FontDatabase fonts;
  // Loaded once and shared by every case, so no measured time includes the search for system
  // fonts.
  fonts.load_system_fonts();
  fs::path dir = fs::temp_directory_path() / "bench-mermaid";
  fs::create_directories(dir);
  struct Case {
    const char* name;
    std::string src;
  } cases[] = {{"flowchart-200-nodes", flowchart()}, {"sequence-100-messages", sequence()}, {"state-20-composites", composite_states()}};
  for (const Case& c : cases) {
    double ours = ours_ms(c.src, fonts, 5);
    double ref = reference_ms(c.src, dir, c.name);
    // Without a reference time there is no ratio to print, but our own time is still reported.
    if (ref < 0) {
      fmt::print("{}: ours {:.1f} ms; reference tool not installed (scripts/install-deps --dev)\n", c.name, ours);
    } else {
      fmt::print("{}: ours {:.1f} ms, reference {:.1f} ms, ratio ours/reference {:.4g} (the reference starts a browser each time)\n", c.name, ours, ref, ours / ref);
    }
  }
  // Only the reference runs use the folder; the label cases that follow work in memory.
  fs::remove_all(dir);
  long_labels(fonts);
  return 0;
}
