// The session file, session.json: one record per open tab (its file, display name, view mode,
// caret place and recovery slot), read and written. It reads outside input and depends on
// nothing but the base library, so that it can be fuzzed on its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <orv/result.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu::features {

using SessionTabId = std::uint64_t;

// The tab's view mode, numbered as the view numbers its modes.
enum class KeptMode : std::uint8_t { Visual = 0, Source = 1, Preview = 2 };
// "visual", "source", "preview".
std::string_view kept_mode_word(KeptMode mode);

struct Place {
  std::uint64_t line = 0;
  std::uint64_t column = 0;  // in characters
  std::uint64_t top = 0;     // the source line shown first
  bool operator==(const Place&) const = default;
};

struct Kept {
  std::optional<std::filesystem::path> path;
  std::string name;
  KeptMode mode = KeptMode::Visual;
  std::optional<Place> place;
  std::string slot;  // empty when the tab has no recovery folder yet
  bool operator==(const Kept&) const = default;
};

struct Saved {
  std::vector<Kept> tabs;
  bool operator==(const Saved&) const = default;
};

// Reads session.json: unknown keys are skipped, a key given twice fails, a record may also be an
// array of its values in key order. The error carries the reader's complaint.
orv::Result<Saved> parse_session(std::string_view bytes);
// The file's text, two spaces per level. A tab whose path is not UTF-8 cannot be written as JSON
// text and is left out, so that keeping the other tabs never stops.
std::string session_json(const Saved& saved);

// True when `text` names one entry of a folder and nothing else: not empty, not "." or "..", no
// "/" or NUL, and short enough for a file name. Names and slots read from the session file are
// used only in that form, so that a doctored file reaches no other folder.
bool plain_component(std::string_view text);
// The kept name as a file name for the work folder: itself when plain, else "untitled.md".
std::string safe_document_name(std::string_view name);

}  // namespace orv_zivu::features
