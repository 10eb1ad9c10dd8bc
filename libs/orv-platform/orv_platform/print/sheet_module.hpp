// The sheet module: the PDF work of printing (reading a PDF's pages, writing the sheets) in a shared
// object of its own, opened at the first print, so that the PDF library and the TLS stack it brings
// are loaded by the runs that print and by no other. The program looks for the module beside itself,
// then in the install's library folder.
#pragma once

#include <orv_platform/print/page_setup.hpp>
#include <orv_platform/print/plan.hpp>

#include <orv/result.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv_platform::print {

// What the module offers; the program and the module come from one build, which `version` says.
struct SheetModule {
  const char* version;
  orv::Result<std::vector<Size>> (*page_sizes)(const std::filesystem::path& path);
  orv::Result<std::string> (*sheets)(const std::filesystem::path& path, const PrintPlan& plan);
};

// The module's one entry, which answers its table.
inline constexpr const char* sheet_module_entry = "orv_print_sheet_module";
inline constexpr std::string_view sheet_module_file = "orv-print-sheets.so";

// The places the module is looked for, in order, for a program at `program`.
std::vector<std::filesystem::path> sheet_module_places(const std::filesystem::path& program);

// The module, opened at the first call; a failure is tried again at the next call.
orv::Result<const SheetModule*> sheet_module();

}  // namespace orv_platform::print
