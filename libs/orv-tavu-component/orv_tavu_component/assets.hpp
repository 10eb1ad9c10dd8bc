// `Assets`: the library's own files, built into the program: the Inter, JetBrains Mono and IBM
// Plex Sans faces with their licences, 307 icons with their licence and a map of the countries.
// The application installs it as its asset source (or puts it in front of its own with
// `Assets::before`); lookups never copy the bytes.
#pragma once

#include <orv_gui/assets/asset_source.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component {

class Assets final : public orv_gui::AssetSource {
 public:
  // The bytes under `path`, a backslash read as a slash; none when the table has no such path.
  static std::optional<std::span<const std::uint8_t>> file(std::string_view path);
  // Every table path that begins with `prefix`, in table order; the empty prefix lists all.
  static std::vector<std::string> paths(std::string_view prefix);
  // Every path of the table, in table order.
  static std::span<const std::string_view> all_paths();

  // A source that serves the library's files first and asks `own` for everything else.
  static std::shared_ptr<orv_gui::AssetSource> before(std::shared_ptr<orv_gui::AssetSource> own);

  orv::Result<std::optional<std::span<const std::uint8_t>>> load(std::string_view path) const override {
    return file(path);
  }
  orv::Result<std::vector<std::string>> list(std::string_view prefix) const override { return paths(prefix); }
};

}  // namespace orv_tavu_component
