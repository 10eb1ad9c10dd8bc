// The notices an HTML output's notes ask for, in the order the window shows them: pictures that
// were missing, diagrams that did not draw, formulas that did not render. Each list gives one
// notice when it is not empty.
#pragma once

#include <orv_zivu/features/notice_request.hpp>
#include <orv_zivu/output/html.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu::copy {

// `formula` renders one formula note as "line {line}, {error}" reads in the window's language.
std::vector<features::NoticeRequest> report_notices(const output::HtmlOutput& out,
                                                    const std::function<std::string(const output::FormulaNote&)>& formula);

}  // namespace orv_zivu::copy
