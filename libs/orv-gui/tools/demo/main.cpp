// orv-gui-demo: one window of nested flex rows and columns, wrapped Latin and Chinese text, and
// rounded bordered boxes with shadows, drawn through the layer's layout, text and paint paths.
//   orv-gui-demo                 a real window (OpenGL path when a context can be made)
//   orv-gui-demo --shot out.png  renders offscreen once, writes the PNG and exits
// The probes ORV_GUI_DUMP and ORV_GUI_SHOT work as in every program on the layer.
#include <orv_gui/application.hpp>
#include <orv_gui/frame_boxes.hpp>
#include <orv_gui/window.hpp>

#include <orv/log.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace orv_gui;

namespace {

const Hsla kPage{0.6f, 0.2f, 0.96f, 1};
const Hsla kCard = Hsla::white();
const Hsla kBorder{0.6f, 0.15f, 0.8f, 1};
const Hsla kAccent{0.58f, 0.7f, 0.5f, 1};
const Hsla kInk{0.6f, 0.2f, 0.15f, 1};
const Hsla kMuted{0.6f, 0.1f, 0.45f, 1};

StyleRefinement card(float grow) {
  StyleRefinement s;
  s.background = kCard;
  s.border_widths = Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
  s.border_color = kBorder;
  s.corner_radii = {rem(0.75f), rem(0.75f), rem(0.75f), rem(0.75f)};
  s.padding = {rem(1), rem(1), rem(1), rem(1)};
  s.box_shadows = std::vector<BoxShadow>{BoxShadow{px(0), px(4), px(16), px(0), {0.6f, 0.3f, 0.2f, 0.18f}}};
  s.flex_direction = FlexDirection::Column;
  s.row_gap = rem(0.5f);
  s.flex_grow = grow;
  s.flex_shrink = 1.0f;
  s.flex_basis = px(0);
  return s;
}

BoxNode text(std::string id, std::string t, std::optional<float> size = std::nullopt, std::optional<uint16_t> weight = {},
             std::optional<Hsla> color = {}) {
  BoxNode n;
  n.id = std::move(id);
  n.text = std::move(t);
  if (size) n.style.text.font_size = px(*size);
  if (weight) n.style.text.font_weight = *weight;
  if (color) n.style.text.color = *color;
  return n;
}

BoxNode demo_tree() {
  BoxNode root;
  root.id = "demo";
  root.style.width = full();
  root.style.height = full();
  root.style.background = kPage;
  root.style.padding = {rem(1.5f), rem(1.5f), rem(1.5f), rem(1.5f)};
  root.style.flex_direction = FlexDirection::Column;
  root.style.row_gap = rem(1);

  BoxNode title = text("demo-title", "Layout, text and painting", 26, 700, kInk);
  root.children.push_back(std::move(title));

  BoxNode row;
  row.id = "demo-row";
  row.style.flex_direction = FlexDirection::Row;
  row.style.column_gap = rem(1);
  row.style.flex_grow = 1.0f;
  row.style.align_items = AlignItems::Stretch;

  BoxNode latin;
  latin.id = "card-latin";
  latin.style = card(2);
  latin.children.push_back(text("card-latin-title", "Wrapped Latin text", 18, 600, kInk));
  latin.children.push_back(text("card-latin-body",
                                "A paragraph that is long enough to wrap over several lines inside its card. "
                                "The card grows twice as fast as its neighbour, its corners are rounded and a "
                                "soft shadow falls below it.",
                                15, 400, kMuted));
  BoxNode chips;
  chips.id = "chips";
  chips.style.flex_direction = FlexDirection::Row;
  chips.style.flex_wrap = FlexWrap::Wrap;
  chips.style.column_gap = rem(0.5f);
  chips.style.row_gap = rem(0.5f);
  const char* words[] = {"flex", "wrap", "gap", "grow", "shrink", "basis", "radius", "shadow"};
  int i = 0;
  for (const char* w : words) {
    BoxNode chip = text(fmt::format("chip-{}", i++), w, 13, 500, Hsla::white());
    chip.style.background = kAccent;
    chip.style.padding = {rem(0.25f), rem(0.75f), rem(0.25f), rem(0.75f)};
    chip.style.corner_radii = {px(9999), px(9999), px(9999), px(9999)};
    chips.children.push_back(std::move(chip));
  }
  latin.children.push_back(std::move(chips));

  BoxNode column;
  column.id = "demo-column";
  column.style.flex_direction = FlexDirection::Column;
  column.style.row_gap = rem(1);
  column.style.flex_grow = 1.0f;
  column.style.flex_basis = px(0);

  BoxNode chinese;
  chinese.id = "card-chinese";
  chinese.style = card(1);
  chinese.children.push_back(text("card-chinese-title", "中文换行", 18, 600, kInk));
  chinese.children.push_back(text("card-chinese-body",
                                  "这是一段足够长的中文文本，用来检查在卡片宽度之内按字符换行的效果，以及与拉丁文字混排时的行高。",
                                  15, 400, kMuted));
  BoxNode bordered;
  bordered.id = "card-borders";
  bordered.style = card(1);
  bordered.style.border_widths = Edges<std::optional<float>>{1.0f, 1.0f, 4.0f, 6.0f};
  bordered.style.border_color = kAccent;
  bordered.style.corner_radii = {rem(1.5f), px(0), rem(1.5f), px(0)};
  bordered.style.box_shadows = std::vector<BoxShadow>{BoxShadow{px(6), px(6), px(0), px(0), {0.58f, 0.7f, 0.5f, 0.35f}}};
  bordered.children.push_back(text("card-borders-body", "Per-side borders and per-corner radii.", 15, 400, kInk));
  column.children.push_back(std::move(chinese));
  column.children.push_back(std::move(bordered));

  row.children.push_back(std::move(latin));
  row.children.push_back(std::move(column));
  root.children.push_back(std::move(row));
  return root;
}

int usage() {
  std::fprintf(stderr, "usage: orv-gui-demo [--shot out.png]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> shot;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) shot = argv[++i];
    else return usage();
  }
  // A shot renders offscreen: no display is needed.
  if (shot) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The log goes to standard error; standard output stays free.
  (void)orv::install_logger(orv::LogFilter(), {orv::LogSink{2, false, nullptr}});

  auto text_system = platform_text_system();
  if (!text_system) {
    std::fprintf(stderr, "orv-gui-demo: %s\n", text_system.error().text().c_str());
    return 1;
  }
  TextLayouts layouts(**text_system);
  TextStyle base;
  base.font_family = "DejaVu Sans";
  base.font_size = 15;
  base.color = kInk;
  BoxNode tree = demo_tree();

  int status = 0;
  Application app(desktop_platform());
  app.run([&](App& cx) {
    WindowOptions o;
    o.size = {900, 600};
    o.min_size = Size{640, 420};
    o.title = "orv-gui demo";
    o.app_id = "orv-gui-demo";
    auto w = open_window(cx, o, [&](Window& win, App&) -> std::optional<AnyView> {
      win.set_frame_source([&](Window&, App&, Frame& frame) {
        if (auto r = paint_box_tree(tree, layouts, base, frame); !r)
          orv::log_error("orv_gui::demo", "demo: {}", r.error().text());
        layouts.end_frame();
      });
      if (shot) {
        win.on_first_frame([&](Window& w2, App& c) {
          auto img = w2.render_image();
          auto written = img ? write_png(*img, *shot) : orv::Result<void>(orv::fail(img.error()));
          if (!written) {
            std::fprintf(stderr, "orv-gui-demo: %s\n", written.error().text().c_str());
            status = 1;
          }
          c.quit();
        });
      }
      return std::nullopt;
    });
    if (!w) {
      std::fprintf(stderr, "orv-gui-demo: %s\n", w.error().text().c_str());
      status = 1;
      cx.quit();
    }
  });
  return status;
}
