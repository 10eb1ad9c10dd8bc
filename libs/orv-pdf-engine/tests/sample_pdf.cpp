/*
 * Builds small PDF files as strings, written object by object so that tests know exactly what is
 * in them. The writer collects object bodies and numbers them in order of adding, and finish()
 * turns them into a file with its cross-reference table. Because bodies refer to each other by
 * number, the sample reserves the catalog and page tree first, works out page numbers ahead, and
 * fills in what depends on later objects at the end. The second document is small enough to have
 * its numbers written out by hand.
 */
#include "sample_pdf.hpp"
#include "support.hpp"

#include <fmt/format.h>

namespace pdf_test {

// The number is the size after adding, so the first object is 1; PDF keeps 0 for the head of the
// free list.
int PdfWriter::add(std::string body) {
  objects_.push_back(std::move(body));
  return static_cast<int>(objects_.size());
}

// Numbers start at 1. One past the end grows the list, and objects skipped that way have empty
// bodies until they are set.
void PdfWriter::set(int number, std::string body) {
  if (number > static_cast<int>(objects_.size())) objects_.resize(number);
  objects_[number - 1] = std::move(body);
}

std::string PdfWriter::finish(int root) const {
  // The comment with four bytes above 127 tells programs that the file is binary.
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    // Taken before the object is appended, as the table needs the byte where "N 0 obj" begins.
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects_[i]);
  }
  std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects_.size() + 1);
  // Ten digits, the generation, the letter, a space and a newline make exactly 20 bytes, the fixed
  // entry size by which readers find an object's entry.
  for (std::size_t off : offsets) out += fmt::format("{:010} 00000 n \n", off);
  out += fmt::format("trailer\n<< /Size {} /Root {} 0 R >>\nstartxref\n{}\n%%EOF\n", objects_.size() + 1, root, xref);
  return out;
}

std::string sample_page_text(int page) { return fmt::format("Page {} of the sample", page + 1); }

std::string sample_pdf(const SampleOptions& o) {
  PdfWriter w;
  // Empty bodies hold numbers 1 and 2 until the pages and the catalog's extra entries are known.
  int catalog = w.add("");
  int tree = w.add("");
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::vector<int> pages;
  int first_page = w.next_number();
  // A page and its content stream take two numbers in turn. The font is 3, so three pages are 4, 6
  // and 8 with contents 5, 7 and 9; an object added in between would break this.
  for (int i = 0; i < o.pages; ++i) pages.push_back(first_page + 2 * i);
  int field_page = o.pages > 2 ? 2 : o.pages - 1;
  int link_obj = 0, field_obj = 0;
  for (int i = 0; i < o.pages; ++i) {
    // A coloured band whose place and colour differ per page, and the page's own text.
    std::string content = fmt::format(
        "q {} {} {} rg 72 {} 300 60 re f Q\n{}"
        "BT /F1 24 Tf 72 700 Td ({}) Tj ET\n",
        (i % 3) * 0.4, ((i + 1) % 3) * 0.4, ((i + 2) % 3) * 0.4, 500 - 20 * (i % 10),
        o.line ? "q 0 0 1 RG 4 w 100 100 m 500 400 l S Q\n" : "", sample_page_text(i));
    // -1 only notes that the page for it exists. The annotation itself is added after the loop, to
    // keep the page numbering intact; a one-page sample gets no link.
    if (o.link && i == 1) link_obj = -1;
    if (o.field && i == field_page) field_obj = -1;
    w.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 {} 0 R >> >> "
                      "/Contents {} 0 R ANNOTS{} >>",
                      tree, o.width, o.height, font, first_page + 2 * i + 1, i));
    w.add(fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content));
  }
  std::string catalog_extra;
  if (link_obj) {
    link_obj = w.add(fmt::format("<< /Type /Annot /Subtype /Link /Rect [72 690 300 730] /Border [0 0 0] /Dest [{} 0 R /XYZ 0 792 0] >>",
                                 pages[0]));
  }
  if (field_obj) {
    field_obj = w.add(fmt::format("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Ada) /Rect [72 300 300 330] "
                                  "/P {} 0 R /F 4 /DA (/Helv 12 Tf 0 g) >>",
                                  pages[field_page]));
    // The field's /DA names /Helv, which is looked up in the form's /DR and not among the page's
    // fonts.
    int helv = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    catalog_extra += fmt::format(" /AcroForm << /Fields [{} 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv {} 0 R >> >> >>",
                                 field_obj, helv);
  }
  if (o.outline) {
    int outlines = w.next_number();
    int items = std::min(o.pages, 3);
    w.add(fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R /Count {} >>", outlines + 1, outlines + items, items));
    for (int i = 0; i < items; ++i) {
      std::string links;
      // Item i has number outlines + 1 + i. With outlines at 13, the middle one of three is 15,
      // its neighbours 14 and 16; the ends leave out the link they lack.
      if (i > 0) links += fmt::format(" /Prev {} 0 R", outlines + i);
      if (i + 1 < items) links += fmt::format(" /Next {} 0 R", outlines + i + 2);
      w.add(fmt::format("<< /Title (Chapter {}) /Parent {} 0 R /Dest [{} 0 R /Fit]{} >>", i + 1, outlines, pages[i], links));
    }
    catalog_extra += fmt::format(" /Outlines {} 0 R", outlines);
  }
  // Now that the annotation numbers are known, give the pages their Annots.
  for (int i = 0; i < o.pages; ++i) {
    std::string annots;
    if (link_obj && i == 1) annots += fmt::format("{} 0 R ", link_obj);
    if (field_obj && i == field_page) annots += fmt::format("{} 0 R ", field_obj);
    std::string& body = w.body(pages[i]);
    std::string marker = fmt::format("ANNOTS{} ", i);
    // The marker has to go even when there is nothing to put in, since it is not valid PDF.
    body.replace(body.find(marker), marker.size(), annots.empty() ? "" : "/Annots [" + annots + "] ");
  }
  std::string kids;
  for (int p : pages) kids += fmt::format("{} 0 R ", p);
  w.set(tree, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, o.pages));
  w.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R{} >>", tree, catalog_extra));
  return w.finish(catalog);
}

std::string text_blocks_pdf() {
  PdfWriter w;
  std::string page = "BT /F1 24 Tf 72 700 Td (Own words) Tj ET\nq 1 0 0 1 72 400 cm /Fm1 Do Q\n"
                     "BT /F1 12 Tf 0 0 1 rg 72 200 Td (Blue line) Tj 0 -14 Td (and a second) Tj ET\n";
  std::string form = "BT /F1 18 Tf 0 10 Td (Form words) Tj ET\n";
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> /XObject << /Fm1 "
        "6 0 R >> >> /Contents 4 0 R >>");
  w.add("<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "endstream");
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.add("<< /Type /XObject /Subtype /Form /BBox [0 0 300 40] /Resources << /Font << /F1 5 0 R >> >> /Length " +
        std::to_string(form.size()) + " >>\nstream\n" + form + "endstream");
  return w.finish(1);
}

std::filesystem::path write_sample(const std::filesystem::path& dir, const std::string& name,
                                   const SampleOptions& options) {
  auto path = dir / name;
  write_file(path, sample_pdf(options));
  return path;
}

}  // namespace pdf_test
