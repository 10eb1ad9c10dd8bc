// The one window of the programs built from the input pieces (support/demo_input_window.hpp).
#include <support/demo_input_window.hpp>

#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/runtime/application.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <cstdio>
#include <cstdlib>

namespace orv_gui {

namespace {

// The resize band lies over all of it; inside it the title bar, the field and the button hear
// input over the bounds layout gave their ids, their nodes carrying their elements' paths (so
// inspection joins the two); tab moves the focus anywhere.
void dispatch_demo_window(const DemoWindowSpec& spec, const DemoForm& form, Window& win, DispatchTree& d,
                          WindowInput& input, const Frame& frame) {
  dispatch_demo_focus_keys(d, input);
  dispatch_demo_resize_band(d, win, [&] {
    dispatch_demo_title_bar(d, win, frame, form.title_bar);
    if (const ElementRecord* r = frame.find(spec.field_id)) {
      d.push(r->path);
      dispatch_demo_field(d, input, form.field, r->bounds);
      d.pop();
    }
    if (const ElementRecord* r = frame.find(spec.send_id)) {
      d.push(r->path);
      dispatch_demo_button(d, form.send, "Send", r->bounds,
                           [&input](EventContext& ecx) { input.dispatch_action(DemoSubmit{}, ecx); });
      d.pop();
    }
  });
}

}  // namespace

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
    DemoForm form{std::make_shared<DemoField>("Message", "Type a message")};
    on_app_action<DemoSubmit>(cx, [&spec, field = form.field](const DemoSubmit&, App&) {
      orv::log_info(spec.log_target, "{} {}", spec.submit, field->text());
    });
    WindowOptions o;
    o.size = {900, 600};
    o.min_size = Size{640, 420};
    o.title = spec.title;
    o.app_id = spec.program;
    o.client_decorations = true;
    auto w = open_window(cx, o, [&](Window& win, App& c) -> std::optional<AnyView> {
      if (spec.shot) {
        win.on_first_frame([&](Window& shown, App& a) {
          auto img = shown.render_image();
          auto written = img ? write_png(*img, *spec.shot) : orv::Result<void>(orv::fail(img.error()));
          if (!written) {
            std::fprintf(stderr, "%s: %s\n", spec.program.c_str(), written.error().text().c_str());
            status = 1;
          }
          a.quit();
        });
      }
      win.set_dispatch_builder([&spec, form, &win](DispatchTree& d, WindowInput& input, const Frame& frame, App&) {
        dispatch_demo_window(spec, form, win, d, input, frame);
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
    if (!w) {
      std::fprintf(stderr, "%s: %s\n", spec.program.c_str(), w.error().text().c_str());
      status = 1;
      cx.quit();
    }
  });
  return status;
}

}  // namespace orv_gui
