// The last session brought back by a window in the framework's test mode: each kept tab reopens
// with its mode, its caret and the line it showed at the top.
#include "../desk/desk_fixture.hpp"

#include <fmt/format.h>

namespace orv_zivu::test {
namespace {

class RestoreDesk : public DeskTest {
 protected:
  // A new window over an app folder whose session.json holds `kept` records; the last run ended
  // cleanly, so only the files reopen.
  void start_over(const std::string& kept) {
    w.reset();
    lines_.clear();
    const fs::path app = root_ / fmt::format("app{}", ++starts_);
    fs::create_directories(app);
    std::ofstream(app / "session.json") << fmt::format(R"({{"tabs":[{}]}})", kept);
    w = std::make_unique<desk::DeskWindow>(cx);
    ASSERT_TRUE(w->prepare(false).has_value());
    ASSERT_TRUE(w->open(app).has_value());
  }
  const orv_tavu_component::documents::model::MarkdownDocument& document() {
    return view().document().read(cx.app());
  }
  int starts_ = 0;
};

// Paragraphs two lines apart, so that a line of the source starts a block of the visual mode.
std::string paragraphs(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += fmt::format("Paragraph {}.\n\n", i);
  return text;
}

TEST_F(RestoreDesk, AKeptTabComesBackWithItsModeCaretAndTopLine) {
  struct Case {
    const char* mode;
    const char* place;  // the kept record's "place"
    std::uint8_t view_mode;
    std::uint64_t line, column, top;  // where the tab is then
  };
  const std::vector<Case> cases = {
      {"source", R"({"line":120,"column":3,"top":100})", view::kSource, 120, 3, 100},
      // A top line that already shows from the start still goes to the top.
      {"source", R"([30,2,20])", view::kSource, 30, 2, 20},
      {"visual", R"({"line":120,"column":0,"top":100})", view::kVisual, 120, 0, 100},
      // A caret past the end of the file goes to its last line.
      {"source", R"({"line":9000,"column":4,"top":60})", view::kSource, 400, 0, 60},
      {"preview", R"([150,0,130])", view::kPreview, 150, 0, 130},
  };
  const fs::path file = write("long.md", paragraphs(200));
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.mode, c.place));
    start_over(fmt::format(R"({{"path":"{}","name":"long.md","mode":"{}","place":{},"slot":""}})", file.string(),
                           c.mode, c.place));
    ASSERT_TRUE(settle_until([&] { return tab() && count("zivu: restores tab ") == 1; }));
    ASSERT_TRUE(settle_until([&] { return document().top_line(cx.app()) == c.top; }))
        << document().top_line(cx.app());
    EXPECT_EQ(view().mode(), c.view_mode);
    const auto caret = document().caret_place(cx.app());
    EXPECT_EQ(caret.line, c.line);
    EXPECT_EQ(caret.column, c.column);
    // The next keeping writes the same place back.
    w->update([&](Desk& d, Desk::Cx& dc) { d.keep_session(*d.window, dc); });
    const std::string written = file_text(root_ / fmt::format("app{}", starts_) / "session.json");
    EXPECT_NE(written.find(fmt::format("\"top\": {}", c.top)), std::string::npos) << written;
  }
}

}  // namespace
}  // namespace orv_zivu::test
