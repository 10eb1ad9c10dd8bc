// Exporting in the real program, as a person would: the welcome document opened from the command
// line, the export panel opened with its key, a format picked and the destination chosen in the
// desktop's save panel. Each format lands whole (an existing file is replaced, never written in
// place), the PDF draws, a cancelled panel, a destination an open tab holds and a worker killed
// mid-way write nothing, files named as pictures that are none stay out of the pages, and a
// page with a table, tasks and a note draws as its HTML page shows it.
#include "editor_run.hpp"

#include "../export/worker_wrappers.hpp"
#include "../support/pdf_look.hpp"

#include <orv/base64.hpp>

#include <sys/stat.h>

#include <map>
#include <regex>
#include <sstream>

namespace orv_zivu::e2e {
namespace {

const fs::path kWelcome = fs::path(ORV_ZIVU_TEST_DATA) / ".." / ".." / ".." / ".." / "examples" / "welcome.md";

enum class Ends { Exported, Cancelled, Refused, Failed };

struct Case {
  std::string what;
  int segment;               // of "zivu-export-format": page, linked, pdf, text
  std::string file;          // the destination, in the run's export folder; empty: the document itself
  Ends ends;
  bool existed = false;      // the destination holds other bytes first, and a second name for them
  bool killed_worker = false;
  std::string starts = {};   // how the written file begins
  std::string holds = {};    // and a text it holds
  std::string format = {};   // the format's name in the log line
  std::string_view text = {};  // the document, look.md; empty: the welcome document
};

class ExportE2e : public EditorRun {
 protected:
  fs::path out() const { return root() / "out"; }

  // Every entry of the export folder, by name.
  std::map<std::string, std::string> exported() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(out())) files[e.path().filename().string()] = file_text(e.path());
    return files;
  }

  void run_case(const Case& c) {
    fs::remove_all(app_folder());
    fs::remove_all(out());
    fs::create_directories(out());
    const std::string name = c.text.empty() ? "welcome" : "look";
    const fs::path doc = work() / (name + ".md");
    const std::string welcome = c.text.empty() ? file_text(kWelcome) : std::string(c.text);
    write_text(doc, welcome);
    const fs::path destination = c.file.empty() ? doc : out() / c.file;
    const fs::path kept = out() / ("kept-" + c.file);
    // The editor inherits the mask; a file there before keeps a mode of its own.
    ::umask(022);
    if (c.existed) {
      write_text(destination, "the old bytes\n");
      fs::create_hard_link(destination, kept);
      ASSERT_EQ(::chmod(destination.c_str(), 0640), 0);
    }
    const size_t calls_before = portal().calls().size();
    portal().script(c.ends == Ends::Cancelled ? orv_gui::testing::FakeDesktopPortal::Script{1, {}}
                                              : orv_gui::testing::FakeDesktopPortal::Script{0, {"file://" + destination.string()}});

    std::string script =
        "wait-for zivu-view-document\n"
        "key secondary-e\n"
        "wait-for zivu-export\n" +
        fmt::format("click zivu-export-format>segment:{}\n", c.segment) +
        "wait-parked\n"
        "click zivu-export-go\n"
        "wait-gone zivu-export\n";
    switch (c.ends) {
      case Ends::Exported:
        // The done notice offers to open the file.
        script += fmt::format("wait-text toast-viewport Exported {}\nwait-text toast-viewport Open\n", c.file);
        break;
      case Ends::Cancelled: script += "wait-parked\n"; break;
      case Ends::Refused: script += "wait-text toast-viewport The export failed: an open document is there\n"; break;
      case Ends::Failed: script += "wait-text toast-viewport The export failed:\n"; break;
    }
    script += dump_line("ended") + "quit\n";

    orv::Command app = program(script, {name + ".md"});
    // The editor finds its worker beside itself, as `make run` starts it; only the killed
    // worker is named.
    if (c.killed_worker) app.env("ORV_PDF_WORKER", export_test::killed_worker(root()).string());
    else app.env_remove("ORV_PDF_WORKER");
    auto ran = run_to_end(app);
    ASSERT_TRUE(ran.has_value()) << ran.error().text();
    const std::string log = this->log();
    ASSERT_TRUE(ran->status.success()) << ran->status.text() << "\n" << ran->err << "\n" << log;

    // One save panel each time, proposing the document's name with the format's extension.
    const auto calls = portal().calls();
    ASSERT_EQ(calls.size(), calls_before + 1);
    EXPECT_EQ(calls.back().method, "SaveFile");
    const std::string extension = c.segment < 2 ? "html" : c.segment == 2 ? "pdf" : "txt";
    EXPECT_EQ(calls.back().current_name, name + "." + extension);
    EXPECT_EQ(fs::weakly_canonical(calls.back().current_folder), fs::weakly_canonical(work()))
        << "the panel starts beside the document";

    EXPECT_EQ(file_text(doc), welcome) << "the document is never written by an export";
    const bool logged_export = log.find("zivu: exported ") != std::string::npos;
    EXPECT_EQ(logged_export, c.ends == Ends::Exported) << log;
    EXPECT_EQ(log.find("zivu: the export panel was cancelled") != std::string::npos, c.ends == Ends::Cancelled) << log;

    const auto files = exported();
    if (c.ends != Ends::Exported) {
      // Nothing new beside what was there: no file, no temporary, no half of a PDF.
      std::map<std::string, std::string> before;
      if (c.existed) before = {{c.file, "the old bytes\n"}, {"kept-" + c.file, "the old bytes\n"}};
      EXPECT_EQ(files, before);
      if (c.ends == Ends::Cancelled) {
        EXPECT_EQ(log.find("The export failed"), std::string::npos) << log;
      }
      return;
    }
    EXPECT_NE(log.find(fmt::format("zivu: exported {}, revision ", c.format)), std::string::npos) << log;
    const std::string bytes = file_text(destination);
    EXPECT_TRUE(bytes.starts_with(c.starts)) << bytes.substr(0, 200);
    EXPECT_NE(bytes.find(c.holds), std::string::npos) << bytes.substr(0, 200);
    struct stat made {};
    ASSERT_EQ(::stat(destination.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, c.existed ? 0640u : 0644u) << "a new export is readable as the mask allows";
    if (c.existed) {
      // Replaced by a rename over it: the second name keeps the old file.
      EXPECT_EQ(file_text(kept), "the old bytes\n");
      struct stat a {}, b {};
      ASSERT_EQ(::stat(destination.c_str(), &a), 0);
      ASSERT_EQ(::stat(kept.c_str(), &b), 0);
      EXPECT_NE(a.st_ino, b.st_ino);
    }
    // Only the export and the second name are there: no temporary stayed, and a page without
    // local pictures makes no picture folder.
    EXPECT_EQ(files.size(), c.existed ? 2u : 1u);
  }
};

TEST_F(ExportE2e, EachFormatThroughTheSavePanel) {
  const std::vector<Case> cases = {
      {"a new page", 0, "welcome.html", Ends::Exported, false, false, "<!doctype html>", "<h1", "Page"},
      {"a page with a picture folder", 1, "linked.html", Ends::Exported, false, false, "<!doctype html>", "Welcome to Orv Zivu", "Linked"},
      {"text over a file", 3, "welcome.txt", Ends::Exported, true, false, "Welcome to Orv Zivu", "What you can write", "Text"},
      {"a PDF over a file", 2, "welcome.pdf", Ends::Exported, true, false, "%PDF-", "%%EOF", "Pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_case(c);
  }
}

TEST_F(ExportE2e, WhatDoesNotExportWritesNothing) {
  const std::vector<Case> cases = {
      {"the panel cancelled", 2, "welcome.pdf", Ends::Cancelled},
      {"the document's own file", 0, "", Ends::Refused},
      {"the worker killed, no file before", 2, "welcome.pdf", Ends::Failed, false, true},
      {"the worker killed over a file", 2, "welcome.pdf", Ends::Failed, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_case(c);
  }
}

// A shared document that names files which are no pictures (a text named as one, the password
// list, the program's own environment) exports without them: neither page carries their bytes,
// the linked page's folder holds only the real picture beside them, and the notice names what
// was left out.
TEST_F(ExportE2e, FilesThatAreNoPicturesStayOut) {
  const fs::path doc = work() / "shared.md";
  const std::string secret = "the writer's own words, which must not leave this machine\n";
  write_text(work() / "secret.png", secret);
  fs::copy_file(fs::path(ORV_ZIVU_TEST_DATA) / "output" / "red.png", work() / "red.png");
  write_text(doc, "# Shared\n\n![s](secret.png) ![p](/etc/passwd) ![e](/proc/self/environ) ![r](red.png)\n");
  std::vector<std::string> leaks = {secret.substr(0, 30), orv::base64_encode(secret.substr(0, 30))};
  if (const std::string passwd = file_text("/etc/passwd"); passwd.size() >= 30) {
    leaks.push_back(passwd.substr(0, 30));
    leaks.push_back(orv::base64_encode(passwd.substr(0, 30)));
  }
  struct Case {
    int segment;
    std::string file;
  } cases[] = {{0, "shared.html"}, {1, "linked.html"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(app_folder());
    fs::remove_all(out());
    fs::create_directories(out());
    const fs::path destination = out() / c.file;
    portal().script({0, {"file://" + destination.string()}});
    Ran r = run("wait-for zivu-view-document\n"
                "key secondary-e\n"
                "wait-for zivu-export\n" +
                    fmt::format("click zivu-export-format>segment:{}\n", c.segment) +
                    "wait-parked\n"
                    "click zivu-export-go\n"
                    "wait-gone zivu-export\n" +
                    fmt::format("wait-text toast-viewport Exported {}\n", c.file) +
                    "wait-text toast-viewport Exported without these images: secret.png, /etc/passwd, /proc/self/environ.\n" +
                    dump_line("ended") + "quit\n",
                {"shared.md"});
    ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
    const std::string page = file_text(destination);
    ASSERT_TRUE(page.starts_with("<!doctype html>")) << page.substr(0, 200);
    for (const std::string& leak : leaks) EXPECT_EQ(page.find(leak), std::string::npos) << leak;
    // Each left-out picture keeps its words but not its address: the page names no refused file.
    EXPECT_NE(page.find("<img alt=\"s\"><img alt=\"p\"><img alt=\"e\">"), std::string::npos) << page;
    for (const char* name : {"secret.png", "/etc/passwd", "/proc/self/environ"})
      EXPECT_EQ(page.find(name), std::string::npos) << name << " in\n" << page;
    if (c.segment == 0) {
      EXPECT_NE(page.find("<img src=\"data:image/png;base64,"), std::string::npos) << "the real picture is embedded";
      EXPECT_EQ(exported().size(), 1u);
    } else {
      EXPECT_NE(page.find("<img src=\"linked_files/red.png\" alt=\"r\">"), std::string::npos) << page;
      std::vector<std::string> copied;
      for (const auto& e : fs::directory_iterator(out() / "linked_files")) copied.push_back(e.path().filename().string());
      EXPECT_EQ(copied, std::vector<std::string>{"red.png"});
    }
  }
}

// A document without a file starts the save panel in the documents folder the user's folder
// list names; where it names none that is there (a fresh install has no list at all), the panel
// starts in the home folder, as the desktop does.
TEST_F(ExportE2e, AnUntitledDocumentStartsInTheDocumentsFolderElseAtHome) {
  struct Case {
    std::string what;
    std::string folder_list;  // user-dirs.dirs
    fs::path start;
  };
  const fs::path home = root() / "home";
  const std::vector<Case> cases = {
      {"the folder is there", fmt::format("XDG_DOCUMENTS_DIR=\"{}\"\n", docs().string()), docs()},
      {"the folder is not there", fmt::format("XDG_DOCUMENTS_DIR=\"{}\"\n", (root() / "gone").string()), home},
      {"no folder list", "", home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(app_folder());
    fs::remove(root() / "config" / "user-dirs.dirs");
    if (!c.folder_list.empty()) write_text(root() / "config" / "user-dirs.dirs", c.folder_list);
    const fs::path destination = c.start / "untitled.txt";
    fs::remove(destination);
    portal().script({0, {"file://" + destination.string()}});
    const size_t calls_before = portal().calls().size();
    Ran r = run("action office::New\n"
                "wait-text office-tabs Untitled 1\n"
                "wait-parked\n" +
                    type_at_end("Nothing saved yet.") +
                    "key secondary-e\n"
                    "wait-for zivu-export\n"
                    "click zivu-export-format>segment:3\n"
                    "wait-parked\n"
                    "click zivu-export-go\n"
                    "wait-text toast-viewport Exported untitled.txt\n" +
                    dump_line("ended") + "quit\n",
                {});
    ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
    const auto calls = portal().calls();
    ASSERT_EQ(calls.size(), calls_before + 1);
    EXPECT_EQ(calls.back().current_name, "Untitled 1.txt");
    EXPECT_EQ(fs::weakly_canonical(calls.back().current_folder), fs::weakly_canonical(c.start));
    EXPECT_EQ(file_text(destination), "Nothing saved yet.\n");
  }
}

// The PDF as a reader sees it: mutool draws its pages and finds the document's text on them.
TEST_F(ExportE2e, TheExportedPdfDraws) {
  if (!on_path("mutool")) GTEST_SKIP() << "mutool is not installed";
  run_case({"a PDF", 2, "welcome.pdf", Ends::Exported, false, false, "%PDF-", "%%EOF", "Pdf"});
  if (HasFatalFailure()) return;
  const fs::path pdf = out() / "welcome.pdf";
  const fs::path pages = root() / "pages";
  fs::create_directories(pages);
  auto drawn = orv::Command("mutool").args({"draw", "-q", "-r", "60", "-o", (pages / "page-%d.png").string(), pdf.string()}).output();
  ASSERT_TRUE(drawn && drawn->status.success()) << (drawn ? drawn->err : drawn.error().text());
  ASSERT_TRUE(fs::exists(pages / "page-1.png"));
  EXPECT_GT(fs::file_size(pages / "page-1.png"), 1000u) << "an empty page";
  auto text = orv::Command("mutool").args({"draw", "-q", "-F", "txt", "-o", "-", pdf.string()}).output();
  ASSERT_TRUE(text && text->status.success());
  for (const char* words : {"Welcome to Orv Zivu", "What you can write", "Your work is safe"})
    EXPECT_NE(text->out.find(words), std::string::npos) << words << "\n" << text->out;
  // Every face it draws with travels in the file cut down to its glyphs, with its Unicode map.
  if (!on_path("pdffonts")) return;
  auto fonts = orv::Command("pdffonts").arg(pdf.string()).output();
  ASSERT_TRUE(fonts && fonts->status.success());
  std::istringstream rows(fonts->out);
  std::string row;
  int faces = 0;
  for (int n = 0; std::getline(rows, row); ++n) {
    if (n < 2 || row.empty()) continue;  // the heading and its rule
    ++faces;
    EXPECT_TRUE(std::regex_search(row, std::regex(R"(\syes\s+yes\s+yes\s)"))) << row;
  }
  EXPECT_GE(faces, 2) << fonts->out;
}

// A table, task boxes, a note, a formula and a diagram, drawn as the HTML export shows them.
TEST_F(ExportE2e, TheExportedPdfShowsWhatThePageShows) {
  if (!on_path("mutool")) GTEST_SKIP() << "mutool is not installed";
  run_case({"a PDF", 2, "look.pdf", Ends::Exported, false, false, "%PDF-", "%%EOF", "Pdf", testing::kLookDocument});
  if (HasFatalFailure()) return;
  EXPECT_NE(log().find("0 missing, 0 diagrams and 0 formulas as code"), std::string::npos) << "all of it drew\n" << log();
  testing::expect_pdf_shows_the_look_document(out() / "look.pdf", root());
}

// Struck, underlined and marked text drawn, and the Chinese in a face the file carries.
TEST_F(ExportE2e, TheExportedPdfDrawsTheFormatsInItsOwnFaces) {
  if (!on_path("mutool")) GTEST_SKIP() << "mutool is not installed";
  run_case({"a PDF", 2, "look.pdf", Ends::Exported, false, false, "%PDF-", "%%EOF", "Pdf", testing::kFormatsDocument});
  if (HasFatalFailure()) return;
  testing::expect_pdf_draws_the_formats(out() / "look.pdf", root());
}

// A table set out by its content: a narrow first column, padded cells, rules the full height of
// a wrapped row.
TEST_F(ExportE2e, TheExportedPdfSetsTheTableByItsContent) {
  if (!on_path("mutool")) GTEST_SKIP() << "mutool is not installed";
  run_case({"a PDF", 2, "table.pdf", Ends::Exported, false, false, "%PDF-", "%%EOF", "Pdf", testing::kTableDocument});
  if (HasFatalFailure()) return;
  testing::expect_pdf_sets_the_table_by_its_content(out() / "table.pdf", root());
}

}  // namespace
}  // namespace orv_zivu::e2e
