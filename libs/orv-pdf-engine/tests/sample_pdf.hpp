// PDF files made by the tests: a writer that lays numbered objects out with a correct
// cross-reference table, and a sample document with text, an outline, a link and a form field.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pdf_test {

class PdfWriter {
 public:
  // Adds an object with the body given (without "n 0 obj"); returns its number.
  int add(std::string body);
  void set(int number, std::string body);
  std::string& body(int number) { return objects_[number - 1]; }
  int next_number() const { return static_cast<int>(objects_.size()) + 1; }
  // The whole file with the catalog `root`.
  std::string finish(int root) const;

 private:
  std::vector<std::string> objects_;
};

struct SampleOptions {
  int pages = 3;
  bool outline = true;  // items to pages 0, 1 and 2
  bool link = true;     // on page 1, to page 0
  bool field = true;    // a text field "Name" on page 2 (or the last page)
  bool line = true;     // a blue line across each page
  double width = 612, height = 792;
};

std::string sample_pdf(const SampleOptions& options = {});
// Writes the sample document as `name` in `dir` and gives its path.
std::filesystem::path write_sample(const std::filesystem::path& dir, const std::string& name,
                                   const SampleOptions& options = {});

// One page of Helvetica text: "Own words" at 24 pt, "Form words" drawn by a form XObject, and a
// blue block of two lines ("Blue line", "and a second") at 12 pt.
std::string text_blocks_pdf();

// The text of a page as the sample writes it.
std::string sample_page_text(int page);

}  // namespace pdf_test
