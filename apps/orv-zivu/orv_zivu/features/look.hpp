// The window's look: focus and typewriter modes, the text width, the font and the size in
// percent, kept in "look.json" beside the editor's other files.
#pragma once

#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>

namespace orv_zivu::features {

struct Look {
  bool focus = false;
  bool typewriter = false;
  std::uint8_t width = 1;  // narrow 0, medium 1, wide 2
  std::uint8_t font = 0;   // sans 0, serif 1, mono 2
  std::uint32_t size = 100;
  bool operator==(const Look&) const = default;
};

inline constexpr std::uint32_t kSmallestSize = 70, kLargestSize = 200, kSizeStep = 10;

// A missing file gives the default look; an unreadable or malformed one an error naming the file.
orv::Result<Look> load_look(const std::filesystem::path& path);
// Written by a temporary name and renamed over the file.
orv::Result<> save_look(const std::filesystem::path& path, const Look& look);

// The size after one step up or down, held to 70..200.
std::uint32_t larger_size(std::uint32_t size);
std::uint32_t smaller_size(std::uint32_t size);

// How a document lays its text out in this look.
orv_tavu_component::documents::model::DocumentLook document_look(const Look& look);

}  // namespace orv_zivu::features
