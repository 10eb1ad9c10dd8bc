/*
 * Keeps one set of text layouts in an application global and hands it to elements during layout.
 * The set comes from a text system installed by the caller or, failing that, from the platform on
 * first request. Later requests reuse it and only check whether the window or frame has moved on.
 */
#include <orv_tavu_component/documents/render/document_text.hpp>

#include <orv_tavu_component/documents/render/render_context.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::documents::render {
namespace {

// Kept behind a pointer so a frame's note does not count as a change of the global.
struct DocumentTextState {
  // Declared before the layouts, which are built on a reference to it, so that it is destroyed
  // after them.
  std::shared_ptr<orv_gui::TextSystem> system;
  std::unique_ptr<orv_gui::TextLayouts> layouts;
  bool failed = false;
  orv_gui::WindowId window = 0;
  uint64_t frame = 0;
};
struct DocumentText {
  std::shared_ptr<DocumentTextState> state = std::make_shared<DocumentTextState>();
};

}  // namespace

void install_document_text_system(orv_gui::App& cx, std::shared_ptr<orv_gui::TextSystem> system) {
  DocumentText t;
  // Must precede the move, which leaves the parameter null.
  t.state->layouts = std::make_unique<orv_gui::TextLayouts>(*system);
  t.state->system = std::move(system);
  cx.set_global(std::move(t));
}

orv_gui::TextLayouts* document_text_layouts(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  if (!app.has_global<DocumentText>()) app.set_global(DocumentText{});
  DocumentTextState& t = *app.global<DocumentText>().state;
  if (!t.layouts) {
    // A failed attempt is remembered, so later calls neither retry nor log again.
    if (t.failed) return nullptr;
    auto made = orv_gui::platform_text_system();
    if (!made) {
      orv::log_error(log_target, "markdown: no text system: {}", made.error().text());
      t.failed = true;
      return nullptr;
    }
    t.system = std::shared_ptr<orv_gui::TextSystem>(std::move(*made));
    t.layouts = std::make_unique<orv_gui::TextLayouts>(*t.system);
  }
  const orv_gui::WindowId window = cx.window().id();
  const uint64_t frame = cx.frame().number;
  // Requests within one window's frame share the caches; going from window 1, frame 7 to window 2,
  // frame 7 also ends a frame.
  if (t.window != window || t.frame != frame) {
    t.layouts->end_frame();
    t.window = window;
    t.frame = frame;
  }
  return t.layouts.get();
}

}  // namespace orv_tavu_component::documents::render
