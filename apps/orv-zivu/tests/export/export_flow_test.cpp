// The export panel and the export flow over a small desk: the panel's state, the save panel's
// start and suggested name, each answer of the save panel, the files each format writes through
// the real writers and worker, an existing file replaced only whole, a worker killed mid-way, and
// the notices of what an export left out.
#include "export_fixture.hpp"
#include "worker_wrappers.hpp"

#include <sys/stat.h>

#include <cctype>

namespace orv_zivu::export_test {
namespace {

using orv_gui::PanelAnswer;
using Tone = orv_ui::shell::ToastTone;

const fs::path kWelcome = fs::path(ORV_ZIVU_TEST_DATA) / ".." / ".." / ".." / ".." / "examples" / "welcome.md";

// Only the last ending is replaced, so a.b.markdown becomes a.b.pdf, and a title without one gains
// it. A leading dot counts as the start of an ending here, unlike in std::filesystem: .hidden has
// nothing before it and becomes .html.
TEST(ExportFormats, SuggestedFilesAndTheControlsRows) {
  struct Case {
    std::string title;
    ExportFormat format;
    std::string suggested;
  };
  const std::vector<Case> cases = {
      {"notes.md", ExportFormat::Page, "notes.html"},
      {"notes.md", ExportFormat::Linked, "notes.html"},
      {"notes.md", ExportFormat::Pdf, "notes.pdf"},
      {"notes.md", ExportFormat::Text, "notes.txt"},
      {"README", ExportFormat::Text, "README.txt"},
      {"a.b.markdown", ExportFormat::Pdf, "a.b.pdf"},
      {".hidden", ExportFormat::Page, ".html"},
  };
  for (const auto& c : cases) EXPECT_EQ(exporting::suggested_export_name(c.title, c.format), c.suggested) << c.title;
  // Each row of the format control is the writer's format of the same name, both ways.
  for (const auto& row : menus::export_formats()) {
    const ExportFormat format = exporting::format_of_row(row);
    std::string name(output::export_format_name(format));
    // The cast matters because std::tolower is undefined for a negative char.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(name, row.value);
    // Compares addresses, not contents: format_row must hand back the very row of the table that
    // export_formats walks, so a copy of the row would fail here.
    EXPECT_EQ(&exporting::format_row(format), &row) << row.value;
  }
}

class ExportPanelState : public ExportWindow {};

// A refused command is a Warning, while an export that was tried and failed is a Danger notice, as
// the save panel tests check.
TEST_F(ExportPanelState, WithoutATabTheCommandIsRefused) {
  update([](ExportDesk& d, orv_gui::Context<ExportDesk>& c) { exporting::open_export_panel(d, c); });
  EXPECT_FALSE(state().export_panel);
  EXPECT_EQ(toasts(), std::vector<std::string>{"No open document"});
  EXPECT_EQ(tones(), std::vector<Tone>{Tone::Warning});
}

TEST_F(ExportPanelState, OpensOnTheCurrentTabWithTheFirstFormatEveryTime) {
  const auto first = open_tab("a.md", "a");
  const auto second = open_tab("b.md", "b");
  update([](ExportDesk& d, orv_gui::Context<ExportDesk>& c) { exporting::open_export_panel(d, c); });
  ASSERT_TRUE(state().export_panel);
  // The tab opened last is the current one, so the panel holds the second view until another tab
  // gets the focus.
  EXPECT_EQ(state().export_panel->view.entity_id(), view_of(second).entity_id());
  // What the format control reports, one choice after another: only its own values count.
  struct Case {
    std::string value;
    ExportFormat after;
  };
  // The rows run on one open panel and build on each other. After "pdf", the values "PDF", "html"
  // and "" are not the control's own, so the format stays Pdf; "text" then moves it. The last row
  // leaves a format other than Page, which the reopening below needs to show a reset.
  const std::vector<Case> choices = {
      {"pdf", ExportFormat::Pdf}, {"PDF", ExportFormat::Pdf},   {"html", ExportFormat::Pdf},
      {"", ExportFormat::Pdf},    {"text", ExportFormat::Text}, {"linked", ExportFormat::Linked},
      {"pdf", ExportFormat::Pdf},
  };
  for (const auto& c : choices) {
    update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& cx) { exporting::on_export_format_choice(d, c.value, cx); });
    ASSERT_TRUE(state().export_panel) << c.value;
    EXPECT_EQ(state().export_panel->format, c.after) << c.value;
  }

  // The panel is still open on the second tab with Pdf chosen. Opening it again must replace both
  // the view and the format, not keep the old state.
  update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) {
    d.office.focus_tab(first);
    exporting::open_export_panel(d, c);
  });
  EXPECT_EQ(state().export_panel->view.entity_id(), view_of(first).entity_id());
  EXPECT_EQ(state().export_panel->format, ExportFormat::Page);

  // A choice while the panel is closed opens nothing.
  update([](ExportDesk& d, orv_gui::Context<ExportDesk>& c) {
    exporting::dismiss_export_panel(d, c);
    exporting::on_export_format_choice(d, "text", c);
  });
  EXPECT_FALSE(state().export_panel);
  EXPECT_TRUE(toasts().empty());
  // Choosing formats and reopening the panel never asks the desktop for a destination; only the
  // export button does that.
  EXPECT_TRUE(desktop->panels().empty());
}

class ExportSavePanel : public ExportWindow {};

TEST_F(ExportSavePanel, StartsBesideTheFileOrInTheDocumentsFolder) {
  const fs::path file = write("docs/notes.md", "# Notes\n");
  const auto saved = open_tab("notes.md", "# Notes\n", file);
  update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) {
    exporting::open_export_panel(d, c);
    // Format 3 is Text, which is why the first save panel suggests notes.txt.
    exporting::choose_export_format(d, 3, c);
  });
  press_export(PanelAnswer::cancelled());
  // The button closed the panel, so it opens again at once.
  EXPECT_FALSE(state().export_panel);
  // This tab has no file of its own, so its save panel falls back to the documents folder that the
  // fixture's user-dirs.dirs names. The format is not chosen again: the reopened panel is back at
  // Page, hence untitled.html and not untitled.txt.
  open_tab("untitled.md", "");
  update([](ExportDesk& d, orv_gui::Context<ExportDesk>& c) { exporting::open_export_panel(d, c); });
  press_export(PanelAnswer::cancelled());

  const auto panels = desktop->panels();
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_TRUE(panels[0].save);
  EXPECT_EQ(panels[0].save_options.directory, (folder / "docs").string());
  EXPECT_EQ(panels[0].save_options.suggested_name, "notes.txt");
  EXPECT_EQ(panels[1].save_options.directory, (folder / "home" / "Documents").string());
  EXPECT_EQ(panels[1].save_options.suggested_name, "untitled.html");
  // A cancelled save panel leaves one log line and no toast, since the user ended the export on
  // purpose.
  EXPECT_EQ(logged("zivu: the export panel was cancelled"), 2u);
  EXPECT_TRUE(toasts().empty());
  (void)saved;
}

// Where the folder list names no documents folder that is there, the panel starts at home, as
// the desktop's rule has it; only a home that is not there leaves no start and no panel.
TEST_F(ExportSavePanel, WithoutADocumentsFolderThePanelStartsAtHome) {
  // An empty dirs means that no list file is written at all. The "$HOME/" row names the home
  // folder itself as the documents folder, and "$HOME/Gone" names a folder that nothing creates.
  struct Case {
    std::string name, dirs;
    bool home_there;
  };
  const std::vector<Case> cases = {
      {"no list", "", true},
      {"turned off", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", true},
      {"not there", "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n", true},
      {"no home", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The list from the fixture or from the round before has to go first, or a row with empty dirs
    // would still find it.
    fs::remove(folder / "config" / "user-dirs.dirs");
    if (!c.dirs.empty()) std::ofstream(folder / "config" / "user-dirs.dirs") << c.dirs;
    home.reset();
    // The folder no-home is never created, so HOME is set but leads nowhere.
    home.emplace("HOME", (folder / (c.home_there ? "home" : "no-home")).string());
    // Panels and toasts pile up over the rounds, so each round compares with the counts taken at
    // its start.
    const size_t panels = desktop->panels().size();
    const size_t shown = toasts().size();
    const auto id = open_tab("untitled.md", "");
    update([](ExportDesk& d, orv_gui::Context<ExportDesk>& c) { exporting::open_export_panel(d, c); });
    press_export(PanelAnswer::cancelled());
    if (c.home_there) {
      ASSERT_EQ(desktop->panels().size(), panels + 1);
      EXPECT_EQ(desktop->panels().back().save_options.directory, (folder / "home").string());
      EXPECT_EQ(toasts().size(), shown);
    } else {
      // Without a start folder the flow must stop before the save panel, so the count of panels
      // stays and a single Danger toast gives the reason.
      EXPECT_EQ(desktop->panels().size(), panels);
      ASSERT_EQ(toasts().size(), shown + 1);
      EXPECT_EQ(toasts().back(), "The export failed: no documents folder");
      EXPECT_EQ(tones().back(), Tone::Danger);
    }
    // Each round opens a tab of its own; removing it keeps the next round from starting with
    // leftovers.
    update([&](ExportDesk& d, orv_gui::Context<ExportDesk>&) { d.office.remove_tab(id); });
  }
}

// Every answer here ends in exactly one Danger toast. A destination is refused when it is the file
// of any open tab, not just of the tab being exported, and a folder that is not there is named in
// the notice with the system's reason.
TEST_F(ExportSavePanel, EachAnswerEndsInItsOwnWay) {
  const fs::path mine = write("docs/mine.md", "mine\n");
  const fs::path other = write("docs/other.md", "other\n");
  struct Case {
    std::string name;
    // A function, so each round builds a fresh answer that press_export can move away.
    std::function<PanelAnswer()> answer;
    std::string notice;  // empty: none
  };
  const std::vector<Case> cases = {
      {"failed", [] { return PanelAnswer::failed("the portal is not there"); }, "The export failed: the portal is not there"},
      {"own file", [&] { return PanelAnswer::with_paths({mine.string()}); }, "The export failed: an open document is there"},
      {"own file by another path",
       [&] { return PanelAnswer::with_paths({(folder / "docs" / "." / "mine.md").string()}); },
       "The export failed: an open document is there"},
      {"another tab's file", [&] { return PanelAnswer::with_paths({other.string()}); },
       "The export failed: an open document is there"},
      {"folder that is not there", [&] { return PanelAnswer::with_paths({(folder / "nowhere" / "x.html").string()}); },
       "The export failed: " + (folder / "nowhere").string() + ": no such file or directory"},
  };
  open_tab("other.md", "other\n", other);
  // Opened last, so mine.md is the tab being exported and other.md is merely open beside it.
  const auto id = open_tab("mine.md", "mine\n", mine);
  for (const auto& c : cases) {
    update([](ExportDesk& d, orv_gui::Context<ExportDesk>& c) { exporting::open_export_panel(d, c); });
    press_export(c.answer());
    ASSERT_FALSE(toasts().empty()) << c.name;
    EXPECT_EQ(toasts().back(), c.notice) << c.name;
    EXPECT_EQ(tones().back(), Tone::Danger) << c.name;
  }
  EXPECT_EQ(slurp(mine), "mine\n");
  EXPECT_EQ(slurp(other), "other\n");
  // One toast for each case: no refusal may show a second notice.
  EXPECT_EQ(toasts().size(), cases.size());
  (void)id;
}

// The destination could be written, so the missing tab is the only reason for nothing to appear.
// The flow has to look the tab up again when the answer comes, since the tab may be gone by then,
// and it ends with neither a file nor a toast.
TEST_F(ExportSavePanel, ATabClosedWhileThePanelIsOpenEndsTheFlowQuietly) {
  const auto id = open_tab("notes.md", "# Notes\n");
  const fs::path out = folder / "out.html";
  update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) {
    exporting::open_export_panel(d, c);
    exporting::export_folder(d, c);
    // The panel is on screen now; the tab goes before the user answers.
    d.office.remove_tab(id);
  });
  cx.drain_until_idle();
  // Hands the answer to the flow directly. The button has already closed the panel, so the view
  // passed is an empty entity, which belongs to no tab.
  update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) {
    exporting::export_panel_answer(d, PanelAnswer::with_paths({out.string()}), d.export_panel ? d.export_panel->view : orv_gui::AnyEntity(),
                                   ExportFormat::Page, c);
  });
  cx.drain_until_idle();
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(toasts().empty());
}

class ExportFiles : public ExportWindow {
 protected:
  std::string welcome() { return slurp(kWelcome); }
};

TEST_F(ExportFiles, TheWelcomeDocumentInEveryFormat) {
  // An example that cannot be found reads as empty; stopping here names the path instead of
  // failing later in each format.
  ASSERT_FALSE(welcome().empty()) << kWelcome;
  const fs::path doc = write("docs/welcome.md", welcome());
  // Revision 12 differs from the fixture's default of 7, so the log lines show that the revision
  // comes from the tab's own source.
  const auto id = open_tab("welcome.md", welcome(), doc, 12);
  struct Case {
    ExportFormat format;
    // The file must begin with starts and contain holds further in. For the PDF these are its
    // header and its end marker, so a file cut short would not pass.
    std::string file, starts, holds, log;
  };
  const std::vector<Case> cases = {
      {ExportFormat::Page, "welcome.html", "<!doctype html>", "<h1", "zivu: exported Page, revision 12"},
      {ExportFormat::Linked, "linked.html", "<!doctype html>", "Welcome to Orv Zivu", "zivu: exported Linked, revision 12"},
      {ExportFormat::Text, "welcome.txt", "Welcome to Orv Zivu", "What you can write", "zivu: exported Text, revision 12"},
      {ExportFormat::Pdf, "welcome.pdf", "%PDF-", "%%EOF", "zivu: exported Pdf, revision 12"},
  };
  for (const auto& c : cases) {
    const fs::path out = folder / "out" / c.file;
    fs::create_directories(out.parent_path());
    export_tab(id, c.format, out);
    ASSERT_TRUE(settle_until([&] { return logged(c.log) == 1; })) << c.file;
    // The log line may come before the notice, so what is still waiting runs before the toasts are
    // read.
    cx.drain_until_idle();
    const std::string bytes = slurp(out);
    EXPECT_TRUE(bytes.starts_with(c.starts)) << c.file;
    EXPECT_NE(bytes.find(c.holds), std::string::npos) << c.file;
    ASSERT_FALSE(toasts().empty());
    // As the last toast, this also shows that no notice of left-out parts had followed it.
    EXPECT_EQ(toasts().back(), "Exported " + c.file);
    EXPECT_EQ(tones().back(), Tone::Success);
  }
  // The PDF's work folder went with the export; the document itself was not touched.
  EXPECT_FALSE(fs::exists(folder / "work" / fmt::format("tab-{}", id)) &&
               !fs::is_empty(folder / "work" / fmt::format("tab-{}", id)));
  EXPECT_EQ(slurp(doc), welcome());
  EXPECT_EQ(logged("orv-zivu: Exported welcome.pdf"), 1u);
}

// Each round gives the old file a second name by hard link. A write in place would change the
// bytes under both names; a new file moved over the old one leaves kept with the old bytes and
// gives out another inode.
TEST_F(ExportFiles, AnExistingFileIsReplacedOnlyWhole) {
  const auto id = open_tab("welcome.md", welcome());
  // Linked would also be named old.html, so adding it would make the hard link collide with the
  // one from the Page round.
  for (ExportFormat format : {ExportFormat::Page, ExportFormat::Text, ExportFormat::Pdf}) {
    const std::string name = exporting::suggested_export_name("old", format);
    const fs::path out = write("out/" + name, "the old bytes\n");
    // A second name for the old file: a write in place would change what it reads.
    const fs::path kept = folder / "out" / ("kept-" + name);
    fs::create_hard_link(out, kept);
    const size_t before = logged("zivu: exported ");
    export_tab(id, format, out);
    ASSERT_TRUE(settle_until([&] { return logged("zivu: exported ") == before + 1; })) << name;
    EXPECT_EQ(slurp(kept), "the old bytes\n") << name;
    EXPECT_NE(slurp(out), "the old bytes\n") << name;
    struct stat a {}, b {};
    ASSERT_EQ(::stat(out.c_str(), &a), 0);
    ASSERT_EQ(::stat(kept.c_str(), &b), 0);
    EXPECT_NE(a.st_ino, b.st_ino) << name;
  }
  // Only the exports and their second names are in the folder: no temporary stayed.
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(folder / "out")) entries += e.is_regular_file();
  // Three formats with two names each make six; a temporary file left beside them would raise the
  // count.
  EXPECT_EQ(entries, 6u);
}

TEST_F(ExportFiles, AWorkerKilledMidWayFailsAndLeavesNoPartialFile) {
  const fs::path dir = folder / "bin";
  fs::create_directories(dir);
  ScopedEnv killed("ORV_PDF_WORKER", killed_worker(dir).string());
  const auto id = open_tab("welcome.md", welcome());
  struct Case {
    std::string name;
    std::optional<std::string> before;  // what the destination held, none when absent
  };
  const std::vector<Case> cases = {{"new file", std::nullopt}, {"existing file", "the old bytes\n"}};
  for (const auto& c : cases) {
    // Every round starts with an empty out folder, so the count of entries at its end belongs to
    // that round alone.
    fs::remove_all(folder / "out");
    const fs::path out = folder / "out" / "welcome.pdf";
    fs::create_directories(out.parent_path());
    if (c.before) write("out/welcome.pdf", *c.before);
    const size_t shown = toasts().size();
    export_tab(id, ExportFormat::Pdf, out);
    // A failed export writes no "exported" line, so the wait is for the one new toast.
    ASSERT_TRUE(settle_until([&] { return toasts().size() == shown + 1; })) << c.name;
    EXPECT_TRUE(toasts().back().starts_with("The export failed: ")) << toasts().back();
    EXPECT_EQ(tones().back(), Tone::Danger);
    EXPECT_EQ(fs::exists(out), c.before.has_value()) << c.name;
    if (c.before) {
      EXPECT_EQ(slurp(out), *c.before) << c.name;
    }
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder / "out")) ++entries;
    // Only the old file may be there: one entry when it existed before, none when it did not. A
    // half-written PDF or a temporary would be one too many.
    EXPECT_EQ(entries, c.before ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(logged("zivu: exported Pdf"), 0u);
  // Nothing of the page stays in the tab's work folder either.
  const fs::path work = folder / "work" / fmt::format("tab-{}", id);
  // Both endings are fine: the work folder may never have been made, or it is there with nothing
  // in it.
  EXPECT_TRUE(!fs::exists(work) || fs::is_empty(work));
}

TEST_F(ExportFiles, WhatWasLeftOutFollowsTheDoneNotice) {
  // The file on disk is empty because the export takes the text from the tab; the file only gives
  // the images a folder to be looked for in, and neither image is there.
  const fs::path doc = write("docs/pics.md", "");
  const auto id = open_tab("pics.md", "# Pictures\n\n![one](a.png) and ![two](b.png)\n", doc);
  const fs::path out = folder / "pics.html";
  export_tab(id, ExportFormat::Page, out);
  // The export shows two toasts, so waiting for the first would read the list too early.
  ASSERT_TRUE(settle_until([&] { return toasts().size() == 2; }));
  EXPECT_EQ(toasts(), (std::vector<std::string>{"Exported pics.html", "Exported without these images: a.png, b.png."}));
  EXPECT_EQ(tones(), (std::vector<Tone>{Tone::Success, Tone::Warning}));
  // The image notice is shown but not logged, unlike the notice of a finished export.
  EXPECT_EQ(logged("orv-zivu: Exported without these images"), 0u);
}

TEST_F(ExportFiles, EveryReportListHasItsJoinerAndOnlyDiagramsAreLogged) {
  output::HtmlOutput notes;
  notes.missing = {"a.png", "b.png"};
  notes.diagrams = {4, 12};
  notes.formulas = {{3, "unknown command \\foo"}, {9, "missing }"}};
  const auto report = exporting::report_lines(notes, cx.app());
  const std::vector<exporting::ReportLine> want = {
      {"Exported without these images: a.png, b.png.", false},
      {"Diagrams that did not draw stay as code, at lines 4, 12.", true},
      {"Formulas that did not render stay as code: line 3, unknown command \\foo; line 9, missing }.", false},
  };
  EXPECT_EQ(report, want);
  EXPECT_TRUE(exporting::report_lines(output::HtmlOutput{}, cx.app()).empty());
  EXPECT_FALSE(exporting::report_notices(output::HtmlOutput{}));

  output::HtmlOutput one;
  one.formulas = {{5, "bad"}};
  // The first report has all three lists and gives three toasts, the second has one formula and
  // gives one, which makes four. Only the diagram line reaches the log, although formulas were
  // shown twice.
  update([&](ExportDesk& d, orv_gui::Context<ExportDesk>& c) {
    exporting::export_report_notice(d.office, notes, c);
    exporting::export_report_notice(d.office, one, c);
  });
  EXPECT_EQ(toasts().size(), 4u);
  EXPECT_EQ(toasts().back(), "Formulas that did not render stay as code: line 5, bad.");
  EXPECT_EQ(logged("orv-zivu: Diagrams that did not draw"), 1u);
  EXPECT_EQ(logged("orv-zivu: Formulas"), 0u);
}

}  // namespace
}  // namespace orv_zivu::export_test
