// The notices about what an export left out: pictures that did not load, diagrams that did not
// draw and formulas that did not render. Export, copy and print show them after their own notice.
#pragma once

#include <orv_zivu/output/html.hpp>

#include <orv_office/results.hpp>

#include <orv_gui/runtime/app.hpp>

#include <string>
#include <vector>

namespace orv_zivu::exporting {

struct ReportLine {
  std::string text;
  bool logged = false;  // shown through the logging notice
  bool operator==(const ReportLine&) const = default;
};

// One line per list that is not empty, in the order missing pictures, diagrams, formulas.
std::vector<ReportLine> report_lines(const output::HtmlOutput& notes, const orv_gui::App& cx);

// Shows the report's lines as warnings.
void export_report_notice(const orv_office::Office& office, const output::HtmlOutput& notes, orv_gui::App& cx);

// The report for the office's result records; none when nothing was left out.
orv_office::ReportNotices report_notices(output::HtmlOutput notes);

}  // namespace orv_zivu::exporting
