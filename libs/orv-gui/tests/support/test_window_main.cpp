// orv-gui-test-window: the window the tests that start a real program run, built from the tests'
// own input pieces: a text field that holds the focus from the start and a "Send" button ("enter"
// in the field or a click on the button logs "test window: submit <text>"), under a drawn title bar
// and resize band. With --cards the field sits among rounded, bordered and shadowed cards of
// wrapped Latin and Chinese text, for the tests that read the layer's layout and painting back.
//   orv-gui-test-window [--cards] [--shot out.png]   --shot renders offscreen once, writes the PNG
//                                                     and exits
// The probes ORV_GUI_DUMP, ORV_GUI_SHOT and ORV_GUI_SCRIPT work as in every program on the layer.
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime/application.hpp>
#include <orv_gui/window/window.hpp>
#include <support/demo_input_window.hpp>

#include <cstdio>
#include <cstring>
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
  DemoForm form;

  // The field, taking the width the button leaves, and the button.
  AnyElement message_form(Window& win) const {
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
                   .child(demo_field("field", *form.field, win.input().is_focused(form.field->focus_handle()))))
        .child(demo_button("send", "Send", win.input().is_focused(form.send)));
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
                      .child(message_form(win));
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
        .child(cards ? card_row(win) : message_form(win));
  }
};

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
  return run_demo_window({.program = "orv-gui-test-window",
                          .title = "orv-gui test window",
                          .log_target = "orv_gui::test_window",
                          .submit = "test window: submit",
                          .field_id = "field",
                          .send_id = "send",
                          .shot = shot,
                          .view = [cards](App& cx, const DemoForm& form) {
                            return AnyView(cx.new_entity<TestWindowView>(
                                [cards, form](Context<TestWindowView>&) { return TestWindowView{cards, form}; }));
                          }});
}
