// The office layer's file helpers: an application's formats and the checks of a path against
// them, the canonical form of a path, its display name, and the links a document may open.
#pragma once

#include <orv/result.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_office::files {

// Extensions are lower case, without the dot.
struct AppFormats {
  std::vector<std::string> opened;
  std::vector<std::string> saved;
  // Extensions whose files always carry macros; only with such a list are files looked into.
  std::optional<std::vector<std::string>> macros;
};

// The Markdown editor's: opens md and markdown, saves md, names no macro extensions.
const AppFormats& markdown_formats();

// The path's extension as text, lower-cased with full Unicode lower-casing; empty when it has
// none or it is not UTF-8.
std::string extension_text(const std::filesystem::path& path);

// The list entry equal to the path's extension, or kind unsupported "cannot save .{}".
orv::Result<std::string> save_format(const std::vector<std::string>& extensions, const std::filesystem::path& path);
std::optional<std::string> format_of(const std::vector<std::string>& extensions, const std::filesystem::path& path);

// The canonical absolute path, also of a file that does not exist yet in an existing folder.
orv::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// The last component for display, invalid UTF-8 replaced; empty without a file name.
std::string file_name_text(const std::filesystem::path& path);

// Only web and mail links are opened from a document: "https://", "http://" or "mailto:" in any
// ASCII letter case.
bool is_allowed_link(std::string_view link);

}  // namespace orv_office::files
