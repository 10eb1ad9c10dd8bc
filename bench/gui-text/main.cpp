// bench-gui-text: a 10,000-line document (Latin prose with some Chinese and emoji) shaped and
// wrapped at 480 px through TextLayouts, once cold and once from the cache, and laid out by
// QTextLayout directly in the same run; then one paragraph of 100 KB and one of 1 MB wrapped
// through TextLayouts against the same bytes as paragraphs of about 200 bytes, alternating (Qt's
// own wrap of such a paragraph grows with its square), and the same for a 100 KB paragraph of
// Hebrew and one of Latin with Hebrew words, which the bidi rules may reorder; and a key typed
// into a word of 1 MB against one typed into a paragraph of 1 MB, alternating; prints the times
// and the ratios.
#include <orv_gui/text.hpp>

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTextLayout>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> document(size_t lines) {
  const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dogs", "while", "editors",
                         "render", "every", "visible", "line", "of", "Markdown", "text", "中文", "排版", "😀"};
  std::mt19937 rng(7);
  std::vector<std::string> out;
  out.reserve(lines);
  for (size_t i = 0; i < lines; ++i) {
    std::string line;
    size_t n = 6 + rng() % 24;
    for (size_t w = 0; w < n; ++w) {
      if (w) line += ' ';
      line += words[rng() % std::size(words)];
    }
    out.push_back(std::move(line));
  }
  return out;
}

// One paragraph of `bytes` bytes of the same words, without a line feed.
std::string paragraph(size_t bytes) {
  std::vector<std::string> lines = document(bytes / 40 + 1);
  std::string out;
  out.reserve(bytes + 200);
  for (const std::string& l : lines) {
    if (out.size() >= bytes) break;
    if (!out.empty()) out += ' ';
    out += l;
  }
  return out;
}

// One paragraph of `bytes` bytes of words drawn from `words`, without a line feed.
std::string paragraph_of(size_t bytes, const std::vector<std::string>& words) {
  std::mt19937 rng(11);
  std::string out;
  out.reserve(bytes + 64);
  while (out.size() < bytes) {
    if (!out.empty()) out += ' ';
    out += words[rng() % words.size()];
  }
  return out;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto made = orv_gui::platform_text_system();
  if (!made) {
    fmt::print(stderr, "bench-gui-text: {}\n", made.error().text());
    return 1;
  }
  orv_gui::TextLayouts layouts(**made);
  const float size = 16, width = 480;
  const std::vector<std::string> doc = document(10000);
  orv_gui::FontSpec font{"DejaVu Sans", 400, false};
  // One text in one face, wrapped to the bench's width; its visual lines.
  auto wrap = [&](const std::string& text) {
    orv_gui::TextRun run{static_cast<uint32_t>(text.size()), font, std::nullopt};
    auto w = layouts.wrap(text, std::span(&run, 1), orv_gui::ShapeOptions{size, std::nullopt},
                          orv_gui::WrapOptions{width, 0, orv_gui::TextAlign::Left});
    if (!w) {
      fmt::print(stderr, "bench-gui-text: {}\n", w.error().text());
      std::exit(1);
    }
    return (*w)->line_count();
  };

  auto ours = [&](const char* what) {
    auto t = Clock::now();
    size_t lines = 0;
    for (const std::string& text : doc) lines += wrap(text);
    double s = seconds_since(t);
    fmt::print("{:<28} {:9.2f} ms  {} visual lines\n", what, s * 1e3, lines);
    return s;
  };

  QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  QFont qfont(QStringLiteral("DejaVu Sans"));
  qfont.setPointSizeF(size * 72.0 / dpi);
  qfont.setHintingPreference(QFont::PreferNoHinting);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  // QTextLayout's own wrap of one text, with what a caller needs of each line afterwards: the
  // glyphs to paint.
  auto qt_lines = [&](const std::string& text) {
    QTextLayout layout(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), qfont);
    layout.setTextOption(option);
    layout.beginLayout();
    size_t lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++lines;
    }
    layout.endLayout();
    volatile auto runs = layout.glyphRuns().size();
    (void)runs;
    return lines;
  };

  auto direct = [&] {
    auto t = Clock::now();
    size_t lines = 0;
    for (const std::string& text : doc) lines += qt_lines(text);
    double s = seconds_since(t);
    fmt::print("{:<28} {:9.2f} ms  {} visual lines\n", "QTextLayout directly", s * 1e3, lines);
    return s;
  };

  double qt = direct();
  double cold = ours("text system, cold");
  double warm = ours("text system, from the cache");
  double qt_again = direct();
  double base = std::min(qt, qt_again);
  fmt::print("shaped lines: {} of {} calls\n", layouts.shaped_count(), 2 * doc.size());
  fmt::print("ratio cold / QTextLayout:   {:.2f}\n", cold / base);
  fmt::print("ratio cached / QTextLayout: {:.3f}\n", warm / base);

  // One long paragraph, shaped and wrapped from nothing each time, against the same text cut at
  // spaces into ordinary paragraphs, the two alternating over three rounds: a wrap that is linear
  // in the length keeps the ratio near one.
  const std::vector<std::string> hebrew{"שלום", "עולם", "זהו", "משפט", "ארוך", "בעברית", "עם", "מילים", "רבות,", "וגם", "נקודה."};
  std::vector<std::string> mixed{"the", "word", "means", "peace", "and", "world", "in", "a", "long", "sentence,", "12"};
  mixed.insert(mixed.end(), {"שלום", "עולם"});
  struct Long {
    const char* name;
    std::string text;
  };
  const Long longs[] = {{"Latin", paragraph(size_t{100} << 10)},
                        {"Latin", paragraph(size_t{1} << 20)},
                        {"Hebrew", paragraph_of(size_t{100} << 10, hebrew)},
                        {"mixed", paragraph_of(size_t{100} << 10, mixed)}};
  for (const Long& row : longs) {
    const std::string& text = row.text;
    const size_t bytes = text.size();
    std::vector<std::string> pieces;
    for (size_t at = 0; at < text.size();) {
      size_t cut = text.find(' ', std::min(text.size(), at + 200));
      if (cut == std::string::npos) cut = text.size();
      pieces.push_back(text.substr(at, cut - at));
      at = cut + 1;
    }
    std::vector<double> mine, theirs;
    size_t my_lines = 0;
    for (int round = 0; round < 3; ++round) {
      layouts.clear();
      auto t = Clock::now();
      for (const std::string& p : pieces) wrap(p);
      theirs.push_back(seconds_since(t));
      layouts.clear();
      t = Clock::now();
      my_lines = wrap(text);
      mine.push_back(seconds_since(t));
    }
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    fmt::print("{} paragraph of {:4} KB wrapped   {:9.2f} ms  {} visual lines\n", row.name, bytes >> 10, mine[1] * 1e3,
               my_lines);
    fmt::print("the same as {} paragraphs {:9.2f} ms\n", pieces.size(), theirs[1] * 1e3);
    fmt::print("ratio {} paragraph of {} KB / short paragraphs: {:.2f}\n", row.name, bytes >> 10, mine[1] / theirs[1]);
  }

  // A key typed into the middle of a word of 1 MB, against one typed into a paragraph of 1 MB of
  // words, each shaped and wrapped again from the frame before, alternating over five rounds: a
  // word cut into pieces as a paragraph is keeps the ratio near one.
  {
    std::mt19937 rng(7);
    std::string word;
    word.reserve(size_t{1} << 20);
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";
    while (word.size() < (size_t{1} << 20)) word += letters[rng() % 64];
    std::string prose = paragraph(size_t{1} << 20);
    layouts.clear();
    auto t = Clock::now();
    wrap(word);
    const double word_open = seconds_since(t);
    t = Clock::now();
    wrap(prose);
    const double prose_open = seconds_since(t);
    std::vector<double> in_word, in_prose;
    for (int round = 0; round < 5; ++round) {
      for (std::string* text : {&word, &prose}) {
        text->insert(text->begin() + static_cast<std::ptrdiff_t>(text->size() / 2) + round, 'k');
        layouts.end_frame();
        t = Clock::now();
        wrap(*text);
        (text == &word ? in_word : in_prose).push_back(seconds_since(t));
        wrap(text == &word ? prose : word);  // both stay in use, as two paragraphs on screen
      }
    }
    std::sort(in_word.begin(), in_word.end());
    std::sort(in_prose.begin(), in_prose.end());
    fmt::print("word of 1 MB opened           {:9.2f} ms, paragraph of 1 MB {:9.2f} ms\n", word_open * 1e3, prose_open * 1e3);
    fmt::print("key typed in a 1 MB word      {:9.2f} ms\n", in_word[2] * 1e3);
    fmt::print("key typed in a 1 MB paragraph {:9.2f} ms\n", in_prose[2] * 1e3);
    fmt::print("ratio key in word / key in paragraph: {:.2f}\n", in_word[2] / in_prose[2]);
  }
  return 0;
}
