// A writer's everyday path through the real editor on a fresh home, one with no desktop folder
// list: a new or empty document takes typing at once, a block or format command typed right after
// the text lands in the file, an inserted table fills cell by cell, and Enter breaks a line, makes
// a paragraph, goes on with a list and ends a cell. Each run saves, and the file's bytes are the
// check. The same commands typed at an X server's real keyboard speed follow at the end.
#include "writer_run.hpp"
#include <orv/testing/x_display.hpp>

#include <nlohmann/json.hpp>

#include <ranges>

namespace orv_zivu::e2e {
namespace {

// The block drawn at `index`, opened where a press lands, then the caret at its line's end.
std::string open_block_at_end(std::size_t index) {
  return fmt::format(
      "wait-for zivu-view-document>block:{}\n"
      "click zivu-view-document>block:{}\n"
      "key end\n",
      index, index);
}

using WriterE2e = WriterRun;

TEST_F(WriterE2e, AnEmptyFileTakesTypingAtOnceAndKeepsItAcrossAReopen) {
  const std::string saved = saved_after("",
                                        "wait-for zivu-view-document\n"
                                        "wait-parked\n"
                                        "type A brand new note.\n"
                                        "wait-parked\n");
  EXPECT_EQ(saved, "A brand new note.");
  Ran again = run("wait-text zivu-document A brand new note.\nquit\n", {"notes.md"});
  EXPECT_TRUE(again.status.success()) << again.status.text() << "\n" << again.log;
}

// Saving a new document asks where through the save panel, which starts in the documents folder;
// the typing itself must land in the tab at once.
TEST_F(WriterE2e, ANewDocumentTakesTypingAtOnce) {
  write_text(work() / "notes.md", "# Notes\n");
  Ran r = run(
      "wait-for zivu-view-document\n"
      "wait-parked\n"
      "key secondary-n\n"
      "wait-text office-tabs Untitled 1\n"
      "wait-parked\n"
      "type A brand new note.\n"
      "wait-parked\n"
      "wait-text zivu-state Edited\n"
      // Written back, the typed block is drawn as the document's text.
      "key escape\n"
      "wait-text zivu-document A brand new note.\n"
      "quit\n",
      {"notes.md"});
  EXPECT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
}

struct CommandCase {
  const char* name;
  std::string_view text;  // the file before
  std::string command;    // the script's lines right after the typing
  std::string_view saved;
};

// One block of a document and the command given at once after " typed" at its end.
struct Typed {
  std::string_view block;
  std::string command;
};

// The blocks joined as paragraphs; each is opened and typed into from the last to the first, so
// that what a command adds after its block never moves the blocks still to come.
std::string typed_from_the_end(const std::vector<Typed>& blocks) {
  std::string script = "wait-for zivu-view-document>block:0\n";
  for (std::size_t i = blocks.size(); i-- > 0;)
    script += fmt::format("scroll-to zivu-view-document zivu-view-document>block:{}\n", i) + open_block_at_end(i) +
              "type  typed\n" + blocks[i].command + "wait-parked\n";
  return script;
}

std::string joined(const std::vector<Typed>& blocks) {
  std::string text;
  for (const Typed& b : blocks) text += std::string(text.empty() ? "" : "\n\n") + std::string(b.block);
  return text + "\n";
}

// Every command of the Paragraph and Format menus, by its key where it has one and else by the
// action its menu entry runs, right after a few words typed at the end of a block.
TEST_F(WriterE2e, EachCommandRightAfterTypingLandsInTheFile) {
  struct Group {
    const char* name;
    std::vector<Typed> blocks;
    std::string_view saved;
  };
  const Group groups[] = {
      {"the block keys",
       {{"Alpha one", "key secondary-1\n"},
        {"Alpha two", "key secondary-2\n"},
        {"Alpha three", "key secondary-3\n"},
        {"Alpha four", "key secondary-4\n"},
        {"Alpha five", "key secondary-5\n"},
        {"Alpha six", "key secondary-6\n"},
        {"## Title seven", "key secondary-0\n"},
        {"## Title eight", "key secondary-=\n"},
        {"## Title nine", "key secondary--\n"},
        {"Alpha ten", "key secondary-shift-q\n"},
        {"Alpha eleven", "key secondary-{\n"},
        {"Alpha twelve", "key secondary-}\n"},
        {"Alpha thirteen", "key secondary-shift-x\n"},
        {"Alpha fourteen", "key secondary-shift-m\n"},
        {"Alpha fifteen", "key secondary-shift-k\n"}},
       "# Alpha one typed\n\n## Alpha two typed\n\n### Alpha three typed\n\n#### Alpha four typed\n\n"
       "##### Alpha five typed\n\n###### Alpha six typed\n\nTitle seven typed\n\n# Title eight typed\n\n"
       "### Title nine typed\n\n> Alpha ten typed\n\n1. Alpha eleven typed\n\n- Alpha twelve typed\n\n"
       "- [ ] Alpha thirteen typed\n\nAlpha fourteen typed\n\n$$\n\n$$\n\nAlpha fifteen typed\n\n```\n\n```\n"},
      {"the menu's inserts",
       {{"Beta one", "action zivu::FrontMatter\n"},
        {"Beta two", "action zivu::Rule\n"},
        {"Beta three", "action zivu::Toc\n"},
        {"Beta four", "action zivu::Footnote\n"},
        {"Beta five", "action zivu::LinkReference\n"},
        {"Beta six", "action zivu::ParagraphBefore\n"},
        {"Beta seven", "action zivu::ParagraphAfter\n"}},
       "---\n\n---\n\nBeta one typed\n\nBeta two typed\n\n---\n\n\n\nBeta three typed\n\n[toc]\n\n"
       "Beta four typed\n\n[^1]: \n\nBeta five typed\n\n[]: \n\n\n\nBeta six typed\n\nBeta seven typed\n\n\n"},
      {"the formats over the typed line",
       {{"Gamma one", "key shift-home\nkey secondary-b\n"},
        {"Gamma two", "key shift-home\nkey secondary-i\n"},
        {"Gamma three", "key shift-home\nkey secondary-u\n"},
        {"Gamma four", "key shift-home\nkey secondary-~\n"},
        {"Gamma five", "key shift-home\nkey alt-%\n"},
        {"Gamma six", "key shift-home\nkey secondary-k\n"},
        // A picture without its address yet is drawn as one that does not load.
        {"Gamma seven", "key shift-home\nkey secondary-shift-i\n"},
        {"**Gamma** eight", "key shift-home\nkey secondary-\\\n"}},
       "**Gamma one typed**\n\n*Gamma two typed*\n\n<u>Gamma three typed</u>\n\n`Gamma four typed`\n\n"
       "~~Gamma five typed~~\n\n[Gamma six typed]()\n\n![Gamma seven typed]()\n\nGamma eight typed\n"},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(saved_after(joined(g.blocks), typed_from_the_end(g.blocks)), g.saved);
  }
}

TEST_F(WriterE2e, AnInsertedTableFillsCellByCell) {
  const std::string saved = saved_after("Notes\n", open_block_at_end(0) +
                                                       "key secondary-t\n"
                                                       "type Name\n"
                                                       "key tab\n"
                                                       "type Kind\n"
                                                       "key tab\n"
                                                       "type Size\n"
                                                       "key tab\n"
                                                       "type pen\n"
                                                       "key escape\n"
                                                       "wait-parked\n");
  EXPECT_EQ(saved,
            "Notes\n\n"
            "| Name     | Kind     | Size     |\n"
            "| ---- | ---- | ---- |\n"
            "| pen     |      |      |\n"
            "|      |      |      |\n\n");
}

// Enter as the open block takes it: a line break, a blank line that makes a paragraph when the
// block is written back, a list item that goes on, and a cell written back.
TEST_F(WriterE2e, EnterBreaksALineMakesAParagraphGoesOnWithAListAndEndsACell) {
  const CommandCase cases[] = {
      {"once in a paragraph", "First words\n\nAfter.\n", "key enter\ntype next line\n", "First words\nnext line\n\nAfter.\n"},
      {"twice in a paragraph", "First words\n\nAfter.\n", "key enter\nkey enter\ntype A new one.\nkey escape\n",
       "First words\n\nA new one.\n\nAfter.\n"},
      {"once in a list", "- one\n- two\n", "key enter\ntype three\n", "- one\n- two\n- three\n"},
      {"twice in a list", "- one\n- two\n", "key enter\nkey enter\ntype after\n", "- one\n- two\n\nafter\n"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(saved_after(c.text, open_block_at_end(0) + "key end\n" + c.command + "wait-parked\n"), c.saved);
  }
  // In a cell Enter writes the cell back; what is typed after it goes nowhere near the table.
  EXPECT_EQ(saved_after("| a | b |\n| - | - |\n| 1 | 2 |\n",
                        "wait-for zivu-view-document>cell-0-1-0\n"
                        "click zivu-view-document>cell-0-1-0\n"
                        "key end\n"
                        "type 0\n"
                        "key enter\n"
                        "type x\n"
                        "wait-parked\n"),
            "| a | b |\n| - | - |\n| 10 | 2 |\n");
}

struct KeyedCase {
  const char* name;
  const char* keys;     // xdotool's names, pressed at once after the typing
  const char* command;  // the command's name as the document logs it when its edit goes in
  std::string_view saved;
};

// The keys of an X server come as fast as a person types them, frames or not: a command right
// after the text is never refused for what the program itself still had to do.
TEST_F(WriterE2e, CommandsTypedAtTheKeyboardRightAfterTextAreTaken) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool"})
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  const orv::testing::XDisplay xvfb("1280x800x24");
  ASSERT_TRUE(xvfb.error().empty()) << xvfb.error();
  const std::string display = xvfb.name();
  HeldChildren held;
  auto x_tool = [&](std::vector<std::string> args) { return xvfb.tool(std::move(args)); };
  ASSERT_TRUE(start_window_manager(display, held));

  const KeyedCase cases[] = {
      {"heading 2", "ctrl+2", "block Heading(2)", "## Some words typed\n"},
      {"bullet list", "ctrl+braceright", "block BulletList", "- Some words typed\n"},
      {"strong over the line", "shift+Home ctrl+b", "format Strong", "**Some words typed**\n"},
  };
  const fs::path file = work() / "notes.md";
  int run_number = 0;
  for (const KeyedCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(app_folder());
    write_text(file, "Some words\n");
    const fs::path cue = root() / fmt::format("ready-{}.json", ++run_number);
    auto editor = program("wait-for zivu-view-document>block:0\nwait-parked\ndump " + cue.string() + "\n", {"notes.md"}, display)
                      .stdout_to(orv::Stdio::Null)
                      .stderr_to(orv::Stdio::Null)
                      .spawn();
    ASSERT_TRUE(editor.has_value()) << editor.error().text();
    held.push_back(std::move(*editor));
    std::string id;
    ASSERT_TRUE(wait_until([&] {
      if (!fs::exists(cue)) return false;
      id = x_tool({"xdotool", "search", "--onlyvisible", "--name", "^OrvZivu$"});
      while (!id.empty() && id.back() == '\n') id.pop_back();
      return !id.empty() && x_tool({"xdotool", "getactivewindow"}).starts_with(id);
    })) << log();
    // The first block's centre, in the window's pixels.
    const auto dumped = nlohmann::json::parse(file_text(cue), nullptr, false);
    ASSERT_FALSE(dumped.is_discarded()) << file_text(cue);
    std::optional<std::pair<int, int>> centre;
    for (const auto& e : dumped["elements"])
      if (e["id"] == "block:0" && e["path"].get<std::string>().find("zivu-view-document") != std::string::npos) {
        const auto& b = e["bounds"];
        const double scale = dumped["scale"].get<double>();
        centre = {static_cast<int>((b[0].get<double>() + b[2].get<double>() / 2) * scale),
                  static_cast<int>((b[1].get<double>() + b[3].get<double>() / 2) * scale)};
      }
    ASSERT_TRUE(centre.has_value()) << file_text(cue);
    // A press, the words and the command's keys, one right after the other; xdotool's "type"
    // takes the rest of its line as text, so each step is a call of its own.
    std::vector<std::string> command_keys = {"key"};
    for (auto k : std::string_view(c.keys) | std::views::split(' ')) command_keys.emplace_back(k.begin(), k.end());
    const std::vector<std::vector<std::string>> steps = {
        {"mousemove", "--window", id, std::to_string(centre->first), std::to_string(centre->second), "click", "1", "key", "End"},
        {"type", "--delay", "12", " typed"},
        command_keys};
    for (const auto& step : steps) {
      auto pressed = orv::Command("xdotool").args(step).env("DISPLAY", display).status();
      ASSERT_TRUE(pressed && pressed->success());
    }
    // The command's edit, or its refusal, is in the log before the save is asked for.
    ASSERT_TRUE(wait_until([&] {
      const std::string l = log();
      return l.find(" refused: ") != std::string::npos ||
             l.find(fmt::format("markdown document: {}\n", c.command)) != std::string::npos;
    })) << log();
    (void)orv::Command("xdotool").args({"key", "ctrl+s"}).env("DISPLAY", display).status();
    EXPECT_TRUE(wait_until([&] { return file_text(file) == c.saved || log().find(" refused: ") != std::string::npos; }));
    EXPECT_EQ(file_text(file), c.saved) << log();
    EXPECT_EQ(log().find(" refused: "), std::string::npos) << log();
    (void)held.back().kill();
    (void)held.back().wait();
    held.pop_back();
  }
}

}  // namespace
}  // namespace orv_zivu::e2e
