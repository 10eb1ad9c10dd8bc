// orv-gui-demo: one window of nested flex rows and columns, wrapped Latin and Chinese text, and
// rounded bordered boxes with shadows, drawn through the layer's layout, text and paint paths, and
// a text field with a button: "enter" in the field or a click on "Send" logs "demo: submit <text>";
// "tab" and "shift-tab" move the focus between them. The window draws its own title bar (drag it
// to move the window, double-click it to zoom) and resize band along its edges.
//   orv-gui-demo                 a real window (OpenGL path when a context can be made)
//   orv-gui-demo --shot out.png  renders offscreen once, writes the PNG and exits
// The probes ORV_GUI_DUMP and ORV_GUI_SHOT work as in every program on the layer.
#include <orv_gui/runtime/application.hpp>
#include <support/demo_input.hpp>
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace orv_gui;

namespace {

const Hsla kPage{0.6f, 0.2f, 0.96f, 1};
const Hsla kCard = Hsla::white();
const Hsla kBorder{0.6f, 0.15f, 0.8f, 1};
const Hsla kAccent{0.58f, 0.7f, 0.5f, 1};
const Hsla kInk{0.6f, 0.2f, 0.15f, 1};
const Hsla kMuted{0.6f, 0.1f, 0.45f, 1};

void card(StyleRefinement& s, float grow) {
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
}

AnyElement label(std::string id, std::string t, float size, uint16_t weight, Hsla color) {
  return text(std::move(t)).id(std::move(id)).with_text_style([&](TextStyleRefinement& s) {
    s.font_size = px(size);
    s.font_weight = weight;
    s.color = color;
  });
}

// The demo's one view: rows and columns of cards, Latin and Chinese paragraphs, wrapped chips.
struct Demo {
  std::shared_ptr<DemoField> field;
  FocusHandle send = FocusHandle().tab_stop(true);
  std::shared_ptr<DemoTitleBarState> title_bar = std::make_shared<DemoTitleBarState>();

  AnyElement render(Window& win, Context<Demo>&) {
    std::vector<AnyElement> chips;
    const char* words[] = {"flex", "wrap", "gap", "grow", "shrink", "basis", "radius", "shadow"};
    int i = 0;
    for (const char* w : words) {
      chips.push_back(div()
                          .id(fmt::format("chip-{}", i++))
                          .with_style([](StyleRefinement& s) {
                            s.background = kAccent;
                            s.padding = {rem(0.25f), rem(0.75f), rem(0.25f), rem(0.75f)};
                            s.corner_radii = {px(9999), px(9999), px(9999), px(9999)};
                            s.text.font_size = px(13);
                            s.text.font_weight = 500;
                            s.text.color = Hsla::white();
                          })
                          .child(text(w)));
    }
    auto latin = div()
                     .id("card-latin")
                     .with_style([](StyleRefinement& s) { card(s, 2); })
                     .child(label("card-latin-title", "Wrapped Latin text", 18, 600, kInk))
                     .child(label("card-latin-body",
                                  "A paragraph that is long enough to wrap over several lines inside its card. "
                                  "The card grows twice as fast as its neighbour, its corners are rounded and a "
                                  "soft shadow falls below it.",
                                  15, 400, kMuted))
                     .child(div()
                                .id("chips")
                                .with_style([](StyleRefinement& s) {
                                  s.flex_direction = FlexDirection::Row;
                                  s.flex_wrap = FlexWrap::Wrap;
                                  s.column_gap = rem(0.5f);
                                  s.row_gap = rem(0.5f);
                                })
                                .children(std::move(chips)));
    auto chinese = div()
                       .id("card-chinese")
                       .with_style([](StyleRefinement& s) { card(s, 1); })
                       .child(label("card-chinese-title", "中文换行", 18, 600, kInk))
                       .child(label("card-chinese-body",
                                    "这是一段足够长的中文文本，用来检查在卡片宽度之内按字符换行的效果，以及与拉丁文字混排时的行高。",
                                    15, 400, kMuted));
    auto bordered = div()
                        .id("card-borders")
                        .with_style([](StyleRefinement& s) {
                          card(s, 1);
                          s.border_widths = Edges<std::optional<float>>{1.0f, 1.0f, 4.0f, 6.0f};
                          s.border_color = kAccent;
                          s.corner_radii = {rem(1.5f), px(0), rem(1.5f), px(0)};
                          s.box_shadows =
                              std::vector<BoxShadow>{BoxShadow{px(6), px(6), px(0), px(0), {0.58f, 0.7f, 0.5f, 0.35f}}};
                        })
                        .child(label("card-borders-body", "Per-side borders and per-corner radii.", 15, 400, kInk));
    auto column = div()
                      .id("demo-column")
                      .with_style([](StyleRefinement& s) {
                        s.flex_direction = FlexDirection::Column;
                        s.row_gap = rem(1);
                        s.flex_grow = 1.0f;
                        s.flex_basis = px(0);
                      })
                      .child(std::move(chinese))
                      .child(std::move(bordered))
                      .child(div()
                                 .id("demo-input")
                                 .with_style([](StyleRefinement& s) {
                                   s.flex_direction = FlexDirection::Row;
                                   s.column_gap = rem(0.5f);
                                   s.align_items = AlignItems::Center;
                                 })
                                 // The field takes the width the button leaves.
                                 .child(div()
                                            .id("demo-field-box")
                                            .with_style([](StyleRefinement& s) {
                                              s.flex_direction = FlexDirection::Column;
                                              s.flex_grow = 1.0f;
                                              s.flex_basis = px(0);
                                            })
                                            .child(demo_field("demo-field", *field,
                                                              win.input().is_focused(field->focus_handle()))))
                                 .child(demo_button("demo-send", "Send", win.input().is_focused(send))));
    auto row = div()
                   .id("demo-row")
                   .with_style([](StyleRefinement& s) {
                     s.flex_direction = FlexDirection::Row;
                     s.column_gap = rem(1);
                     s.flex_grow = 1.0f;
                     s.align_items = AlignItems::Stretch;
                   })
                   .child(std::move(latin))
                   .child(std::move(column));
    return div()
        .id("demo")
        .with_style([](StyleRefinement& s) {
          s.width = full();
          s.height = full();
          s.background = kPage;
          // The title bar lies over the top padding.
          s.padding = {rem(kDemoTitleBarRem + 1), rem(1.5f), rem(1.5f), rem(1.5f)};
          s.flex_direction = FlexDirection::Column;
          s.row_gap = rem(1);
          s.text.font_family = "DejaVu Sans";
          s.text.font_size = px(15);
          s.text.color = kInk;
        })
        .child(demo_title_bar(win.title()))
        .child(label("demo-title", "Layout, text and painting", 26, 700, kInk))
        .child(std::move(row))
        // The window's edge, drawn over everything; it takes no input.
        .child(div().with_style([](StyleRefinement& s) {
          s.position = Position::Absolute;
          s.inset = {px(0), px(0), px(0), px(0)};
          s.border_widths = {1.0f, 1.0f, 1.0f, 1.0f};
          s.border_color = kBorder;
        }));
  }
};

// The title bar, the field and the button hear input over the bounds layout gave their ids; the
// field's and the button's nodes carry their elements' paths, so inspection joins the two.
void dispatch_demo_content(const Demo& demo, Window& win, DispatchTree& d, WindowInput& input, const Frame& frame) {
  dispatch_demo_title_bar(d, win, frame, demo.title_bar);
  if (const ElementRecord* r = frame.find("demo-field")) {
    d.push(r->path);
    dispatch_demo_field(d, input, demo.field, r->bounds);
    d.pop();
  }
  if (const ElementRecord* r = frame.find("demo-send")) {
    d.push(r->path);
    dispatch_demo_button(d, demo.send, "Send", r->bounds,
                         [&input](EventContext& ecx) { input.dispatch_action(DemoSubmit{}, ecx); });
    d.pop();
  }
}

// The resize band lies over all of it; tab moves the focus anywhere.
void dispatch_demo(const Demo& demo, Window& win, DispatchTree& d, WindowInput& input, const Frame& frame) {
  dispatch_demo_focus_keys(d, input);
  dispatch_demo_resize_band(d, win, [&] { dispatch_demo_content(demo, win, d, input, frame); });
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

  int status = 0;
  Application app(desktop_platform());
  app.run([&](App& cx) {
    register_demo_input(cx);
    register_demo_focus_keys(cx);
    auto field = std::make_shared<DemoField>("Message", "Type a message");
    on_app_action<DemoSubmit>(cx, [field](const DemoSubmit&, App&) {
      orv::log_info("orv_gui::demo", "demo: submit {}", field->text());
    });
    WindowOptions o;
    o.size = {900, 600};
    o.min_size = Size{640, 420};
    o.title = "orv-gui demo";
    o.app_id = "orv-gui-demo";
    o.client_decorations = true;
    auto w = open_window(cx, o, [&](Window& win, App& c) -> std::optional<AnyView> {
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
      auto view = c.new_entity<Demo>([field](Context<Demo>&) { return Demo{field}; });
      win.set_dispatch_builder([view, &win](DispatchTree& d, WindowInput& input, const Frame& frame, App& a) {
        dispatch_demo(view.read(a), win, d, input, frame);
      });
      // The program ends with its one window.
      win.set_should_close([](Window&, App& a) {
        a.quit();
        return true;
      });
      // Typing goes to the field from the start.
      win.input().focus(field->focus_handle());
      return AnyView(view);
    });
    if (!w) {
      std::fprintf(stderr, "orv-gui-demo: %s\n", w.error().text().c_str());
      status = 1;
      cx.quit();
    }
  });
  return status;
}
