// Copy as: a piece of Markdown turned into rich text, HTML code or plain text by the output
// writers, away from the window. Nothing here touches the UI framework, so the conversion runs on
// any thread and its tests run wherever the writers build.
#pragma once

#include <orv_zivu/output/html.hpp>

#include <orv/error.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orv_zivu::copy {

// The copy formats as the actions number them.
inline constexpr std::uint8_t kCopyRich = 0;
inline constexpr std::uint8_t kCopyHtml = 1;
inline constexpr std::uint8_t kCopyPlain = 2;

struct ConversionRequest {
  std::string text;                                 // the selection, or the whole document
  std::optional<std::filesystem::path> folder;      // the document's folder; none without a file
  std::uint8_t format = kCopyRich;
};

// The HTML body with the source kept as the plain-text alternative other programs paste.
struct RichCopy {
  output::HtmlOutput html;
  std::string markdown;
};
struct HtmlCopy {
  output::HtmlOutput html;
};
struct PlainCopy {
  std::string text;
};
struct CopyFailed {
  orv::Error error;
};
using ConversionResult = std::variant<RichCopy, HtmlCopy, PlainCopy, CopyFailed>;

// Rich text embeds local pictures so the paste stands alone; HTML code keeps every address as
// written; plain text drops every marker. Any format value but 1 and 2 is rich text.
ConversionResult copy_as_convert(ConversionRequest request);

// What a copy takes: the selection, or the whole text when nothing is selected.
std::string copied_text(std::string whole, std::string selected);

// The text of a byte range of a document, as a selection holds it: the range is clamped to the
// text and its ends moved back to the start of the characters they fall inside.
std::string selection_text(std::string_view text, std::size_t start, std::size_t end);

}  // namespace orv_zivu::copy
