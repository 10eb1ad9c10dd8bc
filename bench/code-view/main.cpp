// bench-code-view: the time from one typed character to the painted frame in a 10 MB Markdown text
// (the key through the window's dispatcher and the editor's input handler, the edit, the view's
// caches and rows, layout, paint and the raster image), median and 99th percentile, against the
// same character spliced into a plain string and the same visible lines drawn with QPainter into
// an image of the same size, in the same run, the two alternating; then the same in 1 MB of long
// paragraphs, each one line that the view wraps onto several rows.
// Usage: bench-code-view [keystrokes] (default 200).
// Runs on the offscreen platform with the CPU renderer.
#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/documents/markdown/highlight.hpp>
#include <orv_tavu_component/editor/code_editor.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/scene.hpp>
#include <orv_gui/window.hpp>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

namespace ed = orv_tavu_component::editor;
using WallClock = std::chrono::steady_clock;

constexpr std::size_t text_bytes = 10 * 1024 * 1024;
constexpr float window_w = 1100, window_h = 720;
constexpr const char* code_font = "DejaVu Sans Mono";

// Sections of headings, paragraphs, nested lists and quotes, as a long Markdown file has them;
// `wrapped`: 1 MB whose paragraphs are lines of a hundred words.
std::string make_text(bool wrapped) {
  std::mt19937_64 rng(7);
  const std::vector<std::string> words{"the", "editor", "keeps", "every", "line", "of", "**text**", "in", "one", "buffer",
                                       "while", "`folds`", "hide", "nested", "items", "caf\xC3\xA9", "[link](x)"};
  auto sentence = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += words[rng() % words.size()] + ' ';
    return s;
  };
  std::string t;
  const std::size_t bytes = wrapped ? text_bytes / 10 : text_bytes;
  t.reserve(bytes + 1024);
  for (int section = 1; t.size() < bytes; ++section) {
    t += fmt::format("## Section {}\n\n{}\n\n- {}\n    - {}\n        - {}\n- {}\n\n> {}\n\n", section, sentence(wrapped ? 100 : 14),
                     sentence(5), sentence(6), sentence(4), sentence(5), sentence(wrapped ? 60 : 8));
  }
  return t;
}

struct Scene {
  orv_gui::Entity<ed::CodeEditor> editor;
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Scene>&) {
    return orv_gui::layered_root(orv_gui::view_element(orv_gui::AnyView(editor)));
  }
};

double ms(WallClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Spread {
  double median = 0, p99 = 0;
};

Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {};
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5))]; };
  return {at(0.5), at(0.99)};
}

bool run_case(orv_gui::TestAppContext& cx, std::string text, int keystrokes);

}  // namespace

int main(int argc, char** argv) {
  const int keystrokes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qargc = 1;
  char name[] = "bench-code-view";
  char* qargv[] = {name, nullptr};
  QGuiApplication qapp(qargc, qargv);

  orv_gui::install_element_frames();
  orv_gui::TestAppContext cx;
  orv_tavu_component::theme::Theme::init(cx.app());
  cx.app().update_global<orv_tavu_component::theme::Theme>([](orv_tavu_component::theme::Theme& t, orv_gui::App&) {
    t.code_font = code_font;
    t.ui_font = "DejaVu Sans";
    t.reduce_motion = true;  // the caret stays drawn: every frame paints it
  });
  orv_tavu_component::actions::register_actions();
  orv_tavu_component::keys::bind_editor_keys(cx.app());
  const bool ran = run_case(cx, make_text(false), keystrokes) && run_case(cx, make_text(true), keystrokes);
  return ran ? 0 : 1;
}

namespace {

// One text: the keystrokes through the editor's view against the plain baseline, printed.
bool run_case(orv_gui::TestAppContext& cx, std::string text, int keystrokes) {
  const std::size_t middle = text.find('\n', text.size() / 2) + 1;
  orv_gui::WindowOptions o;
  o.size = {window_w, window_h};
  orv_gui::Entity<ed::CodeEditor> editor;
  auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
    // As the Markdown document sets up its source editor.
    editor = app.new_entity<ed::CodeEditor>([&](ed::CodeEditor::Cx& c) {
      ed::CodeEditor e(text, w, c);
      e.language = "Markdown";
      e.line_numbers = 2;
      e.indent_guides = false;
      e.highlighter = orv_tavu_component::documents::markdown::markdown_source_highlights;
      return e;
    });
    return orv_gui::AnyView(app.new_entity<Scene>([&](orv_gui::Context<Scene>&) { return Scene{editor}; }));
  });
  if (!h) {
    std::fprintf(stderr, "bench-code-view: %s\n", h.error().text().c_str());
    return false;
  }
  orv_gui::Window* window = orv_gui::find_open_window(cx.app(), h->window_id());
  editor.update(cx.app(), [&](ed::CodeEditor& e, ed::CodeEditor::Cx& c) { e.select_range({middle, middle}, c); });
  window->input().focus(editor.read(cx.app()).focus_handle());
  cx.drain_until_idle();
  window->draw();
  orv_gui::SyntheticInput input(*window);

  // One keystroke to the painted frame: the key, the frame it causes, the raster image. The two
  // halves are kept apart too, to tell the editor's and the framework's frames from the raster.
  std::vector<double> keyed, rastered;
  auto frame_after_key = [&](char c) {
    const auto t0 = WallClock::now();
    input.type_text(std::string(1, c));
    cx.drain_until_idle();
    if (window->is_dirty()) window->draw();
    const auto t1 = WallClock::now();
    auto img = window->render_image();
    keyed.push_back(ms(t1 - t0));
    rastered.push_back(ms(WallClock::now() - t1));
    return img ? img->width : 0;
  };
  for (int i = 0; i < 5; ++i) frame_after_key('w');  // warm the caches and the shaper

  // The baseline: the same visible lines, straight to QPainter, after the same splice into a
  // plain string.
  const ed::CodeEditor& e = editor.read(cx.app());
  const float rh = e.row_height, left = e.text_left;
  std::vector<std::pair<float, std::uint64_t>> shown;  // row top, line
  std::size_t wrapped_rows = 0;
  for (const orv_gui::ElementRecord& r : window->last_frame().elements) {
    if (r.id.rfind("editor-row:", 0) != 0) continue;
    const std::size_t row = std::stoul(r.id.substr(11));
    if (row < e.rows.size() && e.rows[row].kind == ed::RowKind::Line) {
      shown.emplace_back(r.bounds.origin.y, e.rows[row].a);
      wrapped_rows += e.rows[row].b > 0 ? 1 : 0;
    }
  }
  std::vector<std::size_t> line_starts;
  for (const std::uint64_t s : e.buffer().line_starts()) line_starts.push_back(s);
  std::string plain = text;
  std::size_t caret = middle;
  QFont font(code_font);
  font.setPixelSize(static_cast<int>(e.font_size));
  auto direct_round = [&](char c) {
    plain.insert(caret, 1, c);
    ++caret;
    QImage img(static_cast<int>(window_w), static_cast<int>(window_h), QImage::Format_RGBA8888_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    for (const auto& [top, line] : shown) {
      if (line + 1 >= line_starts.size()) continue;
      const std::size_t s = line_starts[line], n = line_starts[line + 1] - s - 1;
      p.drawText(QPointF(left, top + rh * 0.75f), QString::fromUtf8(plain.data() + s, static_cast<int>(n)));
    }
    p.fillRect(QRectF(left, shown.empty() ? 0 : shown.front().first, 1.5, rh), Qt::blue);
    p.end();
    return img.convertToFormat(QImage::Format_RGBA8888).width();
  };
  for (int i = 0; i < 5; ++i) direct_round('w');

  // The two alternate, each going first every other round, so that a change of load or clock
  // falls on both alike.
  keyed.clear();
  rastered.clear();
  std::vector<double> layer, direct;
  layer.reserve(static_cast<std::size_t>(keystrokes));
  direct.reserve(static_cast<std::size_t>(keystrokes));
  auto editor_round = [&](char c) {
    const auto t0 = WallClock::now();
    frame_after_key(c);
    layer.push_back(ms(WallClock::now() - t0));
  };
  auto plain_round = [&](char c) {
    const auto t0 = WallClock::now();
    direct_round(c);
    direct.push_back(ms(WallClock::now() - t0));
  };
  for (int i = 0; i < keystrokes; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    if (i % 2 == 0) {
      editor_round(c);
      plain_round(c);
    } else {
      plain_round(c);
      editor_round(c);
    }
  }

  const Spread a = spread(layer), b = spread(direct);
  std::printf("bench-code-view: %d keystrokes into %.1f MB of Markdown, %zu rows drawn per frame, %zu of them rows a line wrapped onto\n",
              keystrokes, static_cast<double>(e.buffer().len()) / (1024.0 * 1024.0), shown.size(), wrapped_rows);
  std::printf("  editor view (key, edit, rows, layout, paint, raster): median %7.2f ms, p99 %7.2f ms (goal: median under 8 ms)\n",
              a.median, a.p99);
  std::printf("    of which key, edit and frames (key down and up): median %7.2f ms; raster image: median %7.2f ms\n",
              spread(keyed).median, spread(rastered).median);
  std::printf("  plain splice and QPainter lines:                       median %7.2f ms, p99 %7.2f ms\n", b.median, b.p99);
  std::printf("  ratio editor / plain: median %.2f, p99 %.2f\n", b.median > 0 ? a.median / b.median : 0.0,
              b.p99 > 0 ? a.p99 / b.p99 : 0.0);
  window->remove();
  cx.drain_until_idle();
  return !shown.empty();
}

}  // namespace
