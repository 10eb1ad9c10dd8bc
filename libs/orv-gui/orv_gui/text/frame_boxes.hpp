// Painting wrapped text: every visual line of a text the text system wrapped becomes one text
// primitive of the scene. Text leaves of the element tree paint through it.
#pragma once

#include <orv_gui/window/frame.hpp>
#include <orv_gui/style/style.hpp>
#include <orv_gui/text/text_layout.hpp>

#include <memory>

namespace orv_gui {

// Every visual line of `text` as a text primitive, its first line box at `origin`.
void paint_wrapped_text(Scene& scene, std::shared_ptr<const WrappedText> text, const FontSpec& font,
                        const TextStyle& style, Point origin);

}  // namespace orv_gui
