/*
 * Ties the writer's formats to the format control's rows by casting between enum value and row
 * number, and builds the suggested file name from the row's extension.
 */
#include <orv_zivu/export/formats.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

namespace orv_zivu::exporting {

const menus::ExportFormatRow& format_row(ExportFormat format) {
  const menus::ExportFormatRow* row = menus::export_format_row(static_cast<std::uint8_t>(format));
  // The writer's formats and the control's rows are numbered alike.
  if (!row) orv::stop("an export format has no row of the format control");
  return *row;
}

ExportFormat format_of_row(const menus::ExportFormatRow& row) { return static_cast<ExportFormat>(row.number); }

std::string suggested_export_name(std::string_view title, ExportFormat format) {
  // Only the last dot cuts: "a.b.md" keeps "a.b", and a title without a dot stays whole.
  const auto dot = title.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? title : title.substr(0, dot);
  return fmt::format("{}.{}", stem, format_row(format).extension);
}

}  // namespace orv_zivu::exporting
