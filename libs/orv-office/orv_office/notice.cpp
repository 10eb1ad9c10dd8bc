/*
 * Turns outcomes into toasts: office_notice logs the message as a warning whatever its kind, then
 * show_notice reaches the toaster through the office's weak handle to its root. The guard and the
 * engine failure notice both go through office_notice.
 */
#include <orv_office/notice.hpp>

#include <orv_ui/shell/root.hpp>

#include <orv/log.hpp>

namespace orv_office {

void show_notice(const Office& office, SharedString message, NoticeKind kind, orv_gui::App& cx) {
  auto root = office.root.upgrade();
  if (!root) return;
  root->update(cx, [&](orv_ui::shell::Root& r, orv_gui::Context<orv_ui::shell::Root>& rc) {
    r.toaster.update(rc, [&](orv_ui::shell::Toaster& t, orv_gui::Context<orv_ui::shell::Toaster>& tc) {
      // The cast carries the number across, so the values of NoticeKind must keep matching the
      // tones of ToastTone.
      orv_tavu_component::feedback::toast::Toast toast(*message, static_cast<orv_ui::shell::ToastTone>(kind));
      toast.duration = orv_gui::Duration(kNoticeLifetime);
      t.push(std::move(toast), tc);
    });
    rc.notify();
  });
}

void office_notice(const Office& office, SharedString message, NoticeKind kind, orv_gui::App& cx) {
  if (orv::log_enabled(orv::Level::Warn, kLogTarget)) orv::log_warn(kLogTarget, "{}: {}", kAppId, *message);
  // The message is moved only here, after the log line has read it.
  show_notice(office, std::move(message), kind, cx);
}

std::optional<TabId> guard_document(const Office& office, orv_gui::App& cx) {
  if (office.current) return office.current;
  office_notice(office, office_text(cx, "command.blocked.no_document"), NoticeKind::Warning, cx);
  return std::nullopt;
}

void engine_failure_notice(const Office& office, const orv::Error& error, orv_gui::App& cx) {
  std::string text = error.text();
  office_notice(office, office_text(cx, "office.error.engine", {{"error", text}}), NoticeKind::Failure, cx);
}

}  // namespace orv_office
