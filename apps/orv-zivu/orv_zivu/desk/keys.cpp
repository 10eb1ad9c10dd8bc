/*
 * Binds the editor's keys by passing the application to the menus' binder.
 */
#include <orv_zivu/desk/keys.hpp>

#include <orv_zivu/menus/keys.hpp>

namespace orv_zivu::desk {

void bind_editor_keys(orv_gui::App& cx) { menus::bind_zivu_keys(cx); }

}  // namespace orv_zivu::desk
