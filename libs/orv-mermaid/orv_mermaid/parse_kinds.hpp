// The parser of each diagram kind, over the lines after the header line.
#pragma once

#include <orv_mermaid/model.hpp>
#include <orv_mermaid/syntax.hpp>

namespace orv_mermaid::kinds {

// `lines[0]` is the header line (its keyword already recognised).
orv::Result<void> parse_flowchart(const std::vector<syntax::Line>& lines, Diagram& out);
orv::Result<void> parse_sequence(const std::vector<syntax::Line>& lines, Diagram& out);
orv::Result<void> parse_class(const std::vector<syntax::Line>& lines, Diagram& out);
orv::Result<void> parse_state(const std::vector<syntax::Line>& lines, Diagram& out);
orv::Result<void> parse_er(const std::vector<syntax::Line>& lines, Diagram& out);
orv::Result<void> parse_pie(const std::vector<syntax::Line>& lines, Diagram& out);
orv::Result<void> parse_gantt(const std::vector<syntax::Line>& lines, Diagram& out);

}  // namespace orv_mermaid::kinds
