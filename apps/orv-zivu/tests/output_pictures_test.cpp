// Picture addresses per output mode: kept, embedded, copied under free names, or missing; files
// that are no regular picture files within the cap are missing, whatever their names.
#include "output_helpers.hpp"

#include <orv_zivu/output/pictures.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orv_zivu::output {
namespace {

using testing::TempFolder;
using testing::folder_names;
using testing::write_file;

// Runs picture addresses through embed_pictures and checks the address that comes back together
// with what is left on disk and in the PictureContext. The context holds the mode, the base folder
// for relative addresses, and a record of copies that lasts across calls, so tests of repeated
// names share one context while tables of independent cases make a new one each time. These bytes
// are the PNG signature plus a word: enough to be taken as a picture, though no decoder could draw
// them.
const std::string kPicturePng = "\x89PNG\r\n\x1a\npicture";

// Separates the two ways of getting no address: an error from embed_pictures fails the test, while
// a missing picture is a successful result holding nullopt. The context goes by reference so that
// later calls see the earlier copies.
std::optional<std::string> address(PictureContext& cx, std::string_view a) {
  auto r = embed_pictures(cx, a);
  EXPECT_TRUE(r) << a << ": " << r.error().text();
  return r ? *r : std::nullopt;
}

TEST(OutputPictures, RemoteAndDataAddressesByMode) {
  struct Case {
    PictureModeKind mode;
    const char* address;
    bool kept;
  };
  // The same address can fare differently by mode: a WebP data address is kept when embedding but
  // missing for a PDF, which also refuses a PNG data address without base64. Schemes match in
  // either case, and a kept address comes back exactly as spelled.
  const Case cases[] = {
      {PictureModeKind::Embed, "https://x.example/a.png", true},
      {PictureModeKind::Folder, "HTTP://x.example/a.png", true},
      {PictureModeKind::PdfFolder, "https://x.example/a.png", false},
      {PictureModeKind::Embed, "data:image/webp;base64,AA", true},
      {PictureModeKind::Embed, "data:text/html,<b>", false},
      {PictureModeKind::PdfFolder, "data:image/png;base64,AA", true},
      {PictureModeKind::PdfFolder, "DATA:IMAGE/GIF;BASE64,AA", true},
      {PictureModeKind::PdfFolder, "data:image/webp;base64,AA", false},
      {PictureModeKind::PdfFolder, "data:image/png,raw", false},
      {PictureModeKind::AsWritten, "anything at all.png", true},
      {PictureModeKind::AsWritten, "javascript:x", true},
  };
  for (const Case& c : cases) {
    PictureContext cx;
    // The folder need not exist, since none of these cases reads or copies a file.
    cx.mode = PictureMode{c.mode, "/nonexistent/files"};
    auto got = address(cx, c.address);
    if (c.kept) EXPECT_EQ(got, std::optional<std::string>(c.address)) << c.address;
    else EXPECT_EQ(got, std::nullopt) << c.address;
  }
}

// The media type follows the extension, not the content: noext and c.weird hold the same PNG bytes
// as a.PNG but are labelled application/octet-stream. The 15 bytes encode to 20 base64 characters
// without padding.
TEST(OutputPictures, EmbedsLocalFilesWithTheirMediaType) {
  TempFolder t;
  write_file(t / "a.PNG", kPicturePng);
  write_file(t / "b.svg", "<svg/>");
  write_file(t / "noext", kPicturePng);
  write_file(t / "c.weird", kPicturePng);
  PictureContext cx;
  cx.mode = PictureMode::embed();
  cx.base = t.path();
  EXPECT_EQ(address(cx, "a.PNG"), "data:image/png;base64,iVBORw0KGgpwaWN0dXJl");
  EXPECT_EQ(address(cx, "b.svg"), "data:image/svg+xml;base64,PHN2Zy8+");
  EXPECT_EQ(address(cx, "noext"), "data:application/octet-stream;base64,iVBORw0KGgpwaWN0dXJl");
  EXPECT_EQ(address(cx, "c.weird"), "data:application/octet-stream;base64,iVBORw0KGgpwaWN0dXJl");
  EXPECT_EQ(address(cx, "absent.png"), std::nullopt);
  // Embedding puts the bytes into the address itself, so no copy is recorded.
  EXPECT_TRUE(cx.copied.empty());
}

// A file is a picture by its first bytes, whatever its name says.
TEST(OutputPictures, OnlyPictureContentIsTaken) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string bytes;
    bool picture;
  };
  // The s suffix keeps the zero bytes, which a plain C string would end at. The result is 26 bytes
  // with the info header's size, 0x28 or 40, at offset 14; the text case below also starts with BM
  // but has letters there, so two matching letters are not enough.
  const std::string bmp_head = "BM"s + std::string(12, '\0') + "\x28\0\0\0"s + std::string(8, '\0');
  const Case cases[] = {
      {"png", kPicturePng, true},
      {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, true},
      {"gif", "GIF89a\x01\0\x01\0"s, true},
      {"webp", "RIFF\x10\0\0\0WEBPVP8 "s, true},
      {"tiff", "II*\0\x08\0\0\0"s, true},
      {"bmp", bmp_head, true},
      {"avif", "\0\0\0\x1C" "ftypavif\0\0\0\0avifmif1"s, true},
      {"avif as a compatible brand", "\0\0\0\x18" "ftypmif1\0\0\0\0miafavif"s, true},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
      {"svg after a prolog", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg [<!ENTITY a \"b\">]>\n<svg>", true},
      {"text", "root:x:0:0:root:/root:/bin/bash\n", false},
      {"text starting like a bitmap", "BMW drivers club\nmeeting notes and more text", false},
      {"a sound", "RIFF\x10\0\0\0WAVEfmt "s, false},
      {"other xml", "<?xml version=\"1.0\"?><config><secret/></config>", false},
      {"svg inside other xml", "<html><svg></svg></html>", false},
      {"a longer element name", "<svgx/>", false},
      {"an unended prolog", "<?xml version=\"1.0\"", false},
      {"empty", "", false},
  };
  TempFolder t;
  for (const Case& c : cases) {
    // One name serves all cases, so only the bytes can decide the outcome.
    write_file(t / "p.png", c.bytes);
    for (PictureModeKind mode : {PictureModeKind::Embed, PictureModeKind::Folder}) {
      // A folder left by the case before would make the next copy fail with AlreadyExists.
      std::filesystem::remove_all(t / "files");
      PictureContext cx;
      cx.mode = PictureMode{mode, t / "files"};
      cx.base = t.path();
      EXPECT_EQ(address(cx, "p.png").has_value(), c.picture) << c.what;
      // The folder is made only once a picture has been accepted; a refused file must not leave an
      // empty one behind.
      EXPECT_EQ(cx.folder_made, c.picture && mode == PictureModeKind::Folder) << c.what;
    }
  }
}

TEST(OutputPictures, MediaTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"png", "image/png"},   {"jpg", "image/jpeg"},    {"jpeg", "image/jpeg"},    {"gif", "image/gif"},
      {"webp", "image/webp"}, {"svg", "image/svg+xml"}, {"avif", "image/avif"},    {"bmp", "image/bmp"},
      {"tif", "image/tiff"},  {"tiff", "image/tiff"},   {"", "application/octet-stream"},
  };
  // The extension is passed without its dot, and an empty one gets the general binary type.
  for (auto [ext, type] : cases) EXPECT_EQ(media_type(ext), type) << ext;
}

// What a shared document may name to carry the writer's files out: system files, the process's
// environment, devices, a FIFO (a plain open would block on it), a folder, a text named as a
// picture and a file past the cap. Each is missing in every mode that reads files, leaves no
// folder, and none of its bytes reach the page; a real picture beside them is still taken.
TEST(OutputPictures, OnlyPictureFilesAreRead) {
  TempFolder t;
  ASSERT_EQ(::mkfifo((t / "pipe.png").c_str(), 0600), 0);
  std::filesystem::create_directory(t / "folder.png");
  write_file(t / "notes.png", "the secret notes\n");
  // The link has a picture's name and sits inside the base folder, but what it leads to is text.
  std::filesystem::create_symlink("/etc/passwd", t / "passwd.png");
  write_file(t / "red.png", kPicturePng);
  {
    // Sparse: past the cap without taking the disk.
    write_file(t / "huge.png", kPicturePng);
    // One byte over the cap, behind a valid PNG start, so size is the only ground for refusing it.
    std::filesystem::resize_file(t / "huge.png", kPictureFileCap + 1);
  }
  // Names without a leading slash or scheme are resolved against the temporary folder, the others
  // lead outside it.
  const std::vector<std::string> hostile = {
      "/etc/passwd", "file:///etc/passwd", "/proc/self/environ", "/dev/zero", "/dev/null", "file:///dev/urandom",
      "pipe.png",    "folder.png",         "notes.png",          "passwd.png", "huge.png"};
  for (PictureModeKind mode : {PictureModeKind::Embed, PictureModeKind::Folder, PictureModeKind::PdfFolder}) {
    for (const std::string& a : hostile) {
      PictureContext cx;
      cx.mode = PictureMode{mode, t / "files"};
      cx.base = t.path();
      EXPECT_EQ(address(cx, a), std::nullopt) << a;
      EXPECT_FALSE(cx.folder_made) << a;
      EXPECT_TRUE(cx.copied.empty()) << a;
    }
    EXPECT_FALSE(std::filesystem::exists(t / "files"));
    // A new context shows that the real picture is taken in this mode, so the refusals above do
    // not come from a mode that refuses everything.
    PictureContext cx;
    cx.mode = PictureMode{mode, t / "files"};
    cx.base = t.path();
    const auto kept = address(cx, "red.png");
    if (mode == PictureModeKind::Embed) EXPECT_EQ(kept, "data:image/png;base64,iVBORw0KGgpwaWN0dXJl");
    else EXPECT_EQ(kept, "files/red.png");
    // The next mode must start without the folder, or the check that none exists would fail.
    std::filesystem::remove_all(t / "files");
  }
}

TEST(OutputPictures, FolderCopiesOnceUnderFreeNames) {
  TempFolder t;
  for (const char* d : {"x", "y", "z", "files"}) std::filesystem::create_directory(t / d);
  std::filesystem::remove(t / "files");
  // Each file gets its own path after the PNG start, so equal names have different contents and a
  // mixed-up copy can be told apart.
  for (const char* f : {"x/a.png", "y/a.png", "z/a.png"}) write_file(t / f, kPicturePng + f);
  write_file(t / "x/noext", kPicturePng + "n");
  write_file(t / "y/noext", kPicturePng + "m");
  PictureContext cx;
  // The space in the folder's name shows up as %20 in the addresses, while the folder on disk
  // keeps the space.
  cx.mode = PictureMode::in_folder(t / "my files");
  cx.base = t.path();
  EXPECT_EQ(address(cx, "x/a.png"), "my%20files/a.png");
  EXPECT_TRUE(cx.folder_made);
  EXPECT_EQ(address(cx, "x/a.png"), "my%20files/a.png");
  // A copy is known by the file it came from, not by the address's spelling: the absolute path
  // finds the copy made for the relative one.
  EXPECT_EQ(address(cx, (t / "x/a.png").string()), "my%20files/a.png");
  // Another file with a taken name gets a number before its extension, counting from 2; without an
  // extension the number goes at the end, as in noext-2.
  EXPECT_EQ(address(cx, "y/a.png"), "my%20files/a-2.png");
  EXPECT_EQ(address(cx, "z/a.png"), "my%20files/a-3.png");
  EXPECT_EQ(address(cx, "x/noext"), "my%20files/noext");
  EXPECT_EQ(address(cx, "y/noext"), "my%20files/noext-2");
  // In byte order '-' comes before '.', so a-2.png is listed ahead of a.png.
  EXPECT_EQ(folder_names(t / "my files"), (std::vector<std::string>{"a-2.png", "a-3.png", "a.png", "noext", "noext-2"}));
  EXPECT_EQ(testing::read_file(t / "my files/a-3.png"), kPicturePng + "z/a.png");
  // Seven calls, five files: the two repeats of x/a.png add nothing.
  EXPECT_EQ(cx.copied.size(), 5u);
}

TEST(OutputPictures, AnExistingFolderIsNeverWrittenInto) {
  TempFolder t;
  write_file(t / "a.png", kPicturePng);
  std::filesystem::create_directory(t / "files");
  PictureContext cx;
  cx.mode = PictureMode::in_folder(t / "files");
  cx.base = t.path();
  // Called directly because the address helper would count the expected error as a failure.
  auto r = embed_pictures(cx, "a.png");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), orv::ErrorKind::AlreadyExists);
  // The error's text is the folder's path alone.
  EXPECT_EQ(r.error().text(), (t / "files").string());
  EXPECT_TRUE(folder_names(t / "files").empty());
  // Only the folder itself is made, never its parents.
  cx.mode = PictureMode::in_folder(t / "no/parent");
  r = embed_pictures(cx, "a.png");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), orv::ErrorKind::NotFound);
}

// All five files hold the same PNG bytes, so only the extension can cause a refusal here. Its case
// does not matter, and the copy keeps the name as written.
TEST(OutputPictures, PdfFolderTakesOnlyKindsThePdfProcessLaysOut) {
  TempFolder t;
  for (const char* f : {"a.PNG", "b.webp", "c.svg", "d.JPeG", "e.avif"}) write_file(t / f, kPicturePng);
  PictureContext cx;
  cx.mode = PictureMode::pdf_folder(t / "files");
  cx.base = t.path();
  EXPECT_EQ(address(cx, "a.PNG"), "files/a.PNG");
  EXPECT_EQ(address(cx, "b.webp"), std::nullopt);
  EXPECT_EQ(address(cx, "c.svg"), "files/c.svg");
  EXPECT_EQ(address(cx, "d.JPeG"), "files/d.JPeG");
  EXPECT_EQ(address(cx, "e.avif"), std::nullopt);
}

TEST(OutputPictures, PicturePaths) {
  using P = std::optional<std::filesystem::path>;
  const P base = std::filesystem::path("/docs");
  struct Case {
    const char* address;
    P base;
    P path;
  };
  const Case cases[] = {
      {"file://localhost/home/a%20b.png", base, "/home/a b.png"},
      {"FILE:///tmp/x.png", base, "/tmp/x.png"},
      {"file://localhost", base, ""},
      {"file:///C:/pics/a.png", base, "C:/pics/a.png"},
      {"file://relative/a.png", base, "relative/a.png"},
      {"pics/a%20b.png", base, "/docs/pics/a b.png"},
      {"/abs/a.png", std::nullopt, "/abs/a.png"},
      {"pics/a.png", std::nullopt, std::nullopt},
      {"ftp://h/a.png", base, std::nullopt},
      {"C:/pics/a.png", base, "/docs/C:/pics/a.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_path(c.address, c.base), c.path) << c.address;
}

}  // namespace
}  // namespace orv_zivu::output
