/*
 * Builds the update notice's buttons from the handlers given and the update's state, and appends
 * them to the caller's list with translated labels.
 */
#include <orv_tavu_component/feedback/update_buttons.hpp>

#include <orv_tavu_component/i18n/tr.hpp>

namespace orv_tavu_component::feedback::update {

namespace {
// The click dereferences `h` and calls it unchecked, so pass only a handler that is set and holds
// a function.
orv_gui::AnyElement action(const orv_gui::App& cx, const char* id, const char* key, buttons::ButtonVariant variant,
                           Handler h, buttons::ButtonSize size) {
  return buttons::Button(id, *i18n::tr(cx, key))
      .variant(variant)
      .size(size)
      .position(buttons::GroupPosition::Whole)
      .on_click([h](const orv_gui::ClickEvent&, orv_gui::Window& w, orv_gui::App& app) { (*h)(w, app); });
}
}  // namespace

void update_banner_buttons(const orv_gui::App& cx, std::vector<orv_gui::AnyElement>& children, UpdateState state,
                           const UpdateHandlers& handlers, buttons::ButtonSize size) {
  using V = buttons::ButtonVariant;
  // Both tests are needed: the pointer may be null, and the function it points to may be empty,
  // which would throw when called. While downloading, this is the only button possible.
  if (handlers.on_later && *handlers.on_later)
    children.push_back(action(cx, "update-later", "update.later", V::Ghost, handlers.on_later, size));
  if (state == UpdateState::Offered && handlers.on_download && *handlers.on_download)
    children.push_back(action(cx, "update-download", "update.download", V::Primary, handlers.on_download, size));
  if (state == UpdateState::Ready && handlers.on_restart && *handlers.on_restart)
    children.push_back(action(cx, "update-restart", "update.restart", V::Primary, handlers.on_restart, size));
}

}  // namespace orv_tavu_component::feedback::update
