/*
 * Builds the host around a context menu's content. Each layout looks up the `Open` state, opens
 * the menu if a new request has come, and assembles content, handlers, bounds probe and rendered
 * menu into one tree. Prepaint and paint only forward to that tree, so request_layout must run
 * first.
 */
#include <orv_tavu_component/menus/hosts.hpp>

#include <orv_tavu_component/menus/probe.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::menus {

namespace {
std::string point_text(orv_gui::Point p) { return fmt::format("({}, {})", p.x, p.y); }
}  // namespace

// Moves the content and the children into the tree, so an instance can be laid out only once.
orv_gui::LayoutId ContextMenu::request_layout(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  orv_gui::Entity<Open> open = open_state(cx, id_);
  MenuData data = data_;
  if (trigger_ == Trigger::Request) {
    std::optional<std::uint64_t>& asked = cx.with_id(id_, [&]() -> std::optional<std::uint64_t>& {
      return cx.element_state<std::optional<std::uint64_t>>("asked", orv_gui::StateLifetime::Frame,
                                                            [] { return std::optional<std::uint64_t>(); });
    });
    // The stored number starts empty, which differs from every request, so even number 0 opens the
    // menu the first time. `asked` refers to the stored state, so the assignment lasts into the
    // next draw.
    if (asked != request_) {
      asked = request_;
      orv::log_info(hosts_log_target, "context menu {}: asked at {}", id_.debug(), point_text(at_));
      // Has to be read before open_menu, which leaves the cascade open in either case.
      const bool again = open.read(app).cascade.is_open();
      open_menu(app, open, *data, AtPoint{at_}, false);
      // Asked again while open, the menu moves to the new place: the focus the press gave the
      // content goes back to the menu, which would otherwise close as the focus left it.
      if (again)
        if (const auto& taken = open.read(app).saved_focus) cx.window().input().focus(taken->read(app).handle);
    }
  }
  CloseFn close = close_callback(id_, open.downgrade());

  orv_gui::Div host = orv_gui::div().id(id_).with_style(
      [](orv_gui::StyleRefinement& s) { s.position = orv_gui::Position::Relative; });
  if (trigger_ == Trigger::Pointer)
    std::move(host).on_mouse_down([open, data](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
      if (e.button != orv_gui::MouseButton::Right) return;
      ecx.prevent_default();
      orv::log_info(hosts_log_target, "context menu: at {}", point_text(e.position));
      open_menu(*ecx.app, open, *data, AtPoint{e.position}, false);
    });
  std::move(host).on_mouse_down([open](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
    if (e.button != orv_gui::MouseButton::Left || ecx.window == nullptr) return;
    // While the menu is closed, a left press is left to the content.
    if (!open.read(*ecx.app).cascade.is_open()) return;
    ecx.prevent_default();
    close_menu(*ecx.window, *ecx.app, open);
  });
  std::move(host).child(std::move(content_));
  for (auto& c : children_) std::move(host).child(std::move(c));
  std::move(host).child(bounds_probe([open](orv_gui::Bounds b, orv_gui::ElementContext& pcx) {
    record_host(pcx.app(), open, b, false);
  }));
  std::move(host).child(cx.with_id(id_, [&] { return render_menu(cx, id_, data, open, close); }));
  built_ = std::move(host);
  return built_.request_layout(cx);
}

}  // namespace orv_tavu_component::menus
