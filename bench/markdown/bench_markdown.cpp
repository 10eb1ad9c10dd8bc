// Parse throughput and peak memory of orv_markdown against libcmark-gfm (tree built, nothing
// rendered) on the same 10 MB mixed document, throughput on 10 MB of the CommonMark examples and
// on 100,000 link definitions with as many references, the 100 MB / 10 MB time ratio, nestings at
// 1,000 and 10,000 levels, and the pathological shapes of shapes.hpp at three sizes against
// cmark-gfm ("bench-markdown shapes" runs those alone).
#include "shapes.hpp"

#include <orv_markdown/dump.hpp>
#include <orv_markdown/parse.hpp>

#include <cmark-gfm.h>
#include <cmark-gfm/cmark-gfm-extension_api.h>

#include <fmt/core.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Registers the table, strikethrough, autolink and task list extensions of libcmark-gfm.
extern "C" void cmark_gfm_core_extensions_ensure_registered(void);

namespace {

std::string mixed_document(size_t bytes) {
  std::string out;
  out.reserve(bytes + 4096);  // one allocation: the memory figures start from the text alone
  for (size_t i = 0; out.size() < bytes; ++i) {
    out += fmt::format(
        "## Section {} with *emphasis* and `code`\n\n"
        "A paragraph with **strong text**, a [link](http://example.com/{}) and ~~struck~~ words,\n"
        "an autolink www.example.org/{} and an entity &amp; escape \\* in a second line.\n"
        "Chinese 中文文本 and emoji 😀 keep their bytes.[^n{}]\n\n"
        "> A quote with a list:\n> - item one\n> - [x] item two\n\n"
        "1. first\n2. second with <b>html</b>\n   continued\n\n"
        "| a | b | c |\n|:--|:-:|--:|\n| 1 | *2* | `3` |\n| x | y | z |\n\n"
        "```cpp\nint main() {{ return {}; }}\n```\n\n"
        "[^n{}]: A note with [ref][r{}].\n\n[r{}]: http://example.com/r \"Title\"\n\n---\n\n",
        i, i, i, i, i, i, i, i);
  }
  out.resize(bytes);
  return out;
}

// The CommonMark examples one after another, a blank line between two, until the text has
// `bytes`: every construct in all its odd corners, where the mixed document repeats one page.
// Empty when the examples are missing.
std::string varied_document(size_t bytes) {
  std::ifstream in(ORV_MD_SPEC_FILE, std::ios::binary);
  const std::string fence(32, '`');
  std::vector<std::string> examples;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(fence + " example", 0) != 0) continue;
    std::string md;
    while (std::getline(in, line) && line != "." && line != fence) {
      // The examples write tabs as arrows.
      for (size_t at; (at = line.find("\u2192")) != std::string::npos;) line = line.substr(0, at) + '\t' + line.substr(at + 3);
      (md += line) += '\n';
    }
    while (line != fence && std::getline(in, line)) {
    }
    examples.push_back(std::move(md));
  }
  std::string out;
  if (examples.empty()) return out;
  out.reserve(bytes + 4096);
  for (size_t i = 0; out.size() < bytes; ++i) (out += examples[i % examples.size()]) += "\n";
  out.resize(bytes);
  return out;
}

// `count` link definitions, then as many paragraphs each calling one of them, in another order.
std::string definitions_document(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += fmt::format("[label {}]: http://example.com/{} \"Title {}\"\n", i, i, i);
  out += "\n";
  for (size_t i = 0; i < count; ++i)
    out += fmt::format("A call of [the definition][label {}] in a paragraph.\n\n", (i * 7919) % count);
  return out;
}

double seconds(const std::function<void()>& f, int runs) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void ours(const std::string& text) {
  auto root = orv_markdown::parse(text, orv_markdown::full_options());
  if (!root) std::abort();
}

void theirs(const std::string& text) {
  cmark_parser* p = cmark_parser_new(CMARK_OPT_FOOTNOTES);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(p, e);
  cmark_parser_feed(p, text.data(), text.size());
  cmark_node* doc = cmark_parser_finish(p);
  cmark_node_free(doc);
  cmark_parser_free(p);
}

// The best of `runs` parses of each, the two taking turns so that both see the same machine.
struct Speeds {
  double ours = 1e30, theirs = 1e30;
};
Speeds compare(const std::string& text, int runs) {
  Speeds s;
  for (int r = 0; r < runs; ++r) {
    s.ours = std::min(s.ours, seconds([&] { ours(text); }, 1));
    s.theirs = std::min(s.theirs, seconds([&] { theirs(text); }, 1));
  }
  return s;
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), 0 when unreadable.
size_t status_bytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  return 0;
}

struct Memory {
  size_t text = 0;  // the process with the text made, before the parse
  size_t peak = 0;  // the highest the process reached while parsing
};

// The text a child measures: the mixed document, or the pathological shape of that name.
std::string peak_text(std::string_view shape, size_t bytes) {
  for (const orv_bench_md::Shape& sh : orv_bench_md::kShapes)
    if (shape == sh.name) return sh.make(bytes);
  return mixed_document(bytes);
}

// The child's side of measure_peak: makes the text, resets the peak where the kernel allows, parses
// and writes "text peak" to standard output.
int peak_child(std::string_view parser, std::string_view shape, size_t bytes) {
  std::string doc = peak_text(shape, bytes);
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  Memory m;
  m.text = status_bytes("VmRSS");
  (parser == "theirs" ? theirs : ours)(doc);
  m.peak = std::max(status_bytes("VmHWM"), m.text);
  fmt::print("{} {}\n", m.text, m.peak);
  return 0;
}

// Parses in a fresh process of this program, so that neither another parse nor the memory this
// process reached counts: a forked child would inherit this process's peak.
Memory measure_peak(const char* parser, size_t bytes, const char* shape = "mixed") {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    std::string size = std::to_string(bytes);
    execl("/proc/self/exe", "bench-markdown", "--peak", parser, shape, size.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string got;
  char buf[128];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Memory m;
  std::istringstream(got) >> m.text >> m.peak;
  return m;
}

double mib(size_t b) { return double(b) / (1024.0 * 1024.0); }

// How many nodes the text's tree holds, counted without recursion.
size_t tree_nodes(const std::string& text) {
  auto root = orv_markdown::parse(text, orv_markdown::full_options());
  if (!root) std::abort();
  size_t count = 0;
  std::vector<const orv_markdown::Node*> stack{&*root};
  while (!stack.empty()) {
    const orv_markdown::Node* n = stack.back();
    stack.pop_back();
    ++count;
    for (const orv_markdown::Node& c : n->children) stack.push_back(&c);
  }
  return count;
}

// Seconds a parse of text takes: the mean of as many parses as fill 30 ms.
double per_parse(void (*parse)(const std::string&), const std::string& text) {
  size_t n = 0;
  auto t0 = std::chrono::steady_clock::now();
  double elapsed = 0;
  do {
    parse(text);
    ++n;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  } while (elapsed < 0.03);
  return elapsed / double(n);
}

// Every pathological shape at 10 KB, 100 KB and 1 MB, each size timed for both parsers in turn,
// with the growth for ten times the text and that of the tree (a shape whose tree grows faster
// than its text cannot be parsed in time that grows only as the text); then the peak memory of
// the tables at 1 MB against cmark-gfm's on ordinary text of that size. A peer foretold to take
// over 5 s is not run.
void run_shapes(std::string_view only) {
  const size_t sizes[] = {10 * 1024, 100 * 1024, 1024 * 1024};
  double worst = 0;
  const char* worst_name = "";
  std::set<std::string> timed_at_1mb;  // shapes the peer was timed on at 1 MB
  for (const orv_bench_md::Shape& shape : orv_bench_md::kShapes) {
    if (std::string_view(shape.name).find(only) == std::string_view::npos) continue;
    double t_ours[3] = {1e30, 1e30, 1e30}, t_theirs[3] = {1e30, 1e30, 1e30};
    bool theirs_run[3] = {true, true, true};
    size_t nodes[3] = {1, 1, 1};
    for (size_t k = 0; k < 3; ++k) {
      std::string text = shape.make(sizes[k]);
      nodes[k] = tree_nodes(text);
      if (k > 0) {
        // The next size is foretold from the growth so far, or as for a square law at first.
        double growth = k >= 2 && theirs_run[k - 2] ? t_theirs[k - 1] / t_theirs[k - 2] : 100;
        theirs_run[k] = theirs_run[k - 1] && t_theirs[k - 1] * std::max(growth, 10.0) < 5;
      }
      for (int round = 0; round < 3; ++round) {
        t_ours[k] = std::min(t_ours[k], per_parse(ours, text));
        // A peer that takes seconds a parse is timed once.
        if (theirs_run[k] && (round == 0 || t_theirs[k] < 1)) t_theirs[k] = std::min(t_theirs[k], per_parse(theirs, text));
      }
    }
    if (theirs_run[2]) timed_at_1mb.insert(shape.name);
    double g1 = t_ours[1] / t_ours[0], g2 = t_ours[2] / t_ours[1];
    if (std::max(g1, g2) > worst) {
      worst = std::max(g1, g2);
      worst_name = shape.name;
    }
    auto peer = [&](size_t k) { return theirs_run[k] ? fmt::format("{:.2f}", t_theirs[k] * 1000) : std::string("-"); };
    auto peer_growth = [&](size_t k) {
      return theirs_run[k] && theirs_run[k - 1] ? fmt::format("{:.1f}", t_theirs[k] / t_theirs[k - 1]) : std::string("-");
    };
    fmt::print("markdown: shape {}: orv_markdown {:.2f} / {:.2f} / {:.2f} ms at 10 KB / 100 KB / 1 MB, grows {:.1f} "
               "and {:.1f} times for 10 times the text (goal <= 15); cmark-gfm {} / {} / {} ms, grows {} and {}; "
               "time ratio at 1 MB {}; the tree grows {:.1f} and {:.1f} times\n",
               shape.name, t_ours[0] * 1000, t_ours[1] * 1000, t_ours[2] * 1000, g1, g2, peer(0), peer(1), peer(2),
               peer_growth(1), peer_growth(2),
               theirs_run[2] ? fmt::format("{:.2f}", t_ours[2] / t_theirs[2]) : std::string("-"),
               double(nodes[1]) / double(nodes[0]), double(nodes[2]) / double(nodes[1]));
    std::fflush(stdout);
  }
  fmt::print("markdown: shapes: the steepest growth is {:.1f} times for 10 times the text ({}; goal <= 15)\n", worst,
             worst_name);
  const size_t mb = 1024 * 1024;
  Memory plain = measure_peak("theirs", mb);
  size_t plain_own = plain.peak - plain.text;
  for (const orv_bench_md::Shape& shape : orv_bench_md::kShapes) {
    std::string_view name = shape.name;
    if (name.find(only) == std::string_view::npos) continue;
    if (name.find("column") == std::string_view::npos && name.find("cells") == std::string_view::npos) continue;
    Memory m = measure_peak("ours", mb, shape.name);
    size_t own = m.peak - m.text;
    // A peer that was too slow at 1 MB to time needs too much memory there to measure.
    std::string peer = "not measured";
    if (timed_at_1mb.count(shape.name)) {
      Memory c = measure_peak("theirs", mb, shape.name);
      peer = fmt::format("{:.1f} MB", mib(c.peak - c.text));
    }
    fmt::print("markdown: shape {} at 1 MB: peak memory above the text orv_markdown {:.1f} MB, cmark-gfm {}; "
               "{:.2f} times cmark-gfm's {:.1f} MB for 1 MB of ordinary text\n",
               shape.name, mib(own), peer, plain_own ? double(own) / double(plain_own) : 0.0, mib(plain_own));
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  cmark_gfm_core_extensions_ensure_registered();
  if (argc == 5 && std::string_view(argv[1]) == "--peak") return peak_child(argv[2], argv[3], std::stoull(argv[4]));
  // "bench-markdown shapes [WORD]" runs the pathological shapes alone (those whose name holds WORD).
  if (argc > 1 && std::string_view(argv[1]) == "shapes") {
    run_shapes(argc > 2 ? argv[2] : "");
    return 0;
  }
  const size_t mb = 1024 * 1024;
  {
    // First, before this process has touched much memory of its own.
    Memory a = measure_peak("ours", 10 * mb), b = measure_peak("theirs", 10 * mb);
    size_t own_a = a.peak - a.text, own_b = b.peak - b.text;
    fmt::print("markdown: 10 MB mixed: peak memory orv_markdown {:.0f} MB, cmark-gfm {:.0f} MB, ratio {:.2f}; "
               "above the text: {:.0f} MB and {:.0f} MB, ratio {:.2f} (goal < 0.5)\n",
               mib(a.peak), mib(b.peak), b.peak ? double(a.peak) / double(b.peak) : 0.0, mib(own_a), mib(own_b),
               own_b ? double(own_a) / double(own_b) : 0.0);
    std::fflush(stdout);
  }
  std::string doc = mixed_document(10 * mb);
  // The first parse of each size runs on memory the process has not touched yet: the linearity
  // ratio compares those two, like with like; the speed comparison uses warm runs.
  double t_cold = seconds([&] { ours(doc); }, 1);
  Speeds mixed = compare(doc, 3);
  const double t_ours = mixed.ours;
  fmt::print("markdown: 10 MB mixed: orv_markdown {:.1f} MB/s, cmark-gfm {:.1f} MB/s, speed ratio {:.2f} (goal >= 1.5)\n",
             10 / mixed.ours, 10 / mixed.theirs, mixed.theirs / mixed.ours);
  if (std::string varied = varied_document(10 * mb); varied.empty()) {
    fmt::print("markdown: 10 MB varied: skipped, no CommonMark examples at {}\n", ORV_MD_SPEC_FILE);
  } else {
    Speeds v = compare(varied, 3);
    fmt::print("markdown: 10 MB varied (the CommonMark examples): orv_markdown {:.1f} MB/s, cmark-gfm {:.1f} MB/s, "
               "speed ratio {:.2f} (goal >= 1.5)\n",
               10 / v.ours, 10 / v.theirs, v.theirs / v.ours);
  }
  {
    std::string small = definitions_document(10000), large = definitions_document(100000);
    Speeds s = compare(small, 3), l = compare(large, 3);
    fmt::print("markdown: 100,000 definitions and references ({:.1f} MB): orv_markdown {:.1f} MB/s, cmark-gfm {:.1f} "
               "MB/s, speed ratio {:.2f}; {:.1f} times 10,000 (linear: {:.1f}, cmark-gfm {:.1f})\n",
               mib(large.size()), mib(large.size()) / l.ours, mib(large.size()) / l.theirs, l.theirs / l.ours,
               l.ours / s.ours, double(large.size()) / double(small.size()), l.theirs / s.theirs);
  }
  std::fflush(stdout);

  std::string big = mixed_document(100 * mb);
  double t_big = seconds([&] { ours(big); }, 1);
  big.clear();
  big.shrink_to_fit();
  fmt::print("markdown: 100 MB takes {:.2f} times the 10 MB time, first parses of each (goal <= 10); {:.2f} times "
             "the warm 10 MB time\n",
             t_big / t_cold, t_big / t_ours);
  std::fflush(stdout);

  run_shapes("");

  // Nesting depth: containers nested on one line, and lists nested by indentation, one level a
  // line (the text of n levels grows with n squared there, so linear means the text's ratio).
  struct Nesting {
    const char* name;
    std::string (*make)(size_t levels);
  };
  const Nesting nestings[] = {
      {"\"> \" on one line", [](size_t n) {
         std::string s;
         for (size_t i = 0; i < n; ++i) s += "> ";
         return s + "x\n";
       }},
      {"\"- \" on one line", [](size_t n) {
         std::string s;
         for (size_t i = 0; i < n; ++i) s += "- ";
         return s + "x\n";
       }},
      {"\"- \" by indentation", [](size_t n) {
         std::string s;
         for (size_t i = 0; i < n; ++i) s.append(2 * i, ' ') += "- x\n";
         return s;
       }},
  };
  for (const Nesting& p : nestings) {
    std::string small = p.make(1000);
    double ts = seconds([&] { ours(small); }, 3);
    std::string large = p.make(10000);
    double tl = seconds([&] { ours(large); }, 2);
    fmt::print("markdown: 10,000 levels of {} take {:.1f} times 1,000 (linear: about {:.0f}, the text's ratio), "
               "{:.2f} ms\n",
               p.name, tl / ts, double(large.size()) / double(small.size()), tl * 1000);
    std::fflush(stdout);
  }
  return 0;
}
