// The one window of the programs built from the input pieces (support/demo_input_window.hpp).
#include <support/demo_input_window.hpp>

#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/runtime/application.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace orv_gui {

namespace {

// The resize band lies over all of it; inside it the title bar, the field and the button hear
// input over the bounds layout gave their ids, their nodes carrying their elements' paths (so
// inspection joins the two); tab moves the focus anywhere.
void dispatch_demo_window(const DemoForm& form, Window& win, DispatchTree& d, WindowInput& input, const Frame& frame) {
  // Registered on the node that encloses the band, so the focus actions cover the title bar, the
  // field and the button alike.
  dispatch_demo_focus_keys(d, input);
  dispatch_demo_resize_band(d, win, [&] {
    dispatch_demo_title_bar(d, win, frame, form.title_bar);
    // A part that was not laid out in this frame is left out, and the rest still gets its input.
    if (const ElementRecord* r = frame.find(form.ids.field)) {
      d.push(r->path);
      dispatch_demo_field(d, input, form.field, r->bounds);
      d.pop();
    }
    if (const ElementRecord* r = frame.find(form.ids.send)) {
      d.push(r->path);
      // Sends the same action as the key bindings, so one handler in run_demo_window serves every
      // way of submitting.
      dispatch_demo_button(d, form.send, "Send", r->bounds,
                           [&input](EventContext& ecx) { input.dispatch_action(DemoSubmit{}, ecx); });
      d.pop();
    }
  });
}

}  // namespace

// Returns 0 after a normal run, and 1 when the window could not be opened or a shot could not be
// rendered or written. The callbacks refer to `spec` and `status`, which stay valid because both
// outlive app.run.
int run_demo_window(const DemoWindowSpec& spec) {
  // A shot renders offscreen: no display is needed.
  if (spec.shot) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The log goes to standard error; standard output stays free.
  (void)orv::install_logger(orv::LogFilter(), {orv::LogSink{2, false, nullptr}});

  int status = 0;
  Application app(desktop_platform());
  app.run([&](App& cx) {
    register_demo_input(cx);
    register_demo_focus_keys(cx);
    // Copies of the form share one field through its pointer, so the submit handler, the dispatch
    // builder and the view all work on the same text.
    DemoForm form{.field = std::make_shared<DemoField>("Message", "Type a message"), .ids = spec.form_ids};
    // The field is captured by value because this handler outlives the local `form`.
    on_app_action<DemoSubmit>(cx, [&spec, field = form.field](const DemoSubmit&, App&) {
      orv::log_info(spec.log_target, "{} {}", spec.submit, field->text());
    });
    WindowOptions o;
    o.size = {900, 600};
    o.min_size = Size{640, 420};
    o.title = spec.title;
    o.app_id = spec.program;
    // Only a request: the resize band looks at the decorations the window really has.
    o.client_decorations = true;
    auto w = open_window(cx, o, [&](Window& win, App& c) -> std::optional<AnyView> {
      if (spec.shot) {
        // Runs after the enclosing callback has returned. It may use `spec` and `status`, which
        // live in run_demo_window, but not `form` or `c`; the window and the app come in as its
        // own parameters.
        win.on_first_frame([&](Window& shown, App& a) {
          auto img = shown.render_image();
          // Folds a rendering error into the result of writing, so one branch below reports both.
          auto written = img ? write_png(*img, *spec.shot) : orv::Result<void>(orv::fail(img.error()));
          if (!written) {
            std::fprintf(stderr, "%s: %s\n", spec.program.c_str(), written.error().text().c_str());
            status = 1;
          }
          // Quits after a failure as well; otherwise a failed shot would leave an offscreen window
          // running with nobody to close it.
          a.quit();
        });
      }
      // The form is copied in, because the builder runs for later frames, when the local one is
      // gone.
      win.set_dispatch_builder([form, &win](DispatchTree& d, WindowInput& input, const Frame& frame, App&) {
        dispatch_demo_window(form, win, d, input, frame);
      });
      // The program ends with its one window.
      win.set_should_close([](Window&, App& a) {
        a.quit();
        return true;
      });
      // Typing goes to the field from the start.
      win.input().focus(form.field->focus_handle());
      return spec.view(c, form);
    });
    // With no window, nothing else would end the run, so it quits here.
    if (!w) {
      std::fprintf(stderr, "%s: %s\n", spec.program.c_str(), w.error().text().c_str());
      status = 1;
      cx.quit();
    }
  });
  return status;
}

// The returned Div already holds the title bar, and the caller chains its content on after it. The
// bar is positioned absolutely, so it takes no place in the column.
Div demo_page(std::string id, Window& win) {
  return div()
      .id(std::move(id))
      .with_style([](StyleRefinement& s) {
        s.width = full();
        s.height = full();
        s.background = kDemoPage;
        // The title bar lies over the top padding.
        s.padding = {rem(kDemoTitleBarRem + 1), rem(1.5f), rem(1.5f), rem(1.5f)};
        s.flex_direction = FlexDirection::Column;
        s.row_gap = rem(1);
        s.text.font_family = "DejaVu Sans";
        s.text.font_size = px(15);
        s.text.color = kDemoInk;
      })
      .child(demo_title_bar(win.title()));
}

// The focus is read when this runs, so the caret and the button's ring change only when the form
// is built again. The ids have to be the ones dispatch_demo_window looks up, or the drawn parts
// get no input.
AnyElement demo_message_form(Window& win, const DemoForm& form) {
  return div()
      .id(form.ids.form)
      .with_style([](StyleRefinement& s) {
        s.flex_direction = FlexDirection::Row;
        s.column_gap = rem(0.5f);
        s.align_items = AlignItems::Center;
      })
      .child(div()
                 .id(form.ids.field_box)
                 .with_style([](StyleRefinement& s) {
                   s.flex_direction = FlexDirection::Column;
                   s.flex_grow = 1.0f;
                   // From a zero basis the box takes its width from the space the button leaves,
                   // not from the length of the text.
                   s.flex_basis = px(0);
                 })
                 .child(demo_field(form.ids.field, *form.field, win.input().is_focused(form.field->focus_handle()))))
      .child(demo_button(form.ids.send, "Send", win.input().is_focused(form.send)));
}

// Sets the whole look of a card, so a caller with changes makes them afterwards. `grow` acts along
// the parent's main axis: it shares out width in a row and height in a column.
void demo_card(StyleRefinement& s, float grow) {
  s.background = Hsla::white();
  s.border_widths = Edges<std::optional<float>>{1.0f, 1.0f, 1.0f, 1.0f};
  s.border_color = kDemoBorder;
  s.corner_radii = {rem(0.75f), rem(0.75f), rem(0.75f), rem(0.75f)};
  s.padding = {rem(1), rem(1), rem(1), rem(1)};
  s.box_shadows = std::vector<BoxShadow>{BoxShadow{px(0), px(4), px(16), px(0), {0.6f, 0.3f, 0.2f, 0.18f}}};
  s.flex_direction = FlexDirection::Column;
  s.row_gap = rem(0.5f);
  s.flex_grow = grow;
  s.flex_shrink = 1.0f;
  s.flex_basis = px(0);
}

AnyElement demo_label(std::string id, std::string content, float size, uint16_t weight, std::optional<Hsla> color) {
  return text(std::move(content)).id(std::move(id)).with_text_style([&](TextStyleRefinement& s) {
    s.font_size = px(size);
    s.font_weight = weight;
    // With no colour given none is set, which leaves it to the surrounding text style.
    if (color) s.color = *color;
  });
}

AnyElement demo_card_row(const DemoCardScene& scene, AnyElement form) {
  std::vector<AnyElement> chips;
  // Numbers the chips in list order, giving the ids chip-0 to chip-7.
  int i = 0;
  for (const char* w : {"flex", "wrap", "gap", "grow", "shrink", "basis", "radius", "shadow"}) {
    chips.push_back(div()
                        .id(fmt::format("chip-{}", i++))
                        .with_style([](StyleRefinement& s) {
                          s.background = kDemoAccent;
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
                   .with_style([](StyleRefinement& s) { demo_card(s, 2); })
                   .child(demo_label("card-latin-title", "Wrapped Latin text", 18, 600))
                   .child(demo_label("card-latin-body", scene.latin_body, 15, 400, scene.body_ink))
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
                     .with_style([](StyleRefinement& s) { demo_card(s, 1); })
                     .child(demo_label("card-chinese-title", "中文换行", 18, 600))
                     .child(demo_label("card-chinese-body",
                                       "这是一段足够长的中文文本，用来检查在卡片宽度之内按字符换行的效果，以及与拉丁文字混排时的行高。",
                                       15, 400, scene.body_ink));
  auto borders = div()
                     .id("card-borders")
                     .with_style([](StyleRefinement& s) {
                       // Comes first, because demo_card sets the border, radii and shadow that the
                       // lines below replace.
                       demo_card(s, 1);
                       s.border_widths = Edges<std::optional<float>>{1.0f, 1.0f, 4.0f, 6.0f};
                       s.border_color = kDemoAccent;
                       s.corner_radii = {rem(1.5f), px(0), rem(1.5f), px(0)};
                       s.box_shadows =
                           std::vector<BoxShadow>{BoxShadow{px(6), px(6), px(0), px(0), kDemoAccent.opacity(0.35f)}};
                     })
                     .child(demo_label("card-borders-body", "Per-side borders and per-corner radii.", 15, 400));
  // Grows by 1 against the Latin card's 2, both from a zero basis: of 900 px left after the gap,
  // the card gets 600 and this column 300.
  auto column = div()
                    .id(scene.column_id)
                    .with_style([](StyleRefinement& s) {
                      s.flex_direction = FlexDirection::Column;
                      s.row_gap = rem(1);
                      s.flex_grow = 1.0f;
                      s.flex_basis = px(0);
                    })
                    .child(std::move(chinese))
                    .child(std::move(borders))
                    .child(std::move(form));
  return div()
      .id(scene.row_id)
      .with_style([](StyleRefinement& s) {
        s.flex_direction = FlexDirection::Row;
        s.column_gap = rem(1);
        s.flex_grow = 1.0f;
        // Makes the Latin card and the column equally tall, whichever has more content.
        s.align_items = AlignItems::Stretch;
      })
      .child(std::move(latin))
      .child(std::move(column));
}

}  // namespace orv_gui
