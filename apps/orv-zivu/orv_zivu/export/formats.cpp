#include <orv_zivu/export/formats.hpp>

#include <fmt/format.h>

namespace orv_zivu::exporting {

const std::array<FormatEntry, 4>& export_formats() {
  static constexpr std::array<FormatEntry, 4> kFormats = {{
      {ExportFormat::Page, "page", "html"},
      {ExportFormat::Linked, "linked", "html"},
      {ExportFormat::Pdf, "pdf", "pdf"},
      {ExportFormat::Text, "text", "txt"},
  }};
  return kFormats;
}

const FormatEntry& format_entry(ExportFormat format) { return export_formats()[static_cast<std::size_t>(format)]; }

std::optional<ExportFormat> format_of_value(std::uint64_t value) {
  if (value >= export_formats().size()) return std::nullopt;
  return export_formats()[value].format;
}

std::string format_label_key(ExportFormat format) { return fmt::format("zivu.export.{}", format_entry(format).name); }

std::string suggested_export_name(std::string_view title, ExportFormat format) {
  const auto dot = title.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? title : title.substr(0, dot);
  return fmt::format("{}.{}", stem, format_entry(format).extension);
}

}  // namespace orv_zivu::exporting
