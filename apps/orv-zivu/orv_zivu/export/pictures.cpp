#include <orv_zivu/export/pictures.hpp>

#include <orv_zivu/output/pictures.hpp>

namespace orv_zivu::pictures {

// The view resolves addresses as the page writer does, so a picture it shows and the one an
// export copies are the same file; an empty address names no picture at all.
std::optional<std::filesystem::path> picture_file_path(std::string_view address,
                                                       const std::optional<std::filesystem::path>& base) {
  if (address.empty()) return std::nullopt;
  return output::picture_path(address, base);
}

}  // namespace orv_zivu::pictures
