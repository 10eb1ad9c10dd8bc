// Small PDFs written by hand for the printing tests: numbered objects, streams with their
// lengths, and a cross-reference table, so a test shapes exactly the objects it needs.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

namespace orv_platform_test {

class PdfFixture {
 public:
  // Object numbers start at 1, in the order added; a body may name later ones.
  int add(std::string body) {
    bodies_.push_back(std::move(body));
    return static_cast<int>(bodies_.size());
  }
  int add_stream(const std::string& dict_entries, const std::string& data) {
    return add(fmt::format("<< /Length {} {} >>\nstream\n{}\nendstream", data.size(), dict_entries, data));
  }
  // Reserves a number whose body is set later, for objects that refer to each other.
  int reserve() { return add(""); }
  void set(int number, std::string body) { bodies_[number - 1] = std::move(body); }

  std::string bytes(int root, const std::string& trailer_extra = "") const {
    std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies_.size(); ++i) {
      offsets.push_back(out.size());
      out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, bodies_[i]);
    }
    size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", bodies_.size() + 1);
    for (size_t off : offsets) out += fmt::format("{:010} 00000 n \n", off);
    out += fmt::format("trailer\n<< /Size {} /Root {} 0 R {} >>\nstartxref\n{}\n%%EOF\n", bodies_.size() + 1, root, trailer_extra, xref);
    return out;
  }

 private:
  std::vector<std::string> bodies_;
};

// A document of pages, each filled with one colour: `sizes` in points, `colours` as "r g b".
inline std::string coloured_pages(const std::vector<std::pair<double, double>>& sizes, const std::vector<std::string>& colours,
                                  const std::string& page_extra = "") {
  PdfFixture pdf;
  int catalog = pdf.reserve();
  int tree = pdf.reserve();
  std::string kids;
  for (size_t i = 0; i < sizes.size(); ++i) {
    auto [w, h] = sizes[i];
    int content = pdf.add_stream("", fmt::format("{} rg 0 0 {} {} re f", colours[i % colours.size()], w, h));
    int page = pdf.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} {}] /Contents {} 0 R {} >>", tree, w, h, content, page_extra));
    kids += fmt::format("{} 0 R ", page);
  }
  pdf.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R /PageLabels << /Nums [0 << /S /D >>] >> /OpenAction [3 0 R /Fit] >>", tree));
  pdf.set(tree, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, sizes.size()));
  return pdf.bytes(catalog);
}

}  // namespace orv_platform_test
