// The one window of a program built from the input pieces (the demo, the tests' window): the
// window's options, the logger, the submit line, the shot, the dispatch of the drawn title bar,
// the resize band, the field and the button, and the end with the window. Each program gives its
// view; the field, the button and the title bar are made here and handed to it. The views draw
// from the pieces here too: the page under the title bar, the form, and the scene of cards.
#pragma once

#include <support/demo_input.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/view.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orv_gui {

// The ids a program gives its form: the row of the field and the button, the box the field grows
// in, the field and the button (the last two are where the window's dispatch finds them).
struct DemoFormIds {
  std::string form;
  std::string field_box;
  std::string field;
  std::string send;
};

// What the view draws and the window's dispatch routes to: the field, the button's focus, the
// title bar's state (copies share them) and the ids of the form.
struct DemoForm {
  std::shared_ptr<DemoField> field;
  FocusHandle send = FocusHandle().tab_stop(true);
  std::shared_ptr<DemoTitleBarState> title_bar = std::make_shared<DemoTitleBarState>();
  DemoFormIds ids;
};

struct DemoWindowSpec {
  // The program's name: its window's application id, and the start of its error lines.
  std::string program;
  std::string title;
  // DemoSubmit logs "<submit> <the field's text>" under `log_target`.
  std::string log_target;
  std::string submit;
  // The ids the view gives the form (handed to it in its DemoForm).
  DemoFormIds form_ids;
  // Renders offscreen once, writes the PNG there and ends.
  std::optional<std::string> shot;
  // The window's view, drawing `form` (the field has the focus from the start).
  std::function<AnyView(App&, const DemoForm&)> view;
};

// Runs the program's window until it closes: logging to standard error, on the desktop's platform
// (offscreen for a shot). Returns the exit status: 1 when the window did not open or the shot was
// not written.
int run_demo_window(const DemoWindowSpec& spec);

// The page with the id `id` under the window's drawn title bar: the page colour and ink, padded
// clear of the bar, its children in a column.
Div demo_page(std::string id, Window& win);
// The field, taking the width the button leaves, and the "Send" button, under `form.ids`.
AnyElement demo_message_form(Window& win, const DemoForm& form);

// A white card with a 1 px border, 12 px corners and a soft shadow, its children in a column,
// growing by `grow` from nothing.
void demo_card(StyleRefinement& s, float grow);
// A text of its own size and weight, in `color` or else the ink around it.
AnyElement demo_label(std::string id, std::string content, float size, uint16_t weight,
                      std::optional<Hsla> color = std::nullopt);

// What a program's scene of cards has of its own.
struct DemoCardScene {
  std::string row_id;
  std::string column_id;
  // The Latin card's paragraph.
  std::string latin_body;
  // The colour of the Latin and Chinese paragraphs; the page's ink when unset.
  std::optional<Hsla> body_ink;
};

// A row of two columns: a Latin card with wrapped chips, growing twice as fast as a column of a
// Chinese card, a card of uneven borders and corners, and `form` below them.
AnyElement demo_card_row(const DemoCardScene& scene, AnyElement form);

}  // namespace orv_gui
