// orv-ui-writer: the other program of the tests that follow files another program changes.
//   shared KEY JSON      writes one entry of the suite's shared settings file, as every suite
//                        program does (lock, temporary file, rename)
//   file PATH TEXT       replaces PATH by a temporary file renamed over it
//   link TARGET PATH     replaces PATH by a symbolic link to TARGET, made beside PATH's folder
//                        and renamed over it, so PATH's folder sees one rename
#include <orv_platform/settings.hpp>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orv-ui-writer shared KEY JSON | file PATH TEXT | link TARGET PATH\n");
    return 2;
  }
  std::string_view op = argv[1];
  if (op == "shared") {
    auto path = orv_platform::shared_settings_path();
    if (!path) {
      std::fprintf(stderr, "orv-ui-writer: %s\n", path.error().text().c_str());
      return 1;
    }
    auto saved = orv_platform::save_settings_section(*path, argv[2], orv_platform::SettingsDocument::parse(argv[3]));
    if (!saved) {
      std::fprintf(stderr, "orv-ui-writer: %s\n", saved.error().text().c_str());
      return 1;
    }
    return 0;
  }
  std::error_code ec;
  if (op == "file") {
    fs::path target = argv[2];
    fs::path tmp = target.string() + ".writing";
    std::ofstream(tmp, std::ios::binary) << argv[3];
    fs::rename(tmp, target, ec);
  } else if (op == "link") {
    fs::path target = argv[3];
    // The link is made outside the folder a test watches: the folder sees only the rename, in
    // one system call, and the watch's signal cannot come in two parts.
    fs::path tmp = target.parent_path().parent_path() / (target.filename().string() + ".linking");
    fs::create_symlink(argv[2], tmp, ec);
    if (!ec) fs::rename(tmp, target, ec);
  } else {
    std::fprintf(stderr, "orv-ui-writer: unknown operation %s\n", argv[1]);
    return 2;
  }
  if (ec) {
    std::fprintf(stderr, "orv-ui-writer: %s\n", ec.message().c_str());
    return 1;
  }
  return 0;
}
