// The office's notices: every outcome shown to the user is logged and pushed as a toast on the
// window's root; and the guards that refuse the document commands when no document is open.
#pragma once

#include <orv_office/office.hpp>

#include <orv_gui/runtime/app.hpp>

#include <orv/error.hpp>

#include <cstdint>
#include <optional>

namespace orv_office {

// The kind of a notice, handed to the toaster as its tone.
enum class NoticeKind : std::uint8_t { Info = 0, Success = 1, Warning = 2, Failure = 3 };

inline constexpr auto kNoticeLifetime = std::chrono::seconds(5);

// Logs "orv-zivu: {message}" at warning level when the filter lets it through, then shows the
// message as a toast of the kind for 5 s; before the window's root exists it is only logged.
void office_notice(const Office& office, SharedString message, NoticeKind kind, orv_gui::App& cx);
// The toast alone, without the log line.
void show_notice(const Office& office, SharedString message, NoticeKind kind, orv_gui::App& cx);

// The current tab for a document command, or none after the refusal "command.blocked.no_document"
// has been shown as a warning.
std::optional<TabId> guard_document(const Office& office, orv_gui::App& cx);

// The guards of office::Save, office::SaveAs and office::Export: each runs its command for the
// current tab (save_document and save_as_panel with CloseScope::None, the export panel with its
// first format), or refuses.
template <typename F>
void guard_save(const Office& office, F&& save_document, orv_gui::App& cx) {
  if (auto id = guard_document(office, cx)) save_document(*id, CloseScope::None);
}
template <typename F>
void guard_save_as(const Office& office, F&& save_as_panel, orv_gui::App& cx) {
  if (auto id = guard_document(office, cx)) save_as_panel(*id, CloseScope::None);
}
template <typename F>
void guard_export(const Office& office, F&& open_export_panel, orv_gui::App& cx) {
  if (auto id = guard_document(office, cx)) open_export_panel(*id);
}

// An error of a background step as "office.error.engine", a failure notice.
void engine_failure_notice(const Office& office, const orv::Error& error, orv_gui::App& cx);

}  // namespace orv_office
