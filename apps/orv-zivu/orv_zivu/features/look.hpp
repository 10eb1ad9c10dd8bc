// The window's look: focus and typewriter modes, the text width, the font and the size in
// percent, kept in "look.json" beside the editor's other files; the eleven look actions, and the
// look as each document lays its text out.
#pragma once

#include <orv_zivu/features/notice_request.hpp>

#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orv_zivu::features {

inline constexpr std::string_view kLookTarget = "orv_zivu::look";

struct Look {
  bool focus = false;
  bool typewriter = false;
  std::uint8_t width = 1;  // narrow 0, medium 1, wide 2
  std::uint8_t font = 0;   // sans 0, serif 1, mono 2
  std::uint32_t size = 100;
  bool operator==(const Look&) const = default;
};

inline constexpr std::uint32_t kSmallestSize = 70, kLargestSize = 200, kSizeStep = 10;

// "Look { focus: false, typewriter: true, width: Medium, font: Sans, size: 110 }".
std::string look_debug(const Look& look);

// A missing file gives the default look. An unreadable file, text that is not the look's object
// (or its five-value array), a field missing or given twice, an unknown width or font word: an
// error naming the file. A size is taken as it stands.
orv::Result<Look> load_look(const std::filesystem::path& path);
// The object with two-space indentation, keys focus, typewriter, width, font, size; no final newline.
std::string look_json(const Look& look);
// Written by a temporary name in the same folder and renamed over the file.
orv::Result<> save_look(const std::filesystem::path& path, const Look& look);

// The size after one step up or down, held to 70..200.
std::uint32_t larger_size(std::uint32_t size);
std::uint32_t smaller_size(std::uint32_t size);

// The eleven look actions, in the View menu's order.
enum class LookAction : std::uint8_t { Focus, Typewriter, Narrow, Medium, Wide, Sans, Serif, Mono, Actual, Larger, Smaller };
// The look after the action; every action but Actual also holds the size to 70..200, which
// repairs a size read from the file.
Look apply_look_action(Look look, LookAction action);

// After a look action: logs the new look and writes look.json; a failed write is logged and
// given back as the notice to show (the look stays in force for this run).
std::optional<NoticeRequest> keep_look(const std::filesystem::path& path, const Look& look);

// How a document lays its text out in this look: 36, 48 or 64 rem wide, the document's own face,
// a serif face or `mono_family`, and the size as a scale.
orv_tavu_component::documents::model::DocumentLook document_look(const Look& look, std::string_view mono_family);
// The same with the theme's default monospace family.
orv_tavu_component::documents::model::DocumentLook document_look(const Look& look);

}  // namespace orv_zivu::features
