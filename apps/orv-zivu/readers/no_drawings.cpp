// The drawer of the readers' tree without the window system's scene: every formula and diagram
// declines, so the writers take their "did not draw" path and keep the source as code; pictures
// are copied as they are.
#include <orv_zivu/output/drawings.hpp>

namespace orv_zivu::output {

orv::Result<std::string> render_formula_svg(std::string_view, bool) {
  return orv::fail(orv::ErrorKind::Unsupported, "formulas are not drawn in this build");
}

orv::Result<std::string> render_diagram_svg(std::string_view) {
  return orv::fail(orv::ErrorKind::Unsupported, "diagrams are not drawn in this build");
}

orv::Result<std::optional<std::string>> reduced_picture_png(std::string_view) { return std::nullopt; }

}  // namespace orv_zivu::output
