// The flexbox layout engine and the geometry (points, sizes, bounds, edges, corners) it shares with style.
#pragma once

#include <orv_gui/layout/layout.hpp>
#include <orv_gui/layout/layout_geometry.hpp>
