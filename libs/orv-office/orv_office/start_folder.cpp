#include <orv_office/start_folder.hpp>

#include <orv_ui/settings_window/diagnostics.hpp>

namespace orv_office {

std::optional<std::filesystem::path> panel_start_folder(const OfficeTab& tab) {
  if (const auto& path = tab.session.path()) {
    // The root folder has no parent, though path parsing hands the root back for it.
    if (path->has_relative_path()) {
      std::filesystem::path parent = path->parent_path();
      if (!parent.empty()) return parent;
    }
  }
  return orv_ui::settings_window::documents_folder();
}

}  // namespace orv_office
