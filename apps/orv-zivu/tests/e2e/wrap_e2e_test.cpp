// A long paragraph in the source mode wraps at the window's width: its rows stand one below the
// other inside the row area with its number on the first alone, Down goes to the paragraph's next
// row rather than the next line, End twice reaches the line's end, and the typed text is saved
// where those moves put the caret.
#include "editor_run.hpp"

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace orv_zivu::e2e
