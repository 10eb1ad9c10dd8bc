// The four export formats as the export panel offers them: their order, the catalogue keys of
// their labels and the extension of the file name the save panel suggests.
#pragma once

#include <orv_zivu/output/files.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv_zivu::exporting {

using output::ExportFormat;

struct FormatEntry {
  ExportFormat format;
  std::string_view name;       // the last part of its label key
  std::string_view extension;  // of the suggested file name
};

// In the panel's order: page, linked, pdf, text.
const std::array<FormatEntry, 4>& export_formats();
const FormatEntry& format_entry(ExportFormat format);
// The format of a segment value 0 to 3, none for any other.
std::optional<ExportFormat> format_of_value(std::uint64_t value);

// "zivu.export.{name}".
std::string format_label_key(ExportFormat format);

// The tab's name up to its last ".", then "." and the format's extension.
std::string suggested_export_name(std::string_view title, ExportFormat format);

}  // namespace orv_zivu::exporting
