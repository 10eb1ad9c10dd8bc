// A long paragraph in the source mode wraps at the window's width: its rows stand one below the
// other inside the row area with its number on the first alone, Down goes to the paragraph's next
// row rather than the next line, End twice reaches the line's end, and the typed text is saved
// where those moves put the caret. A word wider than a row wraps inside itself: End leaves the
// caret drawn after that row's last letter, and what is typed then is saved right there. In the
// visual mode a word wider than the column is cut inside it too, and the open block types into it.
#include "editor_run.hpp"

#include <orv_gui/scene/paint.hpp>

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace orv_zivu::e2e {
namespace {

std::string wrap_paragraph() {
  std::string out;
  for (int i = 0; out.size() < 900; ++i) out += fmt::format("{}word{} ", i % 7 == 0 ? "*" : "", i);
  out.pop_back();
  return out;
}

struct WrapBox {
  float x = 0, y = 0, w = 0, h = 0;
};

WrapBox wrap_box_of(const nlohmann::json& e) {
  const auto& b = e["bounds"];
  return {b[0].get<float>(), b[1].get<float>(), b[2].get<float>(), b[3].get<float>()};
}

std::string wrap_text_of(const nlohmann::json& e) {
  return e.contains("text") && e["text"].is_string() ? e["text"].get<std::string>() : std::string();
}

const nlohmann::json* wrap_element(const nlohmann::json& frame, std::string_view id) {
  for (const auto& e : frame["elements"])
    if (e["id"] == id) return &e;
  return nullptr;
}

class WrapE2e : public EditorRun {};

TEST_F(WrapE2e, ALongParagraphWrapsAndTheCaretMovesByRows) {
  const fs::path file = work() / "para.md";
  const std::string paragraph = wrap_paragraph();
  write_text(file, paragraph + "\nSecond line\n");
  const fs::path shot = root() / "wrapped.png";
  Ran r = run("wait-for zivu-view-document\n"
              "action zivu::SourceMode\n"
              "wait-parked 60\n"
              "key secondary-home\n"
              "wait-parked\n" +
                  dump_line("wrapped") + fmt::format("shot {}\n", shot.string()) +
                  "key down\n"
                  "type Z\n"
                  "key end\n"
                  "key end\n"
                  "type !\n"
                  "key down\n"
                  "key end\n"
                  "type ?\n"
                  "wait-parked\n"
                  "key secondary-s\n"
                  "wait-parked\n"
                  "wait-text zivu-state Saved\n"
                  "quit\n",
              {"para.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;

  // The drawn frame: the paragraph's first rows one below the other inside the row area, the
  // line number on the first only, the next line's number after the paragraph's rows.
  auto frame = nlohmann::json::parse(file_text(root() / "wrapped.json"), nullptr, false);
  ASSERT_TRUE(frame.is_object());
  const nlohmann::json* area = wrap_element(frame, "row-area");
  ASSERT_NE(area, nullptr);
  const WrapBox a = wrap_box_of(*area);
  std::size_t rows = 0;
  for (; rows < 40; ++rows) {
    const nlohmann::json* code = wrap_element(frame, fmt::format("code:{}", rows));
    const nlohmann::json* gutter = wrap_element(frame, fmt::format("gutter:{}", rows));
    if (!code || !gutter) break;
    const std::string number = wrap_text_of(*gutter);
    if (rows > 0 && !number.empty()) break;
    const WrapBox c = wrap_box_of(*code);
    EXPECT_LE(c.x + c.w, a.x + a.w + 0.5f) << "row " << rows << " ends inside the row area";
    if (rows == 0) {
      EXPECT_EQ(number, "1");
    }
  }
  EXPECT_GE(rows, 3u) << "the paragraph takes several rows";
  const nlohmann::json* next = wrap_element(frame, fmt::format("gutter:{}", rows));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(wrap_text_of(*next), "2") << "the second line follows the paragraph's rows";
  EXPECT_TRUE(fs::exists(shot));

  // Down stayed in the paragraph, End twice reached its end, Down went to the next line.
  const std::string saved = file_text(file);
  const std::size_t nl = saved.find('\n');
  ASSERT_NE(nl, std::string::npos) << saved;
  const std::string first = saved.substr(0, nl);
  EXPECT_EQ(saved.substr(nl), "\nSecond line?\n");
  ASSERT_EQ(first.size(), paragraph.size() + 2) << first;
  const std::size_t z = first.find('Z');
  ASSERT_NE(z, std::string::npos) << "Down moved within the paragraph: " << first;
  EXPECT_GT(z, 0u) << "on its second row";
  EXPECT_LT(z, paragraph.size() / 2) << "not at its end";
  EXPECT_EQ(first.substr(0, z) + first.substr(z + 1, paragraph.size() - z), paragraph);
  EXPECT_EQ(first.back(), '!');
}

// A pixel that is not the row's background: ink of a glyph or of the caret.
bool wrap_inked(const orv_gui::RgbaImage& img, std::uint32_t x, std::uint32_t y, orv_gui::Rgba8 background) {
  const orv_gui::Rgba8 p = img.at(x, y);
  return std::abs(p.r - background.r) + std::abs(p.g - background.g) + std::abs(p.b - background.b) > 60;
}

// The image columns in [x0, x1) that one colour other than the background fills from the top of
// the band [y0, y1) to its bottom: the caret's bar, as no glyph is a row high.
std::vector<std::uint32_t> wrap_bar_columns(const orv_gui::RgbaImage& img, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                                            std::uint32_t y1, orv_gui::Rgba8 background) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t x = x0; x < x1 && x < img.width; ++x) {
    bool bar = wrap_inked(img, x, y0, background);
    for (std::uint32_t y = y0 + 1; bar && y < y1 && y < img.height; ++y) bar = img.at(x, y) == img.at(x, y0);
    if (bar) out.push_back(x);
  }
  return out;
}

TEST_F(WrapE2e, EndOnARowAWordWrapsAcrossLeavesTheCaretThere) {
  const fs::path file = work() / "word.md";
  std::string word;
  while (word.size() < 400) word += "abcdefghijklmnopqrstuvwxyz";
  write_text(file, word + "\nSecond line\n");
  const fs::path shot = root() / "row-end.png";
  // The caret does not blink, so the shot shows it.
  auto out = run_to_end(program("wait-for zivu-view-document\n"
                     "action zivu::SourceMode\n"
                     "wait-parked 60\n"
                     "key secondary-home\n"
                     "key end\n"
                     "wait-parked\n" +
                         dump_line("row-end") + fmt::format("shot {}\n", shot.string()) +
                         "type Z\n"
                         "wait-parked\n"
                         "key secondary-s\n"
                         "wait-parked\n"
                         "wait-text zivu-state Saved\n"
                         "quit\n",
                     {"word.md"})
                 .env("ORV_REDUCE_MOTION", "1"));
  ASSERT_TRUE(out.has_value()) << out.error().text();
  ASSERT_TRUE(out->status.success()) << out->status.text() << "\n" << out->err << "\n" << log();

  auto frame = nlohmann::json::parse(file_text(root() / "row-end.json"), nullptr, false);
  ASSERT_TRUE(frame.is_object());
  const nlohmann::json* row0 = wrap_element(frame, "code:0");
  const nlohmann::json* row1 = wrap_element(frame, "code:1");
  const nlohmann::json* gutter0 = wrap_element(frame, "gutter:0");
  const nlohmann::json* gutter1 = wrap_element(frame, "gutter:1");
  ASSERT_TRUE(row0 && row1 && gutter0 && gutter1);
  ASSERT_EQ(wrap_text_of(*gutter0), "1");
  ASSERT_EQ(wrap_text_of(*gutter1), "") << "the word takes a second row";
  const WrapBox r0 = wrap_box_of(*row0), r1 = wrap_box_of(*row1), g = wrap_box_of(*gutter0);
  // Numbered lines of a two-line text: the gutter is eight advances of the monospaced code font.
  const float advance = g.w / 8;

  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto png = orv_gui::read_png(shot.string());
  ASSERT_TRUE(png.has_value()) << png.error().text();
  const float scale = frame["scale"].get<float>();
  auto px = [&](float v) { return static_cast<std::uint32_t>(std::lround(v * scale)); };
  auto band = [&](const WrapBox& b) {
    const orv_gui::Rgba8 background = png->at(px(b.x) + 1, px(b.y) + 1);
    return std::pair{wrap_bar_columns(*png, px(b.x), px(b.x + b.w), px(b.y) + 1, px(b.y + b.h) - 1, background), background};
  };
  const auto [bars0, background0] = band(r0);
  ASSERT_FALSE(bars0.empty()) << "the caret is drawn on the first row";
  EXPECT_LE(bars0.back() - bars0.front(), px(advance) / 2) << "one bar";
  EXPECT_TRUE(band(r1).first.empty()) << "and not at the start of the next";
  // After the row's last letter: ink just before the bar, none in the next two advances after it.
  const std::uint32_t y0 = px(r0.y) + 1, y1 = px(r0.y + r0.h) - 1;
  bool before = false, after = false;
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = bars0.front() - px(advance); x + 1 < bars0.front(); ++x) before = before || wrap_inked(*png, x, y, background0);
    for (std::uint32_t x = bars0.back() + 2; x < bars0.back() + px(2 * advance) && x < png->width; ++x)
      after = after || wrap_inked(*png, x, y, background0);
  }
  EXPECT_TRUE(before) << "the row's last letter stands before the caret";
  EXPECT_FALSE(after) << "no letter of the row after it";

  // The Z is saved where the caret was drawn: after as many letters as fill the first row.
  const std::string saved = file_text(file);
  const std::size_t z = saved.find('Z');
  ASSERT_NE(z, std::string::npos) << saved;
  const auto letters = static_cast<std::size_t>(std::lround((static_cast<float>(bars0.front()) / scale - r0.x) / advance)) - 1;
  EXPECT_EQ(z, letters);
  EXPECT_EQ(saved.substr(0, z) + saved.substr(z + 1), word + "\nSecond line\n");
}

TEST_F(WrapE2e, AWordWiderThanTheColumnWrapsInsideItInTheVisualMode) {
  const fs::path file = work() / "long-word.md";
  std::string word;
  while (word.size() < 400) word += "abcdefghij";
  // The link gives the paragraph's text an id, so the dump records its box and lines.
  const std::string paragraph = "Some words before " + word + " and [after](#x).";
  write_text(file, paragraph + "\n");
  Ran r = run("wait-for zivu-view-document\n"
              "wait-parked 60\n" +
                  dump_line("closed") +
                  "click block:0\n"
                  "wait-parked\n"
                  "type Z\n"
                  "wait-parked\n" +
                  dump_line("open") +
                  "key secondary-s\n"
                  "wait-parked\n"
                  "wait-text zivu-state Saved\n"
                  "quit\n",
              {"long-word.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;

  auto closed = nlohmann::json::parse(file_text(root() / "closed.json"), nullptr, false);
  ASSERT_TRUE(closed.is_object());
  const nlohmann::json* block = wrap_element(closed, "block:0");
  const nlohmann::json* text = nullptr;
  for (const auto& e : closed["elements"])
    if (e["id"].is_string() && e["id"].get<std::string>().ends_with("links-0")) text = &e;
  ASSERT_TRUE(block && text);
  const WrapBox b = wrap_box_of(*block), t = wrap_box_of(*text);
  EXPECT_LE(t.x + t.w, b.x + b.w + 0.5f) << "the text's box ends inside its block";
  std::string joined;
  for (const auto& l : (*text)["lines"]) {
    EXPECT_LE(l.get<std::string>().size(), word.size() / 2) << "the word is cut";
    joined += l.get<std::string>();
  }
  EXPECT_GE((*text)["lines"].size(), 4u);
  auto no_spaces = [](std::string s) {
    std::erase(s, ' ');
    return s;
  };
  EXPECT_EQ(no_spaces(joined), no_spaces("Some words before " + word + " and after.")) << "no letter lost";

  // The open block wraps within the column too, and the letter typed at the click is saved inside
  // the word, the rest of the text as it was.
  auto open = nlohmann::json::parse(file_text(root() / "open.json"), nullptr, false);
  ASSERT_TRUE(open.is_object());
  const nlohmann::json* input = wrap_element(open, "orv-text-input");
  ASSERT_NE(input, nullptr);
  const WrapBox in = wrap_box_of(*input);
  EXPECT_LE(in.x + in.w, b.x + b.w + 0.5f);
  EXPECT_GT(in.h, 3 * t.h / 4) << "as tall as the wrapped text";
  const std::string saved = file_text(file);
  const std::size_t z = saved.find('Z');
  ASSERT_NE(z, std::string::npos) << saved;
  EXPECT_GT(z, std::string("Some words before ").size());
  EXPECT_LT(z, std::string("Some words before ").size() + word.size());
  EXPECT_EQ(saved.substr(0, z) + saved.substr(z + 1), paragraph + "\n");
}

}  // namespace
}  // namespace orv_zivu::e2e
