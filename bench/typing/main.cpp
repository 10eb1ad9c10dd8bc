// bench-typing: characters typed into the editor window as the program builds it (the root view
// over a desk, real text shaping, the offscreen platform, the pool on its own threads), from the
// key press to the painted frame, median and 90th percentile. Four rows: the visual mode with a
// block open in the middle of a 1 MB document, and the source mode at the middle of 1 MB and
// 10 MB (a 10 MB file stays in the source mode, so its visual row types where the editor puts
// it). A save of the document starts every few keys and runs while the typing goes on. Each key
// alternates with the plain baseline: the same character spliced into a string as long as the
// document, and a frame of the window's size with the visible lines drawn by QPainter. A fifth row
// types into the middle of a document of one 50 MB line, in the source mode, and a sixth into the
// middle of one 1 MB paragraph of short lines joined by single line feeds, in the visual mode.
// Two more type into the middle of one paragraph without line feeds, of 1 KB and of 1 MB, in the
// visual mode, and the second's keys are set against the first's: an edit should cost what it
// changes, not what the paragraph holds.
// A seventh row types at the middle of 1 MB in the source mode while a compile-like load runs on
// the same cores: twice as many processes as cores, each walking 96 MB of its own memory; the
// baseline's keys alternate with the editor's under the same load.
// Usage: bench-typing [keys per row] [row name part] (default 60, every row).
#include <orv_zivu/desk/harness.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_tavu_component/documents/model/markdown_document.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include "bench_document.hpp"
#include "bench_timing.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <fmt/format.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace model = orv_tavu_component::documents::model;
using orv_bench::Clock;

constexpr float window_w = 1100, window_h = 720;
constexpr int save_every = 15;

using orv_bench::millis;

struct Spread {
  double median = 0, p90 = 0;
};

Spread spread(const std::vector<double>& v) { return {orv_bench::quantile(v, 0.5), orv_bench::quantile(v, 0.9)}; }

// The plain baseline's state: the text as one string and the lines a window of this size shows.
// A line is drawn up to what a row of the window can hold; the caret's line start is kept, as a
// plain editor keeps its line index, since typed letters add no line.
struct Plain {
  std::string text;
  size_t caret = 0;
  QFont font{"DejaVu Sans"};
  size_t line_start = std::string::npos;

  double round(char c) {
    const auto t0 = Clock::now();
    text.insert(caret, 1, c);
    ++caret;
    QImage img(static_cast<int>(window_w), static_cast<int>(window_h), QImage::Format_RGBA8888_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    if (line_start == std::string::npos) {
      line_start = text.rfind('\n', caret);
      line_start = line_start == std::string::npos ? 0 : line_start + 1;
    }
    constexpr size_t row_bytes = 512;
    size_t at = line_start;
    for (int row = 0; row < 30 && at < text.size(); ++row) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      size_t drawn = std::min(end - at, row_bytes);
      while (drawn < end - at && (static_cast<unsigned char>(text[at + drawn]) & 0xC0) == 0x80) ++drawn;
      p.drawText(QPointF(40, 24.0 * (row + 1)), QString::fromUtf8(text.data() + at, static_cast<int>(drawn)));
      at = end + 1;
    }
    p.end();
    (void)img.convertToFormat(QImage::Format_RGBA8888).width();
    return millis(Clock::now() - t0);
  }
};

// Processes like a parallel C++ build's: busy on every core, each with memory of its own that it
// keeps writing, so the caches and the memory bus are shared with the editor too. Ended and
// reaped when the load goes out of scope.
class CompileLoad {
 public:
  CompileLoad() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The program itself again, started fresh: a child of a threaded process runs nothing but exec.
    char self[] = "/proc/self/exe";
    char role[] = "--compile-load";
    char* args[] = {self, role, nullptr};
    for (unsigned i = 0; i < 2 * cores; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::execv(self, args);
        ::_exit(127);
      }
      if (pid > 0) children_.push_back(pid);
    }
  }
  CompileLoad(const CompileLoad&) = delete;
  CompileLoad& operator=(const CompileLoad&) = delete;
  ~CompileLoad() {
    for (pid_t pid : children_) ::kill(pid, SIGKILL);
    for (pid_t pid : children_) ::waitpid(pid, nullptr, 0);
  }
  size_t processes() const { return children_.size(); }

  [[noreturn]] static void work() {
    constexpr size_t bytes = 96u << 20;
    std::vector<unsigned char> memory(bytes);
    unsigned x = static_cast<unsigned>(::getpid());
    for (;;) {
      for (size_t at = 0; at < bytes; at += 64) {
        x = x * 1664525u + 1013904223u;
        memory[at] = static_cast<unsigned char>(x);
        memory[(x >> 4) % bytes] += 1;
      }
    }
  }

 private:
  std::vector<pid_t> children_;
};

struct Row {
  std::string name;
  Spread editor, plain;
  Spread saving;  // the editor's keys typed while a save was in flight
  size_t saves = 0;
  double handled = 0, drawn = 0;  // medians of the key's handling and of the frame before its raster
  std::string note;
};

// Runs the pool and lets a little real time pass, drawing what changed, until `done` holds.
template <typename F>
bool run_until(orv_zivu::desk::DeskWindow& w, F&& done, double seconds = 120) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    w.cx.run_ready_foreground();
    w.cx.advance_clock(std::chrono::milliseconds(20));
    if (w.window->is_dirty()) w.window->draw();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

orv::Result<Row> type_into(const fs::path& folder, const std::string& text, bool visual, int keys, const std::string& name,
                           bool loaded) {
  Row row{name, {}, {}, {}, 0, 0, 0, {}};
  const fs::path file = folder / fmt::format("typing-{}.md", text.size());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

  orv_gui::TestAppContext cx(orv_gui::TestAppContext::Options{false, false});
  // A save of 50 MB or a git child on a loaded machine can take longer than the usual wait.
  cx.set_idle_timeout(std::chrono::minutes(2));
  orv::Result<Row> out = row;
  {
    orv_zivu::desk::DeskWindow w(cx);
    if (auto ready = w.prepare(true); !ready) return orv::fail(ready.error());
    if (auto opened = w.open(folder / fmt::format("app-{}-{}", visual, text.size()), {window_w, window_h}); !opened)
      return orv::fail(opened.error());
    w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.open_file(file.string(), *d.window, dc); });
    auto view = [&]() -> std::optional<orv_gui::Entity<orv_zivu::view::ZivuView>> {
      const auto* tab = w.state().active_tab();
      if (!tab) return std::nullopt;
      return orv_zivu::desk::tab_view(*tab);
    };
    auto document = [&] { return view()->read(cx.app()).document(); };
    if (!run_until(w, [&] { return view() && document().read(cx.app()).reading_current(cx.app()); }))
      return orv::fail(orv::ErrorKind::Other, "the document did not open");
    const bool large = text.size() > orv_zivu::view::kLargeText;
    const uint8_t mode = visual && !large ? orv_zivu::view::kVisual : orv_zivu::view::kSource;
    if (visual && large) row.note = "  (the editor keeps a file this large in the source mode)";
    w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.set_view_mode(mode, dc); });
    if (!run_until(w, [&] { return document().read(cx.app()).reading_current(cx.app()); }))
      return orv::fail(orv::ErrorKind::Other, "the document was not read");

    // The caret in the middle: a paragraph opened there in the visual mode, the source caret there
    // in the source mode.
    size_t middle = text.find("\nParagraph", text.size() / 2) + 1;
    middle = middle == 0 ? text.find(' ', text.size() / 2) : text.find(" with", middle);
    document().update(cx.app(), [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& c) {
      if (mode == orv_zivu::view::kVisual) {
        const auto& blocks = d.read->blocks;
        for (size_t i = 0; i < blocks.size(); ++i) {
          if (blocks[i].start <= middle && middle < blocks[i].end) {
            d.block_list->scroll_to({i, 0});
            d.open_block(true, i, model::target::Byte{middle}, c);
            break;
          }
        }
      } else {
        d.source.update(c, [&](orv_tavu_component::editor::CodeEditor& e, orv_tavu_component::editor::CodeEditor::Cx& ec) {
          e.select_range({middle, middle}, ec);
        });
      }
      d.focus_keys(c);
    });
    w.settle();
    if (mode == orv_zivu::view::kVisual && document().read(cx.app()).open.kind == model::OpenBlock::Nothing)
      return orv::fail(orv::ErrorKind::Other, "no block opened in the middle");

    orv_gui::SyntheticInput input(*w.window);
    Plain plain{text, middle, QFont("DejaVu Sans")};
    plain.font.setPixelSize(15);
    auto saving = [&] {
      const auto* tab = w.state().active_tab();
      return tab && tab->saving;
    };
    std::vector<double> editor, baseline, while_saving, handled, drawn;
    std::optional<CompileLoad> load;
    if (loaded) {
      load.emplace();
      row.note = fmt::format("  (under a load of {} processes of 96 MB each)", load->processes());
    }
    for (int i = -5; i < keys; ++i) {
      const char c = static_cast<char>('a' + (i + 26) % 26);
      if (i >= 0 && i % save_every == 0) {
        (void)input.key("secondary-s");
        w.cx.run_ready_foreground();
        if (w.window->is_dirty()) w.window->draw();
        ++row.saves;
      }
      const bool in_flight = saving();
      // The key press to its painted frame, then the release and whatever else the loop had.
      const auto t0 = Clock::now();
      (void)input.key_down(std::string(1, c));
      w.cx.run_ready_foreground();
      const auto t1 = Clock::now();
      if (w.window->is_dirty()) w.window->draw();
      const auto t2 = Clock::now();
      (void)w.window->render_image();
      const double took = millis(Clock::now() - t0);
      (void)input.key_up(std::string(1, c));
      w.cx.run_ready_foreground();
      if (w.window->is_dirty()) w.window->draw();
      const double plain_took = plain.round(c);
      if (i < 0) continue;  // the shaper's and the caches' warm-up
      editor.push_back(took);
      handled.push_back(millis(t1 - t0));
      drawn.push_back(millis(t2 - t1));
      baseline.push_back(plain_took);
      if (in_flight) while_saving.push_back(took);
    }
    load.reset();
    // The saves land and the typed text is on disk, as the last save took it.
    if (!run_until(w, [&] { return !saving() && cx.background_in_flight() == 0; }))
      return orv::fail(orv::ErrorKind::Other, "the save did not end");
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (saved.size() <= text.size()) return orv::fail(orv::ErrorKind::Other, "the typed text was not saved");
    row.editor = spread(editor);
    row.plain = spread(baseline);
    row.saving = spread(while_saving);
    row.handled = spread(handled).median;
    row.drawn = spread(drawn).median;
    out = row;
    cx.quit();
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--compile-load") CompileLoad::work();
  const int keys = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  const std::string only = argc > 2 ? argv[2] : "";
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char* filter = std::getenv("ORV_LOG");
  (void)orv::install_logger(orv::LogFilter::parse(filter ? filter : "error"), {orv::LogSink{2, false, nullptr}});
  int qargc = 1;
  char name[] = "bench-typing";
  char* qargv[] = {name, nullptr};
  QGuiApplication qapp(qargc, qargv);

  std::string scratch = (fs::temp_directory_path() / "bench-typing-XXXXXX").string();
  if (!::mkdtemp(scratch.data())) {
    std::fprintf(stderr, "bench-typing: no scratch folder\n");
    return 1;
  }
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } cleanup{scratch};

  const std::string one = orv_bench::sections_document(1 << 20, "# Notes\n\n"), ten = orv_bench::sections_document(10 << 20, "# Notes\n\n");
  // Marks, code, links and brackets all along one paragraph with no line break.
  std::string line;
  {
    constexpr std::string_view phrase = "Words of one long paragraph with *emphasis*, `code`, a [link](#there) and (brackets [inside]). ";
    line.reserve((50u << 20) + phrase.size());
    while (line.size() < (50u << 20)) line += phrase;
  }
  // One paragraph of about 24,000 lines: the visual mode draws it as one text that wraps.
  std::string paragraph;
  for (int i = 0; paragraph.size() < (1u << 20); ++i)
    paragraph += fmt::format("Line {} of a long document that goes on.\n", i);
  // One paragraph with no line feed at all, short and long: a single text that wraps.
  auto one_line = [](size_t bytes) {
    constexpr std::string_view words = "Words of one long paragraph with *emphasis*, `code`, a [link](#there) and (brackets). ";
    std::string out;
    while (out.size() < bytes) out += words;
    return out + "\n";
  };
  const std::string small_one_line = one_line(1u << 10), large_one_line = one_line(1u << 20);
  struct Case {
    const char* name;
    const std::string* text;
    bool visual;
    bool loaded = false;
  };
  const Case cases[] = {{"visual,  1 MB", &one, true},
                        {"source,  1 MB", &one, false},
                        {"visual, 10 MB", &ten, true},
                        {"source, 10 MB", &ten, false},
                        {"source, 50 MB line", &line, false},
                        {"visual,  1 MB paragraph", &paragraph, true},
                        {"visual,  1 KB one-line paragraph", &small_one_line, true},
                        {"visual,  1 MB one-line paragraph", &large_one_line, true},
                        {"source,  1 MB, compile load", &one, false, true}};
  std::printf("bench-typing: %d keys per row into the editor window (%.0fx%.0f), a save every %d keys\n", keys,
              window_w, window_h, save_every);
  int status = 0;
  std::optional<double> small_key, large_key;
  for (const Case& c : cases) {
    if (std::string(c.name).find(only) == std::string::npos) continue;
    auto row = type_into(scratch, *c.text, c.visual, keys, c.name, c.loaded);
    if (!row) {
      std::printf("  %s: %s\n", c.name, row.error().text().c_str());
      status = 1;
      continue;
    }
    std::printf("  %s key to painted frame: median %7.2f ms, p90 %7.2f ms; while saving median %7.2f ms%s\n", c.name,
                row->editor.median, row->editor.p90, row->saving.median, row->note.c_str());
    std::printf("  %s of which the key's handling: median %7.2f ms, the frame: median %7.2f ms, the raster the rest\n",
                "             ", row->handled, row->drawn);
    std::printf("  %s plain splice + QPainter: median %7.2f ms, p90 %7.2f ms\n", "             ", row->plain.median,
                row->plain.p90);
    std::printf("  %s ratio editor / plain: median %.1f, p90 %.1f (goal: median under 16 ms)\n", "             ",
                row->plain.median > 0 ? row->editor.median / row->plain.median : 0.0,
                row->plain.p90 > 0 ? row->editor.p90 / row->plain.p90 : 0.0);
    if (c.text == &small_one_line) small_key = row->editor.median;
    if (c.text == &large_one_line) large_key = row->editor.median;
  }
  if (small_key && large_key && *small_key > 0)
    std::printf("  a key in the 1 MB one-line paragraph / a key in the 1 KB one: median %.1f (goal: a small multiple)\n",
                *large_key / *small_key);
  return status;
}
