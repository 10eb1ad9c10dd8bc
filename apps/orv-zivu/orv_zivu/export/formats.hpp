// The export formats as the writer knows them, read from the editor's one table of the format
// control's rows: the row of a format and the file name the save panel suggests.
#pragma once

#include <orv_zivu/menus/choices.hpp>
#include <orv_zivu/output/files.hpp>

#include <string>
#include <string_view>

namespace orv_zivu::exporting {

using output::ExportFormat;

// The control's row of a format: its value, extension and label key.
const menus::ExportFormatRow& format_row(ExportFormat format);
// The format a row stands for.
ExportFormat format_of_row(const menus::ExportFormatRow& row);

// The tab's name up to its last ".", then "." and the format's extension.
std::string suggested_export_name(std::string_view title, ExportFormat format);

}  // namespace orv_zivu::exporting
