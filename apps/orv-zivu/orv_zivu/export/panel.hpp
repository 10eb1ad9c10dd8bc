// The export panel's state as the desk keeps it and what a tab hands an export or a print; the
// office's result records come with it, so the desk can hold a print job of its choosing.
#pragma once

#include <orv_zivu/output/files.hpp>

#include <orv_office/results.hpp>

#include <orv_gui/runtime/entity.hpp>

#include <cstdint>
#include <string>

namespace orv_zivu::exporting {

using output::ExportFormat;

// The open panel: the view of the tab it exports and the chosen format.
struct ExportPanel {
  orv_gui::AnyEntity view;
  ExportFormat format = ExportFormat::Page;
};

// What a tab hands an export: its text, copied under the text lock, and its revision.
struct ExportSource {
  std::string text;
  std::uint64_t revision = 0;
};

}  // namespace orv_zivu::exporting
