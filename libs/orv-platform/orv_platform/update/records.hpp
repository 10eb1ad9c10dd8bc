// The two documents the update check reads: the forge's latest-release answer and the update
// manifest that the release carries, with the platform key that picks this build's package.
#pragma once

#include <orv_platform/update/version.hpp>

#include <orv/result.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orv_platform::update {

struct Latest {
  struct Asset {
    std::string name;
    std::string browser_download_url;
  };
  std::string tag_name;
  std::vector<Asset> assets;
};

struct Manifest {
  struct Asset {
    std::string url;
    std::string sha256;
  };
  Version version;
  std::map<std::string, Asset> assets;
};

// "{os}-{processor family}"; this build's is "linux-x86_64".
std::string platform_key();
// The manifest's file name among the release's assets: "{program}.json".
std::string manifest_file_name(std::string_view program);

// Both take the whole answer body; the error names the field or text that is wrong and where.
orv::Result<Latest> read_latest(std::string_view text);
orv::Result<Manifest> read_manifest(std::string_view text);

}  // namespace orv_platform::update
