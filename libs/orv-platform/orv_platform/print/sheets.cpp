#include <orv_platform/print/sheets.hpp>

#include <orv_platform/print/flatten.hpp>
#include <orv_platform/print/pdf_objects.hpp>

#include <orv/file_io.hpp>

#include <fmt/format.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace orv_platform::print {

using orv::ErrorKind;
using pdf::Handle;

Matrix concat_matrix(const Matrix& m1, const Matrix& m2) {
  return {m1.a * m2.a + m1.b * m2.c,       m1.a * m2.b + m1.b * m2.d,       m1.c * m2.a + m1.d * m2.c,
          m1.c * m2.b + m1.d * m2.d,       m1.e * m2.a + m1.f * m2.c + m2.e, m1.e * m2.b + m1.f * m2.d + m2.f};
}

double PageGeometry::displayed_width() const {
  double w = (x1 - x0) * user_unit, h = (y1 - y0) * user_unit;
  return rotation == 90 || rotation == 270 ? h : w;
}
double PageGeometry::displayed_height() const {
  double w = (x1 - x0) * user_unit, h = (y1 - y0) * user_unit;
  return rotation == 90 || rotation == 270 ? w : h;
}

Matrix page_matrix(const PageGeometry& g) {
  double u = g.user_unit, wp = (g.x1 - g.x0) * u, hp = (g.y1 - g.y0) * u;
  switch (g.rotation) {
    case 90: return {0, -u, u, 0, -g.y0 * u, g.x0 * u + wp};
    case 180: return {-u, 0, 0, -u, g.x0 * u + wp, g.y0 * u + hp};
    case 270: return {0, u, -u, 0, g.y0 * u + hp, -g.x0 * u};
    default: return {u, 0, 0, u, -g.x0 * u, -g.y0 * u};
  }
}

std::string content_number(double v) { return fmt::format("{:.4f}", v); }

std::string draw_form_line(const Matrix& m, std::string_view name) {
  return fmt::format("q {} {} {} {} {} {} cm /{} Do Q\n", content_number(m.a), content_number(m.b), content_number(m.c),
                     content_number(m.d), content_number(m.e), content_number(m.f), name);
}

orv::Result<std::vector<std::uint32_t>> chosen_pages(const PrintPlan& plan, std::uint32_t page_count) {
  std::vector<std::uint32_t> out;
  if (page_count == 0) return orv::fail(ErrorKind::InvalidData, "the document has no pages");
  std::uint32_t last_page = page_count - 1;
  if (!plan.page_ranges) {
    for (std::uint32_t p = 0; p <= last_page; ++p) out.push_back(p);
    return out;
  }
  for (const PageRange& r : *plan.page_ranges) {
    if (r.first > last_page) continue;
    for (std::uint64_t p = r.first; p <= std::min(r.last, last_page); ++p) out.push_back(static_cast<std::uint32_t>(p));
  }
  if (out.empty()) return orv::fail(ErrorKind::InvalidData, "none of the chosen pages are in the document");
  return out;
}

orv::Result<Placement> place_single_sheet(std::uint32_t position, const PageGeometry& g, const PrintPlan& plan) {
  double s = plan.scale, W = plan.sheet_width, H = plan.sheet_height;
  double sw = g.displayed_width() * s, sh = g.displayed_height() * s;
  Matrix sheet;
  if (sw <= W + 0.5 && sh <= H + 0.5) {
    sheet = {s, 0, 0, s, 0, H - sh};
  } else if (sh <= W + 0.5 && sw <= H + 0.5) {
    sheet = {0, s, -s, 0, sh, H - sw};  // a quarter turn counter-clockwise
  } else {
    return orv::fail(ErrorKind::InvalidData, "page {} at {}% is larger than the {} \u00d7 {} mm paper", position + 1,
                     std::lround(s * 100), std::lround(W * 25.4 / 72), std::lround(H * 25.4 / 72));
  }
  return Placement{position, concat_matrix(page_matrix(g), sheet)};
}

Grid choose_nup_grid(std::uint32_t n, double sheet_width, double sheet_height, double max_width, double max_height) {
  auto fit = [&](Grid g) { return std::min(sheet_width / g.columns / max_width, sheet_height / g.rows / max_height); };
  Grid best{n, 1};
  for (std::uint32_t d = 1; d < n; ++d) {
    if (n % d == 0 && fit({d, n / d}) > fit(best)) best = {d, n / d};
  }
  if (fit({n, 1}) > fit(best)) best = {n, 1};
  return best;
}

orv::Result<std::vector<Sheet>> lay_out_sheets(const std::vector<std::uint32_t>& positions,
                                               const std::vector<PageGeometry>& geometries, const PrintPlan& plan) {
  std::vector<Sheet> sheets;
  if (plan.number_up == 1) {
    for (size_t i = 0; i < positions.size(); ++i) sheets.push_back({ORV_TRY(place_single_sheet(positions[i], geometries[i], plan))});
    return sheets;
  }
  double mw = 0, mh = 0;
  for (const PageGeometry& g : geometries) mw = std::max(mw, g.displayed_width()), mh = std::max(mh, g.displayed_height());
  double W = plan.sheet_width, H = plan.sheet_height;
  Grid grid = choose_nup_grid(plan.number_up, W, H, mw, mh);
  double cw = W / grid.columns, ch = H / grid.rows;
  for (size_t i = 0; i < positions.size(); ++i) {
    std::uint32_t k = static_cast<std::uint32_t>(i % plan.number_up);
    if (k == 0) sheets.emplace_back();
    std::uint32_t column = plan.layout.rows_first ? k % grid.columns : k / grid.rows;
    std::uint32_t row = plan.layout.rows_first ? k / grid.columns : k % grid.rows;
    if (plan.layout.right_to_left) column = grid.columns - 1 - column;
    if (plan.layout.bottom_to_top) row = grid.rows - 1 - row;
    const PageGeometry& g = geometries[i];
    double dw = g.displayed_width(), dh = g.displayed_height();
    double scale = plan.scale * std::min(cw / dw, ch / dh);
    Matrix p = page_matrix(g);
    Matrix m{p.a * scale, p.b * scale, p.c * scale, p.d * scale, p.e * scale, p.f * scale};
    m.e += column * cw + (cw - scale * dw) / 2;
    m.f += H - (row + 1) * ch + (ch - scale * dh) / 2;
    sheets.back().push_back({positions[i], m});
  }
  return sheets;
}

orv::Result<std::vector<std::size_t>> sheet_print_order(std::size_t sheets, const PrintPlan& plan) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < sheets; ++i) {
    if (plan.page_set == PageSet::All || (plan.page_set == PageSet::Even) == (i % 2 == 1)) kept.push_back(i);
  }
  if (kept.empty()) return orv::fail(ErrorKind::InvalidData, "the chosen page set leaves no sheet to print");
  if (plan.reverse) std::reverse(kept.begin(), kept.end());
  std::vector<std::size_t> order;
  order.reserve(kept.size() * plan.copies);
  if (plan.collate) {
    for (std::uint32_t c = 0; c < plan.copies; ++c) order.insert(order.end(), kept.begin(), kept.end());
  } else {
    for (std::size_t s : kept) order.insert(order.end(), plan.copies, s);
  }
  return order;
}

namespace {

// Written with six decimals and no trimming, so that it stays a real.
Handle real(double v) { return Handle::newReal(v, 6, false); }

Handle box_array(const PageGeometry& g) {
  Handle a = Handle::newArray();
  for (double v : {g.x0, g.y0, g.x1, g.y1}) a.appendItem(real(static_cast<float>(v)));
  return a;
}

// The page's content streams, filters undone, wrapped so that its graphics state stays its own.
orv::Result<std::string> page_content(Handle page) {
  std::string content = "q\n";
  if (page.hasKey("/Contents")) {
    Handle contents = page.getKey("/Contents");
    std::vector<Handle> streams;
    if (contents.isArray()) {
      for (int i = 0; i < contents.getArrayNItems(); ++i) streams.push_back(contents.getArrayItem(i));
    } else {
      streams.push_back(contents);
    }
    for (Handle s : streams) {
      ORV_TRY(pdf::expect_stream(s));
      auto data = s.getStreamData(qpdf_dl_all);
      content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      content += "\n";
    }
  }
  content += "Q\n";
  return content;
}

orv::Result<Handle> make_page_form(QPDF& doc, Handle page) {
  std::string content = ORV_TRY(page_content(page));
  Handle resources = Handle::newDictionary();
  if (auto found = ORV_TRY(pdf::inherited_page_entry(page, "/Resources"))) {
    resources = ORV_TRY(pdf::expect_dictionary(*found)).shallowCopy();
  }
  Handle xobjects = Handle::newDictionary();
  if (resources.hasKey("/XObject")) xobjects = ORV_TRY(pdf::expect_dictionary(resources.getKey("/XObject"))).shallowCopy();
  if (page.hasKey("/Annots")) ORV_TRY(flatten_annotations(page, content, xobjects));
  resources.replaceKey("/XObject", xobjects);
  PageGeometry g = ORV_TRY(pdf::page_geometry(page));

  Handle form = Handle::newStream(&doc, content);
  Handle dict = form.getDict();
  dict.replaceKey("/Type", Handle::newName("/XObject"));
  dict.replaceKey("/Subtype", Handle::newName("/Form"));
  dict.replaceKey("/BBox", box_array(g));
  dict.replaceKey("/Resources", resources);
  if (auto group = ORV_TRY(pdf::inherited_page_entry(page, "/Group"))) dict.replaceKey("/Group", group->shallowCopy());
  return form;
}

orv::Result<std::string> build(QPDF& doc, const PrintPlan& plan) {
  std::vector<Handle> pages = doc.getAllPages();
  if (pages.size() > 0xffffffffu) return orv::fail(ErrorKind::Unsupported, "the document has too many pages");
  std::vector<std::uint32_t> chosen = ORV_TRY(chosen_pages(plan, static_cast<std::uint32_t>(pages.size())));

  // A page chosen several times becomes one form that every sheet showing it shares.
  std::map<std::uint32_t, Handle> forms;
  for (std::uint32_t p : chosen) {
    if (!forms.count(p)) forms.emplace(p, ORV_TRY(make_page_form(doc, pages[p])));
  }
  std::vector<PageGeometry> geometries;
  for (std::uint32_t p : chosen) geometries.push_back(ORV_TRY(pdf::page_geometry(pages[p])));
  std::vector<Sheet> sheets = ORV_TRY(lay_out_sheets(chosen, geometries, plan));

  Handle tree = doc.makeIndirectObject(Handle::newDictionary());
  std::vector<Handle> sheet_pages;
  for (const Sheet& sheet : sheets) {
    std::string content;
    Handle xobjects = Handle::newDictionary();
    for (const Placement& placed : sheet) {
      std::string name = fmt::format("P{}", placed.position);
      content += draw_form_line(placed.matrix, name);
      xobjects.replaceKey("/" + name, forms.at(placed.position));
    }
    Handle resources = Handle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    Handle media = Handle::newArray();
    media.appendItem(Handle::newInteger(0));
    media.appendItem(Handle::newInteger(0));
    media.appendItem(real(plan.sheet_width));
    media.appendItem(real(plan.sheet_height));
    Handle page = Handle::newDictionary();
    page.replaceKey("/Type", Handle::newName("/Page"));
    page.replaceKey("/Parent", tree);
    page.replaceKey("/MediaBox", media);
    page.replaceKey("/Resources", doc.makeIndirectObject(resources));
    page.replaceKey("/Contents", Handle::newStream(&doc, content));
    if (plan.upside_down) page.replaceKey("/Rotate", Handle::newInteger(180));
    sheet_pages.push_back(page);
  }

  std::vector<std::size_t> order = ORV_TRY(sheet_print_order(sheets.size(), plan));
  Handle kids = Handle::newArray();
  for (std::size_t s : order) kids.appendItem(doc.makeIndirectObject(sheet_pages[s].shallowCopy()));
  tree.replaceKey("/Type", Handle::newName("/Pages"));
  tree.replaceKey("/Kids", kids);
  tree.replaceKey("/Count", Handle::newInteger(static_cast<long long>(order.size())));

  Handle root = doc.getTrailer().getKey("/Root");
  if (!root.isIndirect()) return orv::fail(pdf::type_error("Reference", root));
  ORV_TRY(pdf::expect_dictionary(root));
  root.replaceKey("/Pages", tree);
  for (const char* key : {"/Outlines", "/OpenAction", "/AcroForm", "/PageLabels"}) root.removeKey(key);
  doc.updateAllPagesCache();

  // The writer keeps only what the trailer still reaches, so the old pages go.
  QPDFWriter writer(doc);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.setCompressStreams(true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string lower_first(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// Loads the whole file and runs `work` on it; the library's exceptions become errors.
template <typename T>
orv::Result<T> with_document(const std::filesystem::path& path, const std::function<orv::Result<T>(QPDF&)>& work) {
  auto bytes = orv::read_file(path);
  if (!bytes) return orv::fail(std::move(bytes).error().context(fmt::format("cannot read {}", path.string())));
  try {
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile(path.c_str(), bytes->data(), bytes->size());
    return work(doc);
  } catch (const std::exception& e) {
    return orv::fail(ErrorKind::InvalidData, "{}", lower_first(e.what()));
  }
}

}  // namespace

orv::Result<std::vector<Size>> displayed_page_sizes(const std::filesystem::path& path) {
  return with_document<std::vector<Size>>(path, [](QPDF& doc) -> orv::Result<std::vector<Size>> {
    std::vector<Size> sizes;
    for (Handle page : doc.getAllPages()) {
      PageGeometry g = ORV_TRY(pdf::page_geometry(page));
      sizes.push_back({g.displayed_width(), g.displayed_height()});
    }
    return sizes;
  });
}

orv::Result<std::string> build_print_sheets(const std::filesystem::path& path, const PrintPlan& plan) {
  return with_document<std::string>(path, [&](QPDF& doc) { return build(doc, plan); });
}

}  // namespace orv_platform::print
