// The file tree's model: relative paths become folders and files (folders first, each sorted by
// lower-cased name), narrowed by a filter on single names, with status marks on files and a dot
// on folders that hold a marked file, and an icon chosen from each file's name.
#pragma once

#include <orv_tavu_component/lists/tree/model.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::lists::files {

// A status mark of one file: 0 modified, 1 added, 2 deleted, 3 untracked, 4 renamed, 5 conflict.
struct FileMark {
  std::string path;
  std::uint8_t kind = 0;
};

// What a marked row shows: its detail letter and its tone.
struct MarkLook {
  std::string_view detail;
  tree::RowTone tone;
};
std::optional<MarkLook> mark_look(std::uint8_t kind);

// The application's own icon choices, by whole lower-cased name and by lower-cased extension; an
// application that installs none gets the built-in table alone.
struct FileIcons {
  std::map<std::string, std::string> by_name;
  std::map<std::string, std::string> by_extension;
};

// The icon name for a file called `name`.
std::string file_icon(std::string_view name, const FileIcons& icons);
// An empty filter matches every name; otherwise the lower-cased name holds the lower-cased filter.
bool name_matches(std::string_view name, std::string_view filter);

struct FileRows {
  std::vector<tree::TreeNode> nodes;
  // The tree's open seed: the top-level folders without a filter, every folder kept with one.
  std::vector<std::string> open;
};

FileRows file_rows(const std::vector<std::string>& paths, const std::vector<FileMark>& marks, std::string_view filter,
                   const FileIcons& icons);

}  // namespace orv_tavu_component::lists::files
