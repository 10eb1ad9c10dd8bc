// Pictures beside a document: dropped picture files and pasted images are copied into the
// "assets" folder next to the document under a free name, on a background task, and a Markdown
// image reference for each is written at the caret once the copy is done and the document is
// still where it was.
#pragma once

#include <orv_zivu/features/notice_request.hpp>

#include <orv/result.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv_zivu::features {

inline constexpr std::string_view kAttachTarget = "orv_zivu::attach";

// Recognised by extension alone, in any ASCII letter case.
bool is_picture_path(const std::filesystem::path& path);

// The file extension a pasted image of a clipboard format is saved under ("jpeg" → "jpg"); none
// for a format outside the nine the clipboard hands over.
std::optional<std::string_view> pasted_extension(std::string_view format);

// "pasted-{ms since 1970}.{ext}"; a clock before 1970 counts as 0 ms.
std::string pasted_name(std::string_view extension, std::chrono::system_clock::time_point now);

// "![alt](target)" for a picture inside `folder`: the relative path percent-encoded component by
// component, the stem with control characters blanked and brackets and backslashes escaped.
std::string picture_link(const std::filesystem::path& folder, const std::filesystem::path& picture);

namespace picture {
struct Files {
  std::vector<std::filesystem::path> paths;
};
struct Pasted {
  std::vector<std::uint8_t> bytes;
  std::string format;
};
}  // namespace picture
using PictureRequest = std::variant<picture::Files, picture::Pasted>;

// One copy: a file imported under its own name, or bytes written under `name`.
struct PictureItem {
  std::optional<std::filesystem::path> source;
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// What a request comes to before anything is copied: the notices of its refusals and the items
// left to copy into `target`, the assets folder of `folder` (the document's folder as it was).
struct AttachPlan {
  std::vector<NoticeRequest> notices;
  std::vector<PictureItem> items;
  std::filesystem::path folder;
  std::filesystem::path target;
};

// The checks of a request against the view: preview refuses, an untitled document refuses, files
// that are not pictures or whose names are not UTF-8 are left out with one notice each. `mode` is
// the view's mode (preview 2). Logs the count of items it leaves to copy.
AttachPlan plan_attach(PictureRequest request, std::uint8_t mode, const std::optional<std::filesystem::path>& folder,
                       std::chrono::system_clock::time_point now);

// The background work: each item in order into the target folder (created when missing); the first
// failure ends it, leaving the files already made. Files are only ever copied, never moved.
orv::Result<std::vector<std::filesystem::path>> copy_pictures(const std::vector<PictureItem>& items,
                                                              const std::filesystem::path& target);

// What the view does with a finished copy: the references to write at the caret, or a notice.
struct PictureOutcome {
  std::optional<std::string> text;
  std::optional<NoticeRequest> notice;
};
PictureOutcome settle_pictures(const std::filesystem::path& folder_at_start,
                               const std::optional<std::filesystem::path>& folder_now,
                               const orv::Result<std::vector<std::filesystem::path>>& copied);

// The notice when the document refused the references.
NoticeRequest pictures_refused();

}  // namespace orv_zivu::features
