/*
 * Brings a tool's application up in a fixed order: logger, text system, application, globals,
 * library, and last the caller's `start`. A failure on the way is printed and turns `status` to 1;
 * on success `status` is left as it was.
 */
#include <orv_tavu_component/tool_app.hpp>

#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/lib.hpp>

#include <orv_gui/elements/element_text.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/window.hpp>

#include <orv/log.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

namespace orv_tavu_component {

void run_tool_app(std::string_view program, bool offscreen, int& status, const std::function<void(orv_gui::App&)>& start) {
  const std::string name(program);
  // Has to come before the platform is created below, because Qt reads the variable when its
  // application object starts; the 1 replaces a value already in the environment.
  if (offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The log goes to standard error; standard output stays free.
  (void)orv::install_logger(orv::LogFilter(), {orv::LogSink{2, false, nullptr}});
  auto text_system = orv_gui::platform_text_system();
  if (!text_system) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), text_system.error().text().c_str());
    status = 1;
    return;
  }
  orv_gui::TextLayouts layouts(**text_system);
  orv_gui::install_element_frames();

  orv_gui::Application app(orv_gui::desktop_platform());
  app.with_assets(std::make_shared<Assets>());
  app.run([&](orv_gui::App& cx) {
    cx.set_global(orv_gui::element_text(layouts));
    // The faces go to the text system that draws this tool's texts.
    orv_gui::TextSystem* system = text_system->get();
    // The registrar keeps a bare pointer, so it may be used only while `text_system` in this
    // function is alive.
    cx.set_global(FontRegistrar{[system](std::span<const std::span<const std::byte>> faces) { return system->register_fonts(faces); }});
    if (auto started = init(cx); !started) {
      std::fprintf(stderr, "%s: the components did not start: %s\n", name.c_str(), started.error().text().c_str());
      status = 1;
      // Quits and returns, so `start` never runs on a library that did not start.
      cx.quit();
      return;
    }
    start(cx);
  });
}

}  // namespace orv_tavu_component
