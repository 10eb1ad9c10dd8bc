// The sheet module's PDF work over qpdf: a PDF's page sizes and the sheet PDF of a print plan. This
// file, flatten.cpp and pdf_objects.cpp are built into the module alone (orv-print-sheets.so); the
// program reaches them through `sheet_module()`.
#include <orv_platform/print/flatten.hpp>
#include <orv_platform/print/pdf_objects.hpp>
#include <orv_platform/print/sheet_module.hpp>
#include <orv_platform/print/sheets.hpp>

#include <orv/file_io.hpp>

#include <fmt/core.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <map>

namespace orv_platform::print {

using orv::ErrorKind;
using pdf::Handle;

namespace {

// Written with six decimals and no trimming, so that it stays a real.
Handle real(double v) { return Handle::newReal(v, 6, false); }

// The corners are rounded to single precision before they are written. The box stays in the page's
// own units, because user unit and rotation are applied later by the placement matrix.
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
    // A page's content may be split between streams anywhere between two tokens, so the newline
    // after each part keeps the last token of one from joining the first of the next. A stream
    // whose filters cannot be undone throws, and with_document turns that into an error.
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

// Turns a page into a form XObject that sheets can draw like an image. The page object is only
// read here: its resources and XObject dictionaries may be shared with other pages, so both are
// copied before a key is replaced.
orv::Result<Handle> make_page_form(QPDF& doc, Handle page) {
  std::string content = ORV_TRY(page_content(page));
  Handle resources = Handle::newDictionary();
  if (auto found = ORV_TRY(pdf::inherited_page_entry(page, "/Resources"))) {
    resources = ORV_TRY(pdf::expect_dictionary(*found)).shallowCopy();
  }
  Handle xobjects = Handle::newDictionary();
  if (resources.hasKey("/XObject")) xobjects = ORV_TRY(pdf::expect_dictionary(resources.getKey("/XObject"))).shallowCopy();
  // This has to come before the stream is made from `content` and before `xobjects` goes into the
  // resources, so that additions to either one reach the form.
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

// Works in three steps: forms and geometries are taken from the old pages, the sheets are built
// from them, and then a new page tree replaces the old one in the same document. The old pages
// must stay in place until their forms exist.
orv::Result<std::string> build(QPDF& doc, const PrintPlan& plan) {
  std::vector<Handle> pages = doc.getAllPages();
  // Page positions are 32-bit from here on, so the count is checked before the cast below can cut
  // it.
  if (pages.size() > 0xffffffffu) return orv::fail(ErrorKind::Unsupported, "the document has too many pages");
  std::vector<std::uint32_t> chosen = ORV_TRY(chosen_pages(plan, static_cast<std::uint32_t>(pages.size())));

  // A page chosen several times becomes one form that every sheet showing it shares.
  std::map<std::uint32_t, Handle> forms;
  // For the chosen pages 2, 2, 0 this makes two forms, while the geometries below get three
  // entries.
  for (std::uint32_t p : chosen) {
    if (!forms.count(p)) forms.emplace(p, ORV_TRY(make_page_form(doc, pages[p])));
  }
  std::vector<PageGeometry> geometries;
  // Repeats are kept, since lay_out_sheets reads positions and geometries with the same index.
  for (std::uint32_t p : chosen) geometries.push_back(ORV_TRY(pdf::page_geometry(pages[p])));
  std::vector<Sheet> sheets = ORV_TRY(lay_out_sheets(chosen, geometries, plan));

  Handle tree = doc.makeIndirectObject(Handle::newDictionary());
  std::vector<Handle> sheet_pages;
  for (const Sheet& sheet : sheets) {
    std::string content;
    Handle xobjects = Handle::newDictionary();
    for (const Placement& placed : sheet) {
      // The name comes from the page's position in the document, so the fifth page is P4 on
      // whichever sheet it stands. A page that appears twice on one sheet sets the same key to the
      // same form again, which does no harm.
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
    // Made indirect so that the page copies below share one resources object; the content stream
    // is indirect by nature.
    page.replaceKey("/Resources", doc.makeIndirectObject(resources));
    page.replaceKey("/Contents", Handle::newStream(&doc, content));
    if (plan.upside_down) page.replaceKey("/Rotate", Handle::newInteger(180));
    sheet_pages.push_back(page);
  }

  std::vector<std::size_t> order = ORV_TRY(sheet_print_order(sheets.size(), plan));
  Handle kids = Handle::newArray();
  // A page object may stand only once in a page tree, so each printed copy gets an object of its
  // own. The copy is shallow: three copies of a sheet are three small dictionaries that point to
  // one content stream and one set of resources.
  for (std::size_t s : order) kids.appendItem(doc.makeIndirectObject(sheet_pages[s].shallowCopy()));
  tree.replaceKey("/Type", Handle::newName("/Pages"));
  tree.replaceKey("/Kids", kids);
  tree.replaceKey("/Count", Handle::newInteger(static_cast<long long>(order.size())));

  Handle root = doc.getTrailer().getKey("/Root");
  // A root held directly in the trailer is refused; the key changes below are made on the catalog
  // object that the trailer refers to.
  if (!root.isIndirect()) return orv::fail(pdf::type_error("Reference", root));
  ORV_TRY(pdf::expect_dictionary(root));
  root.replaceKey("/Pages", tree);
  // These entries can point to the old pages or describe their numbering. Left in, they would keep
  // old pages reachable and so in the output.
  for (const char* key : {"/Outlines", "/OpenAction", "/AcroForm", "/PageLabels"}) root.removeKey(key);
  // The page list was cached by getAllPages() above and the tree was then changed by hand, so the
  // library has to read it again before writing.
  doc.updateAllPagesCache();

  // The writer keeps only what the trailer still reaches, so the old pages go.
  QPDFWriter writer(doc);
  writer.setOutputMemory();
  // Every object is written on its own, without the object streams that PDF 1.5 brought in; the
  // stream data is still compressed.
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.setCompressStreams(true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Lets a library message follow other words in an error line. Only an ASCII capital is changed,
// and an empty string is returned as it is.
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
    // The library reads from this buffer without copying it, so `bytes` is declared outside the
    // try block and outlives `doc`. For the same reason `work` must return plain values and no
    // handles into the document.
    doc.processMemoryFile(path.c_str(), bytes->data(), bytes->size());
    return work(doc);
  } catch (const std::exception& e) {
    return orv::fail(ErrorKind::InvalidData, "{}", lower_first(e.what()));
  }
}

orv::Result<std::vector<Size>> page_sizes(const std::filesystem::path& path) {
  return with_document<std::vector<Size>>(path, [](QPDF& doc) -> orv::Result<std::vector<Size>> {
    std::vector<Size> sizes;
    for (Handle page : doc.getAllPages()) {
      PageGeometry g = ORV_TRY(pdf::page_geometry(page));
      // Rotation and user unit are already applied: a 595 by 842 page with rotation 90 is reported
      // as 842 by 595.
      sizes.push_back({g.displayed_width(), g.displayed_height()});
    }
    return sizes;
  });
}

orv::Result<std::string> sheets(const std::filesystem::path& path, const PrintPlan& plan) {
  return with_document<std::string>(path, [&](QPDF& doc) { return build(doc, plan); });
}

// Has static storage, so the pointer handed out by the entry below stays good for as long as the
// module is loaded.
constexpr SheetModule kModule{ORV_VERSION, &page_sizes, &sheets};

}  // namespace

}  // namespace orv_platform::print

// C linkage keeps the symbol name unmangled, and it must equal sheet_module_entry, by which the
// program looks it up. The default visibility exports it even when the module is built with hidden
// symbols.
extern "C" __attribute__((visibility("default"))) const orv_platform::print::SheetModule* orv_print_sheet_module() {
  return &orv_platform::print::kModule;
}
