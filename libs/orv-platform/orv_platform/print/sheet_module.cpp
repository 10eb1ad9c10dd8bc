/*
 * Opens the printing code from a shared object when it is first needed, and passes two calls on to
 * it: page sizes and sheet building. Both calls go through sheet_module(), which takes the running
 * program's path, tries the candidate places in order and keeps the module's table in a static
 * pointer. Its mutex covers only the finding and opening, so calls into the table itself may
 * overlap.
 */
#include <orv_platform/print/sheet_module.hpp>

#include <orv_platform/print/sheets.hpp>

#include <orv/shared_library.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <mutex>
#include <system_error>

#ifndef ORV_PRINT_SHEETS_FROM_BIN
#define ORV_PRINT_SHEETS_FROM_BIN "../lib/orv-office"
#endif

namespace orv_platform::print {

namespace fs = std::filesystem;

namespace {

orv::Result<const SheetModule*> open_sheet_module(const fs::path& program) {
  std::vector<fs::path> places = sheet_module_places(program);
  for (const fs::path& place : places) {
    std::error_code ec;
    // The error_code form makes a place that is missing or cannot be examined count as not found
    // instead of throwing. The first regular file decides: if it fails to open, the later place is
    // not tried.
    if (!fs::is_regular_file(place, ec)) continue;
    orv::SharedLibrary lib = ORV_TRY(orv::SharedLibrary::open(place.c_str(), "the print sheet module"));
    const SheetModule* (*entry)() = nullptr;
    lib.bind(entry, sheet_module_entry);
    ORV_TRY(lib.bound());
    const SheetModule* module = entry();
    // The table's functions pass C++ types across the library boundary, so both sides must agree
    // on their layout; the version is compared before either function can be called.
    if (std::string_view(module->version) != ORV_VERSION)
      return orv::fail(orv::ErrorKind::Unsupported, "the print sheet module {} is of version {}, the program of {}",
                       place.string(), module->version, ORV_VERSION);
    return module;
  }
  std::vector<std::string> looked;
  for (const fs::path& place : places) looked.push_back(place.string());
  return orv::fail(orv::ErrorKind::NotFound, "the print sheet module is missing: it was looked for at {}",
                   fmt::join(looked, " and "));
}

}  // namespace

// For /usr/bin/orv the default gives /usr/bin/orv-print-sheets.so, then
// /usr/lib/orv-office/orv-print-sheets.so; the ".." is resolved in the text alone, without
// following links.
std::vector<fs::path> sheet_module_places(const fs::path& program) {
  const fs::path folder = program.parent_path();
  return {folder / sheet_module_file, (folder / ORV_PRINT_SHEETS_FROM_BIN / sheet_module_file).lexically_normal()};
}

orv::Result<const SheetModule*> sheet_module() {
  // Print threads may ask at once; the first success is kept for the rest of the run.
  static std::mutex mutex;
  static const SheetModule* opened = nullptr;
  std::lock_guard lock(mutex);
  if (opened) return opened;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return orv::fail(orv::Error::from_errno(ec.value(), "/proc/self/exe").context("the print sheet module was not looked for"));
  // On an error ORV_TRY returns before the assignment, so the pointer stays null and the next call
  // searches again.
  opened = ORV_TRY(open_sheet_module(program));
  return opened;
}

orv::Result<std::vector<Size>> displayed_page_sizes(const fs::path& path) {
  const SheetModule* module = ORV_TRY(sheet_module());
  return module->page_sizes(path);
}

orv::Result<std::string> build_print_sheets(const fs::path& path, const PrintPlan& plan) {
  const SheetModule* module = ORV_TRY(sheet_module());
  return module->sheets(path, plan);
}

}  // namespace orv_platform::print
