// Pictures beside a document: the link text, the names of pasted images, the checks of a request,
// and whole requests through the UI framework over real files, with the references landing in a
// real document.
#include "document_window.hpp"
#include "feature_support.hpp"

#include <orv_zivu/features/pictures_run.hpp>

namespace orv_zivu::features {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace stdfs = std::filesystem;

// The alt text is the file name without its last extension, with a backslash put before brackets
// and backslashes and control characters turned into spaces. The target is the path relative to
// the document's folder, percent-encoded.
TEST(PictureLink, EncodesTheTargetAndEscapesTheAltText) {
  struct Case {
    std::string name;
    std::string link;
  };
  // Letters, digits and - . _ ~ stay as they are in the target. Other characters are encoded byte
  // by byte in UTF-8 with upper-case hex, so 图, whose bytes are E5 9B BE, becomes %E5%9B%BE. The
  // slash after assets is a separator and stays plain.
  const std::vector<Case> cases = {
      {"my photo.png", "![my photo](assets/my%20photo.png)"},
      {"A.PNG", "![A](assets/A.PNG)"},
      {"a [b].png", "![a \\[b\\]](assets/a%20%5Bb%5D.png)"},
      {"back\\slash.png", "![back\\\\slash](assets/back%5Cslash.png)"},
      {"tab\there.png", "![tab here](assets/tab%09here.png)"},
      {"c1\xC2\x85mark.png", "![c1 mark](assets/c1%C2%85mark.png)"},
      {"图片.png", "![图片](assets/%E5%9B%BE%E7%89%87.png)"},
      {"keep-._~.svg", "![keep-._~](assets/keep-._~.svg)"},
      {"two.dots.jpg", "![two.dots](assets/two.dots.jpg)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(picture_link("/docs", stdfs::path("/docs/assets") / c.name), c.link);
  }
}

TEST(PictureNames, ExtensionsAndPastedNames) {
  // Only the extension of the last path component counts. A name such as .png is all stem and has
  // no extension, and dir.png/file has its dot in the folder.
  const std::vector<std::pair<std::string, bool>> paths = {
      {"a.png", true}, {"A.PNG", true}, {"b.JpEg", true}, {"c.jpg", true}, {"d.gif", true}, {"e.webp", true},
      {"f.svg", true}, {"g.bmp", true}, {"notes.txt", false}, {"h.tiff", false}, {".png", false}, {"png", false},
      {"dir.png/file", false},
  };
  for (const auto& [path, picture] : paths) EXPECT_EQ(is_picture_path(path), picture) << path;

  using std::chrono::milliseconds;
  // A fixed time makes the pasted name predictable, as the name holds the milliseconds since the
  // epoch.
  const auto at = std::chrono::system_clock::time_point(milliseconds(1'700'000'000'000));
  EXPECT_EQ(pasted_name(*pasted_extension("png"), at), "pasted-1700000000000.png");
  // The format name and the extension can differ: jpeg is written as jpg. The lookup takes format
  // names, so "jpg" itself finds nothing.
  EXPECT_EQ(pasted_name(*pasted_extension("jpeg"), at), "pasted-1700000000000.jpg");
  EXPECT_EQ(pasted_name(*pasted_extension("pnm"), at), "pasted-1700000000000.pnm");
  // A clock before the epoch counts as 0, which keeps a minus sign out of the file name.
  EXPECT_EQ(pasted_name("png", std::chrono::system_clock::time_point(milliseconds(-5))), "pasted-0.png");
  EXPECT_FALSE(pasted_extension("jpg"));
}

// Mode 2 or a document without a folder refuses the whole request. Otherwise unsuitable files are
// dropped one by one and the rest go on, so a plan can hold both notices and items.
TEST(PicturePlan, RefusalsAndLeftOutFiles) {
  struct Case {
    std::string name;
    PictureRequest request;
    std::uint8_t mode;
    std::optional<stdfs::path> folder;
    std::vector<std::string> notices;
    size_t items;
  };
  // The byte FF can't occur in valid UTF-8. The name has a picture's extension, so it is refused
  // for its encoding alone.
  const std::string not_utf8 = "bad\xff.png";
  // Dropped files and pasted images follow different rules: a pasted tiff is taken here, although
  // is_picture_path refuses h.tiff.
  const std::vector<Case> cases = {
      {"preview", picture::Files{{"/x/a.png"}}, 2, "/docs", {"zivu.attach.preview"}, 0},
      {"untitled", picture::Pasted{{1, 2}, "png"}, 0, std::nullopt, {"zivu.attach.untitled"}, 0},
      {"a picture and a text", picture::Files{{"/x/a.png", "/x/notes.txt"}}, 0, "/docs", {"zivu.attach.images"}, 1},
      {"a name that is not text", picture::Files{{"/x/" + not_utf8, "/x/b.gif"}}, 1, "/docs", {"zivu.attach.name"}, 1},
      {"nothing left", picture::Files{{"/x/notes.txt", "/x/" + not_utf8}}, 0, "/docs",
       {"zivu.attach.images", "zivu.attach.name"}, 0},
      {"a pasted tiff", picture::Pasted{{1}, "tiff"}, 1, "/docs", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttachPlan plan = plan_attach(c.request, c.mode, c.folder, std::chrono::system_clock::now());
    std::vector<std::string> keys;
    for (const NoticeRequest& n : plan.notices) keys.push_back(n.key);
    EXPECT_EQ(keys, c.notices);
    EXPECT_EQ(plan.items.size(), c.items);
    // The target folder is checked only when there is something to copy.
    if (c.items) {
      EXPECT_EQ(plan.target, stdfs::path("/docs/assets"));
    }
  }
}

// A document's view as far as pictures go: its folder, its mode and the notices it raised.
struct PictureView {
  orv_gui::Entity<orv_tavu_component::documents::model::MarkdownDocument> doc;
  std::optional<stdfs::path> folder;
  std::uint8_t mode = 1;
  std::vector<NoticeRequest> notices;

  void attach(PictureRequest request, orv_gui::Context<PictureView>& cx) {
    // The mode is handed over as a value at the time of the request, but the folder as a function.
    // That lets the folder be read again after the copy and compared with the one the copy started
    // from.
    attach_pictures(
        *this, cx, std::move(request), mode, [](const PictureView& v) { return v.folder; },
        [](PictureView& v, const std::string& text, orv_gui::Context<PictureView>& c) {
          // The result of the insertion goes back to attach_pictures, so a document that takes no
          // text can be told from one that did.
          return v.doc.update(c, [&](auto& d, auto& dc) { return d.insert_text(text, dc); });
        },
        [](PictureView& v, const NoticeRequest& n, orv_gui::Context<PictureView>&) { v.notices.push_back(n); });
  }
};

class PictureRequests : public testing::DocumentWindow {
 protected:
  orv_gui::Entity<PictureView> view_on(const std::string& text, Mode mode = Mode::Source) {
    auto doc = make(text, mode);
    stdfs::path folder = dir / "docs";
    // Only docs is made here. The assets folder is left out on purpose for the tests, since
    // attaching has to create it when needed.
    stdfs::create_directories(folder);
    return cx.app().new_entity<PictureView>([&](orv_gui::Context<PictureView>&) {
      // The view keeps the mode as a number, 0 for Visual and 1 for any other mode passed in.
      return PictureView{doc, folder, static_cast<std::uint8_t>(mode == Mode::Visual ? 0 : 1), {}};
    });
  }
  // This only starts a request. The tests drain the context themselves, which leaves room to
  // change the view or the document before the copy has landed.
  void attach(orv_gui::Entity<PictureView>& view, PictureRequest request) {
    view.update(cx.app(), [&](PictureView& v, orv_gui::Context<PictureView>& c) { v.attach(std::move(request), c); });
  }
  std::vector<std::string> notice_keys(const orv_gui::Entity<PictureView>& view) {
    std::vector<std::string> keys;
    for (const NoticeRequest& n : view.read(cx.app()).notices) keys.push_back(n.key);
    return keys;
  }

  TempDir dir;
};

TEST_F(PictureRequests, DroppedFilesAreCopiedUnderFreeNamesAndLinkedAtTheCaret) {
  auto view = view_on("");
  write_file(dir / "outside/a.png", "first picture");
  write_file(dir / "outside/b [1].JPG", "second picture");
  write_file(dir / "outside/notes.txt", "text");
  // This file takes the name a.png in advance, so the dropped picture must become a-1.png and the
  // existing bytes must survive.
  write_file(dir / "docs/assets/a.png", "already there");

  attach(view, picture::Files{{dir / "outside/a.png", dir / "outside/notes.txt", dir / "outside/b [1].JPG"}});
  cx.drain_until_idle();

  EXPECT_EQ(notice_keys(view), std::vector<std::string>{"zivu.attach.images"});
  // The links follow the order of the request, with one newline between them and none at the end.
  // They use the name the copy received, hence a-1 in both the alt text and the target.
  EXPECT_EQ(text_of(view.read(cx.app()).doc), "![a-1](assets/a-1.png)\n![b \\[1\\]](assets/b%20%5B1%5D.JPG)");
  EXPECT_EQ(read_file(dir / "docs/assets/a-1.png"), "first picture");
  EXPECT_EQ(read_file(dir / "docs/assets/b [1].JPG"), "second picture");
  EXPECT_EQ(read_file(dir / "docs/assets/a.png"), "already there");
  // Copied, never moved: the pictures outside stay where they were.
  EXPECT_EQ(read_file(dir / "outside/a.png"), "first picture");
  EXPECT_TRUE(stdfs::exists(dir / "outside/b [1].JPG"));
  EXPECT_FALSE(stdfs::exists(dir / "docs/assets/notes.txt"));
  // The count is of pictures accepted, so it is 2 although three files were dropped.
  EXPECT_TRUE(log.has("zivu: 2 pictures copy in"));
}

TEST_F(PictureRequests, APastedImageIsWrittenAsItCameInTheVisualMode) {
  auto view = view_on("text\n", Mode::Visual);
  // The zero byte shows that the data is written by length and not as a text that ends at the
  // first zero.
  const std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0, 1, 2};
  const auto before = std::chrono::system_clock::now();
  attach(view, picture::Pasted{bytes, "png"});
  cx.drain_until_idle();

  std::vector<stdfs::path> made;
  // The file name depends on the clock, so the test finds it by listing the folder and expects
  // exactly one entry.
  for (const auto& e : stdfs::directory_iterator(dir / "docs/assets")) made.push_back(e.path());
  ASSERT_EQ(made.size(), 1u);
  const std::string name = made[0].filename().string();
  ASSERT_TRUE(name.starts_with("pasted-") && name.ends_with(".png")) << name;
  // The prefix "pasted-" has 7 characters and ".png" has 4, so the digits are the size less 11.
  // For pasted-1700000000000.png that is 24 - 11 = 13 digits.
  const auto ms = std::stoll(name.substr(7, name.size() - 11));
  // Both times are cut to whole milliseconds, so a paste within the same millisecond still passes.
  EXPECT_GE(ms, std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count());
  EXPECT_EQ(read_file(made[0]), std::string(bytes.begin(), bytes.end()));
  // The search leaves open where the link lands in the existing text and which line breaks
  // surround it.
  EXPECT_NE(text_of(view.read(cx.app()).doc).find("![" + made[0].stem().string() + "](assets/" + name + ")"),
            std::string::npos);
  EXPECT_TRUE(notice_keys(view).empty());
}

TEST_F(PictureRequests, WhatHappensMeanwhileDecidesTheLinks) {
  write_file(dir / "outside/a.png", "picture");
  {
    SCOPED_TRACE("the document moved while the copy ran");
    auto view = view_on("");
    attach(view, picture::Files{{dir / "outside/a.png"}});
    // The change comes after the request and before the drain, so the copy still goes to
    // docs/assets. When the links are due the folder no longer matches, and a relative link would
    // point to the wrong place.
    view.update(cx.app(), [&](PictureView& v, auto&) { v.folder = dir / "elsewhere"; });
    cx.drain_until_idle();
    EXPECT_EQ(notice_keys(view), std::vector<std::string>{"zivu.attach.moved"});
    // The notice names the folder that received the pictures, because they stay there without a
    // link.
    EXPECT_EQ(view.read(cx.app()).notices[0].args,
              (std::vector<std::pair<std::string, std::string>>{{"folder", (dir / "docs/assets").string()}}));
    EXPECT_EQ(text_of(view.read(cx.app()).doc), "");
    EXPECT_TRUE(stdfs::exists(dir / "docs/assets/a.png"));
  }
  {
    SCOPED_TRACE("the document went to preview");
    auto view = view_on("");
    attach(view, picture::Files{{dir / "outside/a.png"}});
    // Only the document changes mode; the view's own number stays 1. The refusal therefore has to
    // come from the document when the links are due, not from the check made at the start.
    view.read(cx.app()).doc.update(cx.app(), [](auto& d, auto& dc) { d.set_mode(Mode::Preview, dc); });
    cx.drain_until_idle();
    EXPECT_EQ(notice_keys(view), std::vector<std::string>{"zivu.attach.preview"});
    EXPECT_EQ(text_of(view.read(cx.app()).doc), "");
  }
}

// Links are put in after all the copies have succeeded, or not at all. Files copied before the
// failure are not removed.
TEST_F(PictureRequests, AFailedCopyLinksNothing) {
  auto view = view_on("keep");
  write_file(dir / "outside/a.png", "one");
  // The first picture copies, the missing second ends the work: nothing is linked.
  attach(view, picture::Files{{dir / "outside/a.png", dir / "outside/gone.png"}});
  cx.drain_until_idle();
  EXPECT_EQ(notice_keys(view), std::vector<std::string>{"office.error.engine"});
  // The notice's first argument must name the file that failed.
  EXPECT_NE(view.read(cx.app()).notices[0].args[0].second.find("gone.png"), std::string::npos);
  EXPECT_EQ(text_of(view.read(cx.app()).doc), "keep");
  EXPECT_TRUE(stdfs::exists(dir / "docs/assets/a.png"));

  // An assets path that is a file cannot take pictures.
  stdfs::remove_all(dir / "docs/assets");
  write_file(dir / "docs/assets", "a file");
  attach(view, picture::Pasted{{1, 2, 3}, "gif"});
  cx.drain_until_idle();
  // The same view is used throughout, so the first failure's notice is still in the list.
  EXPECT_EQ(notice_keys(view), (std::vector<std::string>{"office.error.engine", "office.error.engine"}));
  EXPECT_EQ(text_of(view.read(cx.app()).doc), "keep");
}

}  // namespace
}  // namespace orv_zivu::features
