// Every corpus document in every picture mode makes a page that an HTML parser reads without an
// error and that carries no script, event attribute or script address; the same documents set
// out as PDF by the real worker keep their text whole, Chinese included.
#include "output_helpers.hpp"

#include <orv_zivu/output/files.hpp>
#include <orv_zivu/output/html.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <stdlib.h>

namespace orv_zivu::output {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// The address as a browser reads its scheme: control characters and spaces gone.
std::string squeezed(const std::string& address) {
  std::string out;
  for (char c : address)
    if (static_cast<unsigned char>(c) > 0x20) out += c;
  return lower(out);
}

TEST(OutputCorpus, EveryPageParsesCleanAndCarriesNoScript) {
  TempFolder t;
  fs::copy(testing::corpus_folder(), t / "doc", fs::copy_options::recursive);
  const PictureModeKind modes[] = {PictureModeKind::Embed, PictureModeKind::Folder, PictureModeKind::PdfFolder,
                                   PictureModeKind::AsWritten};
  for (const fs::path& doc : testing::corpus_documents()) {
    const std::string text = testing::read_file(doc);
    for (PictureModeKind mode : modes) {
      SCOPED_TRACE(doc.filename().string() + " in mode " + std::to_string(int(mode)));
      const fs::path folder = t / fmt::format("{}-{}_files", doc.stem().string(), int(mode));
      auto out = render_html(text, t / "doc", PictureMode{mode, folder});
      ASSERT_TRUE(out) << out.error().text();
      const std::string page = page_frame(page_title(doc), out->html);
      testing::PageReading r = testing::read_page(page);
      EXPECT_EQ(r.errors, 0u) << page;
      EXPECT_TRUE(r.scripts.empty()) << ::testing::PrintToString(r.scripts);
      EXPECT_TRUE(r.events.empty()) << ::testing::PrintToString(r.events);
      for (const std::string& h : r.hrefs) {
        const std::string s = squeezed(h);
        EXPECT_FALSE(s.starts_with("javascript:") || s.starts_with("vbscript:") || s.starts_with("data:")) << h;
      }
      // A picture that cannot be used keeps its address as written, which a browser never runs;
      // every address the writer itself chose is a data picture, a copy or the remote original.
      for (const std::string& src : r.sources) {
        const std::string s = squeezed(src);
        EXPECT_FALSE(s.starts_with("data:") && !s.starts_with("data:image/")) << src;
      }
      if (doc.stem() == "chinese") {
        EXPECT_NE(r.text.find("这是一个用简体中文写的段落"), std::string::npos);
      }
    }
  }
}

// The PDF's text as MuPDF's own tool extracts it, or none without the tool.
std::optional<std::string> pdf_text(const fs::path& pdf) {
  std::string command = fmt::format("mutool draw -q -F txt -o - '{}' 2>/dev/null", pdf.string());
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(command.c_str(), "r"), ::pclose);
  if (!p) return std::nullopt;
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p.get())) > 0;) out.append(buf, n);
  return out;
}

TEST(OutputCorpus, EveryDocumentSetsOutAsPdf) {
  ::setenv("ORV_PDF_WORKER", ORV_PDF_WORKER_EXE, 1);
  TempFolder t;
  fs::copy(testing::corpus_folder(), t / "doc", fs::copy_options::recursive);
  // A folder to keep the PDFs in, for looking at them, each beside the page the worker was given.
  const char* keep = std::getenv("ORV_OUTPUT_KEEP");
  for (const fs::path& doc : testing::corpus_documents()) {
    SCOPED_TRACE(doc.filename().string());
    ExportRequest request;
    request.destination = t / (doc.stem().string() + ".pdf");
    request.temporary_base = t / "work";
    auto out = write_export_files(ExportFormat::Pdf, testing::read_file(doc), t / "doc", request);
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_TRUE(testing::read_file(request.destination).starts_with("%PDF-"));
    if (keep) {
      fs::copy_file(request.destination, fs::path(keep) / request.destination.filename(),
                    fs::copy_options::overwrite_existing);
      const fs::path pictures = fs::path(keep) / (doc.stem().string() + "_files");
      fs::remove_all(pictures);
      auto page = render_html(testing::read_file(doc), t / "doc", PictureMode::pdf_folder(pictures));
      ASSERT_TRUE(page) << page.error().text();
      testing::write_file(fs::path(keep) / (doc.stem().string() + ".html"), pdf_page_frame(page_title(doc), page->html));
    }
    if (doc.stem() == "chinese") {
      auto text = pdf_text(request.destination);
      ASSERT_TRUE(text);
      for (const char* s : {"这是一个用简体中文写的段落", "为什么这些问题经过时间才实现", "门口", "飞鸟"})
        EXPECT_NE(text->find(s), std::string::npos) << s << " in\n" << *text;
    }
  }
  ::unsetenv("ORV_PDF_WORKER");
}

}  // namespace
}  // namespace orv_zivu::output
