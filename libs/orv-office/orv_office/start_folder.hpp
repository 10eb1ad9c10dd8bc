// Where the save and export panels start: beside the tab's file, else in the desktop's documents
// folder, else in the home folder.
#pragma once

#include <orv_office/office.hpp>

#include <filesystem>
#include <optional>

namespace orv_office {

// The folder of the tab's file when it has one with a parent; otherwise the documents folder
// that the user's folder list names, or the home folder when it names none; none without a home.
std::optional<std::filesystem::path> panel_start_folder(const OfficeTab& tab);

// What callers show for none.
inline constexpr std::string_view kNoDocumentsFolder = "no documents folder";

}  // namespace orv_office
