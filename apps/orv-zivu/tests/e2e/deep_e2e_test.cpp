// Documents nested thousands of levels deep, long paragraphs (a megabyte of Latin, 100 KB of
// Hebrew, a word of 256 KB) and tables of fifty thousand rows or a thousand columns open, draw,
// take typed text and save it: the view nests them as deep as its bound, shows the rest as its
// source text and says so once, builds only the table rows and columns in view, and the saved
// bytes are the file's own and the typed ones.
#include "editor_run.hpp"

#include <orv_gui/scene/paint.hpp>

#include <nlohmann/json.hpp>

namespace orv_zivu::e2e {
namespace {

std::string deep_repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::size_t notices_in(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class DeepE2e : public EditorRun {};

// The screenshot the script took is of the whole window, at the dump's scale.
void expect_shot_of_whole_window(const fs::path& shot, const nlohmann::json& frame) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto png = orv_gui::read_png(shot.string());
  ASSERT_TRUE(png.has_value()) << png.error().text();
  EXPECT_EQ(png->width, static_cast<uint32_t>(frame["viewport"][0].get<float>() * frame["scale"].get<float>()));
}

TEST_F(DeepE2e, FiveThousandLevelsOpenDrawAndSaveTheirBytes) {
  struct Case {
    std::string name;
    std::string text;
    std::string shown_tail;  // how the source text shown past the bound ends
  };
  const Case cases[] = {
      {"list.md", deep_repeat("- ", 5000) + "x\n", "- - x"},
      {"quote.md", deep_repeat(">", 5000) + " x\n", ">>> x"},
      {"mixed.md", deep_repeat("> - ", 2500) + "x\n", "> - > - x"},
  };
  constexpr std::string_view kNotice = "This document nests more than 20 levels deep";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(app_folder());
    const fs::path file = work() / c.name;
    write_text(file, c.text);
    const fs::path shot = root() / "deep.png";
    const fs::path dump = root() / "deep.json";
    const std::string script = fmt::format("wait-for zivu-view-document\n"
                                           "wait-text toast-viewport {}\n"
                                           "wait-parked\n"
                                           "shot {}\n"
                                           "dump {}\n",
                                           kNotice, shot.string(), dump.string()) +
                               type_at_end("End.") +
                               "action zivu::VisualMode\n"
                               "wait-parked\n"
                               "key secondary-s\n"
                               "wait-parked\n"
                               "wait-text zivu-state Saved\n"
                               "quit\n";
    Ran r = run(script, {c.name});
    ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log.substr(0, 20000);
    EXPECT_EQ(file_text(file), c.text + "End.");
    // One notice, however often the text was read again while typing.
    EXPECT_EQ(notices_in(r.log, std::string("orv-zivu: ") + std::string(kNotice)), 1u) << r.log.substr(0, 20000);

    const auto frame = nlohmann::json::parse(file_text(dump));
    bool shown = false;
    for (const auto& e : frame["elements"]) {
      if (e["id"] != "render:0" || !e["text"].is_string()) continue;
      const std::string text = e["text"];
      shown = text.ends_with(c.shown_tail) && e["bounds"][2].get<float>() > 0 && e["bounds"][3].get<float>() > 0;
    }
    EXPECT_TRUE(shown) << "the first block draws with its deepest part as source text";
    expect_shot_of_whole_window(shot, frame);
  }
}

// Fifty thousand levels: the source text shown past the bound is one paragraph of 100 KB.
TEST_F(DeepE2e, FiftyThousandLevelsOpenDrawAndSaveTheirBytes) {
  const fs::path file = work() / "list.md";
  const std::string text = deep_repeat("- ", 50000) + "x\n";
  write_text(file, text);
  const fs::path dump = root() / "deep.json";
  const std::string script = fmt::format("wait-for zivu-view-document\n"
                                         "wait-text toast-viewport This document nests more than 20 levels deep\n"
                                         "wait-parked 60\n"
                                         "dump {}\n",
                                         dump.string()) +
                             type_at_end("End.") +
                             "action zivu::VisualMode\n"
                             "wait-parked 60\n"
                             "key secondary-s\n"
                             "wait-parked 60\n"
                             "wait-text zivu-state Saved\n"
                             "quit\n";
  Ran r = run(script, {"list.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log.substr(0, 20000);
  EXPECT_EQ(file_text(file), text + "End.");
  const auto frame = nlohmann::json::parse(file_text(dump));
  bool shown = false;
  for (const auto& e : frame["elements"]) {
    if (e["id"] != "render:0" || !e["text"].is_string()) continue;
    const std::string drawn = e["text"];
    shown = drawn.ends_with("- - x") && e["bounds"][2].get<float>() > 0 && e["bounds"][3].get<float>() > 0;
  }
  EXPECT_TRUE(shown) << "the list draws with its deepest part as source text";
}

// One long paragraph opens in the visual mode, draws its first lines, takes text typed at its end
// in the visual mode and saves exactly the old bytes and the new ones: a megabyte of Latin with
// marks, 100 KB of Hebrew with Latin words, which the bidi rules lay out right to left, and one
// word of 256 KB.
TEST_F(DeepE2e, ALongParagraphOpensDrawsAndTakesTypedText) {
  struct Case {
    std::string name;
    std::string phrase;
    std::size_t bytes;
    std::string shown_head;  // how the drawn text starts, without its marks
  };
  const Case cases[] = {
      {"paragraph.md", "Words of one long paragraph with *emphasis*, `code`, a [link](#there) and (brackets [inside]). ",
       1u << 20, "Words of one long paragraph with emphasis, code, a link and"},
      {"hebrew.md", "שלום עולם, זהו משפט ארוך בעברית עם המילה world באמצע. ", 100u << 10,
       "שלום עולם, זהו משפט ארוך בעברית עם המילה world באמצע."},
      // One long word, as a pasted data address is: no space to break or cut it at.
      {"word.md", "abcdefghij", 256u << 10, "abcdefghijabcdefghij"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string paragraph;
    while (paragraph.size() < c.bytes) paragraph += c.phrase;
    paragraph += "Last words.";
    const fs::path file = work() / c.name;
    write_text(file, paragraph + "\n");
    const fs::path dump = root() / "paragraph.json";
    const fs::path shot = root() / "paragraph.png";
    const std::string script = fmt::format("wait-for zivu-view-document\n"
                                           "wait-for zivu-view-document>render:0\n"
                                           "wait-parked 60\n"
                                           "shot {}\n"
                                           "dump {}\n"
                                           "key secondary-end\n"
                                           "wait-for open-block\n"
                                           "type  More.\n"
                                           "wait-parked 60\n"
                                           "key escape\n"
                                           "wait-parked 60\n"
                                           "key secondary-s\n"
                                           "wait-parked 60\n"
                                           "wait-text zivu-state Saved\n"
                                           "quit\n",
                                           shot.string(), dump.string());
    Ran r = run(script, {c.name});
    ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log.substr(0, 20000);
    const std::string saved = file_text(file);
    ASSERT_EQ(saved.size(), paragraph.size() + 7);
    EXPECT_TRUE(saved == paragraph + " More.\n") << saved.substr(saved.size() - 40);

    const auto frame = nlohmann::json::parse(file_text(dump));
    // The paragraph's text as drawn, without its marks: from its first words to its last.
    bool drawn = false;
    for (const auto& e : frame["elements"]) {
      if (e["id"] != "render:0" || !e["text"].is_string()) continue;
      const std::string shown = e["text"];
      drawn = shown.starts_with(c.shown_head) && shown.ends_with("Last words.") && e["bounds"][3].get<float>() > 1000;
    }
    EXPECT_TRUE(drawn) << "the paragraph draws whole, as many wrapped lines";
    expect_shot_of_whole_window(shot, frame);
  }
}

// A pasted CSV of 50,000 rows and a table of 1,000 columns open in the visual mode and draw their
// first rows; a cell opens by a click, takes typing, and the saved bytes are the file's own with
// the typed ones in that cell.
TEST_F(DeepE2e, BigTablesOpenDrawAndTakeTypingInACell) {
  struct Case {
    std::string name;
    std::string text;
    std::string cell;     // the cell clicked
    std::string row;      // its row in the file
    std::string written;  // that row as saved
  };
  std::string wide_row = "|";
  std::string wide_head = "|";
  std::string wide_rule = "|";
  for (int c = 0; c < 1000; ++c) {
    wide_row += "c|";
    wide_head += "h|";
    wide_rule += "-|";
  }
  std::string wide = wide_head + "\n" + wide_rule + "\n";
  for (int r = 0; r < 50; ++r) wide += wide_row + "\n";
  std::string wide_written = wide_row;
  wide_written.replace(0, 4, "|c|cQ");
  const Case cases[] = {
      {"rows.md", "|a|b|c|\n|-|-|-|\n" + deep_repeat("|x|y|z|\n", 50000), "cell-0-1-1", "|x|y|z|", "|x|yQ|z|"},
      {"columns.md", wide, "cell-0-1-1", wide_row, wide_written},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = work() / c.name;
    write_text(file, c.text);
    const fs::path dump = root() / "table.json";
    const std::string script = fmt::format("wait-for zivu-view-document\n"
                                           "wait-for {0}\n"
                                           "wait-parked 60\n"
                                           "dump {1}\n"
                                           "click {0}\n"
                                           "wait-for open-cell\n"
                                           "key end\n"
                                           "type Q\n"
                                           "key escape\n"
                                           "wait-gone open-cell\n"
                                           "wait-parked 60\n"
                                           "key secondary-s\n"
                                           "wait-parked 60\n"
                                           "wait-text zivu-state Saved\n"
                                           "quit\n",
                                           c.cell, dump.string());
    Ran r = run(script, {c.name});
    ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log.substr(0, 20000);
    std::string want = c.text;
    const size_t first_row = want.find('\n', want.find('\n') + 1) + 1;
    ASSERT_EQ(want.compare(first_row, c.row.size(), c.row), 0);
    want.replace(first_row, c.row.size(), c.written);
    const std::string saved = file_text(file);
    ASSERT_EQ(saved.size(), want.size()) << saved.substr(0, 200);
    EXPECT_TRUE(saved == want) << saved.substr(0, 200);

    // The first rows are drawn, and far fewer cells than the table holds are built.
    const auto frame = nlohmann::json::parse(file_text(dump));
    size_t cells = 0;
    bool first_drawn = false;
    for (const auto& e : frame["elements"]) {
      const std::string id = e["id"].is_string() ? e["id"].get<std::string>() : std::string();
      if (!id.starts_with("cell-0-")) continue;
      ++cells;
      if (id == "cell-0-1-0") first_drawn = e["bounds"][2].get<float>() > 0 && e["bounds"][3].get<float>() > 0;
    }
    EXPECT_TRUE(first_drawn);
    EXPECT_LT(cells, 3000u);
  }
}

}  // namespace
}  // namespace orv_zivu::e2e
