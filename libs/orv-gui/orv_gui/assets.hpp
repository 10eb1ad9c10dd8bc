// Assets: the application's asset source and the asset cache.
#pragma once

#include <orv_gui/assets/asset_cache.hpp>
#include <orv_gui/assets/asset_source.hpp>
