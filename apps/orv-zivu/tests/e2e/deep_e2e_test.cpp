// Documents nested thousands of levels deep, and long paragraphs, open, draw, take
// typed text and save it: the view nests them as deep as its bound, shows the rest as its source
// text and says so once, and the saved bytes are the file's own and the typed ones.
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
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto png = orv_gui::read_png(shot.string());
    ASSERT_TRUE(png.has_value()) << png.error().text();
    EXPECT_EQ(png->width, static_cast<uint32_t>(frame["viewport"][0].get<float>() * frame["scale"].get<float>()));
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
// marks, and 100 KB of Hebrew with Latin words, which the bidi rules lay out right to left.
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
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto png = orv_gui::read_png(shot.string());
    ASSERT_TRUE(png.has_value()) << png.error().text();
    EXPECT_EQ(png->width, static_cast<uint32_t>(frame["viewport"][0].get<float>() * frame["scale"].get<float>()));
  }
}

}  // namespace
}  // namespace orv_zivu::e2e
