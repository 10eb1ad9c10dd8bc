// The files of one export: the page frame, the picture folder beside a linked page and its
// clean-up, the guard against overwriting the open document, plain text, and PDFs set out by
// the real worker in a work folder of their own.
#include "output_helpers.hpp"
#include "support/drawn_pdf.hpp"
#include "support/pdf_look.hpp"

#include <orv_zivu/output/files.hpp>

#include <orv/base64.hpp>
#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

namespace orv_zivu::output {
namespace {

using testing::TempFolder;
using testing::folder_names;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

// A PNG's signature: enough for the writer to take the file as a picture.
const std::string kPng = "\x89PNG\r\n\x1a\n";

class LogCapture {
 public:
  LogCapture() {
    orv::reset_logger_for_tests();
    auto sink = orv::LogSink{};
    sink.callback = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
    (void)orv::install_logger(orv::LogFilter::parse("info"), {sink});
  }
  ~LogCapture() { orv::reset_logger_for_tests(); }
  bool has(std::string_view text) {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The worker the PDF exports start, for the length of one test.
class WorkerEnv {
 public:
  explicit WorkerEnv(const char* path) { ::setenv("ORV_PDF_WORKER", path, 1); }
  ~WorkerEnv() { ::unsetenv("ORV_PDF_WORKER"); }
};

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = t_ / "doc";
    fs::create_directory(doc_);
    write_file(doc_ / "a.png", kPng);
    write_file(doc_ / "notes.md", "# Notes\n");
  }
  ExportRequest request(const fs::path& destination) {
    ExportRequest r;
    r.destination = destination;
    r.temporary_base = t_ / "work";
    r.open_document = doc_ / "notes.md";
    r.revision = 7;
    return r;
  }
  orv::Result<HtmlOutput> run(ExportFormat format, std::string_view text, const fs::path& destination) {
    return write_export_files(format, text, doc_, request(destination));
  }
  TempFolder t_;
  fs::path doc_;
};

TEST_F(OutputFiles, TheStyleSheetAndFrameAreFixed) {
  EXPECT_EQ(kPageStyle.size(), 458u);
  EXPECT_EQ(page_frame("T", "<p>b</p>"),
            "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>T</title><style>" + std::string(kPageStyle) +
                "</style></head>\n<body>\n<p>b</p>\n</body></html>\n");
  EXPECT_EQ(page_title("/x/a<b>&c.tar.html"), "a&lt;b&gt;&amp;c.tar");
  EXPECT_EQ(page_title("/x/"), "");
  EXPECT_EQ(page_title(fs::path("/x/bad\xFFname.html")), "bad\xEF\xBF\xBDname");
}

TEST_F(OutputFiles, APageEmbedsItsPictures) {
  LogCapture log;
  auto out = run(ExportFormat::Page, "# Hi\n\n![a](a.png) ![b](gone.png)\n", t_ / "page.html");
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(out->missing, std::vector<std::string>{"gone.png"});
  EXPECT_EQ(read_file(t_ / "page.html"),
            page_frame("page", "<h1 id=\"h-0\">Hi</h1><img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"a\">"
                               "<img alt=\"b\">"));
  EXPECT_TRUE(log.has("INFO  orv_zivu::output::files] zivu: exported Page, revision 7"));
  EXPECT_TRUE(log.has("zivu: a page of "));
}

TEST_F(OutputFiles, ALinkedPageCopiesItsPicturesBesideIt) {
  auto out = run(ExportFormat::Linked, "![a](a.png) ![again](a.png)\n", t_ / "my report.html");
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(folder_names(t_ / "my report_files"), std::vector<std::string>{"a.png"});
  EXPECT_EQ(read_file(t_ / "my report_files/a.png"), kPng);
  const std::string page = read_file(t_ / "my report.html");
  EXPECT_NE(page.find("<img src=\"my%20report_files/a.png\" alt=\"a\"><img src=\"my%20report_files/a.png\" alt=\"again\">"),
            std::string::npos)
      << page;
  // Without local pictures no folder is made.
  ASSERT_TRUE(run(ExportFormat::Linked, "text\n", t_ / "plain.html"));
  EXPECT_FALSE(fs::exists(t_ / "plain_files"));
}

TEST_F(OutputFiles, ALinkedPageNeverWritesIntoAFolderThatWasThere) {
  fs::create_directory(t_ / "report_files");
  write_file(t_ / "report_files/keep.txt", "mine");
  auto out = run(ExportFormat::Linked, "![a](a.png)\n", t_ / "report.html");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), orv::ErrorKind::AlreadyExists);
  EXPECT_EQ(out.error().text(), (t_ / "report_files").string());
  EXPECT_EQ(folder_names(t_ / "report_files"), std::vector<std::string>{"keep.txt"});
  EXPECT_FALSE(fs::exists(t_ / "report.html"));
  EXPECT_TRUE(run(ExportFormat::Linked, "no pictures\n", t_ / "report.html"));
}

TEST_F(OutputFiles, NoFormatOverwritesTheOpenDocument) {
  const fs::path open = doc_ / "notes.md";
  for (ExportFormat f : {ExportFormat::Page, ExportFormat::Linked, ExportFormat::Text}) {
    auto out = run(f, "![a](a.png) changed\n", open);
    ASSERT_FALSE(out) << export_format_name(f);
    EXPECT_NE(out.error().text().find("export would overwrite the open file"), std::string::npos) << out.error().text();
    EXPECT_EQ(read_file(open), "# Notes\n");
  }
  // The linked export took its picture folder away again.
  EXPECT_FALSE(fs::exists(doc_ / "notes_files"));
}

TEST_F(OutputFiles, PlainTextCarriesNoNotes) {
  auto out = run(ExportFormat::Text, "# T\n\n![gone](gone.png) $\\frac{$\n", t_ / "out.txt");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->missing.empty() && out->formulas.empty() && out->diagrams.empty());
  EXPECT_EQ(read_file(t_ / "out.txt"), "T\n\ngone \\frac{\n");
}

TEST_F(OutputFiles, APdfIsSetOutByTheWorkerAndItsWorkFolderGoes) {
  WorkerEnv worker(ORV_PDF_WORKER_EXE);
  fs::copy_file(testing::corpus_folder() / "red.png", doc_ / "red.png");
  auto out = run(ExportFormat::Pdf, "# PDF\n\nText with a picture ![a](red.png) and ![webp](b.webp).\n", t_ / "out.pdf");
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(out->missing, std::vector<std::string>{"b.webp"});
  EXPECT_TRUE(read_file(t_ / "out.pdf").starts_with("%PDF-"));
  EXPECT_TRUE(folder_names(t_ / "work").empty());
}

// A long document is set out in pieces: every heading and paragraph is on a page once, in the
// document's order, and every page but the last is full.
TEST_F(OutputFiles, ALongPdfKeepsEveryHeadingAndParagraphInOrder) {
  if (!orv_zivu::testing::mutool_installed()) GTEST_SKIP() << "mutool is not installed";
  WorkerEnv worker(ORV_PDF_WORKER_EXE);
  constexpr int kSections = 1500;
  std::string text;
  for (int i = 0; i < kSections; ++i) {
    text += fmt::format("## Heading {}\n\nParagraph {} of the document, a line of ordinary words.\n\n", i, i);
    if (i % 10 == 0) text += "- a point\n- another\n\n> A quote.\n\n";
  }
  auto out = run(ExportFormat::Pdf, text, t_ / "long.pdf");
  ASSERT_TRUE(out) << out.error().text();
  auto shown = orv::Command("mutool").args({"draw", "-q", "-F", "txt", "-o", "-", (t_ / "long.pdf").string()}).output();
  ASSERT_TRUE(shown && shown->status.success());
  std::istringstream lines(shown->out);
  int heading = 0, paragraph = 0, page_lines = 0;
  std::vector<int> per_page;  // lines, for each page mutool ended with a form feed
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("\f")) {
      per_page.push_back(page_lines);
      page_lines = 0;
      line.erase(0, 1);
    }
    if (line.empty()) continue;
    ++page_lines;
    if (line.starts_with("Heading ")) {
      EXPECT_EQ(line, fmt::format("Heading {}", heading++));
    } else if (line.starts_with("Paragraph ")) {
      EXPECT_EQ(line.substr(0, line.find(' ', 10)), fmt::format("Paragraph {}", paragraph++));
    }
  }
  EXPECT_EQ(heading, kSections);
  EXPECT_EQ(paragraph, kSections);
  ASSERT_GT(per_page.size(), 20u);
  for (size_t p = 0; p + 1 < per_page.size(); ++p) EXPECT_GE(per_page[p], 20) << "page " << p + 1 << " is nearly empty";
}

// The PDF layout has no flex box, no form controls, and lays out a table cell's padding and
// borders wrongly; the set-out gives it a page it lays out as a browser does the HTML export.
TEST_F(OutputFiles, APdfShowsTheTableTasksAndNoteOfItsPage) {
  if (!orv_zivu::testing::mutool_installed()) GTEST_SKIP() << "mutool is not installed";
  WorkerEnv worker(ORV_PDF_WORKER_EXE);
  auto out = run(ExportFormat::Pdf, orv_zivu::testing::kLookDocument, t_ / "look.pdf");
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_TRUE(out->formulas.empty() && out->diagrams.empty() && out->missing.empty()) << "all of it drew";
  orv_zivu::testing::expect_pdf_shows_the_look_document(t_ / "look.pdf", t_.path());
}

// The PDF layout gives a table's columns equal widths and its cells no padding; the worker sets
// them out by their content as a browser does.
TEST_F(OutputFiles, APdfTableSetsItsColumnsByTheirContent) {
  if (!orv_zivu::testing::mutool_installed()) GTEST_SKIP() << "mutool is not installed";
  WorkerEnv worker(ORV_PDF_WORKER_EXE);
  auto out = run(ExportFormat::Pdf, orv_zivu::testing::kTableDocument, t_ / "table.pdf");
  ASSERT_TRUE(out) << out.error().text();
  orv_zivu::testing::expect_pdf_sets_the_table_by_its_content(t_ / "table.pdf", t_.path());
}

// The PDF layout draws no text decoration and names the CJK face for the reader to supply; the
// set-out draws the lines and the highlight itself and embeds every face it used.
TEST_F(OutputFiles, APdfDrawsStruckUnderlinedAndMarkedTextAndEmbedsItsFaces) {
  if (!orv_zivu::testing::mutool_installed()) GTEST_SKIP() << "mutool is not installed";
  WorkerEnv worker(ORV_PDF_WORKER_EXE);
  auto out = run(ExportFormat::Pdf, orv_zivu::testing::kFormatsDocument, t_ / "formats.pdf");
  ASSERT_TRUE(out) << out.error().text();
  orv_zivu::testing::expect_pdf_draws_the_formats(t_ / "formats.pdf", t_.path());
}

// The PDF layout breaks lines at spaces only and has no room past the page's edge: a word longer
// than a line, in any block, and a list nested as deep as the display shows keep all their text
// on the page.
TEST_F(OutputFiles, APdfKeepsLongWordsAndDeepListsOnItsPage) {
  if (!orv_zivu::testing::mutool_installed()) GTEST_SKIP() << "mutool is not installed";
  WorkerEnv worker(ORV_PDF_WORKER_EXE);
  const std::string heading(120, 'h'), word(200, 'w'), code(150, 'k'), cell(120, 't');
  std::string deep;
  for (int i = 0; i < 20; ++i) deep += "- ";
  const std::string text = "# " + heading + "\n\n" + word + "\n\n```\n" + code + "\n```\n\n|" + cell +
                           "|b|\n|-|-|\n|c|d|\n\n" + deep + "deep words\n";
  auto out = run(ExportFormat::Pdf, text, t_ / "long.pdf");
  ASSERT_TRUE(out) << out.error().text();
  std::string error;
  auto lines = orv_zivu::testing::placed_lines(t_ / "long.pdf", &error);
  ASSERT_TRUE(lines) << error;
  std::string shown;
  for (const auto& line : *lines)
    for (const auto& c : line.chars)
      if (c.c != "\xE2\x80\x8B") shown += c.c;
  for (const std::string* part : {&heading, &word, &code, &cell})
    EXPECT_NE(shown.find(*part), std::string::npos) << part->substr(0, 1) << " is cut off: " << shown.substr(0, 400);
  EXPECT_NE(shown.find("deep words"), std::string::npos) << shown.substr(0, 400);
}

// A table wider than the page even at its narrowest words shares the page out by them and breaks
// its words: every cell's letters are on the page, none past its edge, and the column that holds
// the longest word is the widest, however many columns there are.
class OutputFilesWideTable : public OutputFiles, public ::testing::WithParamInterface<int> {};

TEST_P(OutputFilesWideTable, KeepsEveryCellAndSharesThePageByContent) {
  if (!orv_zivu::testing::mutool_installed()) GTEST_SKIP() << "mutool is not installed";
  WorkerEnv worker(ORV_PDF_WORKER_EXE);
  const int columns = GetParam();
  constexpr int kRows = 2;
  // Column 1 holds a long word; the others short ones.
  std::string text = "|";
  for (int c = 0; c < columns; ++c) text += "h|";
  text += "\n|";
  for (int c = 0; c < columns; ++c) text += "-|";
  text += "\n";
  for (int r = 0; r < kRows; ++r) {
    text += "|";
    for (int c = 0; c < columns; ++c) text += c == 1 ? "qqqqqqqqqqqqqqqq|" : fmt::format("r{}w{}|", r, c % 10);
    text += "\n";
  }
  auto out = run(ExportFormat::Pdf, text, t_ / "wide.pdf");
  ASSERT_TRUE(out) << out.error().text();
  std::string error;
  auto lines = orv_zivu::testing::placed_lines(t_ / "wide.pdf", &error);
  ASSERT_TRUE(lines) << error;
  std::map<std::string, int> letters;
  std::vector<double> heads;
  double right = 0;
  for (const auto& line : *lines)
    for (const auto& c : line.chars) {
      ++letters[c.c];
      if (c.c == "h") heads.push_back(c.left);
      if (c.c != "\xE2\x80\x8B") right = std::max(right, c.right);
    }
  EXPECT_EQ(letters["h"], columns);
  EXPECT_EQ(letters["w"], (columns - 1) * kRows);
  EXPECT_EQ(letters["q"], 16 * kRows);
  EXPECT_LE(right, 595.28) << "a letter past the page's edge";
  ASSERT_EQ(heads.size(), static_cast<size_t>(columns));
  std::sort(heads.begin(), heads.end());
  const double wide = heads[2] - heads[1], narrow = heads[3] - heads[2];
  EXPECT_GT(wide, narrow + 1.0) << "the long word's column is " << wide << " pt, the next " << narrow << " pt";
}

INSTANTIATE_TEST_SUITE_P(Columns, OutputFilesWideTable, ::testing::Values(30, 90, 300));

// New exports are the user's documents: readable as the mask allows, as other programs' files;
// an export over an existing file keeps that file's mode.
TEST_F(OutputFiles, ExportsGetTheModeTheMaskAllows) {
  WorkerEnv worker(ORV_PDF_WORKER_EXE);
  const mode_t mask = ::umask(022);
  for (ExportFormat f : {ExportFormat::Page, ExportFormat::Linked, ExportFormat::Pdf, ExportFormat::Text}) {
    const fs::path fresh = t_ / fmt::format("new-{}", export_format_name(f));
    const fs::path kept = t_ / fmt::format("kept-{}", export_format_name(f));
    write_file(kept, "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    for (const fs::path& p : {fresh, kept}) {
      auto out = run(f, "# Modes\n\nSome text.\n", p);
      ASSERT_TRUE(out) << export_format_name(f) << ": " << out.error().text();
    }
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << export_format_name(f);
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << export_format_name(f);
  }
  ::umask(mask);
}

// Reading a FIFO, a device or a folder would hang or fail the export, and a file that is no
// picture (system files, the environment, a text named as a picture) would carry the writer's
// own files out in the page: each is a missing picture, and none of its bytes are written.
TEST_F(OutputFiles, PicturesThatAreNoPictureFilesAreMissingInEveryFormat) {
  WorkerEnv worker(ORV_PDF_WORKER_EXE);
  ASSERT_EQ(::mkfifo((doc_ / "pipe.png").c_str(), 0600), 0);
  fs::create_directory(doc_ / "sub.png");
  write_file(doc_ / "secret.png", "the secret words of the writer, not a picture\n");
  const std::vector<std::string> names = {"pipe.png", "/dev/zero", "sub.png", "secret.png", "/etc/passwd", "/proc/self/environ"};
  std::string text;
  for (const std::string& n : names) text += fmt::format("![p]({}) ", n);
  text += "text\n";
  // The opening bytes of each readable one, as they would show in the page or in a data address.
  std::vector<std::string> leaks;
  for (const fs::path& p : {doc_ / "secret.png", fs::path("/etc/passwd"), fs::path("/proc/self/environ")}) {
    std::string bytes = read_file(p).substr(0, 30);
    if (bytes.size() < 30) continue;
    leaks.push_back(bytes);
    leaks.push_back(orv::base64_encode(bytes));
  }
  for (ExportFormat f : {ExportFormat::Page, ExportFormat::Linked, ExportFormat::Pdf}) {
    const fs::path destination = t_ / fmt::format("out-{}.{}", export_format_name(f), f == ExportFormat::Pdf ? "pdf" : "html");
    auto out = run(f, text, destination);
    ASSERT_TRUE(out) << export_format_name(f) << ": " << out.error().text();
    EXPECT_EQ(out->missing, names) << export_format_name(f);
    if (f == ExportFormat::Pdf) continue;
    const std::string page = read_file(destination);
    for (const std::string& leak : leaks) EXPECT_EQ(page.find(leak), std::string::npos) << export_format_name(f) << ": " << leak;
    // The page keeps each picture's words but names none of the refused files.
    for (const std::string& n : names) EXPECT_EQ(page.find(n), std::string::npos) << export_format_name(f) << ": " << n;
    EXPECT_NE(page.find("<img alt=\"p\">"), std::string::npos) << export_format_name(f);
  }
  EXPECT_FALSE(fs::exists(t_ / "out-Linked_files"));
}

TEST_F(OutputFiles, AFailedPdfLeavesNothingBehind) {
  WorkerEnv worker("/nonexistent/orv-pdf-worker");
  auto out = run(ExportFormat::Pdf, "# PDF\n\n![a](a.png)\n", t_ / "out.pdf");
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().text().find("ORV_PDF_WORKER /nonexistent/orv-pdf-worker is not there"), std::string::npos)
      << out.error().text();
  EXPECT_FALSE(fs::exists(t_ / "out.pdf"));
  EXPECT_TRUE(folder_names(t_ / "work").empty());
}

// The work folder's name shows in the error of a picture folder that is already there; two
// exports in a row take consecutive numbers.
TEST_F(OutputFiles, EachPdfExportHasItsOwnWorkFolder) {
  for (int i = 0; i < 40; ++i) fs::create_directories(t_ / "work" / fmt::format("pdf-{}", i) / "files");
  std::vector<std::string> folders;
  for (int k = 0; k < 2; ++k) {
    auto out = run(ExportFormat::Pdf, "![a](a.png)\n", t_ / "out.pdf");
    ASSERT_FALSE(out);
    folders.push_back(fs::path(out.error().text()).parent_path().filename().string());
  }
  ASSERT_TRUE(folders[0].starts_with("pdf-"));
  EXPECT_EQ(std::stoi(folders[1].substr(4)), std::stoi(folders[0].substr(4)) + 1);
}

}  // namespace
}  // namespace orv_zivu::output
