// The desk's command handlers: one document command on the active tab's document with its
// refusal shown as a notice, the view mode, and the open panel.
#include <orv_zivu/desk/desk.hpp>

#include <orv_zivu/menus/choices.hpp>
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>

namespace orv_zivu::desk {

namespace document = orv_tavu_component::documents::document;
namespace model = orv_tavu_component::documents::model;

// The code is the position in the table: 0 gives "zivu.table.none", 5 gives
// "zivu.preview.read_only" and 18, the last, gives "zivu.refused.misread". A new refusal code
// needs its key at the matching position, because a code past the end stops the program.
std::string_view refusal_key(std::uint8_t code) {
  static constexpr std::string_view kKeys[] = {
      "zivu.table.none",      "zivu.table.kept",       "zivu.table.beyond",      "zivu.table.mixed",
      "zivu.table.edge",      "zivu.preview.read_only", "zivu.refused.code",     "zivu.refused.math",
      "zivu.refused.html",    "zivu.refused.front_matter", "zivu.refused.outside", "zivu.refused.table",
      "zivu.refused.no_image", "zivu.refused.present", "zivu.refused.across",    "zivu.refused.too_long",
      "zivu.refused.busy",    "zivu.refused.changed",  "zivu.refused.misread"};
  if (code >= std::size(kKeys)) orv::stop(fmt::format("refusal code {} has no notice", code));
  return kKeys[code];
}

// The kind decides which one of the operation's fields is read; inserting a table reads none of
// them.
std::uint8_t DocumentOp::run(model::MarkdownDocument& d, orv_gui::Context<model::MarkdownDocument>& cx) const {
  switch (kind) {
    case Kind::Block: return d.block_command(block, cx);
    case Kind::Table: return d.table_command(table, cx);
    case Kind::Format: return d.format_command(format, cx);
    case Kind::InsertTable: return d.insert_table(cx);
  }
  // Reached only when kind holds none of the named values; the caller treats 20 as no outcome and
  // stops.
  return 20;
}

// A missing tab or a tab without a view ends in the no-document notice. Otherwise the command runs
// inside the document's update, and any outcome but kDone is shown as a refusal.
void Desk::run_document_command(const DocumentOp& op, Cx& cx) {
  const OfficeTab* tab = office.current_tab();
  if (!tab || !tab->view) return notify_no_document(cx);
  auto view = tab_view(*tab);
  auto doc = view.read(cx).document();
  // 20 is no outcome: finding it after the update means the command never ran.
  std::uint8_t outcome = 20;
  doc.update(cx, [&](model::MarkdownDocument& d, orv_gui::Context<model::MarkdownDocument>& dc) {
    outcome = op.run(d, dc);
  });
  if (outcome == 20) orv::stop("a document command gave no outcome");
  if (outcome == document::kDone) return;
  notify_refusal(outcome, cx);
}

// Without a view this returns silently, so a caller that wants the no-document notice must check
// first, as toggle_source does. The window pointer must be set whenever a tab has a view.
void Desk::set_view_mode(std::uint8_t mode, Cx& cx) {
  const OfficeTab* tab = office.current_tab();
  if (!tab || !tab->view) return;
  auto view = tab_view(*tab);
  orv_gui::Window& w = *window;
  view.update(cx, [&](view::ZivuView& v, view::ZivuView::Cx& vc) { v.set_mode(mode, w, vc); });
}

// A value that names no mode leaves the view as it is.
void Desk::on_mode_choice(std::string_view value, Cx& cx) {
  if (auto mode = menus::mode_of_choice(value)) set_view_mode(*mode, cx);
}

void Desk::toggle_source(Cx& cx) {
  const OfficeTab* tab = office.current_tab();
  if (!tab || !tab->view) return notify_no_document(cx);
  const std::uint8_t now = tab_view(*tab).read(cx).mode();
  // Only source mode leads to visual; from every other mode the toggle goes to source.
  set_view_mode(now == view::kSource ? view::kVisual : view::kSource, cx);
}

void Desk::open_command(Cx& cx) {
  auto answer = orv_gui::open_panel(cx, orv_gui::OpenPanelOptions{true});
  // The task is detached, so nothing has to hold it while the panel is open. It keeps only a weak
  // handle to the desk, and if the desk is gone when the answer arrives, the update fails and the
  // answer is dropped with a log line.
  cx.spawn([answer = std::move(answer)](orv_gui::WeakEntity<Desk> weak, orv_gui::AsyncApp a) mutable
           -> orv_gui::Task<void> {
    orv_gui::PanelAnswer got = co_await std::move(answer);
    auto done = a.update_entity(weak, [&](Desk& d, Desk::Cx& dc) { d.open_panel(got, dc); });
    if (!done) orv::log_info(kDeskTarget, "zivu: the window closed before the panel");
  }).detach();
}

void Desk::open_panel(const orv_gui::PanelAnswer& answer, Cx& cx) {
  switch (answer.kind) {
    case orv_gui::PanelAnswer::Kind::Failed:
      return notice(desk_text(cx, "office.error.panel", {{"error", answer.error}}), kFailure, cx);
    case orv_gui::PanelAnswer::Kind::Paths:
      // Each chosen path is passed on separately, in the order the panel gave them.
      for (const std::string& path : answer.paths) note_recent(path, *window, cx);
      return;
    // Both endings leave the desk unchanged and show no notice.
    case orv_gui::PanelAnswer::Kind::Cancelled:
    case orv_gui::PanelAnswer::Kind::Dropped:
      orv::log_info(kDeskTarget, "zivu: the open panel was cancelled");
      return;
  }
}

}  // namespace orv_zivu::desk
