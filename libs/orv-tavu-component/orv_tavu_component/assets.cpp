/*
 * Looks embedded files up by binary search in a table sorted by path, and lists them by scanning
 * the same table for a prefix. `Chained` puts that lookup in front of another source, so both
 * loading and listing prefer the library's files.
 */
#include <orv_tavu_component/assets.hpp>

#include <orv_tavu_component/embedded_files.hpp>

#include <algorithm>
#include <array>

namespace orv_tavu_component {
namespace {

using detail::embedded_file;
using detail::embedded_file_count;
using detail::EmbeddedFile;

// Built on the first call and kept for the life of the process, because `all_paths` hands out a
// span over this array.
const std::array<std::string_view, detail::embedded_file_count>& path_list() {
  static const auto list = [] {
    std::array<std::string_view, detail::embedded_file_count> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = embedded_file(i).path;
    return out;
  }();
  return list;
}

class Chained final : public orv_gui::AssetSource {
 public:
  explicit Chained(std::shared_ptr<orv_gui::AssetSource> own) : own_(std::move(own)) {}

  orv::Result<std::optional<std::span<const std::uint8_t>>> load(std::string_view path) const override {
    if (auto mine = Assets::file(path)) return mine;
    // With no second source a miss is a successful result holding nothing, not an error.
    if (!own_) return std::nullopt;
    return own_->load(path);
  }

  // The library's paths, then the application's that the library does not have.
  orv::Result<std::vector<std::string>> list(std::string_view prefix) const override {
    std::vector<std::string> out = Assets::paths(prefix);
    if (!own_) return out;
    std::vector<std::string> theirs = ORV_TRY(own_->list(prefix));
    // A path the library also has is already in `out`, and `load` would serve the library's bytes
    // for it, so it is skipped here.
    for (std::string& p : theirs)
      if (!Assets::file(p)) out.push_back(std::move(p));
    return out;
  }

 private:
  std::shared_ptr<orv_gui::AssetSource> own_;
};

}  // namespace

std::optional<std::span<const std::uint8_t>> Assets::file(std::string_view path) {
  std::string wanted(path);
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  // string_view compares bytes as unsigned chars: the table's own order.
  std::size_t lo = 0, hi = embedded_file_count;
  // Finds the first path not less than `wanted`. With four entries and the third wanted, `mid` is
  // 2 and `hi` becomes 2, then `mid` is 1 and `lo` becomes 2, which ends the search.
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (embedded_file(mid).path < wanted) lo = mid + 1;
    else hi = mid;
  }
  // A path that sorts after the whole table leaves `lo` at the count, so the bound has to be
  // tested before the entry is read.
  if (lo == embedded_file_count || embedded_file(lo).path != wanted) return std::nullopt;
  const EmbeddedFile f = embedded_file(lo);
  return std::span<const std::uint8_t>(f.bytes.data(), f.bytes.size());
}

std::vector<std::string> Assets::paths(std::string_view prefix) {
  std::vector<std::string> out;
  for (std::string_view p : path_list())
    if (p.starts_with(prefix)) out.emplace_back(p);
  return out;
}

std::span<const std::string_view> Assets::all_paths() { return path_list(); }

std::shared_ptr<orv_gui::AssetSource> Assets::before(std::shared_ptr<orv_gui::AssetSource> own) {
  return std::make_shared<Chained>(std::move(own));
}

}  // namespace orv_tavu_component
