// Pictures dropped on the editor from outside land where they were dropped: in the visual mode
// between the two blocks nearest the drop point, in the source mode after the line under it, as
// a block of their own; the files are copied beside the document and the saved bytes link them.
#include "editor_run.hpp"

namespace orv_zivu::e2e {
namespace {

// A 1x1 PNG, so the dropped picture draws as itself.
constexpr unsigned char kDropPixel[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d,
    0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

class DropE2e : public EditorRun {};

TEST_F(DropE2e, DroppedPicturesGoWhereTheyWereDropped) {
  const fs::path file = work() / "notes.md";
  write_text(file, "# Notes\n\nFirst paragraph.\n\nSecond paragraph.\n\nThird paragraph.\n");
  const std::string_view pixel(reinterpret_cast<const char*>(kDropPixel), sizeof kDropPixel);
  const fs::path shot = root() / "outside" / "shot.png", other = root() / "outside" / "other.png";
  write_text(shot, pixel);
  write_text(other, pixel);
  const std::string script =
      "wait-for zivu-view-document>block:2\n"
      "wait-parked 60\n"
      // Over the top of the second paragraph: the gap above it.
      "drop-files-at zivu-view-document>block:2 8 3 " + shot.string() + "\n"
      "wait-parked 60\n"
      "action zivu::SourceMode\n"
      "wait-parked 60\n"
      // On the line of the second paragraph, now the source's seventh.
      "drop-files-at zivu-view-document>editor-row:6 40 4 " + other.string() + "\n"
      "wait-parked 60\n"
      "key secondary-s\nwait-parked\nwait-text zivu-state Saved\n" +
      dump_line("dropped") + "quit\n";
  Ran r = run(script, {"notes.md"});
  ASSERT_TRUE(r.status.success()) << r.status.text() << "\n" << r.err << "\n" << r.log;
  EXPECT_EQ(file_text(file),
            "# Notes\n\nFirst paragraph.\n\n![shot](assets/shot.png)\n\nSecond paragraph.\n\n"
            "![other](assets/other.png)\n\nThird paragraph.\n")
      << r.log;
  EXPECT_EQ(file_text(work() / "assets" / "shot.png"), pixel);
  EXPECT_EQ(file_text(work() / "assets" / "other.png"), pixel);
  EXPECT_NE(r.log.find("markdown document: 1 files dropped"), std::string::npos) << r.log;
}

}  // namespace
}  // namespace orv_zivu::e2e
