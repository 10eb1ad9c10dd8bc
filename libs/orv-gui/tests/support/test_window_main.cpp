// orv-gui-test-window: the window the tests that start a real program run, built from the tests'
// own input pieces: a text field that holds the focus from the start and a "Send" button ("enter"
// in the field or a click on the button logs "test window: submit <text>"), under a drawn title bar
// and resize band. With --cards the field sits among rounded, bordered and shadowed cards of
// wrapped Latin and Chinese text, for the tests that read the layer's layout and painting back.
//   orv-gui-test-window [--cards] [--shot out.png]   --shot renders offscreen once, writes the PNG
//                                                     and exits
// The probes ORV_GUI_DUMP, ORV_GUI_SHOT and ORV_GUI_SCRIPT work as in every program on the layer.
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/runtime/application.hpp>
#include <orv_gui/window/window.hpp>
#include <support/demo_input.hpp>

#include <orv/log.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace orv_gui;

namespace {

const Hsla kPage{0.6f, 0.2f, 0.96f, 1};
const Hsla kBorder{0.6f, 0.15f, 0.8f, 1};
const Hsla kAccent{0.58f, 0.7f, 0.5f, 1};
const Hsla kInk{0.6f, 0.2f, 0.15f, 1};

// A white card with a 1 px border, 12 px corners and a soft shadow, growing by `grow` from nothing.
void card_style(StyleRefinement& s, float grow) {
  s.background = Hsla::white();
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

AnyElement card_text(std::string id, std::string t, float size, uint16_t weight) {
  return text(std::move(t)).id(std::move(id)).with_text_style([&](TextStyleRefinement& s) {
    s.font_size = px(size);
    s.font_weight = weight;
  });
}

struct TestWindowView {
  bool cards = false;
  std::shared_ptr<DemoField> field;
  FocusHandle send = FocusHandle().tab_stop(true);
  std::shared_ptr<DemoTitleBarState> title_bar = std::make_shared<DemoTitleBarState>();

  // The field, taking the width the button leaves, and the button.
  AnyElement form(Window& win) const {
    return div()
        .id("form")
        .with_style([](StyleRefinement& s) {
          s.flex_direction = FlexDirection::Row;
          s.column_gap = rem(0.5f);
          s.align_items = AlignItems::Center;
        })
        .child(div()
                   .id("field-box")
                   .with_style([](StyleRefinement& s) {
                     s.flex_direction = FlexDirection::Column;
                     s.flex_grow = 1.0f;
                     s.flex_basis = px(0);
                   })
                   .child(demo_field("field", *field, win.input().is_focused(field->focus_handle()))))
        .child(demo_button("send", "Send", win.input().is_focused(send)));
  }

  // A row of two columns: a Latin card with wrapped chips growing twice as fast as a column of a
  // Chinese card, a card of uneven borders and corners, and the form.
  AnyElement card_row(Window& win) const {
    std::vector<AnyElement> chips;
    int i = 0;
    for (const char* w : {"flex", "wrap", "gap", "grow", "shrink", "basis", "radius", "shadow"}) {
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
                     .with_style([](StyleRefinement& s) { card_style(s, 2); })
                     .child(card_text("card-latin-title", "Wrapped Latin text", 18, 600))
                     .child(card_text("card-latin-body",
                                      "A paragraph that is long enough to wrap over several lines inside its card, "
                                      "which grows twice as fast as its neighbour and casts a soft shadow.",
                                      15, 400))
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
                       .with_style([](StyleRefinement& s) { card_style(s, 1); })
                       .child(card_text("card-chinese-title", "中文换行", 18, 600))
                       .child(card_text("card-chinese-body",
                                        "这是一段足够长的中文文本，用来检查在卡片宽度之内按字符换行的效果，以及与拉丁文字混排时的行高。",
                                        15, 400));
    auto borders = div()
                       .id("card-borders")
                       .with_style([](StyleRefinement& s) {
                         card_style(s, 1);
                         s.border_widths = Edges<std::optional<float>>{1.0f, 1.0f, 4.0f, 6.0f};
                         s.border_color = kAccent;
                         s.corner_radii = {rem(1.5f), px(0), rem(1.5f), px(0)};
                         s.box_shadows =
                             std::vector<BoxShadow>{BoxShadow{px(6), px(6), px(0), px(0), {0.58f, 0.7f, 0.5f, 0.35f}}};
                       })
                       .child(card_text("card-borders-body", "Per-side borders and per-corner radii.", 15, 400));
    auto column = div()
                      .id("column")
                      .with_style([](StyleRefinement& s) {
                        s.flex_direction = FlexDirection::Column;
                        s.row_gap = rem(1);
                        s.flex_grow = 1.0f;
                        s.flex_basis = px(0);
                      })
                      .child(std::move(chinese))
                      .child(std::move(borders))
                      .child(form(win));
    return div()
        .id("row")
        .with_style([](StyleRefinement& s) {
          s.flex_direction = FlexDirection::Row;
          s.column_gap = rem(1);
          s.flex_grow = 1.0f;
          s.align_items = AlignItems::Stretch;
        })
        .child(std::move(latin))
        .child(std::move(column));
  }

  AnyElement render(Window& win, Context<TestWindowView>&) {
    return div()
        .id("page")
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
        .child(cards ? card_row(win) : form(win));
  }
};

// The title bar, the field and the button hear input over the bounds layout gave their ids, inside
// the resize band; tab moves the focus anywhere.
void dispatch_test_window(const TestWindowView& view, Window& win, DispatchTree& d, WindowInput& input,
                          const Frame& frame) {
  dispatch_demo_focus_keys(d, input);
  dispatch_demo_resize_band(d, win, [&] {
    dispatch_demo_title_bar(d, win, frame, view.title_bar);
    if (const ElementRecord* r = frame.find("field")) {
      d.push(r->path);
      dispatch_demo_field(d, input, view.field, r->bounds);
      d.pop();
    }
    if (const ElementRecord* r = frame.find("send")) {
      d.push(r->path);
      dispatch_demo_button(d, view.send, "Send", r->bounds,
                           [&input](EventContext& ecx) { input.dispatch_action(DemoSubmit{}, ecx); });
      d.pop();
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  bool cards = false;
  std::optional<std::string> shot;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cards") == 0) {
      cards = true;
    } else if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
      shot = argv[++i];
    } else {
      std::fprintf(stderr, "usage: orv-gui-test-window [--cards] [--shot out.png]\n");
      return 2;
    }
  }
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
      orv::log_info("orv_gui::test_window", "test window: submit {}", field->text());
    });
    WindowOptions o;
    o.size = {900, 600};
    o.min_size = Size{640, 420};
    o.title = "orv-gui test window";
    o.app_id = "orv-gui-test-window";
    o.client_decorations = true;
    auto w = open_window(cx, o, [&](Window& win, App& c) -> std::optional<AnyView> {
      if (shot) {
        win.on_first_frame([&](Window& shown, App& a) {
          auto img = shown.render_image();
          auto written = img ? write_png(*img, *shot) : orv::Result<void>(orv::fail(img.error()));
          if (!written) {
            std::fprintf(stderr, "orv-gui-test-window: %s\n", written.error().text().c_str());
            status = 1;
          }
          a.quit();
        });
      }
      auto view = c.new_entity<TestWindowView>([cards, field](Context<TestWindowView>&) { return TestWindowView{cards, field}; });
      win.set_dispatch_builder([view, &win](DispatchTree& d, WindowInput& input, const Frame& frame, App& a) {
        dispatch_test_window(view.read(a), win, d, input, frame);
      });
      // The program ends with its one window.
      win.set_should_close([](Window&, App& a) {
        a.quit();
        return true;
      });
      win.input().focus(field->focus_handle());
      return AnyView(view);
    });
    if (!w) {
      std::fprintf(stderr, "orv-gui-test-window: %s\n", w.error().text().c_str());
      status = 1;
      cx.quit();
    }
  });
  return status;
}
