// The engine's bounds: a formula too large to draw is refused while it is read, before the rest
// of it takes time and memory; macros never reserve more than their budget; running out of memory
// is an error of the formula; and messages quote at most a few words of what was typed.
#include <orv_texmath/texmath.hpp>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORV_ADDRESS_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ADDRESS_CHECKS 1
#endif
#endif

namespace {

using orv_texmath::Settings;
using orv_texmath::typeset;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

bool starts(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// Runs `body` in a child process whose address space may grow at most `room` bytes past this
// program's, so that a formula that takes more fails there instead of taking the machine; the
// child's exit code (97 when the engine let an exception out), or 128 + the signal that ended it.
int run_capped(std::size_t room, const std::function<int()>& body) {
  // Fonts and tables are loaded here, so the child spends its room on the formula alone.
  (void)typeset("\\left(\\frac{a}{b}\\right)^2_3 \\sqrt{x} \\text{a}", Settings{});
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::size_t pages = 0;
    { std::ifstream("/proc/self/statm") >> pages; }
    malloc_trim(0);
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + room;
    const rlimit limit{cap, cap};
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(99);
    int code = 97;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Child outcomes: 0 refused with the expected message, 1 drawn, 2 refused otherwise.
int refused_with(std::string_view tex, std::string_view prefix) {
  auto r = typeset(tex, Settings{});
  if (r) return 1;
  if (starts(r.error().message, prefix)) return 0;
  std::fprintf(stderr, "refused with: %s\n", r.error().message.substr(0, 200).c_str());
  return 2;
}

constexpr std::size_t kMiB = 1024 * 1024;

// Each a megabyte of source: a long line, a long word of text, deep groups, a tall matrix,
// verbatim text long and short, a diagram of empty places.
std::vector<std::string> megabyte_formulas() {
  return {repeat("x+", 500000),
          repeat("\\alpha ", 140000),
          repeat("{", 100) + repeat("x", 1000000) + repeat("}", 100),
          "\\begin{matrix}" + repeat("a&b\\\\", 120000) + "\\end{matrix}",
          "\\text{" + repeat("a", 1000000) + "}",
          repeat("\\sqrt{x}", 120000),
          "\\verb|" + repeat("v", 1000000) + "|",
          repeat("\\verb|a|", 125000),
          "\\begin{CD}" + repeat("@.", 500000) + "\\end{CD}"};
}

TEST(Limits, AHugeFormulaIsRefusedWhileItIsRead) {
  for (const std::string& tex : megabyte_formulas()) {
    // The parse alone refuses it, so nothing of it is laid out ...
    auto checked = orv_texmath::check(tex);
    ASSERT_TRUE(checked) << tex.substr(0, 40);
    EXPECT_TRUE(starts(checked->message, "the formula is too large to draw: ")) << checked->message.substr(0, 200);
    EXPECT_FALSE(checked->position);
    // ... and in well under 50 MB.
    EXPECT_EQ(run_capped(50 * kMiB, [&] { return refused_with(tex, "the formula is too large to draw: "); }), 0)
        << tex.substr(0, 40);
  }
}

TEST(Limits, AFormulaOfTooManyGlyphsIsRefusedWhileLaidOut) {
  // Few atoms, but each delimiter is an assembly of a few hundred glyphs, all drawn in one place.
  const std::string tex = repeat("\\mathllap{\\left(\\rule{1pt}{100em}\\right)}", 2000);
  EXPECT_FALSE(orv_texmath::check(tex));
  EXPECT_EQ(run_capped(50 * kMiB, [&] { return refused_with(tex, "the formula is too large to draw: more than"); }), 0);
}

TEST(Limits, LargeFormulasThatFitStillLayOut) {
  // A 60 by 60 matrix, and a small one of 90 by 90 near the atom budget: both fit the picture.
  const std::string matrix = "\\begin{matrix}" + repeat(repeat("x&", 59) + "x\\\\", 60) + "\\end{matrix}";
  const std::string small = "\\begin{smallmatrix}" + repeat(repeat("x&", 89) + "x\\\\", 90) + "\\end{smallmatrix}";
  for (const std::string* tex : {&matrix, &small}) {
    auto r = typeset(*tex, Settings{});
    EXPECT_TRUE(r) << tex->substr(0, 40) << ": " << (r ? "" : r.error().message);
  }
}

TEST(Limits, MacrosNeverReservePastTheirBudget) {
  const std::string budget = "macros expand to more than 20000 tokens";
  const std::vector<std::string> runaways = {
      "\\def\\a#1{\\a{#1#1}}\\a x",
      // One call whose expansion alone would be a hundred times the budget.
      "\\def\\b#1{" + repeat("#1", 100) + "}\\b{" + repeat("x", 19000) + "}",
      "\\newcommand{\\cc}[1]{#1#1#1#1#1#1#1#1}\\cc{\\cc{\\cc{\\cc{\\cc{xxxx}}}}}",
      // Bodies, arguments and defaults longer than any expansion may be, a megabyte each.
      "\\def\\d{" + repeat("x", 1000000) + "}\\d",
      "\\def\\e#1{}\\e{" + repeat("x", 1000000) + "}",
      "\\newcommand{\\f}[1][" + repeat("x", 1000000) + "]{#1}\\f",
      "\\newcommand{\\g}[1][x]{#1}\\g[" + repeat("x", 1000000) + "]",
  };
  for (const std::string& tex : runaways) {
    auto checked = orv_texmath::check(tex);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->message, budget);
    EXPECT_EQ(run_capped(64 * kMiB, [&] { return refused_with(tex, budget); }), 0) << tex.substr(0, 40);
  }
}

// A chain of macros each calling the one before twice: ten links make 1,024 copies through
// 2,047 calls, which lays out; fourteen make 32,767 calls, past the limit the message names.
std::string doubling_chain(int links) {
  std::string tex = "\\def\\ma{x}";
  for (int i = 1; i <= links; ++i) {
    const std::string prev = "\\m" + std::string(1, char('a' + i - 1)), cur = "\\m" + std::string(1, char('a' + i));
    tex += "\\def" + cur + "{" + prev + prev + "}";
  }
  return tex + "\\m" + std::string(1, char('a' + links));
}

TEST(Limits, FiniteExpansionsLayOutAndTheLimitReachedIsNamed) {
  auto thousand = typeset(doubling_chain(10), Settings{});
  ASSERT_TRUE(thousand) << thousand.error().message;
  EXPECT_GT(thousand->width, 1024 * 0.5);
  for (const std::string& tex : {doubling_chain(14), "\\def\\a#1{#1}" + repeat("\\a", 12000) + "x"}) {
    auto checked = orv_texmath::check(tex);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->message, "macros are called more than 10000 times");
  }
}

TEST(Limits, RunningOutOfMemoryIsAnErrorOfTheFormula) {
#if defined(ORV_ADDRESS_CHECKS)
  GTEST_SKIP() << "the address checker ends the program itself when memory runs out";
#else
  // No room to grow: the formula fails, and the program goes on to set the next one. It is
  // within the size limits and needs some 10 MB, more than earlier tests can leave free.
  std::string tex = "\\begin{matrix}";
  for (int row = 0; row < 100; ++row) tex += (row ? "\\\\" : "") + repeat("x", 140);
  tex += "\\end{matrix}";
  const int code = run_capped(kMiB, [&] {
    auto r = typeset(tex, Settings{});
    if (r) return 1;
    if (r.error().message != "not enough memory to set the formula") return 2;
    return typeset("x", Settings{}) ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
#endif
}

TEST(Limits, MessagesQuoteOnlyTheStartOfLongInput) {
  const std::string name = repeat("a", 100000);
  const std::string shown = repeat("a", 40) + "\u2026";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\color{" + name + "} x", "unknown colour \"" + shown + "\""},
      {"\\textcolor{" + name + "}{x}", "unknown colour \"" + shown + "\""},
      {"\\" + name, "unknown command \\" + shown},
      {"\\begin{" + name + "}x\\end{" + name + "}", "unknown environment \"" + shown + "\""},
      {"\\begin{matrix}x\\end{" + name + "}", "\\begin{matrix} ended by \\end{" + shown + "}"},
      {"\\rule{" + name + "}{1em}", "\"" + shown + "\" is not a length"},
      {"\\errmessage{" + name + "}", shown},
      {"\\color{" + repeat("\xC3\xA9", 50000) + "} x", "unknown colour \"" + repeat("\xC3\xA9", 40) + "\u2026\""},
  };
  for (const auto& [tex, message] : cases) {
    auto checked = orv_texmath::check(tex);
    ASSERT_TRUE(checked) << tex.substr(0, 40);
    EXPECT_EQ(checked->message, message);
  }
  auto colour = orv_texmath::check("\\color{" + repeat("a", 40) + "} x");
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->message, "unknown colour \"" + repeat("a", 40) + "\"");
}

}  // namespace
