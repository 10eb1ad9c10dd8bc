// orv-md-view FILE --shot OUT.png [--width W] [--dark] [--hits] [--crop Y H] [--edit SCRIPT]: draws a
// Markdown file as the document display draws it, offscreen and read-only, and writes the whole
// page as a PNG. With --hits it also presses every character of the first paragraph that holds an
// inline formula and prints, per character, the byte it shows at, the place the press reported and
// the byte of the source it stands for. --crop writes only the stretch of the page H px high from
// Y down. With --edit the file opens as a live document in the visual mode and the script's lines
// drive it through the window's input: "click block N [DX]" (DX px from the frame's left edge),
// "click cell N ROW COLUMN" (a cell of the table that block N draws), "click more", "type TEXT"
// (\n and \t escapes), "key KEYS" ("enter", "tab", "shift-tab", "escape", "up", ...), "mode NAME"
// (Visual, Source, Split or Preview), "shot PATH" and "print" (the text with the caret marked); the
// last shot goes to OUT.png and the text is printed at the end.
#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/model/document_script.hpp>
#include <orv_tavu_component/documents/model/markdown_document.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>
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

#include <charconv>
#include <cstdio>
#include <fstream>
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
  std::fputs("usage: orv-md-view FILE --shot OUT.png [--width W] [--dark] [--hits] [--crop Y H] [--edit SCRIPT]\n", stderr);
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


namespace model = orv_tavu_component::documents::model;

std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

std::optional<long> number(std::string_view s) {
  long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The record of an element whose path runs through `under`, by its own id.
const orv_gui::ElementRecord* find_under(const orv_gui::Frame& f, std::string_view under, std::string_view id) {
  for (const orv_gui::ElementRecord& r : f.elements)
    if (r.id == id && (under.empty() || r.path.find(under) != std::string::npos)) return &r;
  return nullptr;
}

struct Editing {
  orv_gui::TestAppContext& cx;
  orv_gui::Window& window;
  orv_gui::Entity<model::MarkdownDocument> doc;
  orv_gui::SyntheticInput input;

  void settle() {
    for (int i = 0; i < 20; ++i) {
      cx.drain_until_idle();
      if (!window.is_dirty()) return;
      window.draw();
    }
  }
  std::string marked() { return model::marked_document(doc.read(cx.app()), cx.app()); }
  bool click_at(const orv_gui::ElementRecord* r, float dx) {
    if (!r) return false;
    const orv_gui::Point at{r->bounds.origin.x + std::min(dx, r->bounds.size.width - 1), r->bounds.origin.y + r->bounds.size.height / 2};
    if (!input.mouse_down(at) || !input.mouse_up(at)) return false;
    settle();
    return true;
  }
  // One script line; an error text when the line cannot be carried out.
  std::optional<std::string> step(std::string_view line, const std::function<bool(const std::string&)>& shoot) {
    std::vector<std::string_view> w = words(line);
    if (w.empty() || w[0].starts_with("#")) return std::nullopt;
    const orv_gui::Frame& f = window.last_frame();
    if (w[0] == "click" && w.size() >= 2 && w[1] == "more") {
      if (!click_at(f.find("more"), 8)) return "no \"more\" area is drawn";
      return std::nullopt;
    }
    if (w[0] == "click" && w.size() >= 3 && w[1] == "block") {
      auto n = number(w[2]);
      auto dx = w.size() >= 4 ? number(w[3]) : std::optional<long>(16);
      if (!n || !dx) return "click block N [DX]";
      if (!click_at(f.find(fmt::format("block:{}", *n)), static_cast<float>(*dx))) return fmt::format("block {} is not drawn", *n);
      return std::nullopt;
    }
    if (w[0] == "click" && w.size() >= 5 && w[1] == "cell") {
      auto n = number(w[2]), row = number(w[3]), column = number(w[4]);
      if (!n || !row || !column) return "click cell N ROW COLUMN";
      const auto* cell = find_under(f, fmt::format("block:{}/", *n), fmt::format("cell-0-{}-{}", *row, *column));
      if (!click_at(cell, 12)) return fmt::format("no cell {} {} in block {}", *row, *column, *n);
      return std::nullopt;
    }
    if (w[0] == "type" && w.size() >= 2) {
      input.type_text(unescape(line.substr(line.find("type") + 5)));
      settle();
      return std::nullopt;
    }
    if (w[0] == "key" && w.size() >= 2) {
      for (size_t i = 1; i < w.size(); ++i)
        if (!input.key(w[i])) return fmt::format("no key {}", w[i]);
      settle();
      return std::nullopt;
    }
    if (w[0] == "mode" && w.size() == 2) {
      for (uint8_t m = 0; m < 4; ++m) {
        const auto mode = static_cast<model::ViewMode>(m);
        if (model::view_mode_name(mode) != w[1]) continue;
        doc.update(cx.app(), [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& c) { d.set_mode(mode, c); });
        settle();
        return std::nullopt;
      }
      return fmt::format("no mode {}", w[1]);
    }
    if (w[0] == "shot" && w.size() == 2) {
      if (!shoot(std::string(w[1]))) return fmt::format("no shot written to {}", w[1]);
      return std::nullopt;
    }
    if (w[0] == "print") {
      std::fputs(fmt::format("{}\n", marked()).c_str(), stdout);
      return std::nullopt;
    }
    return fmt::format("unknown line: {}", line);
  }
};

int run_edit_script(orv_gui::TestAppContext& cx, const std::string& text, const std::filesystem::path& folder,
                    const std::string& script, float width, const std::string& shot) {
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "orv-md-view: %s: cannot read the script\n", script.c_str());
    return 1;
  }
  orv_gui::WindowOptions o;
  o.size = {width, 700};
  std::optional<orv_gui::Entity<model::MarkdownDocument>> doc;
  auto h = orv_gui::open_window(cx.app(), o, [&](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
    doc = app.new_entity<model::MarkdownDocument>([&](model::MarkdownDocument::Cx& c) {
      return model::MarkdownDocument(text, model::ViewMode::Visual, w, c);
    });
    return orv_gui::AnyView(*doc);
  });
  if (!h) {
    std::fprintf(stderr, "orv-md-view: %s\n", h.error().text().c_str());
    return 1;
  }
  orv_gui::Window* w = orv_gui::find_open_window(cx.app(), h->window_id());
  w->simulate_active(true);
  doc->update(cx.app(), [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& c) { d.set_folder(folder, c); });
  Editing e{cx, *w, *doc, orv_gui::SyntheticInput(*w)};
  w->draw();
  e.settle();
  auto shoot = [&](const std::string& path) {
    auto image = w->render_image();
    return image && orv_gui::write_png(*image, path).has_value();
  };
  std::string line;
  int status = 0;
  size_t number_of_line = 0;
  while (std::getline(in, line)) {
    ++number_of_line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (auto error = e.step(line, shoot)) {
      std::fprintf(stderr, "orv-md-view: %s:%zu: %s\n", script.c_str(), number_of_line, error->c_str());
      status = 1;
      break;
    }
  }
  if (!shoot(shot)) {
    std::fprintf(stderr, "orv-md-view: no shot written to %s\n", shot.c_str());
    status = 1;
  }
  std::fputs(fmt::format("{}\n", e.marked()).c_str(), stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> file, shot, edit;
  float width = 900;
  bool dark = false, hits = false;
  std::optional<orv_gui::Bounds> crop;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--shot" && i + 1 < argc) shot = argv[++i];
    else if (a == "--width" && i + 1 < argc) width = std::strtof(argv[++i], nullptr);
    else if (a == "--dark") dark = true;
    else if (a == "--hits") hits = true;
    else if (a == "--edit" && i + 1 < argc) edit = argv[++i];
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
  // Editing runs on the virtual clock, so that the caret stays lit for the shots.
  orv_gui::TestAppContext cx(orv_gui::TestAppContext::Options{.real_clock = !edit});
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
  if (edit) {
    const int status = run_edit_script(cx, doc->source, pictures->folder.value_or(std::filesystem::path()), *edit, width, *shot);
    cx.quit();
    return status;
  }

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
