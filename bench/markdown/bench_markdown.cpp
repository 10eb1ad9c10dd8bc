// Parse throughput of orv_markdown against libcmark-gfm (tree built, nothing rendered) on the
// same 10 MB mixed document, the 100 MB / 10 MB time ratio, and pathological inputs at two sizes.
#include <orv_markdown/dump.hpp>
#include <orv_markdown/parse.hpp>

#include <cmark-gfm.h>
#include <cmark-gfm/cmark-gfm-extension_api.h>

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

// Registers the table, strikethrough, autolink and task list extensions of libcmark-gfm.
extern "C" void cmark_gfm_core_extensions_ensure_registered(void);

namespace {

std::string mixed_document(size_t bytes) {
  std::string out;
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

}  // namespace

int main() {
  cmark_gfm_core_extensions_ensure_registered();
  const size_t mb = 1024 * 1024;
  std::string doc = mixed_document(10 * mb);
  // The first parse of each size runs on memory the process has not touched yet: the linearity
  // ratio compares those two, like with like; the speed comparison uses warm runs.
  double t_cold = seconds([&] { ours(doc); }, 1);
  double t_ours = seconds([&] { ours(doc); }, 3);
  double t_theirs = seconds([&] { theirs(doc); }, 3);
  fmt::print("markdown: 10 MB mixed: orv_markdown {:.1f} MB/s, cmark-gfm {:.1f} MB/s, speed ratio {:.2f} (goal >= 1)\n",
             10 / t_ours, 10 / t_theirs, t_theirs / t_ours);

  std::string big = mixed_document(100 * mb);
  double t_big = seconds([&] { ours(big); }, 1);
  big.clear();
  big.shrink_to_fit();
  fmt::print("markdown: 100 MB takes {:.2f} times the 10 MB time, first parses of each (goal <= 10); {:.2f} times "
             "the warm 10 MB time\n",
             t_big / t_cold, t_big / t_ours);
  std::fflush(stdout);

  struct Pathology {
    const char* name;
    std::string unit;
  };
  const Pathology cases[] = {{"\"[\"", "["},       {"\"*\"", "*"},           {"\"*a\"", "*a"},
                             {"\"_a*\"", "_a*"},   {"\"[a](\"", "[a]("},     {"\"<!--\"", "<!--"},
                             {"\"`\" runs", "`a``"}, {"\"> \" nesting", "> "}, {"\"- \" nesting", "- "},
                             {"\"![\"", "!["},     {"\"$\" runs", "$a$$"},   {"\"~\"", "~a"}};
  for (const Pathology& p : cases) {
    auto make = [&](size_t n) {
      std::string s;
      for (size_t i = 0; i < n; ++i) s += p.unit;
      return s + "x\n";
    };
    std::string small = make(5000), large = make(50000);
    double ts = seconds([&] { ours(small); }, 3), tl = seconds([&] { ours(large); }, 3);
    std::fflush(stdout);
    fmt::print("markdown: 50,000 {} takes {:.1f} times 5,000 (linear: about 10), {:.2f} ms\n", p.name, tl / ts,
               tl * 1000);
  }
  return 0;
}
