// Draws a 1 MB Markdown document the way the editor's visual mode does: the document entity reads
// its blocks and draws them through its block list (only the blocks in view are built, laid out
// and painted) in an 880 px wide test window with the real text system. Then a paragraph in the
// middle of the document is opened, one character is typed into it (key to frame), and the block
// is written back and read again (escape to the frame that shows the new reading). Each is timed
// against parsing the same text alone, the two alternating over three rounds. Last, a table of
// 50,000 rows opens and draws against the same cells as paragraphs.
// Usage: bench-md-view [megabytes] (default 1).
#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/documents/markdown.hpp>
#include <orv_tavu_component/documents/model/markdown_document.hpp>
#include <orv_tavu_component/lib.hpp>

#include <orv_gui/elements/element_text.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include "bench_document.hpp"
#include "bench_timing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using orv_bench::Clock;

double ms_since(Clock::time_point t) { return orv_bench::millis(Clock::now() - t); }

namespace model = orv_tavu_component::documents::model;

// The window's content: the document of the round, or nothing between rounds.
struct Page {
  std::optional<orv_gui::Entity<model::MarkdownDocument>> doc;
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Page>&) {
    if (!doc) return orv_gui::div();
    return orv_gui::view_element(orv_gui::AnyView(*doc));
  }
};

using orv_bench::median;

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 1.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  (void)orv::install_logger(orv::LogFilter::parse("error"), {orv::LogSink{2, false, nullptr}});
  std::string text = orv_bench::sections_document(static_cast<size_t>(megabytes * 1024 * 1024), "---\ntitle: Benchmark\n---\n\n", 8);

  auto system = orv_gui::platform_text_system();
  if (!system) {
    std::fprintf(stderr, "bench-md-view: %s\n", system.error().text().c_str());
    return 1;
  }
  orv_gui::TextLayouts layouts(**system);
  orv_gui::install_element_frames();
  orv_gui::TestAppContext cx;
  cx.application().with_assets(std::make_shared<orv_tavu_component::Assets>());
  cx.app().set_global(orv_gui::element_text(layouts));
  orv_gui::TextSystem* raw = system->get();
  cx.app().set_global(orv_tavu_component::FontRegistrar{
      [raw](std::span<const std::span<const std::byte>> faces) { return raw->register_fonts(faces); }});
  if (auto started = orv_tavu_component::init(cx.app()); !started) {
    std::fprintf(stderr, "bench-md-view: %s\n", started.error().text().c_str());
    return 1;
  }

  std::optional<orv_gui::Entity<Page>> page;
  orv_gui::WindowOptions o;
  o.size = {880, 800};
  auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window&, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
    page = app.new_entity<Page>([](orv_gui::Context<Page>&) { return Page{}; });
    return orv_gui::AnyView(*page);
  });
  if (!h) {
    std::fprintf(stderr, "bench-md-view: %s\n", h.error().text().c_str());
    return 1;
  }
  orv_gui::Window* w = orv_gui::find_open_window(cx.app(), h->window_id());
  w->simulate_active(true);
  orv_gui::SyntheticInput input(*w);
  auto settle = [&] {
    for (int i = 0; i < 20; ++i) {
      cx.drain_until_idle();
      if (!w->is_dirty()) return;
      w->draw();
    }
  };

  namespace md = orv_tavu_component::documents::markdown;
  std::vector<double> parse, first, typed, reread;
  size_t blocks = 0, primitives = 0;
  for (int round = 0; round < 3; ++round) {
    // The baseline: the parser alone over the same bytes.
    auto t0 = Clock::now();
    md::Node tree = md::parse_markdown(text, md::markdown_parse_options());
    parse.push_back(ms_since(t0));

    // The first frame: the document made, its blocks read, the blocks in view drawn.
    t0 = Clock::now();
    auto doc = cx.app().new_entity<model::MarkdownDocument>(
        [&](model::MarkdownDocument::Cx& c) { return model::MarkdownDocument(text, model::ViewMode::Visual, *w, c); });
    page->update(cx.app(), [&](Page& p, orv_gui::Context<Page>& c) {
      p.doc = doc;
      c.notify();
    });
    settle();
    first.push_back(ms_since(t0));
    const model::MarkdownDocument& d = doc.read(cx.app());
    if (!d.reading_current(cx.app()) || d.read->blocks.empty()) {
      std::fprintf(stderr, "bench-md-view: the document was not read\n");
      return 1;
    }
    blocks = d.read->blocks.size();
    primitives = w->last_frame().scene.size();

    // A paragraph in the middle opened, then one character typed into it.
    const size_t middle = text.find("\nParagraph", text.size() / 2) + 1;
    doc.update(cx.app(), [&](model::MarkdownDocument& m, model::MarkdownDocument::Cx& c) {
      for (size_t i = 0; i < m.read->blocks.size(); ++i) {
        if (m.read->blocks[i].start == middle) {
          m.block_list->scroll_to({i, 0});
          m.open_block(true, i, model::target::Byte{middle + 10}, c);
          break;
        }
      }
    });
    settle();
    if (doc.read(cx.app()).open.kind == model::OpenBlock::Nothing) {
      std::fprintf(stderr, "bench-md-view: no paragraph opened in the middle\n");
      return 1;
    }
    t0 = Clock::now();
    input.type_text("x");
    cx.run_ready_foreground();
    if (w->is_dirty()) w->draw();
    typed.push_back(ms_since(t0));

    // The block written back and the text read again, to the frame that shows it.
    t0 = Clock::now();
    (void)input.key("escape");
    settle();
    reread.push_back(ms_since(t0));
    if (doc.read(cx.app()).open.kind != model::OpenBlock::Nothing || !doc.read(cx.app()).reading_current(cx.app())) {
      std::fprintf(stderr, "bench-md-view: the block was not written back and read\n");
      return 1;
    }
    page->update(cx.app(), [&](Page& p, orv_gui::Context<Page>& c) {
      p.doc.reset();
      c.notify();
    });
    settle();
    (void)tree;
  }

  // A 50,000-row table against the same cells as paragraphs, one a row: the document made, read
  // and its first frame drawn, the two alternating over three rounds.
  std::string table = "| a | b | c |\n| - | - | - |\n", rows_as_paragraphs = "a b c\n\n";
  for (int r = 0; r < 50000; ++r) {
    const std::string n = std::to_string(r);
    table += "| x" + n + " | y | z |\n";
    rows_as_paragraphs += "x" + n + " y z\n\n";
  }
  auto open_and_draw = [&](const std::string& body) -> std::optional<double> {
    const auto t0 = Clock::now();
    auto doc = cx.app().new_entity<model::MarkdownDocument>(
        [&](model::MarkdownDocument::Cx& c) { return model::MarkdownDocument(body, model::ViewMode::Visual, *w, c); });
    page->update(cx.app(), [&](Page& p, orv_gui::Context<Page>& c) {
      p.doc = doc;
      c.notify();
    });
    settle();
    const double took = ms_since(t0);
    const bool read = doc.read(cx.app()).reading_current(cx.app()) && !doc.read(cx.app()).read->blocks.empty();
    page->update(cx.app(), [&](Page& p, orv_gui::Context<Page>& c) {
      p.doc.reset();
      c.notify();
    });
    settle();
    if (!read) return std::nullopt;
    return took;
  };
  std::vector<double> table_frames, paragraph_frames;
  for (int round = 0; round < 3; ++round) {
    auto as_paragraphs = open_and_draw(rows_as_paragraphs);
    auto as_table = open_and_draw(table);
    if (!as_paragraphs || !as_table) {
      std::fprintf(stderr, "bench-md-view: the 50,000-row document was not read\n");
      return 1;
    }
    paragraph_frames.push_back(*as_paragraphs);
    table_frames.push_back(*as_table);
  }

  const double p = median(parse);
  fmt::print("document: {:.2f} MB, {} blocks, {} painted primitives in the first frame\n", double(text.size()) / 1048576.0,
             blocks, primitives);
  fmt::print("parser alone:                      {:8.1f} ms\n", p);
  fmt::print("first frame:                       {:8.1f} ms  {:6.2f}x the parser (goal: at most 3x)\n", median(first),
             median(first) / p);
  fmt::print("one character typed in a block:    {:8.1f} ms  {:6.2f}x the parser (goal: at most 0.2x)\n", median(typed),
             median(typed) / p);
  fmt::print("the block written back and read:   {:8.1f} ms  {:6.2f}x the parser\n", median(reread), median(reread) / p);
  fmt::print("50,000 rows as paragraphs, first frame: {:8.1f} ms\n", median(paragraph_frames));
  fmt::print("50,000 rows as a table, first frame:     {:8.1f} ms  {:6.2f}x the paragraphs\n", median(table_frames),
             median(table_frames) / median(paragraph_frames));
  cx.quit();
  return 0;
}
