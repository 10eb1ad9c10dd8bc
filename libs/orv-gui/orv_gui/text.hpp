// The text system: fonts, shaping, wrapping and measuring, the UTF-8/UTF-16 map and painting wrapped text.
#pragma once

#include <orv_gui/text/font.hpp>
#include <orv_gui/text/text.hpp>
#include <orv_gui/text/text_layout.hpp>
#include <orv_gui/text/text_measure.hpp>
#include <orv_gui/text/text_utf16.hpp>
#include <orv_gui/text/frame_boxes.hpp>
