// The editor window's own key bindings, added once per application.
#pragma once

#include <orv_gui/runtime.hpp>

namespace orv_zivu::desk {

// The source toggle, the look keys and find; the table keys; copy as Markdown and paste as plain
// text. A second call adds nothing.
void bind_editor_keys(orv_gui::App& cx);

}  // namespace orv_zivu::desk
