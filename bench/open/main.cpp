// Opens a 10 MB Markdown file through the open command in an editor window on the test platform with the real text system
// and times it from the open request to the end of the first frame that shows the document: the
// read and decoding, the tab, its view and that frame. The baseline is the Markdown parser alone
// over the same bytes, measured in the same run; the goal is under 3 times the parser.
// Usage: bench-open [megabytes] (default 10).
#include "bench_document.hpp"
#include "bench_timing.hpp"

#include <orv_zivu/desk/harness.hpp>

#include <orv_tavu_component/documents/markdown.hpp>

#include <orv_gui/window/portal_fake.hpp>

#include <orv/log.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using orv_bench::Clock;
using orv_bench::millis;

struct Folder {
  fs::path path;
  Folder() {
    char tmpl[] = "/tmp/bench-open-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    path = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 10.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  (void)orv::install_logger(orv::LogFilter::parse("error"), {orv::LogSink{2, false, nullptr}});
  Folder folder;
  const std::string text = orv_bench::sections_document(static_cast<size_t>(megabytes * 1024 * 1024), "---\ntitle: Benchmark\n---\n\n");
  const fs::path file = folder.path / "big.md";
  std::ofstream(file, std::ios::binary) << text;

  // The baseline: the parser alone over the same bytes, best of three.
  namespace md = orv_tavu_component::documents::markdown;
  double parse_ms = 1e300;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    md::Node tree = md::parse_markdown(text, md::markdown_parse_options());
    parse_ms = std::min(parse_ms, millis(Clock::now() - t0));
  }

  orv_gui::TestAppContext cx;
  orv_zivu::desk::DeskWindow window(cx);
  if (auto ready = window.prepare(true); !ready) {
    std::fprintf(stderr, "bench-open: %s\n", ready.error().text().c_str());
    return 1;
  }
  if (auto opened = window.open(folder.path / "app"); !opened) {
    std::fprintf(stderr, "bench-open: %s\n", opened.error().text().c_str());
    return 1;
  }

  // The user's open command with the file chosen in the panel, then the loop's work until a frame
  // shows the document.
  window.desktop->push_answer(orv_gui::PanelAnswer::with_paths({file.string()}));
  auto t0 = Clock::now();
  if (auto ran = window.window->dispatch_action("office::Open"); !ran || !*ran) {
    std::fprintf(stderr, "bench-open: nothing answered office::Open\n");
    return 1;
  }
  bool shown = false;
  for (int turn = 0; turn < 10000 && !shown; ++turn) {
    cx.drain_until_idle();
    if (window.window->is_dirty()) window.window->draw();
    shown = window.window->last_frame().find("zivu-view-document") != nullptr;
  }
  const double open_ms = millis(Clock::now() - t0);
  if (!shown) {
    std::fprintf(stderr, "bench-open: no frame showed the document\n");
    return 1;
  }

  fmt::print("document: {:.2f} MB, {} painted primitives in the first frame\n", double(text.size()) / 1048576.0,
             window.window->last_frame().scene.size());
  fmt::print("parser alone:               {:8.1f} ms\n", parse_ms);
  fmt::print("open to the first frame:    {:8.1f} ms  {:6.2f}x the parser (goal: under 3x)\n", open_ms, open_ms / parse_ms);
  return 0;
}
