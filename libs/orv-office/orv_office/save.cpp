/*
 * Supplies the words and names that saving needs, and finds the tab that already holds a file. A
 * Save As asks for that tab before it writes, and goes on when the answer is none or the saving
 * tab itself.
 */
#include <orv_office/save.hpp>

#include <orv_files/save.hpp>

namespace orv_office {

std::string save_error_text(const SaveError& failure) {
  switch (failure.kind) {
    case SaveError::Kind::Refused: return std::string(orv_files::session::state_text(failure.refused_by));
    case SaveError::Kind::ExternalChange:
      return std::string(orv_files::session::state_text(orv_files::session::SessionState::ExternalModified));
    case SaveError::Kind::Io: break;
  }
  return failure.error ? failure.error->text() : std::string();
}

orv::Result<std::optional<TabId>> tab_holding_path(const Office& office, const std::filesystem::path& path) {
  auto resolved = files::canonical_path(path);
  if (!resolved) return orv::fail(std::move(resolved).error());
  for (const OfficeTab& tab : office.tabs) {
    if (!tab.session.path()) continue;
    auto same = orv_files::save::same_file(*tab.session.path(), *resolved);
    if (!same) {
      // A failed comparison rules out this tab only; the search goes on with the others.
      orv::log_warn(kSaveTarget, "office: tab {} has no file to compare: {}", tab.id, same.error().text());
      continue;
    }
    if (*same) return std::optional<TabId>(tab.id);
  }
  return std::optional<TabId>();
}

std::string suggested_save_name(std::string_view title) {
  // Only the last dot counts: "a.b.md" keeps the stem "a.b", and a title without a dot is kept
  // whole.
  auto dot = title.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? title : title.substr(0, dot);
  return fmt::format("{}.{}", stem, files::markdown_formats().saved.front());
}

}  // namespace orv_office
