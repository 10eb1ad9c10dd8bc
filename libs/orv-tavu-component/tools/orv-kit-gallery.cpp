// orv-kit-gallery: scenes of the component library drawn through the UI framework, to look at.
//   orv-kit-gallery --scene palette --mode light|dark            a window
//   orv-kit-gallery --scene palette --mode light|dark --shot F   renders offscreen, writes PNG F
// The palette scene reads the installed Theme when it renders: every named colour, the code
// colours, the terminal colours and the chart hues, each as a swatch with its name and value.
#include <orv_tavu_component/theme/palette.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/runtime.hpp>
#include <orv_gui/elements.hpp>
#include <orv_gui/scene.hpp>
#include <orv_gui/text.hpp>
#include <orv_gui/window.hpp>

#include <orv/log.hpp>

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace theme = orv_tavu_component::theme;
using orv_gui::AnyElement;
using orv_gui::div;
using orv_gui::px;
using orv_gui::StyleRefinement;
using orv_gui::TextStyleRefinement;

orv_gui::Hsla ui(const theme::Hsla& c) { return {c.h, c.s, c.l, c.a}; }

// The labels use installed families: the theme's own fonts ship with the application, not with
// this tool, and the text system refuses a family it cannot find.
constexpr const char* label_font = "DejaVu Sans";
constexpr const char* value_font = "DejaVu Sans Mono";

// #rrggbb, or #rrggbbaa for a translucent colour.
std::string hex(const theme::Hsla& c) {
  theme::Rgba s = theme::to_rgba(c);
  auto byte = [](float v) { return static_cast<unsigned>(std::lround(v * 255.0f)); };
  if (byte(s.a) == 255) return fmt::format("#{:02x}{:02x}{:02x}", byte(s.r), byte(s.g), byte(s.b));
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", byte(s.r), byte(s.g), byte(s.b), byte(s.a));
}

struct Swatch {
  std::string name;
  theme::Hsla color;
};

constexpr std::string_view terminal_names[16] = {
    "black",        "red",        "green",        "yellow",        "blue",        "magenta",
    "cyan",         "white",      "bright black", "bright red",    "bright green", "bright yellow",
    "bright blue",  "bright magenta", "bright cyan", "bright white"};

struct PaletteScene {
  AnyElement render(orv_gui::Window&, orv_gui::Context<PaletteScene>& cx) {
    const theme::Theme& t = theme::Theme::global(cx);
    const theme::ThemeColors& c = t.colors;
    const theme::Palette& p = c.palette;

    std::vector<Swatch> named, syntax, terminal, chart;
    for (std::string_view n : theme::palette_color_names()) named.push_back({std::string(n), p.color(n)});
    for (std::string_view n : theme::syntax_color_names()) syntax.push_back({std::string(n), c.syntax.color(n)});
    for (std::size_t i = 0; i < c.terminal.size(); ++i)
      terminal.push_back({std::string(terminal_names[i]), c.terminal[i]});
    for (std::size_t i = 0; i < c.chart.size(); ++i) chart.push_back({fmt::format("chart {}", i), c.chart[i]});

    auto label = [&](std::string s, float size, uint16_t weight, const theme::Hsla& color, const char* font) {
      return orv_gui::text(std::move(s)).no_wrap().with_text_style([&](TextStyleRefinement& r) {
        r.font_family = font;
        r.font_size = px(size * t.text_scale);
        r.font_weight = weight;
        r.color = ui(color);
      });
    };
    auto swatch = [&](const Swatch& s) {
      return div()
          .with_style([&](StyleRefinement& st) {
            st.flex_direction = orv_gui::FlexDirection::Column;
            st.width = px(136);
            st.row_gap = px(3);
          })
          .child(div().with_style([&](StyleRefinement& st) {
            st.height = px(40);
            st.background = ui(s.color);
            st.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
            st.border_color = ui(p.border);
            float r = 6.0f * t.radius_scale;
            st.corner_radii = {px(r), px(r), px(r), px(r)};
          }))
          .child(label(s.name, 12, 600, p.fg, label_font))
          .child(label(hex(s.color), 11, 400, p.fg_muted, value_font));
    };
    auto section = [&](std::string title, const std::vector<Swatch>& list) {
      std::vector<AnyElement> items;
      for (const Swatch& s : list) items.push_back(swatch(s));
      return div()
          .with_style([&](StyleRefinement& st) {
            st.flex_direction = orv_gui::FlexDirection::Column;
            st.row_gap = px(8);
          })
          .child(label(std::move(title), 15, 700, p.fg, label_font))
          .child(div()
                     .with_style([&](StyleRefinement& st) {
                       st.flex_direction = orv_gui::FlexDirection::Row;
                       st.flex_wrap = orv_gui::FlexWrap::Wrap;
                       st.column_gap = px(10);
                       st.row_gap = px(12);
                       st.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{px(12), px(12), px(12), px(12)};
                       st.background = ui(p.surface);
                       st.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
                       st.border_color = ui(p.border);
                       float r = 8.0f * t.radius_scale;
                       st.corner_radii = {px(r), px(r), px(r), px(r)};
                     })
                     .children(std::move(items)));
    };

    return div()
        .id("palette")
        .with_style([&](StyleRefinement& st) {
          st.width = orv_gui::full();
          st.height = orv_gui::full();
          st.flex_direction = orv_gui::FlexDirection::Column;
          st.row_gap = px(14);
          st.padding = orv_gui::Edges<std::optional<orv_gui::Length>>{px(20), px(24), px(20), px(24)};
          st.background = ui(p.bg);
        })
        .child(label(fmt::format("Palette, {} mode", t.mode), 20, 700, p.fg, label_font))
        .child(section("Named colours", named))
        .child(section("Code colours", syntax))
        .child(section("Terminal colours", terminal))
        .child(section("Chart hues", chart));
  }
};

int usage() {
  std::fprintf(stderr, "usage: orv-kit-gallery --scene palette --mode light|dark [--shot FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> scene, mode_text, shot;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (i + 1 >= argc) return usage();
    if (a == "--scene") scene = argv[++i];
    else if (a == "--mode") mode_text = argv[++i];
    else if (a == "--shot") shot = argv[++i];
    else return usage();
  }
  if (scene != "palette" || !mode_text || (*mode_text != "light" && *mode_text != "dark")) return usage();
  const theme::Mode mode = *mode_text == "dark" ? theme::Mode::Dark : theme::Mode::Light;

  // A shot renders offscreen: no display is needed.
  if (shot) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The log goes to standard error; standard output stays free.
  (void)orv::install_logger(orv::LogFilter(), {orv::LogSink{2, false, nullptr}});

  auto text_system = orv_gui::platform_text_system();
  if (!text_system) {
    std::fprintf(stderr, "orv-kit-gallery: %s\n", text_system.error().text().c_str());
    return 1;
  }
  orv_gui::TextLayouts layouts(**text_system);
  orv_gui::install_element_frames();

  int status = 0;
  orv_gui::Application app(orv_gui::desktop_platform());
  app.run([&](orv_gui::App& cx) {
    cx.set_global(orv_gui::element_text(layouts));
    theme::Theme::init(cx);
    theme::Theme::set_mode(cx, mode);
    orv_gui::WindowOptions o;
    o.size = {1240, 1140};
    o.title = "orv kit gallery";
    o.app_id = "orv-kit-gallery";
    auto w = orv_gui::open_window(cx, o, [&](orv_gui::Window& win, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
      if (shot) {
        win.on_first_frame([&](orv_gui::Window& w2, orv_gui::App& c2) {
          auto img = w2.render_image();
          auto written = img ? orv_gui::write_png(*img, *shot) : orv::Result<void>(orv::fail(img.error()));
          if (!written) {
            std::fprintf(stderr, "orv-kit-gallery: %s\n", written.error().text().c_str());
            status = 1;
          }
          c2.quit();
        });
      }
      auto scene_view = c.new_entity<PaletteScene>([](orv_gui::Context<PaletteScene>&) { return PaletteScene{}; });
      return orv_gui::AnyView(std::move(scene_view));
    });
    if (!w) {
      std::fprintf(stderr, "orv-kit-gallery: %s\n", w.error().text().c_str());
      status = 1;
      cx.quit();
    }
  });
  return status;
}
