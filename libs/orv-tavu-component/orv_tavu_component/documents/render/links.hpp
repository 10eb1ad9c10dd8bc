// Opening a link of a drawn document: the host's `on_link` when it set one, else the desktop, for
// web and mail addresses only.
#pragma once

#include <orv_tavu_component/documents/render/render_context.hpp>

#include <orv_gui/input/input_events.hpp>

#include <memory>
#include <string>

namespace orv_tavu_component::documents::render {

void open_link(const std::shared_ptr<const LinkCallback>& on_link, const std::string& url, orv_gui::EventContext& ecx);

}  // namespace orv_tavu_component::documents::render
