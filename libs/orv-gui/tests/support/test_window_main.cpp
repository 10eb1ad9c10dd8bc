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
#include <utility>

using namespace orv_gui;

namespace {

struct TestWindowView {
  bool cards = false;
  DemoForm form;

  AnyElement render(Window& win, Context<TestWindowView>&) {
    AnyElement message = demo_message_form(win, form);
    if (cards) {
      message = demo_card_row({.row_id = "row",
                               .column_id = "column",
                               .latin_body = "A paragraph that is long enough to wrap over several lines inside its card, "
                                             "which grows twice as fast as its neighbour and casts a soft shadow."},
                              std::move(message));
    }
    return demo_page("page", win).child(std::move(message));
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
                          .form_ids = {.form = "form", .field_box = "field-box", .field = "field", .send = "send"},
                          .shot = shot,
                          .view = [cards](App& cx, const DemoForm& form) {
                            return AnyView(cx.new_entity<TestWindowView>(
                                [cards, form](Context<TestWindowView>&) { return TestWindowView{cards, form}; }));
                          }});
}
