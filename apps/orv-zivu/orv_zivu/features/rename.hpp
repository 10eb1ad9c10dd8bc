// Renaming the file of a tab in its own folder: the name rule the dialog shows while the name is
// typed, and the path the rename goes to.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv_zivu::features {

inline constexpr std::string_view kRenameTarget = "orv_zivu::rename";

// The Markdown extensions joined for the format message: "md, .markdown".
std::string_view rename_formats();
// The name without surrounding white space.
std::string_view trim_name(std::string_view name);
// None when the trimmed name is a fine Markdown file name, else "zivu.rename.bad" (empty, ".",
// "..", a NUL, a slash or a backslash) or "zivu.rename.format" (no .md or .markdown extension,
// in any case).
std::optional<std::string_view> check_rename_name(std::string_view name);
// The old path with its last component replaced by `name`: the same folder.
std::filesystem::path renamed_path(const std::filesystem::path& old_path, std::string_view name);

}  // namespace orv_zivu::features
