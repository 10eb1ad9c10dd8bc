// Text leaves on the real text system: measured by TextMeasurer and painted as wrapped lines. The
// program installs the result as the ElementText global; `layouts` must outlive the app's frames.
#pragma once

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/text/text_layout.hpp>

namespace orv_gui {

ElementText element_text(TextLayouts& layouts);

}  // namespace orv_gui
