// bench-gui-text: a 10,000-line document (Latin prose with some Chinese and emoji) shaped and
// wrapped at 480 px through TextLayouts, once cold and once from the cache, and laid out by
// QTextLayout directly in the same run; prints the times and the ratios to QTextLayout.
#include <orv_gui/text.hpp>

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTextLayout>

#include <fmt/format.h>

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

  auto ours = [&](const char* what) {
    auto t = Clock::now();
    size_t lines = 0;
    for (const std::string& text : doc) {
      orv_gui::TextRun run{static_cast<uint32_t>(text.size()), font, std::nullopt};
      auto w = layouts.wrap(text, std::span(&run, 1), orv_gui::ShapeOptions{size, std::nullopt},
                            orv_gui::WrapOptions{width, 0, orv_gui::TextAlign::Left});
      if (!w) {
        fmt::print(stderr, "bench-gui-text: {}\n", w.error().text());
        std::exit(1);
      }
      lines += (*w)->line_count();
    }
    double s = seconds_since(t);
    fmt::print("{:<28} {:9.2f} ms  {} visual lines\n", what, s * 1e3, lines);
    return s;
  };

  auto direct = [&] {
    QScreen* screen = QGuiApplication::primaryScreen();
    double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    QFont qfont(QStringLiteral("DejaVu Sans"));
    qfont.setPointSizeF(size * 72.0 / dpi);
    qfont.setHintingPreference(QFont::PreferNoHinting);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    auto t = Clock::now();
    size_t lines = 0;
    for (const std::string& text : doc) {
      QTextLayout layout(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), qfont);
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
      }
      layout.endLayout();
      // What a caller needs of each line afterwards: the glyphs to paint.
      volatile auto runs = layout.glyphRuns().size();
      (void)runs;
    }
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
  return 0;
}
