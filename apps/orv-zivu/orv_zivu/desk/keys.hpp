// The editor window's own key bindings, added once per application.
#pragma once

#include <orv_gui/runtime.hpp>

namespace orv_zivu::desk {

// The editor's four key tables (menus/keys.hpp); a second call adds nothing.
void bind_editor_keys(orv_gui::App& cx);

}  // namespace orv_zivu::desk
