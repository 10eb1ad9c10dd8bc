/*
 * Turns the notes of an HTML output into warnings, one for each kind that has entries, each
 * carrying its entries as a single joined "list" argument.
 */
#include <orv_zivu/copy/report.hpp>

namespace orv_zivu::copy {

namespace {

// The separator goes only between parts: "3" and "8" with ", " give "3, 8", and no parts give an
// empty string.
std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += between;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::vector<features::NoticeRequest> report_notices(const output::HtmlOutput& out,
                                                    const std::function<std::string(const output::FormulaNote&)>& formula) {
  using features::NoticeKind;
  std::vector<features::NoticeRequest> shown;
  if (!out.missing.empty()) shown.push_back({NoticeKind::Warning, "zivu.export.missing", {{"list", joined(out.missing, ", ")}}});
  if (!out.diagrams.empty()) {
    std::vector<std::string> lines;
    for (std::uint64_t line : out.diagrams) lines.push_back(std::to_string(line));
    shown.push_back({NoticeKind::Warning, "zivu.export.diagrams", {{"list", joined(lines, ", ")}}});
  }
  if (!out.formulas.empty()) {
    std::vector<std::string> items;
    for (const output::FormulaNote& f : out.formulas) items.push_back(formula(f));
    // Formula notes are joined with "; " because each one already has a comma between its line and
    // its error.
    shown.push_back({NoticeKind::Warning, "zivu.export.formulas", {{"list", joined(items, "; ")}}});
  }
  return shown;
}

}  // namespace orv_zivu::copy
