/*
 * Answers for five diagram kinds with no drawing: each function ignores both the diagram and the
 * canvas and returns an Unsupported error that names the kind, so a caller gets an ordinary failed
 * Result and an untouched canvas.
 */
#include <orv_mermaid/canvas.hpp>
namespace orv_mermaid {
orv::Result<Drawing> draw_class(const Diagram&, Canvas&) { return orv::fail(orv::ErrorKind::Unsupported, "diagram kind classDiagram is not supported"); }
orv::Result<Drawing> draw_state(const Diagram&, Canvas&) { return orv::fail(orv::ErrorKind::Unsupported, "diagram kind stateDiagram is not supported"); }
orv::Result<Drawing> draw_er(const Diagram&, Canvas&) { return orv::fail(orv::ErrorKind::Unsupported, "diagram kind erDiagram is not supported"); }
orv::Result<Drawing> draw_pie(const Diagram&, Canvas&) { return orv::fail(orv::ErrorKind::Unsupported, "diagram kind pie is not supported"); }
orv::Result<Drawing> draw_gantt(const Diagram&, Canvas&) { return orv::fail(orv::ErrorKind::Unsupported, "diagram kind gantt is not supported"); }
}
