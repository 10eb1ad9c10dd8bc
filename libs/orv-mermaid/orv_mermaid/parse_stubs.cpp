/*
 * Each function the macro defines ignores its arguments and returns an Unsupported error that
 * names the diagram's keyword.
 */
#include <orv_mermaid/parse_kinds.hpp>
namespace orv_mermaid::kinds {
#define STUB(f, n) orv::Result<void> f(const std::vector<syntax::Line>&, Diagram&) { return orv::fail(orv::ErrorKind::Unsupported, "diagram kind " n " is not supported"); }
STUB(parse_class, "classDiagram")
STUB(parse_state, "stateDiagram")
STUB(parse_er, "erDiagram")
STUB(parse_pie, "pie")
STUB(parse_gantt, "gantt")
}
