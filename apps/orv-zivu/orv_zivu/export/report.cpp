/*
 * Turns the writer's notes on what it left out into warnings. The notes wait in a closure inside
 * the result record, and their wording is looked up only when that closure runs, because the
 * translations need the app. Each line then goes to one of two notice calls, chosen by its logged
 * flag.
 */
#include <orv_zivu/export/report.hpp>

#include <orv_zivu/copy/report.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_office/notice.hpp>

#include <fmt/core.h>

namespace orv_zivu::exporting {

std::vector<ReportLine> report_lines(const output::HtmlOutput& notes, const orv_gui::App& cx) {
  auto formula = [&](const output::FormulaNote& f) {
    const std::string line = fmt::format("{}", f.line);
    return *orv_ui::i18n::text(cx, "zivu.export.formula", {{"line", line}, {"error", f.message}});
  };
  std::vector<ReportLine> lines;
  for (const auto& request : copy::report_notices(notes, formula)) {
    std::vector<orv_ui::i18n::Arg> args;
    for (const auto& [name, value] : request.args) args.push_back({name, value});
    // Only the diagrams go through the logging notice.
    lines.push_back({*orv_ui::i18n::text(cx, request.key, orv_ui::i18n::Args(args.data(), args.size())),
                     request.key == "zivu.export.diagrams"});
  }
  return lines;
}

void export_report_notice(const orv_office::Office& office, const output::HtmlOutput& notes, orv_gui::App& cx) {
  for (ReportLine& line : report_lines(notes, cx)) {
    auto text = std::make_shared<const std::string>(std::move(line.text));
    if (line.logged) orv_office::office_notice(office, text, orv_office::NoticeKind::Warning, cx);
    else orv_office::show_notice(office, text, orv_office::NoticeKind::Warning, cx);
  }
}

orv_office::ReportNotices report_notices(output::HtmlOutput notes) {
  if (notes.missing.empty() && notes.diagrams.empty() && notes.formulas.empty()) return {};
  // The html is emptied before the capture, so the closure carries the lists of notes and not the
  // page.
  notes.html.clear();
  return [notes = std::move(notes)](const orv_office::Office& office, orv_gui::App& cx) {
    export_report_notice(office, notes, cx);
  };
}

}  // namespace orv_zivu::exporting
