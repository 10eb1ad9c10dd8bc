// The suite's settings files: one shared by every application and one per application. Reads
// take whatever whole file is on disk; every write is a locked read-modify-write of the whole
// file that ends in one rename.
#pragma once

#include <orv/result.hpp>

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orv_platform {

namespace fs = std::filesystem;

// One JSON object whose keys keep the order of the file.
using SettingsDocument = nlohmann::ordered_json;

enum class Appearance : std::uint8_t { System = 0, Light = 1, Dark = 2 };

struct SharedSettings {
  Appearance appearance = Appearance::System;
  std::uint8_t language = 0;  // 0 "system", 1 "en-US", 2 "zh-CN"
  std::uint8_t motion = 0;    // 0 "system", 1 "reduce", 2 "full"
  bool check_updates = false;
  bool omarchy_sync = true;
  std::string author;  // trimmed
  bool operator==(const SharedSettings&) const = default;
};

// A counter the caller advances for each new write of one entry, and the value it had when this
// write was asked for: a waiting write whose counter moved on writes nothing.
struct SaveGeneration {
  std::shared_ptr<std::atomic<std::uint64_t>> counter;
  std::uint64_t asked = 0;
};

// The suite folder joined with "settings.json".
orv::Result<fs::path> shared_settings_path();
// A missing file is the empty document; anything but one JSON object with an acceptable
// "version" is an invalid-data error naming the path.
orv::Result<SettingsDocument> load_settings_file(const fs::path& path);
orv::Result<SharedSettings> parse_shared_settings(const SettingsDocument& doc);
orv::Result<SharedSettings> read_shared_settings();

// Sets one top-level entry of one file; blocks while another write holds the lock.
orv::Result<> save_settings_section(const fs::path& path, const std::string& key, const SettingsDocument& value);
// The same write, unless the generation moved on while it waited for the lock: then false.
orv::Result<bool> save_settings_with_wait(const fs::path& path, const std::string& key, const SettingsDocument& value,
                                          const SaveGeneration& generation);
// The background task's body that writes one entry of the shared file.
orv::Result<bool> save_settings_section_task(const std::string& key, const SettingsDocument& value,
                                             const std::optional<SaveGeneration>& generation);

// The document as written to disk: two-space indentation, no line break after the last brace.
std::string settings_text(const SettingsDocument& doc);
// A value as compact JSON, for messages: "dark" in quotes, numbers and booleans bare.
std::string compact_json(const SettingsDocument& value);

}  // namespace orv_platform
