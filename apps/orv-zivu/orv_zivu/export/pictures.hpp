// Where a picture address of a document points on this machine.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace orv_zivu::pictures {

// "file://" addresses (with or without "localhost") and plain paths, percent-decoded, as the page
// writer reads them; a relative path counts from `base` and gives none without one; any other
// scheme gives none.
std::optional<std::filesystem::path> picture_file_path(std::string_view address,
                                                       const std::optional<std::filesystem::path>& base);

}  // namespace orv_zivu::pictures
