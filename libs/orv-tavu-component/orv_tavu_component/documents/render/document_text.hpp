// The text system the document's drawing shapes with: one per application, made on first use,
// whose caches end a frame when a new window frame first lays out a document text, so lines no
// frame shows any more do not pile up.
#pragma once

#include <orv_gui/text/text_layout.hpp>

#include <memory>

namespace orv_gui {
class App;
class ElementContext;
}  // namespace orv_gui

namespace orv_tavu_component::documents::render {

// None when the platform has no text system (logged once).
orv_gui::TextLayouts* document_text_layouts(orv_gui::ElementContext& cx);

// Puts a text system of the caller's in place (tests that pin their fonts).
void install_document_text_system(orv_gui::App& cx, std::shared_ptr<orv_gui::TextSystem> system);

}  // namespace orv_tavu_component::documents::render
