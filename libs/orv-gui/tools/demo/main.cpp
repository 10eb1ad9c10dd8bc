// orv-gui-demo: one window of nested flex rows and columns, wrapped Latin and Chinese text, and
// rounded bordered boxes with shadows, drawn through the layer's layout, text and paint paths, and
// a text field with a button: "enter" in the field or a click on "Send" logs "demo: submit <text>";
// "tab" and "shift-tab" move the focus between them. The window draws its own title bar (drag it
// to move the window, double-click it to zoom) and resize band along its edges.
//   orv-gui-demo                 a real window (OpenGL path when a context can be made)
//   orv-gui-demo --shot out.png  renders offscreen once, writes the PNG and exits
// The probes ORV_GUI_DUMP and ORV_GUI_SHOT work as in every program on the layer.
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime/application.hpp>
#include <orv_gui/window/window.hpp>
#include <support/demo_input_window.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

using namespace orv_gui;

namespace {

const Hsla kMuted{0.6f, 0.1f, 0.45f, 1};

// The demo's one view: rows and columns of cards, Latin and Chinese paragraphs, wrapped chips.
struct Demo {
  DemoForm form;

  AnyElement render(Window& win, Context<Demo>&) {
    return demo_page("demo", win)
        .child(demo_label("demo-title", "Layout, text and painting", 26, 700))
        .child(demo_card_row({.row_id = "demo-row",
                              .column_id = "demo-column",
                              .latin_body = "A paragraph that is long enough to wrap over several lines inside its card. "
                                            "The card grows twice as fast as its neighbour, its corners are rounded and a "
                                            "soft shadow falls below it.",
                              .body_ink = kMuted},
                             demo_message_form(win, form)))
        // The window's edge, drawn over everything; it takes no input.
        .child(div().with_style([](StyleRefinement& s) {
          s.position = Position::Absolute;
          s.inset = {px(0), px(0), px(0), px(0)};
          s.border_widths = {1.0f, 1.0f, 1.0f, 1.0f};
          s.border_color = kDemoBorder;
        }));
  }
};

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
  return run_demo_window({.program = "orv-gui-demo",
                          .title = "orv-gui demo",
                          .log_target = "orv_gui::demo",
                          .submit = "demo: submit",
                          .form_ids = {.form = "demo-input",
                                       .field_box = "demo-field-box",
                                       .field = "demo-field",
                                       .send = "demo-send"},
                          .shot = shot,
                          .view = [](App& cx, const DemoForm& form) {
                            return AnyView(cx.new_entity<Demo>([form](Context<Demo>&) { return Demo{form}; }));
                          }});
}
