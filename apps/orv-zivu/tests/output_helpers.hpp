// Shared by the output writer tests: a temporary folder, file helpers, the corpus folder, and
// pages parsed back with gumbo.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu::output::testing {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

void write_file(const fs::path& path, std::string_view bytes);
std::string read_file(const fs::path& path);
// The names in a folder, sorted; empty when it does not exist.
std::vector<std::string> folder_names(const fs::path& folder);

// The committed corpus of documents with the pictures beside them.
fs::path corpus_folder();
// The corpus's Markdown files, sorted by name.
std::vector<fs::path> corpus_documents();

// What gumbo makes of a whole page.
struct PageReading {
  unsigned errors = 0;                  // parse errors
  std::vector<std::string> scripts;     // script, iframe, style (beyond the head's one), object, embed elements
  std::vector<std::string> events;      // attributes whose names start with "on"
  std::vector<std::string> hrefs;       // every href value
  std::vector<std::string> sources;     // every src value
  std::string text;                     // the body's text content
};
PageReading read_page(std::string_view html);

}  // namespace orv_zivu::output::testing
