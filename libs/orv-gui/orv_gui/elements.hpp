// The element tree: elements, their ids and state, views, and the element kinds (div, text, img,
// lists, scroll containers, deferred and anchored elements, animations).
#pragma once

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/elements/element_state.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/view.hpp>
#include <orv_gui/elements/animation.hpp>
#include <orv_gui/elements/image_element.hpp>
#include <orv_gui/elements/layer.hpp>
#include <orv_gui/elements/layer_element.hpp>
#include <orv_gui/elements/list.hpp>
#include <orv_gui/elements/list_element.hpp>
#include <orv_gui/elements/overlay.hpp>
#include <orv_gui/elements/overlay_element.hpp>
#include <orv_gui/elements/scroll.hpp>
#include <orv_gui/elements/scroll_element.hpp>
#include <orv_gui/elements/element_text.hpp>
