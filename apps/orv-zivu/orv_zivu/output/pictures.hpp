// Pictures in written pages: per output mode, a picture's address is kept, turned into a data
// address with the file's bytes, or replaced by a copy in a folder beside the page; pictures that
// cannot be used are reported as missing.
#pragma once

#include <orv/result.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu::output {

enum class PictureModeKind : std::uint8_t { Embed = 0, Folder = 1, PdfFolder = 2, AsWritten = 3 };

struct PictureMode {
  PictureModeKind kind = PictureModeKind::Embed;
  std::filesystem::path folder;  // Folder and PdfFolder: where the copies go

  static PictureMode embed() { return {PictureModeKind::Embed, {}}; }
  static PictureMode as_written() { return {PictureModeKind::AsWritten, {}}; }
  static PictureMode in_folder(std::filesystem::path f) { return {PictureModeKind::Folder, std::move(f)}; }
  static PictureMode pdf_folder(std::filesystem::path f) { return {PictureModeKind::PdfFolder, std::move(f)}; }
};

struct CopiedPicture {
  std::filesystem::path source;
  std::string name;  // the copy's file name in the mode's folder
};

// One render's pictures.
struct PictureContext {
  std::vector<CopiedPicture> copied;
  PictureMode mode;
  std::optional<std::filesystem::path> base;  // the document's folder, for relative addresses
  bool folder_made = false;                   // whether this render created the mode's folder
};

// The most of a picture file a page takes; a larger file is a missing picture.
inline constexpr std::size_t kPictureFileCap = std::size_t(64) << 20;

// The address the page uses, none when the picture is missing, or the failure of a copy. A local
// picture is used only from a regular file of at most kPictureFileCap bytes whose first bytes are
// those of a PNG, JPEG, GIF, WebP, TIFF, BMP, AVIF or SVG picture. The folder being there already
// is an already-exists error whose message is its path.
orv::Result<std::optional<std::string>> embed_pictures(PictureContext& context, std::string_view address);

// Where a picture address points on this machine, if anywhere.
std::optional<std::filesystem::path> picture_path(std::string_view address,
                                                  const std::optional<std::filesystem::path>& base);

// The media type of a lower-case file extension.
std::string_view media_type(std::string_view extension);

}  // namespace orv_zivu::output
