/*
 * Turns a flat list of paths into sorted, filtered tree rows. `file_rows` first splits the paths
 * into nested `Folder`s, then `build_rows` walks them depth first, dropping what the filter
 * rejects and reporting upwards whether a marked file was kept. Both sides of a name comparison
 * are lower-cased with `lower_text`, the filter just once per build. `Build` carries references to
 * the marks, the icons and the list of open folders through the recursion, so these must outlive
 * the walk.
 */
#include <orv_tavu_component/lists/files/model.hpp>

#include <orv_tavu_component/lists/lower.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <unordered_map>

namespace orv_tavu_component::lists::files {

// Kinds index the table directly: 1 gives "A" with tone 3, while 6 and above give no look, and the
// row then stays unmarked.
std::optional<MarkLook> mark_look(std::uint8_t kind) {
  static constexpr std::array<MarkLook, 6> looks = {
      MarkLook{"M", 4}, MarkLook{"A", 3}, MarkLook{"D", 5}, MarkLook{"U", 3}, MarkLook{"R", 2}, MarkLook{"!", 5}};
  if (kind >= looks.size()) return std::nullopt;
  return looks[kind];
}

namespace {

struct IconRow {
  std::string_view icon;
  std::initializer_list<std::string_view> extensions;
};

std::string_view builtin_icon(std::string_view ext) {
  static const std::initializer_list<IconRow> table = {
      {"file-code", {"c", "h", "rs", "ts", "js", "py", "go", "kt", "rb", "tsx", "jsx", "cpp", "php", "css", "java",
                     "html", "swift"}},
      {"file-terminal", {"sh", "zsh", "bash", "command"}},
      {"file-cog", {"yml", "ini", "env", "toml", "yaml", "lock", "conf"}},
      {"file-json", {"json"}},
      {"file-image", {"png", "jpg", "gif", "svg", "bmp", "jpeg", "webp", "heic", "tiff"}},
      {"file-audio", {"mp3", "wav", "aac", "m4a", "ogg", "flac", "aiff"}},
      {"file-video-camera", {"mp4", "mov", "mkv", "avi", "webm"}},
      {"file-archive", {"gz", "7z", "zip", "tar", "tgz", "rar"}},
      {"file-spreadsheet", {"csv", "xls", "xlsx", "numbers"}},
      {"file-type", {"ttf", "otf", "woff", "woff2"}},
      {"file-text", {"md", "txt", "rtf", "pdf", "doc", "docx", "pages"}},
  };
  for (const IconRow& row : table)
    for (std::string_view e : row.extensions)
      if (e == ext) return row.icon;
  return "file";
}

struct Folder {
  std::map<std::string, std::unique_ptr<Folder>> folders;  // by exact name, byte order
  std::vector<std::string> files;                           // in the order they came
};

struct Build {
  std::string filter;  // lower-cased once
  const FileIcons& icons;
  const std::unordered_map<std::string_view, std::uint8_t>& marks;
  std::vector<std::string>& kept_folders;
};

// Indices of `names` sorted stably by their lower-cased forms.
template <typename Name>
std::vector<std::size_t> sorted_by_lower(const std::vector<Name>& names) {
  // Lower-cased once per name, not once per comparison. For b, A, a the keys are b, a, a and the
  // result is 1, 2, 0: the tie between A and a keeps input order.
  std::vector<std::string> lower;
  lower.reserve(names.size());
  for (const auto& n : names) lower.push_back(lower_text(n));
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lower[a] < lower[b]; });
  return order;
}

bool matches_lower(std::string_view name, const std::string& lower_filter) {
  return lower_filter.empty() || lower_text(name).find(lower_filter) != std::string::npos;
}

// Appends the folder's kept rows to `out`, subfolders before files, and returns true if a kept
// file at any depth shows a mark. `prefix` is empty at the root and otherwise ends in a slash, so
// prefix plus name gives back the path that the marks are keyed by.
bool build_rows(const Folder& folder, const std::string& prefix, Build& b, std::vector<tree::TreeNode>& out) {
  bool marked_below = false;
  std::vector<const std::string*> folder_names;
  std::vector<const Folder*> folder_values;
  for (const auto& [name, sub] : folder.folders) {
    folder_names.push_back(&name);
    folder_values.push_back(sub.get());
  }
  std::vector<std::string_view> names_view(folder_names.size());
  for (std::size_t i = 0; i < folder_names.size(); ++i) names_view[i] = *folder_names[i];
  for (std::size_t i : sorted_by_lower(names_view)) {
    const std::string& name = *folder_names[i];
    std::string id = prefix + name;
    std::vector<tree::TreeNode> children;
    bool child_marked = build_rows(*folder_values[i], id + "/", b, children);
    // A folder stays if anything beneath it stayed or its own name matches. A match on the
    // folder's name does not keep its children, which are tested on their own names.
    if (children.empty() && !matches_lower(name, b.filter)) continue;
    if (!b.filter.empty()) b.kept_folders.push_back(id);
    tree::TreeNode node{tree::Loaded{std::move(children)}, std::move(id), name, std::nullopt, "folder", tree::kNoTone};
    // A marked file that the filter dropped does not count, so a dot implies a marked row beneath
    // it.
    if (child_marked) {
      node.detail = "\u2022";
      node.tone = 4;
    }
    out.push_back(std::move(node));
    marked_below = marked_below || child_marked;
  }
  std::vector<std::string_view> files;
  for (const std::string& f : folder.files)
    if (matches_lower(f, b.filter)) files.push_back(f);
  for (std::size_t i : sorted_by_lower(files)) {
    std::string_view name = files[i];
    std::string id = prefix + std::string(name);
    tree::TreeNode node{tree::Leaf{}, id, std::string(name), std::nullopt, file_icon(name, b.icons), tree::kNoTone};
    if (auto m = b.marks.find(id); m != b.marks.end())
      if (auto look = mark_look(m->second)) {
        node.detail = std::string(look->detail);
        node.tone = look->tone;
        marked_below = true;
      }
    out.push_back(std::move(node));
  }
  return marked_below;
}

}  // namespace

std::string file_icon(std::string_view name, const FileIcons& icons) {
  std::string lower = lower_text(name);
  std::optional<std::string> ext;
  // The last dot decides: archive.tar.gz gives gz, .gitignore gives gitignore, and a name without
  // a dot has no extension.
  if (auto dot = lower.rfind('.'); dot != std::string::npos) ext = lower.substr(dot + 1);
  // A whole-name choice beats an extension choice, and both beat the built-in table.
  if (auto it = icons.by_name.find(lower); it != icons.by_name.end()) return it->second;
  if (ext)
    if (auto it = icons.by_extension.find(*ext); it != icons.by_extension.end()) return it->second;
  return std::string(ext ? builtin_icon(*ext) : "file");
}

bool name_matches(std::string_view name, std::string_view filter) {
  if (filter.empty()) return true;
  return matches_lower(name, lower_text(filter));
}

FileRows file_rows(const std::vector<std::string>& paths, const std::vector<FileMark>& marks, std::string_view filter,
                   const FileIcons& icons) {
  Folder root;
  for (const std::string& path : paths) {
    Folder* at = &root;
    std::string_view rest = path;
    // For src/ui/a.cpp this enters src, then ui, creating each on first use, and leaves a.cpp as
    // the file name.
    for (auto slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
      auto& sub = at->folders[std::string(rest.substr(0, slash))];
      if (!sub) sub = std::make_unique<Folder>();
      at = sub.get();
      rest.remove_prefix(slash + 1);
    }
    at->files.emplace_back(rest);
  }
  std::unordered_map<std::string_view, std::uint8_t> first_mark;
  // `emplace` keeps the first mark of a path and ignores later ones; the keys are views into
  // `marks`.
  for (const FileMark& m : marks) first_mark.emplace(m.path, m.kind);

  FileRows rows;
  Build b{lower_text(filter), icons, first_mark, rows.open};
  build_rows(root, "", b, rows.nodes);
  // `build_rows` fills `open` only under a filter; without one the folders at the top are added
  // here.
  if (filter.empty())
    for (const tree::TreeNode& n : rows.nodes)
      if (n.is_node()) rows.open.push_back(n.id);
  return rows;
}

}  // namespace orv_tavu_component::lists::files
