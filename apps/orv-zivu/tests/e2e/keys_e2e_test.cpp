// The keyboard of a writer in the visual mode, end to end: the format keys with and without a
// selection, the page keys and the document's two ends in a long document with typing after
// them, the editor's shortcuts after the find bar and the palette closed, and the context menu of
// a picture opened with the secondary button. Each run starts the real program on a fresh home
// and checks the saved bytes and what the window draws.
#include "editor_run.hpp"

#include <nlohmann/json.hpp>

namespace orv_zivu::e2e {
namespace {

constexpr std::string_view kSaved = "key secondary-s\nwait-parked\nwait-text zivu-state Saved\n";

// Where an element of the dump lies, and the window's size.
struct Placed {
  float top = 0, bottom = 0;
};
std::optional<Placed> placed(const nlohmann::json& frame, std::string_view id) {
  for (const auto& e : frame["elements"])
    if (e["id"] == id) return Placed{e["bounds"][1].get<float>(), e["bounds"][1].get<float>() + e["bounds"][3].get<float>()};
  return std::nullopt;
}

class KeysE2e : public EditorRun {
 protected:
  void expect_ran(const Ran& r) { ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log; }
};

struct FormatKey {
  const char* key;
  const char* open;
  const char* close;
};

// Each format key with the caret inside a word wraps the word and leaves it selected, so the
// next typing replaces it; between two spaces it writes its empty marks with the caret inside;
// with a selection it wraps the selection; pressed again inside its marks it takes them away.
TEST_F(KeysE2e, TheFormatKeysWithAndWithoutASelection) {
  const FormatKey formats[] = {
      {"secondary-b", "**", "**"}, {"secondary-i", "*", "*"}, {"secondary-u", "<u>", "</u>"},
      {"secondary-~", "`", "`"},   {"alt-%", "~~", "~~"},
  };
  std::string text, want;
  for (const FormatKey& f : formats) {
    text += "Some words  here\n\n";
    want += fmt::format("{0}Many{1} words {0}new{1} here\n\n", f.open, f.close);
  }
  text += "Next line\n";
  want += "Next line!\n";
  const fs::path file = work() / "notes.md";
  write_text(file, text);
  // From the document's start, each paragraph in turn: its first word wrapped and typed over,
  // then empty marks written between the two spaces and filled.
  std::string script = "wait-for zivu-view-document\nwait-parked\nkey secondary-home\n";
  for (std::size_t i = 0; i < std::size(formats); ++i) {
    const FormatKey& f = formats[i];
    if (i > 0) script += "key down\n";
    script += fmt::format("key home\nkey {}\nwait-parked\ntype Many\n", f.key);
    script += fmt::format("key end\nkey left left left left left\nkey {}\nwait-parked\ntype new\n", f.key);
  }
  // The last paragraph selected and made strong, typed into inside its marks, then made plain
  // again with the caret inside it.
  script += "key down\nkey home\nkey shift-end\nkey secondary-b\nwait-parked\n";
  script += "key right\ntype !\nkey secondary-b\nwait-parked\nkey escape\n";
  Ran r = run(script + std::string(kSaved) + "quit\n", {"notes.md"});
  expect_ran(r);
  EXPECT_EQ(file_text(file), want) << r.log;
  EXPECT_EQ(r.log.find("refused"), std::string::npos) << r.log;
}

// A long document opened in the visual mode takes the keys at once: PageDown scrolls the first
// blocks away, secondary-end opens the last block with the caret at its end and shows it, and
// secondary-home goes back to the first; what is typed after each lands there.
TEST_F(KeysE2e, PageDownAndTheDocumentsEndsInALongDocument) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += fmt::format("Paragraph {}\n\n", i);
  const fs::path file = work() / "long.md";
  write_text(file, text);
  const fs::path end_dump = root() / "end.json";
  std::string script = "wait-for zivu-view-document\nwait-parked\n";
  script += "key pagedown pagedown pagedown\nwait-gone zivu-view-document>block:0\n";
  script += "key pageup pageup pageup pageup\nwait-for zivu-view-document>block:0\n";
  script += "key secondary-end\nwait-for open-block\nwait-parked\n";
  script += fmt::format("dump {}\n", end_dump.string());
  script += "type  the end\nkey secondary-home\nwait-parked\nwait-for zivu-view-document>block:1\ntype Start \n";
  Ran r = run(script + "key escape\n" + std::string(kSaved) + "quit\n", {"long.md"});
  expect_ran(r);
  std::string want = text;
  want.replace(want.rfind("Paragraph 149"), 13, "Paragraph 149 the end");
  want.insert(0, "Start ");
  EXPECT_EQ(file_text(file), want);
  const auto frame = nlohmann::json::parse(file_text(end_dump));
  const float height = frame["viewport"][1].get<float>();
  const auto open = placed(frame, "open-block");
  ASSERT_TRUE(open.has_value());
  EXPECT_GE(open->top, 0.0f);
  EXPECT_LE(open->bottom, height) << "the last block shows inside the window";
  EXPECT_FALSE(placed(frame, "block:0").has_value()) << "the start is far away";
}

// The find bar and the palette closed with Escape hand the keys back: f8 and f9 change the look,
// secondary-shift-p opens the palette, and typing lands in the document.
TEST_F(KeysE2e, ShortcutsWorkAfterTheFindBarAndThePalette) {
  const fs::path file = work() / "notes.md";
  write_text(file, "# Title\n\nBody text.\n");
  const std::string find = "key secondary-f\nwait-for zivu-find-layer\ntype Body\nwait-parked\nkey escape\nwait-gone zivu-find-layer\n";
  // Typing after the bar, saved while the status bar shows; then the look keys, which hide it.
  std::string script = "wait-for zivu-view-document\nwait-parked\n" + find;
  script += "key secondary-end\nwait-for open-block\ntype  More.\nkey escape\n" + std::string(kSaved);
  script += find + "key f8\nwait-parked\n";
  script += "key secondary-shift-p\nwait-for command-palette\nkey escape\nwait-gone command-palette\n";
  script += "key f9\nwait-parked\n";
  Ran r = run(script + "quit\n", {"notes.md"});
  expect_ran(r);
  EXPECT_EQ(file_text(file), "# Title\n\nBody text. More.\n");
  const auto look = nlohmann::json::parse(file_text(app_folder() / "look.json"), nullptr, false);
  ASSERT_TRUE(look.is_object()) << file_text(app_folder() / "look.json");
  EXPECT_EQ(look["focus"], true);
  EXPECT_EQ(look["typewriter"], true);
}

// A 1x1 PNG, so the picture draws as itself.
constexpr unsigned char kPixel[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d,
    0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The secondary button on a drawn picture opens the block's menu with the picture's rows first;
// Delete Image takes the picture out of the text.
TEST_F(KeysE2e, ARightPressOnAPictureShowsItsRows) {
  const fs::path file = work() / "notes.md";
  write_text(file, "Before.\n\n![a pixel](pixel.png)\n\nAfter.\n");
  write_text(work() / "pixel.png", std::string_view(reinterpret_cast<const char*>(kPixel), sizeof kPixel));
  const fs::path shot = root() / "menu.png";
  const std::string menu = "zivu-menu/panel-0";
  std::string script = "wait-for zivu-view-document\nwait-for zivu-view-document>render:1/image-0\nwait-parked\n";
  script += "right-click zivu-view-document>render:1/image-0\n";
  script += fmt::format("wait-text {0}>row:0 Open Image Location\nwait-text {0}>row:1 Delete Image\nwait-parked\n", menu);
  script += fmt::format("shot {}\n", shot.string());
  script += fmt::format("click {}>row:1\nwait-gone {}\nwait-parked\n", menu, menu);
  Ran r = run(script + std::string(kSaved) + "quit\n", {"notes.md"});
  expect_ran(r);
  EXPECT_NE(r.log.find("markdown document: a secondary press puts the caret at byte 9"), std::string::npos) << r.log;
  EXPECT_EQ(file_text(file), "Before.\n\n\n\nAfter.\n");
  if (const char* keep = std::getenv("ORV_ZIVU_E2E_SHOTS"); keep && *keep) {
    fs::create_directories(keep);
    fs::copy_file(shot, fs::path(keep) / "picture-menu.png", fs::copy_options::overwrite_existing);
  }
}

}  // namespace
}  // namespace orv_zivu::e2e
