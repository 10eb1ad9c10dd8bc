// The files of one export: an HTML page with its pictures embedded, an HTML page with a picture
// folder beside it, a PDF set out by the PDF process from a page in a work folder, or plain text.
// Runs on a background task; the destination is only ever written whole, through export_file.
#pragma once

#include <orv_zivu/output/html.hpp>

#include <orv/progress.hpp>
#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv_zivu::output {

enum class ExportFormat : std::uint8_t { Page = 0, Linked = 1, Pdf = 2, Text = 3 };

// "Page", "Linked", "Pdf" or "Text", as the log names them.
std::string_view export_format_name(ExportFormat format);

struct ExportRequest {
  std::filesystem::path destination;
  std::filesystem::path temporary_base;  // the tab's work folder; a PDF export works below it
  std::optional<std::filesystem::path> open_document;  // never overwritten by the export
  std::uint64_t revision = 0;                          // for the log
};

// The style sheet of every page the system writes as a file.
extern const std::string_view kPageStyle;

// The whole page around a body; the title is written as given (already escaped).
std::string page_frame(std::string_view title, std::string_view body);

// The page frame of a PDF export: the page's sheet followed by the rules the PDF layout needs to
// lay the same page out as a browser does.
std::string pdf_page_frame(std::string_view title, std::string_view body);

// The destination's file name without its last extension, made UTF-8 and escaped.
std::string page_title(const std::filesystem::path& destination);

// The export; the notes of the HTML writer come back in the result (its html is left empty).
// `document_folder` resolves relative picture addresses; none for an untitled document. The
// export counts its steps into `progress`; cancelled, it fails with the PDF client's kCancelled
// before the destination is written and leaves nothing of its own behind.
orv::Result<HtmlOutput> write_export_files(ExportFormat format, std::string_view text,
                                           const std::optional<std::filesystem::path>& document_folder,
                                           const ExportRequest& request, orv::Progress* progress = nullptr);

}  // namespace orv_zivu::output
