// The one window of a program built from the input pieces (the demo, the tests' window): the
// window's options, the logger, the submit line, the shot, the dispatch of the drawn title bar,
// the resize band, the field and the button, and the end with the window. Each program gives its
// view; the field, the button and the title bar are made here and handed to it.
#pragma once

#include <support/demo_input.hpp>

#include <orv_gui/elements/view.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orv_gui {

// What the view draws and the window's dispatch routes to: the field, the button's focus and the
// title bar's state (copies share them).
struct DemoForm {
  std::shared_ptr<DemoField> field;
  FocusHandle send = FocusHandle().tab_stop(true);
  std::shared_ptr<DemoTitleBarState> title_bar = std::make_shared<DemoTitleBarState>();
};

struct DemoWindowSpec {
  // The program's name: its window's application id, and the start of its error lines.
  std::string program;
  std::string title;
  // DemoSubmit logs "<submit> <the field's text>" under `log_target`.
  std::string log_target;
  std::string submit;
  // The ids the view gives the field and the button.
  std::string field_id;
  std::string send_id;
  // Renders offscreen once, writes the PNG there and ends.
  std::optional<std::string> shot;
  // The window's view, drawing `form` (the field has the focus from the start).
  std::function<AnyView(App&, const DemoForm&)> view;
};

// Runs the program's window until it closes: logging to standard error, on the desktop's platform
// (offscreen for a shot). Returns the exit status: 1 when the window did not open or the shot was
// not written.
int run_demo_window(const DemoWindowSpec& spec);

}  // namespace orv_gui
