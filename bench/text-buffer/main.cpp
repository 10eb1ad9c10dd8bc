// Types characters at random places into a 10 MB text, once with one cursor and once with 100
// cursors, and times the code editor's buffer against the same splices on a plain std::string
// measured in the same run. Usage: bench-text-buffer [characters] (default 10000).
#include <orv_tavu_component/editor/selection.hpp>
#include <orv_tavu_component/editor/selection_edits.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

namespace ed = orv_tavu_component::editor;
using Clock = std::chrono::steady_clock;

constexpr std::size_t text_bytes = 10 * 1024 * 1024;

// Lines of indented words, some of them with two- and three-byte letters.
std::string make_text(std::mt19937_64& rng) {
  const std::vector<std::string> words{"let", "value", "return", "if", "else", "index", "caf\xC3\xA9",
                                       "\xCE\xB1\xCE\xB2", "\xE4\xB8\xAD\xE6\x96\x87", "(x)", "{", "}", "=", "+"};
  std::string t;
  t.reserve(text_bytes + 64);
  while (t.size() < text_bytes) {
    t.append(rng() % 4 * 2, ' ');
    for (std::size_t n = 3 + rng() % 8; n > 0; --n) {
      t += words[rng() % words.size()];
      t += ' ';
    }
    t += '\n';
  }
  return t;
}

bool on_boundary(const std::string& s, std::size_t at) {
  return at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
}

std::size_t random_boundary(const std::string& s, std::mt19937_64& rng) {
  std::size_t at = rng() % (s.size() + 1);
  while (!on_boundary(s, at)) --at;
  return at;
}

std::string typed_char(std::mt19937_64& rng) { return rng() % 40 == 0 ? "\n" : std::string(1, static_cast<char>('a' + rng() % 26)); }

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// One round of typing: one edit per cursor, as the editor builds it.
using Round = std::vector<ed::TextEdit>;

// Rounds of `cursors` random carets each, `total` characters in all; boundaries are found on a
// copy of the text that the rounds are applied to as they are made.
std::vector<Round> make_rounds(std::string text, std::size_t total, std::size_t cursors, std::mt19937_64& rng) {
  std::vector<Round> rounds;
  for (std::size_t typed = 0; typed < total; typed += cursors) {
    std::vector<ed::Selection> carets;
    for (std::size_t k = 0; k < cursors; ++k) carets.push_back(ed::Selection::caret(random_boundary(text, rng)));
    carets = ed::normalize_cursors(std::move(carets));
    Round round = ed::selection_edits(carets, typed_char(rng));
    std::vector<ed::TextEdit> sorted = round;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) text.insert(it->start, it->text);
    rounds.push_back(std::move(round));
  }
  return rounds;
}

struct Result {
  double plain_us_per_edit;
  double buffer_us_per_edit;
};

Result run(const std::string& base, const std::vector<Round>& rounds) {
  std::size_t edits = 0;
  for (const Round& r : rounds) edits += r.size();

  // The same splices on a plain string, from the last in text order to the first.
  std::string plain = base;
  std::vector<Round> sorted_rounds = rounds;
  for (Round& r : sorted_rounds) {
    std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  }
  auto t0 = Clock::now();
  for (const Round& r : sorted_rounds) {
    for (auto it = r.rbegin(); it != r.rend(); ++it) plain.replace(it->start, it->end - it->start, it->text);
  }
  auto plain_time = Clock::now() - t0;

  ed::TextBuffer buffer(base);
  auto t1 = Clock::now();
  for (const Round& r : rounds) ed::apply_edits(buffer, r);
  auto buffer_time = Clock::now() - t1;

  if (buffer.text() != plain) {
    fmt::print(stderr, "bench-text-buffer: the buffer and the plain string differ\n");
    std::exit(1);
  }
  return {micros(plain_time) / static_cast<double>(edits), micros(buffer_time) / static_cast<double>(edits)};
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t characters = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  if (characters == 0) {
    fmt::print(stderr, "usage: bench-text-buffer [characters > 0]\n");
    return 2;
  }
  std::mt19937_64 rng(20261215);
  std::string base = make_text(rng);
  fmt::print("text: {} bytes, {} lines; {} characters typed per case\n", base.size(),
             ed::TextBuffer::line_starts_of(base).size(), characters);
  bool met = true;
  for (std::size_t cursors : {std::size_t{1}, std::size_t{100}}) {
    std::vector<Round> rounds = make_rounds(base, characters, cursors, rng);
    Result r = run(base, rounds);
    const double ratio = r.buffer_us_per_edit / r.plain_us_per_edit;
    fmt::print("{:>3} cursor(s): plain string {:9.2f} us/edit, text buffer {:9.2f} us/edit, ratio {:.2f}\n", cursors,
               r.plain_us_per_edit, r.buffer_us_per_edit, ratio);
    // One keystroke is one round: a single splice, or one splice per cursor.
    const double keystroke_us = r.buffer_us_per_edit * static_cast<double>(cursors);
    if (cursors == 1) {
      const bool ok = keystroke_us < 1000.0;
      met = met && ok;
      fmt::print("    goal: a keystroke under 1000 us: {:.1f} us, {}\n", keystroke_us, ok ? "met" : "missed");
    } else {
      const bool ok = ratio < 1.5;
      met = met && ok;
      fmt::print("    goal: a {}-cursor keystroke ({:.1f} us) under 1.5 times the plain splices: {:.2f}, {}\n", cursors,
                 keystroke_us, ratio, ok ? "met" : "missed");
    }
  }
  fmt::print("{}\n", met ? "all goals met" : "a goal missed");
  return 0;
}
