// Draws a 1 MB Markdown document the way the visual view draws its blocks: its block list is read,
// every block rendered with a context of its own, laid out in an 880 px column and painted, in a
// test window with the real text system. Then one character in the middle changes and the frame is
// drawn again (the block list read again; shaped lines the change did not touch stay cached). Both
// are timed against parsing the same text alone, measured in the same run.
// Usage: bench-md-view [megabytes] (default 1).
#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/markdown.hpp>
#include <orv_tavu_component/documents/render/blocks.hpp>
#include <orv_tavu_component/lib.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_text.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

namespace doc = orv_tavu_component::documents::document;
namespace render = orv_tavu_component::documents::render;
namespace theme = orv_tavu_component::theme;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A document of every common construct, section after section, until it holds `bytes`.
std::string make_document(size_t bytes) {
  std::string out = "---\ntitle: Benchmark\n---\n\n";
  for (size_t n = 0; out.size() < bytes; ++n) {
    out += fmt::format("## Section {}\n\n", n);
    out += fmt::format("Paragraph {} with **strong**, *emphasis*, `code`, a [link](https://example.org/{}) and\n"
                       "a second line that runs on for a while so that it wraps in a narrow column of text.\n\n",
                       n, n);
    out += "- first item\n- second item with `code`\n  - nested item\n- [x] done task\n\n";
    out += "> A quote that says something\n> over two lines.\n\n";
    out += "| Name | Size | Note |\n|:-----|-----:|:----:|\n| alpha | 12 | ok |\n| beta | 345 | fine |\n\n";
    out += "```python\ndef f(x):\n    return x * 2  # double\n```\n\n";
    if (n % 8 == 0) out += "---\n\n";
  }
  return out;
}

struct Page {
  std::shared_ptr<const doc::DocumentBlocks> blocks;

  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Page>& cx) {
    const theme::Theme& t = theme::Theme::global(cx);
    orv_gui::Div page = orv_gui::div().id("md-page").with_style([&](orv_gui::StyleRefinement& s) {
      s.flex_direction = orv_gui::FlexDirection::Column;
      s.width = orv_gui::px(880);
      s.text.font_family = t.ui_font;
      s.text.font_size = orv_gui::rem(13.0f / 16.0f);
      s.text.line_height = orv_gui::LineHeight::times(1.6f);
      s.text.color = theme::to_gui(t.colors.palette.fg);
    });
    std::vector<orv_gui::AnyElement> children;
    children.reserve(blocks->blocks.size());
    for (size_t i = 0; i < blocks->blocks.size(); ++i) {
      const doc::Block& b = blocks->blocks[i];
      if (!b.display) continue;
      render::RenderContext rc;
      rc.base_id = orv_gui::ElementId("block", static_cast<int64_t>(i));
      children.push_back(orv_gui::div()
                             .id(rc.base_id)
                             .with_style([](orv_gui::StyleRefinement& s) { s.flex_direction = orv_gui::FlexDirection::Column; })
                             .children(render::render_blocks(rc, *b.display, cx)));
    }
    return std::move(page).children(std::move(children));
  }
};

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 1.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  (void)orv::install_logger(orv::LogFilter::parse("error"), {orv::LogSink{2, false, nullptr}});
  std::string text = make_document(static_cast<size_t>(megabytes * 1024 * 1024));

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

  // The baseline: the parser alone over the same bytes, best of three.
  namespace md = orv_tavu_component::documents::markdown;
  double parse_ms = 1e300;
  size_t nodes = 0;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    md::Node tree = md::parse_markdown(text, md::markdown_parse_options());
    parse_ms = std::min(parse_ms, ms_since(t0));
    nodes = tree.children.size();
  }

  std::optional<orv_gui::Entity<Page>> page;
  orv_gui::WindowOptions o;
  o.size = {900, 800};
  auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window&, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
    page = app.new_entity<Page>([](orv_gui::Context<Page>&) { return Page{}; });
    return orv_gui::AnyView(*page);
  });
  if (!h) {
    std::fprintf(stderr, "bench-md-view: %s\n", h.error().text().c_str());
    return 1;
  }
  orv_gui::Window* w = orv_gui::find_open_window(cx.app(), h->window_id());

  // A frame: the block list read from the text, then the window drawn from it.
  auto frame = [&](const std::string& source, double& read_ms) {
    auto t0 = Clock::now();
    auto blocks = std::make_shared<const doc::DocumentBlocks>(doc::read_blocks(source));
    read_ms = ms_since(t0);
    page->update(cx.app(), [&](Page& p, orv_gui::Context<Page>&) { p.blocks = blocks; });
    w->draw();
    return ms_since(t0);
  };
  double first_read = 0, again_read = 0;
  const double first_ms = frame(text, first_read);
  const size_t primitives = w->last_frame().scene.size();
  text[text.size() / 2] = text[text.size() / 2] == 'a' ? 'b' : 'a';
  if (text[text.size() / 2] == '\n') text[text.size() / 2 + 1] = 'x';
  const double again_ms = frame(text, again_read);

  fmt::print("document: {:.2f} MB, {} top-level nodes, {} painted primitives\n", double(text.size()) / 1048576.0, nodes,
             primitives);
  fmt::print("parser alone:          {:8.1f} ms\n", parse_ms);
  fmt::print("first frame:           {:8.1f} ms ({:.1f} ms reading blocks)  {:6.1f}x the parser\n", first_ms, first_read,
             first_ms / parse_ms);
  fmt::print("after one character:   {:8.1f} ms ({:.1f} ms reading blocks)  {:6.1f}x the parser\n", again_ms, again_read,
             again_ms / parse_ms);
  cx.quit();
  return 0;
}
