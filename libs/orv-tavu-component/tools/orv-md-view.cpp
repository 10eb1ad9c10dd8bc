// orv-md-view FILE --shot OUT.png [--width W] [--dark] [--hits] [--crop Y H]: draws a Markdown file as the
// document display draws it, offscreen and read-only, and writes the whole page as a PNG. With
// --hits it also presses every character of the first paragraph that holds an inline formula and
// prints, per character, the byte it shows at, the place the press reported and the byte of the
// source it stands for. --crop writes only the stretch of the page H px high from Y down.
#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/render/blocks.hpp>
#include <orv_tavu_component/documents/render/hit_points.hpp>
#include <orv_tavu_component/documents/render/math_text.hpp>
#include <orv_tavu_component/lib.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_text.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/scene/paint.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/file_io.hpp>
#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace render = orv_tavu_component::documents::render;
namespace tree = orv_tavu_component::documents::tree;
namespace theme = orv_tavu_component::theme;
using orv_tavu_component::documents::document::DocumentBlocks;

int usage() {
  std::fputs("usage: orv-md-view FILE --shot OUT.png [--width W] [--dark] [--hits] [--crop Y H]\n", stderr);
  return 2;
}

// What the page shows: every block of the document, each rendered with a context of its own as
// the visual view renders them.
struct Page {
  std::shared_ptr<const DocumentBlocks> doc;
  std::shared_ptr<const render::DocumentPictures> pictures;
  // The paragraph pressed for the hit table, drawn alone when set.
  std::shared_ptr<const tree::RichText> pressed_text;
  std::shared_ptr<render::MathPlacement> placement;
  std::shared_ptr<const render::PressCallback> on_press;

  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Page>& cx) {
    const theme::Theme& t = theme::Theme::global(cx);
    const theme::Palette& p = t.colors.palette;
    orv_gui::Div page = orv_gui::div().id("md-page").with_style([&](orv_gui::StyleRefinement& s) {
      s.flex_direction = orv_gui::FlexDirection::Column;
      s.width = orv_gui::full();
      s.padding = {orv_gui::rem(0.75f), orv_gui::rem(0.5f), orv_gui::rem(0.75f), orv_gui::rem(0.5f)};
      s.background = theme::to_gui(p.bg);
      s.text.font_family = t.ui_font;
      s.text.font_size = orv_gui::rem(13.0f / 16.0f * t.text_scale);
      s.text.line_height = orv_gui::LineHeight::times(1.6f);
      s.text.color = theme::to_gui(p.fg);
    });
    if (pressed_text) {
      render::MathText math(orv_gui::ElementId("hits").child("math-0"), pressed_text, std::nullopt, nullptr);
      math = render::MathText(std::move(math).placement(placement));
      return std::move(page).child(render::press_area_math_text(std::move(math), on_press, false, pressed_text, placement));
    }
    for (size_t i = 0; i < doc->blocks.size(); ++i) {
      const auto& block = doc->blocks[i];
      if (!block.display) continue;
      render::RenderContext rc;
      rc.base_id = orv_gui::ElementId("block", static_cast<int64_t>(i));
      rc.pictures = pictures;
      orv_gui::Div frame = orv_gui::div().id(rc.base_id).with_style([](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Column;
        s.row_gap = orv_gui::rem(0.5f);
        s.padding = {orv_gui::rem(0.25f), orv_gui::rem(0.75f), orv_gui::rem(0.25f), orv_gui::rem(0.75f)};
      });
      page = orv_gui::Div(std::move(page).child(std::move(frame).children(render::render_blocks(rc, *block.display, cx))));
    }
    return page;
  }
};

// Draws until the window owes no frame and no load is pending.
void settle(orv_gui::TestAppContext& cx, orv_gui::Window& w) {
  for (int i = 0; i < 50; ++i) {
    cx.drain_until_idle();
    if (!w.is_dirty()) return;
    w.draw();
  }
}

// The first paragraph of the document whose text holds a formula.
std::optional<tree::RichText> formula_paragraph(const tree::Blocks& blocks) {
  for (const tree::DisplayBlock& b : blocks) {
    if (const auto* p = std::get_if<tree::display::Paragraph>(&b.value))
      for (const tree::StyleSpan& s : p->text.styles)
        if (s.style == tree::InlineStyle::Math) return p->text;
    const tree::Blocks* inner = nullptr;
    if (const auto* q = std::get_if<tree::display::Quote>(&b.value)) inner = &q->blocks;
    if (const auto* a = std::get_if<tree::display::Alert>(&b.value)) inner = &a->blocks;
    if (inner)
      if (auto found = formula_paragraph(*inner)) return found;
  }
  return std::nullopt;
}

// The source byte each display byte stands for, worked out from the display text alone: plain
// bytes are copied one to one, a run of no-break spaces stands for its formula's start, a failure
// text for the byte after its formula.
size_t expected_source(const std::vector<render::FormulaSpan>& spans, size_t d) {
  size_t src = 0, shown = 0;
  for (const render::FormulaSpan& s : spans) {
    if (d < s.display_start) return src + (d - shown);
    src = s.source_start;
    shown = s.display_start;
    if (d < s.display_end) return src;
    src = s.source_end;
    shown = s.display_end;
  }
  return src + (d - shown);
}

int print_hits(orv_gui::TestAppContext& cx, orv_gui::Window& w, orv_gui::Entity<Page> page, const tree::RichText& rich) {
  auto placement = std::make_shared<render::MathPlacement>();
  auto last = std::make_shared<std::optional<render::Press>>();
  page.update(cx.app(), [&](Page& p, orv_gui::Context<Page>& c) {
    p.pressed_text = std::make_shared<const tree::RichText>(rich);
    p.placement = placement;
    p.on_press = std::make_shared<const render::PressCallback>(
        [last](const render::Press& press, orv_gui::MouseButton, orv_gui::Window&, orv_gui::App&) { *last = press; });
    c.notify();
  });
  settle(cx, w);
  const orv_gui::WrappedText* layout = placement->text.layout.get();
  if (!layout) {
    std::fputs("orv-md-view: the paragraph was not laid out\n", stderr);
    return 1;
  }
  const std::string& display = layout->shaped().text;
  orv_gui::SyntheticInput input(w);
  int wrong = 0;
  std::fputs(fmt::format("source: {}\ndisplay: {}\n", rich.text, display).c_str(), stdout);
  std::fputs("display-byte char press-index expected\n", stdout);
  const auto& stops = layout->shaped().stops;
  for (size_t k = 0; k + 1 < stops.size(); ++k) {
    const uint32_t b = stops[k].byte, e = stops[k + 1].byte;
    const size_t line = layout->line_of(b);
    const orv_gui::Point at = layout->position_of(b);
    const float x_end = layout->line_of(e) == line ? layout->position_of(e).x : at.x + 4;
    // The press lands in the left half of the character, which the layout gives to its start.
    const orv_gui::Point click{placement->text.origin.x + at.x + (x_end - at.x) * 0.25f,
                               placement->text.origin.y + at.y + layout->line_height() / 2};
    last->reset();
    (void)input.mouse_down(click);
    (void)input.mouse_up(click);
    cx.drain_until_idle();
    const size_t want = expected_source(placement->spans, b);
    std::string ch = display.substr(b, e - b);
    if (ch == "\u00A0") ch = "NBSP";
    if (ch == "\n") ch = "LF";
    std::string got = "none";
    bool ok = false;
    if (*last)
      if (const auto* t = std::get_if<render::place::Text>(&(*last)->place)) {
        got = fmt::format("{}", t->index);
        ok = t->index == want;
      }
    if (!ok) ++wrong;
    std::fputs(fmt::format("{:>4} {:<6} {:>5} {:>5}{}\n", b, ch, got, want, ok ? "" : "  MISMATCH").c_str(), stdout);
  }
  std::fputs(fmt::format("{} characters, {} mismatches\n", stops.size() - 1, wrong).c_str(), stdout);
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> file, shot;
  float width = 900;
  bool dark = false, hits = false;
  std::optional<orv_gui::Bounds> crop;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--shot" && i + 1 < argc) shot = argv[++i];
    else if (a == "--width" && i + 1 < argc) width = std::strtof(argv[++i], nullptr);
    else if (a == "--dark") dark = true;
    else if (a == "--hits") hits = true;
    else if (a == "--crop" && i + 2 < argc) {
      const float y = std::strtof(argv[i + 1], nullptr), h = std::strtof(argv[i + 2], nullptr);
      crop = orv_gui::Bounds{{0, y}, {0, h}};
      i += 2;
    }
    else if (!a.starts_with("--") && !file) file = std::string(a);
    else return usage();
  }
  if (!file || !shot || !(width >= 200)) return usage();

  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  (void)orv::install_logger(orv::LogFilter(), {orv::LogSink{2, false, nullptr}});
  auto raw = orv::read_file(*file);
  if (!raw) {
    std::fprintf(stderr, "orv-md-view: %s\n", raw.error().text().c_str());
    return 1;
  }
  auto doc = std::make_shared<const DocumentBlocks>(orv_tavu_component::documents::document::read_blocks(orv::lossy_utf8(*raw)));
  auto pictures = std::make_shared<render::DocumentPictures>();
  pictures->folder = std::filesystem::absolute(*file).parent_path();

  auto text_system = orv_gui::platform_text_system();
  if (!text_system) {
    std::fprintf(stderr, "orv-md-view: %s\n", text_system.error().text().c_str());
    return 1;
  }
  orv_gui::TextLayouts layouts(**text_system);
  orv_gui::install_element_frames();
  orv_gui::TestAppContext cx(orv_gui::TestAppContext::Options{.real_clock = true});
  cx.application().with_assets(std::make_shared<orv_tavu_component::Assets>());
  cx.app().set_global(orv_gui::element_text(layouts));
  orv_gui::TextSystem* system = text_system->get();
  cx.app().set_global(orv_tavu_component::FontRegistrar{
      [system](std::span<const std::span<const std::byte>> faces) { return system->register_fonts(faces); }});
  if (auto started = orv_tavu_component::init(cx.app()); !started) {
    std::fprintf(stderr, "orv-md-view: the components did not start: %s\n", started.error().text().c_str());
    return 1;
  }
  theme::Theme::set_mode(cx.app(), dark ? theme::Mode::Dark : theme::Mode::Light);

  orv_gui::WindowOptions o;
  o.size = {width, 800};
  std::optional<orv_gui::Entity<Page>> page;
  auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window&, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
    page = app.new_entity<Page>([&](orv_gui::Context<Page>&) { return Page{doc, pictures, nullptr, nullptr, nullptr}; });
    return orv_gui::AnyView(*page);
  });
  if (!h) {
    std::fprintf(stderr, "orv-md-view: %s\n", h.error().text().c_str());
    return 1;
  }
  orv_gui::Window* w = orv_gui::find_open_window(cx.app(), h->window_id());
  w->draw();
  settle(cx, *w);
  // The window grows to the page, so the shot holds all of it.
  for (int i = 0; i < 4; ++i) {
    const orv_gui::ElementRecord* r = w->last_frame().find("md-page");
    const float tall = r ? std::ceil(r->bounds.size.height) : 800;
    if (std::abs(tall - w->viewport_size().height) < 1) break;
    w->simulate_resize({width, std::max(tall, 100.0f)});
    w->draw();
    settle(cx, *w);
  }
  if (crop) crop->size.width = width;
  auto image = w->render_image(std::nullopt, crop);
  auto written = image ? orv_gui::write_png(*image, *shot) : orv::Result<void>(orv::fail(image.error()));
  if (!written) {
    std::fprintf(stderr, "orv-md-view: %s\n", written.error().text().c_str());
    return 1;
  }
  int status = 0;
  if (hits) {
    std::optional<tree::RichText> rich;
    for (const auto& b : doc->blocks)
      if (b.display && (rich = formula_paragraph(*b.display))) break;
    if (!rich) {
      std::fputs("orv-md-view: no paragraph holds a formula\n", stderr);
      status = 1;
    } else {
      status = print_hits(cx, *w, *page, *rich);
    }
  }
  cx.quit();
  return status;
}
