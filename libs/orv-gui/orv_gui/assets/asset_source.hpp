// The application's asset source, installed when the application is created; the asset cache,
// icons and fonts read through it.
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The bytes under `path` (borrowed for the source's lifetime), nothing when absent, or an error.
  virtual orv::Result<std::optional<std::span<const uint8_t>>> load(std::string_view path) const = 0;
  // The paths that start with `prefix`.
  virtual orv::Result<std::vector<std::string>> list(std::string_view prefix) const = 0;
};

}  // namespace orv_gui
