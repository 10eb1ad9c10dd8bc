// The slow work behind the storage and diagnostics sections: measuring and clearing stored data,
// writing the recovery limits, listing the report's parts and exporting a report. Each runs in the
// background and hands one result back to the view, which drops it when the window has closed.
#include <orv_ui/settings_window/view.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/settings/settings.hpp>

#include <orv_gui/window/portal.hpp>

#include <orv/log.hpp>

#include <limits>

namespace orv_ui::settings_window {

namespace {

using Weak = orv_gui::WeakEntity<SettingsView>;

// The parameters are taken by value because the coroutine outlives the call that started it. The
// view is held weakly, so a running measurement does not keep a closed window's view alive.
orv_gui::Task<void> measure_task(Weak view, AppId app, orv_gui::AsyncApp cx) {
  auto measure = cx.background_spawn([app] { return measure_storage(app); });
  StorageReading reading = co_await measure;
  (void)cx.update_entity(view, [&](SettingsView& v, orv_gui::Context<SettingsView>& c) { v.storage_loaded(std::move(reading), c); });
}

orv_gui::Task<void> clear_task(Weak view, AppId app, StoragePart part, orv_gui::AsyncApp cx) {
  auto clear = cx.background_spawn([app, part] { return orv_platform::clear_storage_at_next_start(app, part); });
  orv::Result<> cleared = co_await clear;
  (void)cx.update_entity(view, [&](SettingsView& v, orv_gui::Context<SettingsView>& c) { v.storage_cleared(std::move(cleared), c); });
}

// Writes one pair of limits under its generation number. The counter is shared with later changes,
// which lets both the write and the display step notice that they have been overtaken.
orv_gui::Task<void> limits_task(Weak view, AppId app, RecoveryLimits limits, Counter counter, std::uint64_t generation,
                                orv_gui::AsyncApp cx) {
  auto write = cx.background_spawn([app, limits, counter, generation] {
    return settings::store_recovery_limits(app, limits.keep, limits.megabytes, orv_platform::SaveGeneration{counter, generation});
  });
  orv::Result<bool> written = co_await write;
  // If change 4 finishes writing after change 5 was made, the counter reads 5 and nothing is
  // touched, so the pending limits of change 5 stay in force.
  auto newest = cx.update([&](orv_gui::App& a) {
    // A later change decides what is shown.
    if (counter->load() != generation) return false;
    a.update_default_global<Limiting>([&](Limiting& l, orv_gui::App& ac) {
      if (written) {
        l.error.reset();
        l.pending.reset();
      } else {
        // The pending limits are kept on failure, so the refresh below still shows the chosen
        // values next to the error.
        l.error = *i18n::text(ac, "settings.storage.failed", {{"error", written.error().text()}});
      }
    });
    return true;
  });
  if (!newest || !*newest) co_return;
  (void)cx.update_entity(view, [](SettingsView& v, orv_gui::Context<SettingsView>& c) { v.refresh_storage(c); });
}

orv_gui::Task<void> listing_task(Weak view, AppId app, orv_gui::AsyncApp cx) {
  auto list = cx.background_spawn([app] { return diagnostics_parts(app); });
  auto parts = co_await list;
  (void)cx.update_entity(view, [&](SettingsView& v, orv_gui::Context<SettingsView>& c) { v.diagnostics_listed(std::move(parts), c); });
}

// Asks for a destination first and writes the report in the background afterwards. Each early
// return leaves the view untouched, so the status of an earlier export stays as it was.
orv_gui::Task<void> export_task(Weak view, std::vector<DiagnosticsPart> parts, bool redact, AppId app, orv_gui::AsyncApp cx) {
  orv_gui::SavePanelOptions options;
  // Without a documents folder the panel starts in its own choice of folder.
  if (auto documents = documents_folder()) options.directory = documents->string();
  options.suggested_name = diagnostics_file_name(app);
  auto panel = cx.update([&](orv_gui::App& a) { return orv_gui::save_panel(a, options); });
  if (!panel) co_return;
  orv_gui::PanelAnswer answer = co_await *panel;
  switch (answer.kind) {
    case orv_gui::PanelAnswer::Kind::Cancelled:
      orv::log_info(diagnostics_log_target, "settings: diagnostics export cancelled");
      co_return;
    case orv_gui::PanelAnswer::Kind::Failed:
      orv::log_error(diagnostics_log_target, "settings: the save panel failed: {}", answer.error);
      co_return;
    case orv_gui::PanelAnswer::Kind::Dropped:
      orv::log_error(diagnostics_log_target, "settings: the save panel failed: {}", "the panel went away without answering");
      co_return;
    case orv_gui::PanelAnswer::Kind::Paths: break;
  }
  // An answer of the paths kind can still hold no path; it is treated as a cancellation, which
  // also keeps front() from being called on an empty list.
  if (answer.paths.empty()) {
    orv::log_info(diagnostics_log_target, "settings: diagnostics export cancelled");
    co_return;
  }
  std::string path = answer.paths.front();
  // The parts are moved into the job, but the path is copied because the view needs it for its
  // message afterwards.
  auto job = cx.background_spawn([parts = std::move(parts), path, redact, app] {
    return diagnostics_export_job(parts, path, redact, app);
  });
  orv::Result<> written = co_await job;
  (void)cx.update_entity(view, [&](SettingsView& v, orv_gui::Context<SettingsView>& c) {
    v.diagnostics_exported(std::move(path), redact, std::move(written), c);
  });
}

}  // namespace

void SettingsView::refresh_storage(orv_gui::Context<SettingsView>& cx) {
  cx.spawn([app = app](Weak self, orv_gui::AsyncApp a) { return measure_task(std::move(self), app, a); }).detach();
}

// The figures and the limits succeed or fail separately, so one unreadable half does not hide the
// other.
void SettingsView::storage_loaded(StorageReading reading, orv_gui::Context<SettingsView>& cx) {
  if (reading.figures) figures = std::move(*reading.figures);
  else figures = LoadFailed{reading.figures.error().text()};
  // A change still being written wins over what the file holds.
  const Limiting* limiting = cx.try_global<Limiting>();
  if (limiting && limiting->pending) limits = *limiting->pending;
  else if (reading.limits) limits = *reading.limits;
  else limits = LoadFailed{reading.limits.error().text()};
  cx.notify();
}

void SettingsView::clear_storage(StoragePart part, orv_gui::Context<SettingsView>& cx) {
  cx.spawn([app = app, part](Weak self, orv_gui::AsyncApp a) { return clear_task(std::move(self), app, part, a); }).detach();
}

// Storage is measured again after a failure as well, so the figures shown come from a new reading
// either way.
void SettingsView::storage_cleared(orv::Result<> outcome, orv_gui::Context<SettingsView>& cx) {
  if (outcome) storage_failed.reset();
  else storage_failed = *i18n::text(cx, "settings.storage.failed", {{"error", outcome.error().text()}});
  refresh_storage(cx);
  cx.notify();
}

// Takes effect only when limits are on show; while they are absent or failed to load there is
// nothing to apply the change to. The view takes the new limits at once, so a second quick change
// builds on the first even before it is written.
void SettingsView::apply_storage_limits(LimitChange change, orv_gui::Context<SettingsView>& cx) {
  const RecoveryLimits* shown = std::get_if<RecoveryLimits>(&limits);
  if (!shown) return;
  const RecoveryLimits next = change.applied_to(*shown);
  limits = next;
  // The pending limits live in an application-wide record and not in the view, so a settings
  // window opened during the write shows them too.
  auto [counter, generation] = cx.update_default_global<Limiting>([&](Limiting& l, orv_gui::App&) {
    l.pending = next;
    // fetch_add returns the value before the addition, so 1 is added again: a counter at 4 becomes
    // 5 and this change gets generation 5, the value limits_task compares with.
    return std::pair{l.generation, l.generation->fetch_add(1) + 1};
  });
  cx.spawn([app = app, next, counter, generation](Weak self, orv_gui::AsyncApp a) {
      return limits_task(std::move(self), app, next, counter, generation, a);
    }).detach();
  cx.notify();
}

void SettingsView::refresh_diagnostics(orv_gui::Context<SettingsView>& cx) {
  cx.spawn([app = app](Weak self, orv_gui::AsyncApp a) { return listing_task(std::move(self), app, a); }).detach();
}

void SettingsView::diagnostics_listed(orv::Result<std::vector<DiagnosticsPart>> parts, orv_gui::Context<SettingsView>& cx) {
  if (parts) diagnostics = std::move(*parts);
  else diagnostics = LoadFailed{parts.error().text()};
  cx.notify();
}

// Does nothing until the list of parts has loaded. The parts and the redaction choice are copied
// at this moment, so switching the option while the save panel is open does not alter this export.
void SettingsView::export_diagnostics(orv_gui::Context<SettingsView>& cx) {
  const auto* parts = std::get_if<std::vector<DiagnosticsPart>>(&diagnostics);
  if (!parts) return;
  cx.spawn([parts = *parts, redact = !unredacted, app = app](Weak self, orv_gui::AsyncApp a) {
      return export_task(std::move(self), parts, redact, app, a);
    }).detach();
}

void SettingsView::diagnostics_exported(std::string path, bool redacted, orv::Result<> outcome,
                                        orv_gui::Context<SettingsView>& cx) {
  if (outcome) {
    orv::log_info(diagnostics_log_target, "settings: diagnostics exported, redacted {}", redacted);
    export_status = std::pair{Tone::Success, *i18n::text(cx, "settings.diagnostics.saved", {{"path", path}})};
  } else {
    export_status = std::pair{Tone::Danger, *i18n::text(cx, "settings.diagnostics.failed", {{"error", outcome.error().text()}})};
  }
  cx.notify();
}

// Accepts decimal digits with at most one leading plus: "+25" gives 2 and then 25, and "007" gives
// 7. Empty text, a lone "+", a minus sign, a space or a value beyond 64 bits gives nothing.
std::optional<std::uint64_t> parse_limit_choice(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, because unsigned overflow would wrap silently. The maximum ends
    // in 5: with n at 1844674407370955161 a next digit of 5 passes and reaches it exactly, while 6
    // lowers the bound to 1844674407370955160 and is refused.
    if (n > (max - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// The element's id serves only to name the source in the log when the text is no valid number. A
// valid choice is dropped quietly if the view has gone.
void apply_recovery_choice(const Weak& view, std::string_view element_id, LimitKind kind, std::string_view text,
                           orv_gui::App& cx) {
  auto n = parse_limit_choice(text);
  if (!n) {
    orv::log_error(storage_log_target, "settings: {} offered {}", element_id, text);
    return;
  }
  if (auto v = view.upgrade())
    v->update(cx, [&](SettingsView& s, orv_gui::Context<SettingsView>& c) { s.apply_storage_limits({kind, *n}, c); });
}

}  // namespace orv_ui::settings_window
