/*
 * Stores a list of paths as a JSON array of strings, newest first, without duplicates and up to a
 * limit. Each addition or removal reads the whole list, edits it in memory and writes it back
 * whole through the atomic save. Paths count as equal when their components match, so the spelling
 * of slashes does not create a second entry.
 */
#include <orv_files/path_list.hpp>

#include <orv_files/fs.hpp>
#include <orv_files/save.hpp>

#include <orv/utf8.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>

namespace orv_files::recovery {
namespace {

// The list sits in the editor's private state folder.
constexpr mode_t kListPrivateFolder = 0700;

// A bare file name has no parent folder to create.
bool has_parent(const stdfs::path& file) { return !file.parent_path().empty(); }

orv::Result<> write_list(const stdfs::path& file, const std::vector<stdfs::path>& list) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& p : list) {
    // JSON strings must be UTF-8, and dump() throws on anything else. Checking first turns that
    // into an ordinary error and leaves the file as it was.
    if (!orv::is_valid_utf8(p.native()))
      return orv::fail(orv::ErrorKind::Other, "path contains invalid UTF-8 characters");
    array.push_back(p.native());
  }
  std::string text = array.dump();
  ORV_TRY(save::write_file_atomically(file, orv::as_bytes(text), 0));
  return {};
}

void take_out(std::vector<stdfs::path>& list, const stdfs::path& path) {
  std::erase_if(list, [&](const stdfs::path& p) { return fs::same_components(p, path); });
}

}  // namespace

orv::Result<std::vector<stdfs::path>> read_path_list(const stdfs::path& file) {
  std::vector<stdfs::path> out;
  auto text = fs::read_file(file);
  if (!text) {
    // A list never written yet reads as empty, which lets the first addition go through the same
    // steps as later ones.
    if (text.error().os_error() == ENOENT) return out;
    return orv::fail(orv::Error(text.error().kind(), fmt::format("{}: {}", file.string(), text.error().text())));
  }
  std::vector<std::string> raw;
  try {
    // Both steps can throw: parse on broken JSON, get on anything other than an array of strings.
    raw = nlohmann::json::parse(*text).get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& e) {
    return orv::fail(orv::ErrorKind::Other, "{}: {}", file.string(), e.what());
  }
  for (auto& s : raw) {
    stdfs::path p(std::move(s));
    // The first of several equal paths stays, which is the newest, and the order is kept.
    if (std::none_of(out.begin(), out.end(), [&](const stdfs::path& q) { return fs::same_components(p, q); }))
      out.push_back(std::move(p));
  }
  return out;
}

orv::Result<std::vector<stdfs::path>> add_to_path_list(const stdfs::path& file, const stdfs::path& path) {
  std::vector<stdfs::path> list = ORV_TRY(read_path_list(file));
  // Taking the path out before inserting it moves a known path to the front instead of listing it
  // twice.
  take_out(list, path);
  list.insert(list.begin(), path);
  // New entries go in at the front, so the cut drops the oldest.
  if (list.size() > kPathListLimit) list.resize(kPathListLimit);
  if (has_parent(file)) ORV_TRY(fs::create_folders(file.parent_path(), kListPrivateFolder));
  ORV_TRY(write_list(file, list));
  return list;
}

// A path that is not listed is no error; the list is written back all the same.
orv::Result<> remove_from_path_list(const stdfs::path& file, const stdfs::path& path) {
  std::vector<stdfs::path> list = ORV_TRY(read_path_list(file));
  take_out(list, path);
  return write_list(file, list);
}

// The old content is not read, so a list that no longer parses can still be cleared.
orv::Result<> clear_path_list(const stdfs::path& file) {
  if (has_parent(file)) ORV_TRY(fs::create_folders(file.parent_path(), kListPrivateFolder));
  ORV_TRY(save::write_file_atomically(file, orv::as_bytes("[]"), 0));
  return {};
}

}  // namespace orv_files::recovery
