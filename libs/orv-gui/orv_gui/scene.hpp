// The scene a frame paints, render-to-image, image decoding and its cache loaders, and SVG.
#pragma once

#include <orv_gui/scene/scene.hpp>
#include <orv_gui/scene/paint.hpp>
#include <orv_gui/scene/image.hpp>
#include <orv_gui/scene/image_cache.hpp>
#include <orv_gui/scene/svg.hpp>
