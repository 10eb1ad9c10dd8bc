// Accessibility: what elements declare for assistive technology and the tree a frame builds of it.
#pragma once

#include <orv_gui/a11y/a11y.hpp>
#include <orv_gui/a11y/a11y_tree.hpp>
