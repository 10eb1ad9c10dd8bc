/*
 * Turns a page's printable annotations into drawing lines for a form, each with a matrix that fits
 * its appearance onto its rectangle. A first pass checks and places them in page order; a second
 * writes the lines and registers the appearances. An error in the first pass therefore leaves the
 * content and the resource dictionary as they were. Annotations with nothing to draw are skipped,
 * while malformed ones fail the whole page.
 */
#include <orv_platform/print/flatten.hpp>

#include <orv/utf8.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace orv_platform::print {

namespace {

using orv::ErrorKind;
using pdf::Handle;

// The turn that undoes the page's own about (x, y), for annotations that keep upright.
Matrix undo_turn(std::int64_t rotation, double x, double y) {
  Matrix r;
  switch (rotation) {
    case 90: r = {0, 1, -1, 0, 0, 0}; break;
    case 180: r = {-1, 0, 0, -1, 0, 0}; break;
    case 270: r = {0, -1, 1, 0, 0, 0}; break;
    default: break;
  }
  // The offsets keep (x, y) where it is. For 90 degrees about (100, 200), e is 100 + 200 = 300 and
  // f is 200 - 100 = 100, which maps the point to itself.
  r.e = x - (r.a * x + r.c * y);
  r.f = y - (r.b * x + r.d * y);
  return r;
}

orv::Result<std::optional<FlattenedAnnotation>> flatten_one(Handle element, std::int64_t rotation) {
  Handle annot = ORV_TRY(pdf::expect_dictionary(element));
  if (!annot.hasKey("/F") || !annot.getKey("/F").isInteger()) return std::optional<FlattenedAnnotation>{};
  long long flags = annot.getKey("/F").getIntValue();
  // Print must be set and hidden clear: flags 4 and 20 pass, 6 does not. An annotation without
  // integer flags has already been skipped.
  if ((flags & (annotation_print | annotation_hidden)) != annotation_print) return std::optional<FlattenedAnnotation>{};
  auto appearance_ref = ORV_TRY(annotation_appearance(annot));
  if (!appearance_ref) return std::optional<FlattenedAnnotation>{};
  Handle appearance = ORV_TRY(pdf::expect_stream(*appearance_ref));
  Handle dict = appearance.getDict();
  std::vector<double> bbox = ORV_TRY(pdf::read_numbers(ORV_TRY(pdf::required_key(dict, "/BBox"))));
  std::vector<double> rect = ORV_TRY(pdf::read_numbers(ORV_TRY(pdf::required_key(annot, "/Rect"))));
  std::vector<double> m = {1, 0, 0, 1, 0, 0};
  if (dict.hasKey("/Matrix")) m = ORV_TRY(pdf::read_numbers(dict.getKey("/Matrix")));
  if (m.size() != 6) return orv::fail(ErrorKind::InvalidData, "an appearance matrix is not six numbers");
  if (bbox.size() != 4 || rect.size() != 4) return orv::fail(ErrorKind::InvalidData, "an annotation's box is not four numbers");

  // The appearance's box as its own matrix maps it, then stretched onto the rectangle.
  double bx0 = INFINITY, by0 = INFINITY, bx1 = -INFINITY, by1 = -INFINITY;
  // All four corners are mapped, because a matrix that turns or skews can make any of them the
  // outermost.
  for (auto [x, y] : {std::pair{bbox[0], bbox[1]}, {bbox[2], bbox[1]}, {bbox[0], bbox[3]}, {bbox[2], bbox[3]}}) {
    double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
    bx0 = std::min(bx0, tx), by0 = std::min(by0, ty), bx1 = std::max(bx1, tx), by1 = std::max(by1, ty);
  }
  // A box without width or height has nothing to stretch and would make the scales below divide by
  // zero.
  if (!(bx1 - bx0 > 0) || !(by1 - by0 > 0)) return std::optional<FlattenedAnnotation>{};
  double rx0 = std::min(rect[0], rect[2]), ry0 = std::min(rect[1], rect[3]);
  double rw = std::abs(rect[2] - rect[0]), rh = std::abs(rect[3] - rect[1]);
  double sx = rw / (bx1 - bx0), sy = rh / (by1 - by0);
  // A mapped box from (0, 0) to (50, 20) on the rectangle 100 200 200 240 gives scales of 2 and 2
  // and offsets 100 and 200, so its far corner lands on (200, 240).
  Matrix a{sx, 0, 0, sy, rx0 - bx0 * sx, ry0 - by0 * sy};
  // The pivot is the rectangle's corner with the smallest x and the largest y.
  if (flags & annotation_no_rotate) a = concat_matrix(a, undo_turn(rotation, rx0, std::max(rect[1], rect[3])));
  return std::optional<FlattenedAnnotation>(FlattenedAnnotation{*appearance_ref, a});
}

}  // namespace

orv::Result<std::optional<Handle>> annotation_appearance(Handle annot) {
  Handle subtype = ORV_TRY(pdf::required_key(annot, "/Subtype"));
  if (!subtype.isName()) return orv::fail(pdf::type_error("Name", subtype));
  std::string name = subtype.getName();
  std::optional<Handle> normal;
  if (annot.hasKey("/AP")) {
    Handle ap = ORV_TRY(pdf::expect_dictionary(annot.getKey("/AP")));
    if (ap.hasKey("/N")) normal = ap.getKey("/N");
  }
  if (!normal) {
    // Links and pop-ups may lack an appearance; for other kinds this is an error, so that no mark
    // goes missing from the paper unnoticed.
    if (name == "/Link" || name == "/Popup") return std::optional<Handle>{};
    return orv::fail(ErrorKind::InvalidData, "a printable {} annotation has no appearance", orv::lossy_utf8(name.substr(1)));
  }
  if (normal->isIndirect() && normal->isStream()) return std::optional<Handle>(*normal);
  // Anything but an indirect stream is taken as a dictionary of states, from which /AS picks one.
  Handle states = ORV_TRY(pdf::expect_dictionary(*normal));
  Handle as = annot.hasKey("/AS") ? annot.getKey("/AS") : Handle::newNull();
  if (!as.isName()) {
    orv::Error cause = annot.hasKey("/AS") ? pdf::type_error("Name", as) : pdf::missing_key("/AS");
    return orv::fail(cause.context("an annotation with states names none"));
  }
  // A state without an entry draws nothing, as when /AS is /Off and only /Yes is listed.
  if (!states.hasKey(as.getName())) return std::optional<Handle>{};
  Handle state = states.getKey(as.getName());
  if (!state.isIndirect()) return orv::fail(pdf::type_error("Reference", state));
  return std::optional<Handle>(state);
}

orv::Result<> flatten_annotations(Handle page, std::string& content, Handle xobjects) {
  PageGeometry g = ORV_TRY(pdf::page_geometry(page));
  Handle annots = ORV_TRY(pdf::expect_array(page.getKey("/Annots")));
  std::vector<FlattenedAnnotation> drawn;
  for (int i = 0; i < annots.getArrayNItems(); ++i) {
    if (auto one = ORV_TRY(flatten_one(annots.getArrayItem(i), g.rotation))) drawn.push_back(*one);
  }
  // Names the page already uses, and those given just before, are skipped.
  int n = 0;
  for (FlattenedAnnotation& f : drawn) {
    while (xobjects.hasKey(fmt::format("/OrvAnnot{}", n))) ++n;
    std::string name = fmt::format("OrvAnnot{}", n);
    content += draw_form_line(f.placement, name);
    // Registering the name is what moves the search on for the next annotation. If the page
    // already has OrvAnnot0, two annotations become OrvAnnot1 and OrvAnnot2.
    xobjects.replaceKey("/" + name, f.appearance);
    Handle dict = f.appearance.getDict();
    if (!dict.hasKey("/Subtype")) dict.replaceKey("/Subtype", Handle::newName("/Form"));
  }
  return {};
}

}  // namespace orv_platform::print
