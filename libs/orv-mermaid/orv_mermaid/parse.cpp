#include <orv_mermaid/parse.hpp>

#include <orv_mermaid/parse_kinds.hpp>
#include <orv_mermaid/syntax.hpp>

namespace orv_mermaid {

orv::Result<Diagram> parse_diagram(std::string_view source) {
  syntax::Source src = ORV_TRY(syntax::prepare(source));
  if (src.lines.empty()) return orv::fail(orv::ErrorKind::InvalidInput, "the diagram is empty");
  std::string_view head = src.lines[0].text;
  std::string_view word = head.substr(0, head.find_first_of(" \t:;"));
  Diagram d;
  d.title = src.title;
  orv::Result<void> r;
  if (word == "flowchart" || word == "graph" || word == "flowchart-elk") {
    r = kinds::parse_flowchart(src.lines, d);
  } else if (word == "sequenceDiagram") {
    r = kinds::parse_sequence(src.lines, d);
  } else if (word == "classDiagram" || word == "classDiagram-v2") {
    r = kinds::parse_class(src.lines, d);
  } else if (word == "stateDiagram" || word == "stateDiagram-v2") {
    r = kinds::parse_state(src.lines, d);
  } else if (word == "erDiagram") {
    r = kinds::parse_er(src.lines, d);
  } else if (word == "pie") {
    r = kinds::parse_pie(src.lines, d);
  } else if (word == "gantt") {
    r = kinds::parse_gantt(src.lines, d);
  } else {
    std::string name(word.substr(0, 40));
    bool plain = !name.empty();
    for (char c : name)
      if (!syntax::is_id_char(c)) plain = false;
    if (!plain) return syntax::syntax_error(src.lines[0].number, "no diagram kind is named at the start");
    return orv::fail(orv::ErrorKind::Unsupported, "diagram kind {} is not supported", name);
  }
  if (!r) return orv::fail(std::move(r).error());
  return d;
}

}  // namespace orv_mermaid
