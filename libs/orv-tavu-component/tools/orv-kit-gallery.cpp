// orv-kit-gallery: scenes of the component library drawn through the UI framework, to look at.
//   orv-kit-gallery --scene palette|layers|type|fields|forms|controls --mode light|dark            a window
//   orv-kit-gallery --scene palette|layers|type|fields|forms|controls --mode light|dark --shot F   renders offscreen, writes PNG F
// The library starts through its own entry (`init`), so the embedded faces serve the texts.
// palette: every named colour, the code colours, the terminal colours and the chart hues of the
//   installed Theme, each as a swatch with its name and value.
// layers: a page of content under a backdrop that holds a raised panel; inside the panel a layer
//   with two raised badges of different priority. The shot waits for the scrim's fade.
// type: the seven embedded faces, each at the kit's text sizes.
// fields: text fields, the focused one with selected text, a masked one (gallery_fields.hpp).
// forms: check boxes, switches, a rename in place and a scrolled column, in a window that draws
//   its own frame (gallery_forms.hpp). The shot waits for the column to scroll.
// cascade: an open context menu walked into a submenu (gallery_menus.hpp).
// controls: buttons of every variant and size, toggles, progress, avatars, disclosures, key caps
//   and three formulas (gallery_controls.hpp). The shot waits for the icons and formulas.
// Every scene file of this folder, listed by the build; scenes in files of their own register themselves.
#include "gallery_scenes.inc"

#include <orv_tavu_component/tool_app.hpp>
#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/lib.hpp>
#include <orv_tavu_component/primitives/backdrop.hpp>
#include <orv_tavu_component/primitives/focus.hpp>
#include <orv_tavu_component/primitives/layer.hpp>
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

// Copies the four channels by position from the theme's colour type to the framework's. Nothing is
// rescaled, so both types must use the same ranges.
orv_gui::Hsla ui(const theme::Hsla& c) { return {c.h, c.s, c.l, c.a}; }

// The labels use installed families: the theme's own fonts ship with the application, not with
// this tool, and the text system refuses a family it cannot find.
constexpr const char* label_font = "DejaVu Sans";
constexpr const char* value_font = "DejaVu Sans Mono";

// #rrggbb, or #rrggbbaa for a translucent colour.
std::string hex(const theme::Hsla& c) {
  theme::Rgba s = theme::to_rgba(c);
  // Maps 0..1 to 0..255 with rounding: 0.5 gives 127.5, which lround turns into 128, printed as
  // 80. A value well above 1 would print more than two digits, because the format pads but does
  // not cut.
  auto byte = [](float v) { return static_cast<unsigned>(std::lround(v * 255.0f)); };
  // Compared after rounding, so an alpha of 0.999 (254.7, rounded to 255) counts as opaque and
  // gets the short form.
  if (byte(s.a) == 255) return fmt::format("#{:02x}{:02x}{:02x}", byte(s.r), byte(s.g), byte(s.b));
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", byte(s.r), byte(s.g), byte(s.b), byte(s.a));
}

struct Swatch {
  std::string name;
  theme::Hsla color;
};

// The position is the link: entry i names c.terminal[i]. The loop in PaletteScene runs to the size
// of that array, so this table needs at least as many entries.
constexpr std::string_view terminal_names[16] = {
    "black",        "red",        "green",        "yellow",        "blue",        "magenta",
    "cyan",         "white",      "bright black", "bright red",    "bright green", "bright yellow",
    "bright blue",  "bright magenta", "bright cyan", "bright white"};

// Gathers four lists of swatches from the current theme and draws them through nested helpers:
// section() lays out a list, swatch() one colour, label() one line of text. A further group needs
// a list and a section() call.
struct PaletteScene {
  AnyElement render(orv_gui::Window&, orv_gui::Context<PaletteScene>& cx) {
    const theme::Theme& t = theme::Theme::global(cx);
    const theme::ThemeColors& c = t.colors;
    const theme::Palette& p = c.palette;

    std::vector<Swatch> named, syntax, terminal, chart;
    // The names come from the theme along with the colours, so a colour added to its list appears
    // here without a change to this scene.
    for (std::string_view n : theme::palette_color_names()) named.push_back({std::string(n), p.color(n)});
    for (std::string_view n : theme::syntax_color_names()) syntax.push_back({std::string(n), c.syntax.color(n)});
    for (std::size_t i = 0; i < c.terminal.size(); ++i)
      terminal.push_back({std::string(terminal_names[i]), c.terminal[i]});
    for (std::size_t i = 0; i < c.chart.size(); ++i) chart.push_back({fmt::format("chart {}", i), c.chart[i]});

    auto label = [&](std::string s, float size, uint16_t weight, const theme::Hsla& color, const char* font) {
      return orv_gui::text(std::move(s)).no_wrap().with_text_style([&](TextStyleRefinement& r) {
        r.font_family = font;
        // Only the text follows the theme's text scale; the swatch keeps its pixel size. At a
        // scale of 1.25 a size of 12 is drawn at 15.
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
            // The outline keeps a swatch visible when its colour equals p.surface, which section()
            // paints behind it.
            st.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
            st.border_color = ui(p.border);
            // Corners follow the theme: with a radius scale of 0.5 the 6 becomes 3, and with 0 the
            // corners are square.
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
                       // Wrapping fits the swatches to the window. At the width of 1240 main asks
                       // for, less 48 of page padding, 24 of inner padding and 2 of border, 1166
                       // remain: eight swatches of 136 with seven gaps of 10 take 1158.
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

namespace primitives = orv_tavu_component::primitives;

AnyElement styled_text(std::string s, const char* font, float size, uint16_t weight, bool italic,
                       const theme::Hsla& color) {
  return orv_gui::text(std::move(s)).no_wrap().with_text_style([&](TextStyleRefinement& r) {
    r.font_family = font;
    r.font_size = px(size);
    r.font_weight = weight;
    if (italic) r.italic = true;
    r.color = ui(color);
  });
}

// Takes the vertical value first and fills the edges in the order top, right, bottom, left:
// pad(28, 32) puts 28 above and below and 32 at the sides.
orv_gui::Edges<std::optional<orv_gui::Length>> pad(float v, float h) { return {px(v), px(h), px(v), px(h)}; }

// A page of text under a backdrop with a raised panel; in the panel, a layer with two badges.
struct LayersScene {
  // Members, not locals of render(), so each render hands the two focus scopes the same handles;
  // fresh handles on each pass would break the link to the focus already set.
  orv_gui::FocusHandle root = orv_gui::FocusHandle();
  orv_gui::FocusHandle panel = orv_gui::FocusHandle();
  // Builds from the inside out, since each element is moved into its parent: panel body, card,
  // focus scope, backdrop, root. The page is a sibling of the backdrop and not its parent.
  AnyElement render(orv_gui::Window&, orv_gui::Context<LayersScene>& cx) {
    const theme::Theme& t = theme::Theme::global(cx);
    const theme::Palette& p = t.colors.palette;
    auto ui_text = [&](std::string s, float size, uint16_t weight, const theme::Hsla& c) {
      return styled_text(std::move(s), t.ui_font.c_str(), size * t.text_scale, weight, false, c);
    };
    std::vector<AnyElement> paragraphs;
    for (int i = 0; i < 12; ++i)
      paragraphs.push_back(ui_text(fmt::format("Paragraph {} of the page: the content that lies under every overlay.", i + 1),
                                   14, 400, p.fg));
    AnyElement page = div()
                          .id("page")
                          .with_style([&](StyleRefinement& st) {
                            st.flex_direction = orv_gui::FlexDirection::Column;
                            st.row_gap = px(10);
                            st.padding = pad(28, 32);
                            st.width = orv_gui::full();
                            st.height = orv_gui::full();
                            st.background = ui(p.bg);
                          })
                          .child(ui_text("Raised elements, layers and the backdrop", 22, 600, p.fg))
                          .children(std::move(paragraphs));

    auto badge = [&](std::string id, std::string label, float left, float top, const theme::Hsla& bg) {
      return div()
          .id(std::move(id))
          .with_style([&](StyleRefinement& st) {
            // The edges run top, right, bottom, left, whereas badge() takes left before top: the
            // arguments 70, 112 become a top margin of 112 and a left margin of 70.
            st.margin = orv_gui::Edges<std::optional<orv_gui::LengthPercent>>{px(top), std::nullopt, std::nullopt, px(left)};
            st.padding = pad(4, 10);
            st.background = ui(bg);
            float r = 6.0f * t.radius_scale;
            st.corner_radii = {px(r), px(r), px(r), px(r)};
          })
          .child(ui_text(std::move(label), 12, 500, p.on_accent));
    };
    // The badge with priority 1 is added before the one that sets no priority, so child order
    // alone would draw it first; for it to end up on top, the priority has to decide.
    AnyElement panel_body =
        primitives::Layer(div()
                              .id("panel-body")
                              .with_style([&](StyleRefinement& st) {
                                st.flex_direction = orv_gui::FlexDirection::Column;
                                st.row_gap = px(12);
                              })
                              .child(ui_text("A raised panel", 16, 600, p.fg))
                              .child(ui_text("It sits on a scrim that dims the page; a press on the", 13, 400, p.fg_muted))
                              .child(ui_text("dimmed area would dismiss it, a press here does not.", 13, 400, p.fg_muted))
                              .child(primitives::Raised("badge-high", badge("high", "priority 1, drawn last", 70, 112, p.danger))
                                         .priority(1))
                              .child(primitives::Raised("badge-low", badge("low", "priority 0", 0, 100, p.accent)))
                              .child(div().with_style([](StyleRefinement& st) { st.height = px(40); })));
    AnyElement card = div()
                          .id("panel")
                          .with_style([&](StyleRefinement& st) {
                            st.width = px(440);
                            st.padding = pad(24, 24);
                            st.background = ui(p.surface);
                            st.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
                            st.border_color = ui(p.border);
                            float r = 12.0f * t.radius_scale;
                            st.corner_radii = {px(r), px(r), px(r), px(r)};
                          })
                          .child(std::move(panel_body));
    // The page comes first and the backdrop second, so the scrim lies over the text. The outer
    // scope is the root of the focus, the inner one is a trap around the card.
    return orv_gui::layered_root(
        primitives::FocusScope(root)
            .root()
            .id("scene")
            .with_style([](StyleRefinement& st) {
              st.width = orv_gui::full();
              st.height = orv_gui::full();
            })
            .child(std::move(page))
            .child(primitives::Backdrop("backdrop").child(
                primitives::FocusScope(panel).trap().id("panel-scope").child(std::move(card)))));
  }
};

// The seven embedded faces, each at the kit's text sizes.
struct TypeScene {
  AnyElement render(orv_gui::Window&, orv_gui::Context<TypeScene>& cx) {
    const theme::Theme& t = theme::Theme::global(cx);
    const theme::Palette& p = t.colors.palette;
    // Family, weight and slant pick the face; `name` is only the caption, so a wrong name would
    // mislabel a card without changing its text.
    struct Face {
      const char* family;
      uint16_t weight;
      bool italic;
      const char* name;
    };
    const Face faces[] = {
        {"Inter", 400, false, "Inter Regular"},          {"Inter", 400, true, "Inter Italic"},
        {"Inter", 500, false, "Inter Medium"},           {"Inter", 600, false, "Inter SemiBold"},
        {"JetBrains Mono", 400, false, "JetBrains Mono Regular"}, {"JetBrains Mono", 500, false, "JetBrains Mono Medium"},
        {"IBM Plex Sans", 400, false, "IBM Plex Sans Regular"},
    };
    // Unscaled sizes. The sample prints this number while it is drawn at the size times
    // t.text_scale, so at a scale of 1.5 the line marked 12 px has a font size of 18.
    const float sizes[] = {11, 12, 13, 14, 16, 20, 24};
    std::vector<AnyElement> rows;
    for (const Face& f : faces) {
      std::vector<AnyElement> samples;
      for (float size : sizes)
        samples.push_back(styled_text(fmt::format("{} px Quartz glyph 0O1l{{}}", size), f.family, size * t.text_scale,
                                      f.weight, f.italic, p.fg));
      rows.push_back(div()
                         .with_style([&](StyleRefinement& st) {
                           st.flex_direction = orv_gui::FlexDirection::Column;
                           // Two cards fit a row in the 1000 wide window: 1000 less 48 of padding
                           // leaves 952, and two cards with the gap of 12 take 944. Seven cards
                           // make four rows, the last with one.
                           st.width = px(466);
                           st.row_gap = px(4);
                           st.padding = pad(12, 16);
                           st.background = ui(p.surface);
                           st.border_widths = orv_gui::Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
                           st.border_color = ui(p.border);
                           float r = 8.0f * t.radius_scale;
                           st.corner_radii = {px(r), px(r), px(r), px(r)};
                         })
                         .child(styled_text(fmt::format("{}, weight {}", f.name, f.weight), t.code_font.c_str(),
                                            11 * t.text_scale, 500, false, p.fg_muted))
                         .children(std::move(samples)));
    }
    return div()
        .id("type")
        .with_style([&](StyleRefinement& st) {
          st.width = orv_gui::full();
          st.height = orv_gui::full();
          st.flex_direction = orv_gui::FlexDirection::Column;
          st.row_gap = px(10);
          st.padding = pad(20, 24);
          st.background = ui(p.bg);
        })
        .child(styled_text("The embedded faces", t.ui_font.c_str(), 20 * t.text_scale, 600, false, p.fg))
        .child(div()
                   .with_style([](StyleRefinement& st) {
                     st.flex_direction = orv_gui::FlexDirection::Row;
                     st.flex_wrap = orv_gui::FlexWrap::Wrap;
                     st.column_gap = px(12);
                     st.row_gap = px(12);
                   })
                   .children(std::move(rows)));
  }
};

// The first names are written by hand and must be kept in step with the check in main; the rest
// come from the registry, which static initialisation has filled before main runs. Returns 2 for
// main to pass on.
int usage() {
  std::string names = "palette|layers|type|fields|forms|controls|cascade";
  for (const gallery::SceneEntry& e : gallery::scene_registry()) names += fmt::format("|{}", e.name);
  std::fprintf(stderr, "usage: orv-kit-gallery --scene %s --mode light|dark [--shot FILE]\n", names.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> scene, mode_text, shot;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Each option takes a value, so an argument in last place is an error whatever it is. With
    // this test first, the ++i in the branches stays inside argv.
    if (i + 1 >= argc) return usage();
    if (a == "--scene") scene = argv[++i];
    else if (a == "--mode") mode_text = argv[++i];
    else if (a == "--shot") shot = argv[++i];
    else return usage();
  }
  // The tests for a missing option come first, so *scene and *mode_text are read only when set. A
  // built-in scene has to be listed here, given a branch in the build callback and, if the default
  // size does not suit it, a size; a name that passes here without a branch is drawn as the
  // palette.
  if (!scene ||
      (*scene != "palette" && *scene != "layers" && *scene != "type" && *scene != "fields" && *scene != "forms" && *scene != "controls" &&
       !gallery::is_menu_scene(*scene) && !gallery::find_registered_scene(*scene)) ||
      !mode_text ||
      (*mode_text != "light" && *mode_text != "dark"))
    return usage();
  // Points into the registry's vector, so nothing may register after this: a push_back could move
  // the entries. Null means a built-in or menu scene.
  const gallery::SceneEntry* registered = gallery::find_registered_scene(*scene);
  const theme::Mode mode = *mode_text == "dark" ? theme::Mode::Dark : theme::Mode::Light;

  // Written through references by the shot handlers while the app runs, and handed to the
  // registered scenes, so it must live until run_tool_app returns.
  int status = 0;
  orv_tavu_component::run_tool_app("orv-kit-gallery", shot.has_value(), status, [&](orv_gui::App& cx) {
    theme::Theme::set_mode(cx, mode);
    orv_gui::WindowOptions o;
    // A registered scene brings its own size, and as it is tested first it also wins over a
    // built-in of the same name. Of the accepted names, "layers" is the one that reaches the last
    // value.
    o.size = registered ? registered->size
             : *scene == "palette" ? orv_gui::Size{1240, 1140}
             : *scene == "type"  ? orv_gui::Size{1000, 1000}
             : *scene == "fields" ? orv_gui::Size{560, 560}
             : *scene == "forms" ? orv_gui::Size{900, 600}
             : *scene == "controls" ? orv_gui::Size{1180, 900}
             : gallery::is_menu_scene(*scene) ? gallery::menu_scene_size(*scene)
                                 : orv_gui::Size{1000, 760};
    o.title = "orv kit gallery";
    o.app_id = "orv-kit-gallery";
    // The forms scene draws the window's frame itself.
    o.client_decorations = registered ? registered->client_decorations : *scene == "forms";
    auto w = orv_gui::open_window(cx, o, [&](orv_gui::Window& win, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
      // Registered and menu scenes return before the shot code below, because they receive `shot`
      // and `status` and arrange the picture themselves; going on would set up a second shot.
      if (registered) return registered->build(win, c, shot, status);
      if (gallery::is_menu_scene(*scene)) return gallery::menu_scene(win, c, *scene, shot, status);
      // These scenes change after their first frame, so the shot waits the default 400 ms; the
      // other built-in ones are taken at the first frame.
      if (shot && (*scene == "layers" || *scene == "forms" || *scene == "controls")) {
        gallery::shoot_after(win, shot, status);
      } else if (shot) {
        win.on_first_frame([&](orv_gui::Window& w2, orv_gui::App& c2) { gallery::write_shot(c2, w2.id(), *shot, status); });
      }
      if (*scene == "controls")
        return orv_gui::AnyView(c.new_entity<gallery::ControlsScene>([](orv_gui::Context<gallery::ControlsScene>&) { return gallery::ControlsScene{}; }));
      if (*scene == "layers")
        return orv_gui::AnyView(c.new_entity<LayersScene>([](orv_gui::Context<LayersScene>&) { return LayersScene{}; }));
      if (*scene == "fields")
        return orv_gui::AnyView(c.new_entity<gallery::FieldsScene>(
            [&](orv_gui::Context<gallery::FieldsScene>&) { return gallery::FieldsScene::make(win, c); }));
      if (*scene == "forms")
        return orv_gui::AnyView(c.new_entity<gallery::FormsScene>(
            [&](orv_gui::Context<gallery::FormsScene>&) { return gallery::FormsScene::make(win, c); }));
      if (*scene == "type")
        return orv_gui::AnyView(c.new_entity<TypeScene>([](orv_gui::Context<TypeScene>&) { return TypeScene{}; }));
      // The palette is what is left once the tests above fail, with no test of its own; the check
      // in main keeps unknown names from getting here.
      auto scene_view = c.new_entity<PaletteScene>([](orv_gui::Context<PaletteScene>&) { return PaletteScene{}; });
      return orv_gui::AnyView(std::move(scene_view));
    });
    // Quitting here ends the app when no window opened; the 1 in `status` becomes the exit code,
    // as it does when write_shot fails.
    if (!w) {
      std::fprintf(stderr, "orv-kit-gallery: %s\n", w.error().text().c_str());
      status = 1;
      cx.quit();
    }
  });
  return status;
}
