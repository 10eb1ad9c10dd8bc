// The export panel and the export flow: the panel's state in the desk, the save panel that asks
// for the destination, the check that no open document is there, the background write and the
// notices. The steps run inside an update of a desk that keeps an office, the panel's state and a
// way to copy a tab's text.
#pragma once

#include <orv_zivu/export/formats.hpp>
#include <orv_zivu/export/panel.hpp>
#include <orv_zivu/export/report.hpp>
#include <orv_zivu/export/running.hpp>
#include <orv_zivu/menus/choices.hpp>
#include <orv_zivu/output/files.hpp>

#include <orv_office/lifecycle.hpp>
#include <orv_office/notice.hpp>
#include <orv_office/results.hpp>
#include <orv_office/start_folder.hpp>

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/window/portal.hpp>

#include <orv/log.hpp>
#include <orv/result.hpp>
#include <orv/utf8.hpp>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace orv_zivu::exporting {

inline constexpr std::string_view kExportTarget = "orv_zivu::export";

template <typename D>
concept ExportsDocuments =
    orv_office::HasOffice<D> && requires(D& d, const orv_office::OfficeTab& tab, orv_gui::App& cx) {
      requires std::same_as<decltype(d.export_panel), std::optional<ExportPanel>>;
      requires std::same_as<decltype(d.running_exports), RunningExports>;
      { d.export_source(tab, cx) } -> std::same_as<std::optional<ExportSource>>;
    };

// The background writer's input.
struct ExportInput {
  ExportFormat format = ExportFormat::Page;
  std::string text;
  std::optional<std::filesystem::path> document_folder;  // the base of relative picture addresses
  output::ExportRequest request;
};

ExportInput export_input(ExportFormat format, ExportSource source, const orv_office::OfficeTab& tab,
                         std::filesystem::path destination);

// Runs the export writer, counting into `progress`; its notes become the result's report.
orv::Result<orv_office::ExportOutput> run_export(const ExportInput& input, orv::Progress* progress = nullptr);

// The tab whose view this is, or null.
const orv_office::OfficeTab* tab_of_view(const orv_office::Office& office, const orv_gui::AnyEntity& view);

// "zivu.export.failed" with the error's sentence, as a failure.
void export_failed_notice(const orv_office::Office& office, std::string_view error, orv_gui::App& cx);
// "zivu.export.cancelled" with the destination's file name.
void export_cancelled_notice(const orv_office::Office& office, std::string_view name, orv_gui::App& cx);

// The Cancel of a running export's strip: the writer stops at its next step and the PDF worker is
// killed; the export ends with the cancelled notice. Nothing happens when it ended meanwhile.
template <ExportsDocuments D>
void cancel_export(D& desk, std::uint64_t id, orv_gui::Context<D>& cx) {
  if (!desk.running_exports.cancel(id)) return;
  orv::log_info(kExportTarget, "zivu: export {} cancelled", id);
  cx.notify();
}

template <ExportsDocuments D>
void export_panel_answer(D& desk, orv_gui::PanelAnswer answer, orv_gui::AnyEntity view, ExportFormat format,
                         orv_gui::Context<D>& cx);

namespace detail {

template <ExportsDocuments D>
orv_gui::Task<void> export_task(ExportInput input, std::uint64_t id, std::shared_ptr<orv::Progress> progress,
                                std::string name, orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx) {
  auto writing = cx.background_spawn([input = std::move(input), progress] { return run_export(input, progress.get()); });
  orv::Result<orv_office::ExportOutput> result = co_await writing;
  // A window that went meanwhile drops the result.
  (void)cx.update_entity(desk, [&](D& d, orv_gui::Context<D>& c) {
    if (d.running_exports.finish(id)) c.notify();
    // A cancel that came after the destination was written is too late: the export stands.
    if (!result && progress->cancelled()) return export_cancelled_notice(d.office, name, c);
    orv_office::export_done(d.office, std::move(result), c);
  });
}

// Shows the export once it has run past kShowProgressAfter and draws it again while it runs.
template <ExportsDocuments D>
orv_gui::Task<void> export_progress_task(std::uint64_t id, orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx) {
  auto wait = cx.timer(kShowProgressAfter);
  co_await wait;
  for (;;) {
    bool running = false;
    (void)cx.update_entity(desk, [&](D& d, orv_gui::Context<D>& c) {
      if (RunningExport* e = d.running_exports.find(id)) {
        e->shown = true;
        running = true;
        c.notify();
      }
    });
    if (!running) co_return;
    auto tick = cx.timer(kProgressRedraw);
    co_await tick;
  }
}

template <ExportsDocuments D>
orv_gui::Task<void> export_panel_task(orv_gui::Task<orv_gui::PanelAnswer> answer, orv_gui::AnyEntity view,
                                      ExportFormat format, orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx) {
  orv_gui::PanelAnswer got = co_await answer;
  (void)cx.update_entity(desk, [&](D& d, orv_gui::Context<D>& c) {
    export_panel_answer(d, std::move(got), std::move(view), format, c);
  });
}

}  // namespace detail

// office::Export: the panel opens on the current tab with the first format, whatever was chosen
// before; without a tab the command is refused.
template <ExportsDocuments D>
void open_export_panel(D& desk, orv_gui::Context<D>& cx) {
  orv_office::guard_export(desk.office, [&](orv_office::TabId id) {
    const orv_office::OfficeTab* tab = desk.office.find_tab(id);
    if (!tab) return;
    desk.export_panel = ExportPanel{tab->view, ExportFormat::Page};
    cx.notify();
  }, cx);
}

// A choice of the format control ("page", "linked", "pdf", "text"): while the panel is open a
// known value becomes its format; anything else is ignored, and the desk redraws either way.
template <ExportsDocuments D>
void on_export_format_choice(D& desk, std::string_view value, orv_gui::Context<D>& cx) {
  const std::uint8_t stored =
      desk.export_panel ? static_cast<std::uint8_t>(desk.export_panel->format) : menus::kExportPanelClosed;
  const std::uint8_t after = menus::export_format_after_choice(stored, value);
  if (desk.export_panel) desk.export_panel->format = static_cast<ExportFormat>(after);
  cx.notify();
}

// The choice of the segment with this number, 0 to 3; a number past them picks nothing.
template <ExportsDocuments D>
void choose_export_format(D& desk, std::uint64_t number, orv_gui::Context<D>& cx) {
  const auto rows = menus::export_formats();
  if (number >= rows.size()) return;
  on_export_format_choice(desk, rows[number].value, cx);
}

template <ExportsDocuments D>
void dismiss_export_panel(D& desk, orv_gui::Context<D>& cx) {
  if (!desk.export_panel) return;
  desk.export_panel.reset();
  cx.notify();
}

// The export button: closes the panel and asks the save panel for the destination.
template <ExportsDocuments D>
void export_folder(D& desk, orv_gui::Context<D>& cx) {
  if (!desk.export_panel) return;
  ExportPanel panel = std::move(*desk.export_panel);
  desk.export_panel.reset();
  cx.notify();
  const orv_office::OfficeTab* tab = tab_of_view(desk.office, panel.view);
  if (!tab) return;
  auto start = orv_office::panel_start_folder(*tab);
  std::error_code ec;
  // The folder list may name a documents folder that is not there.
  if (!start || !std::filesystem::is_directory(*start, ec))
    return export_failed_notice(desk.office, orv_office::kNoDocumentsFolder, cx);
  orv_gui::SavePanelOptions options{start->string(), suggested_export_name(*tab->title, panel.format)};
  auto answer = orv_gui::save_panel(cx, std::move(options));
  cx.spawn([answer = std::move(answer), view = std::move(panel.view), format = panel.format](
               orv_gui::WeakEntity<D> self, orv_gui::AsyncApp a) mutable {
      return detail::export_panel_task<D>(std::move(answer), std::move(view), format, std::move(self), std::move(a));
    })
      .detach();
}

// The save panel's answer: a destination that no open document holds starts the background write.
template <ExportsDocuments D>
void export_panel_answer(D& desk, orv_gui::PanelAnswer answer, orv_gui::AnyEntity view, ExportFormat format,
                         orv_gui::Context<D>& cx) {
  using Kind = orv_gui::PanelAnswer::Kind;
  if (answer.kind == Kind::Failed) return export_failed_notice(desk.office, answer.error, cx);
  if (answer.kind != Kind::Paths || answer.paths.empty()) {
    orv::log_info(kExportTarget, "zivu: the export panel was cancelled");
    return;
  }
  const std::filesystem::path destination = answer.paths.front();
  const orv_office::OfficeTab* tab = tab_of_view(desk.office, view);
  if (!tab) return;
  std::optional<ExportSource> source = desk.export_source(*tab, cx);
  if (!source) return;
  auto holder = orv_office::tab_holding_path(desk.office, destination);
  if (!holder) return export_failed_notice(desk.office, holder.error().text(), cx);
  if (*holder) return export_failed_notice(desk.office, "an open document is there", cx);
  ExportInput input = export_input(format, std::move(*source), *tab, destination);
  RunningExport& running = desk.running_exports.start(orv::lossy_utf8(destination.filename().string()));
  cx.spawn([input = std::move(input), id = running.id, progress = running.progress, name = running.name](
               orv_gui::WeakEntity<D> self, orv_gui::AsyncApp a) mutable {
      return detail::export_task<D>(std::move(input), id, std::move(progress), std::move(name), std::move(self),
                                    std::move(a));
    })
      .detach();
  cx.spawn([id = running.id](orv_gui::WeakEntity<D> self, orv_gui::AsyncApp a) {
      return detail::export_progress_task<D>(id, std::move(self), std::move(a));
    })
      .detach();
}

}  // namespace orv_zivu::exporting
