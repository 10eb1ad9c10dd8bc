// Pictures dropped or pasted on a tab's document reach the picture feature through the editor
// window: copied into the document's assets folder and linked at the caret, or for a drop where
// it landed, or refused with the feature's own notice.
#include "desk_fixture.hpp"

namespace orv_zivu::test {
namespace {

namespace model = orv_tavu_component::documents::model;

class DeskPictures : public DeskTest {
 protected:
  void hand_over(model::ExternalContent content) {
    auto document = view().document();
    document.update(cx.app(), [&](model::MarkdownDocument&, model::MarkdownDocument::Cx& dc) { dc.emit(content); });
    w->settle();
  }
};

TEST_F(DeskPictures, ADroppedPictureIsCopiedBesideTheDocumentAndLinked) {
  open_text("Words.\n", view::kSource, "notes/doc.md");
  ASSERT_NE(tab(), nullptr);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  const fs::path outside = write("elsewhere/shot.png", png);
  ASSERT_TRUE(settle_until([&] { return view().base_folder().has_value(); }));

  hand_over(model::external::DroppedFiles{{outside.string()}});
  ASSERT_TRUE(settle_until([&] { return text().find("](") != std::string::npos; })) << text();
  EXPECT_NE(text().find("![shot](assets/shot.png)"), std::string::npos) << text();
  const fs::path copied = root_ / "notes" / "assets" / "shot.png";
  EXPECT_EQ(file_text(copied), png);
  // A picture from elsewhere is copied, never moved.
  EXPECT_EQ(file_text(outside), png);
}

// A drop in the visual view names the place it landed, after a block: the link goes there as a
// block of its own, not onto the end of the last paragraph.
TEST_F(DeskPictures, APictureDroppedOnABlockBecomesABlockAfterIt) {
  open_text("First paragraph.\n\nSecond paragraph.\n", view::kVisual, "notes/doc.md");
  ASSERT_NE(tab(), nullptr);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  const fs::path outside = write("elsewhere/shot.png", png);
  ASSERT_TRUE(settle_until([&] { return view().base_folder().has_value(); }));

  hand_over(model::external::DroppedFiles{{outside.string()}, 16});
  ASSERT_TRUE(settle_until([&] { return text().find("](") != std::string::npos; })) << text();
  EXPECT_EQ(text(), "First paragraph.\n\n![shot](assets/shot.png)\n\nSecond paragraph.\n");
}

TEST_F(DeskPictures, PreviewRefusesWithTheFeaturesNoticeAndCopiesNothing) {
  open_text("Words.\n", view::kPreview, "notes/doc.md");
  ASSERT_NE(tab(), nullptr);
  const fs::path outside = write("elsewhere/shot.png", "pixels");
  ASSERT_TRUE(settle_until([&] { return view().base_folder().has_value(); }));

  hand_over(model::external::PastedPicture{{1, 2, 3}, "png", "clip"});
  hand_over(model::external::DroppedFiles{{outside.string()}});
  EXPECT_EQ(count("Switch to an editing mode to add images"), 2u);
  EXPECT_FALSE(fs::exists(root_ / "notes" / "assets"));
  EXPECT_EQ(text(), "Words.\n");
}

}  // namespace
}  // namespace orv_zivu::test
