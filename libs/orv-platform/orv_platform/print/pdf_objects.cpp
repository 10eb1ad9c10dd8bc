/*
 * Reads a page's geometry out of a PDF's object tree and reports malformed objects as errors.
 * page_geometry finds the boxes and the turn by climbing from the page through its parents,
 * normalises each box through read_page_box and read_numbers, and intersects the two. A failure at
 * any step is handed up through ORV_TRY, so the caller gets either a checked geometry or the first
 * error. No state is kept between calls.
 */
#include <orv_platform/print/pdf_objects.hpp>

#include <fmt/core.h>

#include <cmath>

namespace orv_platform::print::pdf {

namespace {

using orv::ErrorKind;

// Nodes looked at for an inherited entry: the page and 63 ancestors.
constexpr int kTreeDepth = 64;

// Integers and box numbers are read through single precision, as the page's own reader does.
double through_float(double v) { return static_cast<double>(static_cast<float>(v)); }

}  // namespace

orv::Error type_error(std::string_view expected, Handle found) {
  return orv::Error(ErrorKind::InvalidData, fmt::format("expected {}, found {}", expected, found.getTypeName()));
}

orv::Error missing_key(std::string_view key) {
  return orv::Error(ErrorKind::InvalidData, fmt::format("the key {} is missing", key));
}

orv::Result<Handle> expect_dictionary(Handle h) {
  if (!h.isDictionary()) return orv::fail(type_error("Dictionary", h));
  return h;
}
orv::Result<Handle> expect_array(Handle h) {
  if (!h.isArray()) return orv::fail(type_error("Array", h));
  return h;
}
orv::Result<Handle> expect_stream(Handle h) {
  if (!h.isStream()) return orv::fail(type_error("Stream", h));
  return h;
}

// The caller must pass a dictionary, as its kind is not checked here. qpdf's hasKey counts an
// entry whose value is null as absent, so that is reported missing too.
orv::Result<Handle> required_key(Handle dict, std::string_view key) {
  std::string k(key);
  if (!dict.hasKey(k)) return orv::fail(missing_key(key));
  return dict.getKey(k);
}

orv::Result<std::vector<double>> read_numbers(Handle array) {
  // The kind is checked before the items are counted, so a wrong object is an error and not an
  // empty list.
  ORV_TRY(expect_array(array));
  std::vector<double> out;
  int n = array.getArrayNItems();
  for (int i = 0; i < n; ++i) {
    Handle item = array.getArrayItem(i);
    // A reference inside the array is not followed.
    if (item.isIndirect()) return orv::fail(type_error("Integer or Real", item));
    if (item.isInteger()) out.push_back(through_float(static_cast<double>(item.getIntValue())));
    else if (item.isReal()) out.push_back(item.getNumericValue());
    else return orv::fail(type_error("Integer or Real", item));
  }
  return out;
}

orv::Result<std::vector<double>> read_page_box(Handle box) {
  std::vector<double> v = ORV_TRY(read_numbers(box));
  if (v.size() != 4) return orv::fail(ErrorKind::InvalidData, "a page box has {} numbers", v.size());
  for (double& x : v) x = through_float(x);
  // A box may name any two opposite corners; sorting them gives left, bottom, right, top. [612 792
  // 0 0] becomes 0, 0, 612, 792.
  return std::vector<double>{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

orv::Result<std::optional<Handle>> inherited_page_entry(Handle page, std::string_view key) {
  std::string k(key);
  Handle node = page;
  for (int looked = 0;; ++looked) {
    ORV_TRY(expect_dictionary(node));
    if (node.hasKey(k)) return std::optional<Handle>(node.getKey(k));
    if (!node.hasKey("/Parent")) return std::optional<Handle>{};
    // The limit also ends a /Parent chain that loops back on itself. It applies only when the 64th
    // node lacks the key and still names a parent.
    if (looked + 1 == kTreeDepth) return orv::fail(ErrorKind::InvalidData, "the page tree is deeper than 64");
    node = node.getKey("/Parent");
  }
}

orv::Result<PageGeometry> page_geometry(Handle page) {
  auto media = ORV_TRY(inherited_page_entry(page, "/MediaBox"));
  if (!media) return orv::fail(ErrorKind::InvalidData, "a page has no media box");
  std::vector<double> box = ORV_TRY(read_page_box(*media));
  if (auto crop = ORV_TRY(inherited_page_entry(page, "/CropBox"))) {
    std::vector<double> c = ORV_TRY(read_page_box(*crop));
    box = {std::max(box[0], c[0]), std::max(box[1], c[1]), std::min(box[2], c[2]), std::min(box[3], c[3])};
  }
  // Boxes that do not overlap leave the edges crossed: a media box from 0 to 612 and a crop box
  // from 700 to 800 give 700 and 612.
  if (box[0] >= box[2] || box[1] >= box[3]) return orv::fail(ErrorKind::InvalidData, "a page's crop box lies outside its media box");
  PageGeometry g{box[0], box[1], box[2], box[3]};
  if (page.hasKey("/UserUnit")) {
    Handle unit = page.getKey("/UserUnit");
    if (unit.isInteger()) g.user_unit = through_float(static_cast<double>(unit.getIntValue()));
    else if (unit.isReal()) g.user_unit = through_float(unit.getNumericValue());
    else return orv::fail(type_error("Integer or Real", unit));
  }
  if (auto rotate = ORV_TRY(inherited_page_entry(page, "/Rotate"))) {
    if (!rotate->isInteger()) return orv::fail(type_error("Integer", *rotate));
    // The remainder keeps the sign of the dividend, so negative turns are lifted into 0 to 359:
    // -90 becomes 270, and 450 becomes 90.
    long long r = rotate->getIntValue() % 360;
    g.rotation = r < 0 ? r + 360 : r;
  }
  if (!(g.user_unit > 0) || g.rotation % 90 != 0) {
    return orv::fail(ErrorKind::InvalidData, "a page has a unit of {} or a turn of {}", g.user_unit, g.rotation);
  }
  return g;
}

}  // namespace orv_platform::print::pdf
