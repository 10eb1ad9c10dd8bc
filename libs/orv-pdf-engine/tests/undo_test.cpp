// Every kind of undoable edit, one at a time on a fresh document: undone, the document reads as
// it did before in every list the worker gives; redone, as it did after the edit.
#include "json_reply.hpp"
#include "sample_pdf.hpp"
#include "session.hpp"

#include <cstring>
#include <functional>
#include <optional>

namespace {

using pdf_test::Bytes;
using pdf_test::Json;
using pdf_test::json_of;
using pdf_test::Request;
using pdf_test::Session;

// What the document shows of itself through every reading kind that leaves the journal alone
// (the text-block look would drop what can be redone).
std::vector<Bytes> readings(Session& s, std::uint64_t h) {
  std::vector<Bytes> all;
  auto shape = pdf_test::shape_of(s, h);
  // Each float goes in as its four raw bytes, so comparing two readings is exact: a box that comes
  // back from an undo off by one bit fails the test.
  for (float f : shape.boxes) {
    Bytes bits(4);
    std::memcpy(bits.data(), &f, 4);
    all.push_back(bits);
  }
  for (const auto& text : shape.texts) all.emplace_back(text.begin(), text.end());
  // The document-wide answers come first and the page answers after them, in the same order on
  // each call, so two readings can be compared as whole vectors.
  all.push_back(s.done(8, Request(h)));
  all.push_back(s.done(33, Request(h)));
  all.push_back(s.done(39, Request(h)));
  all.push_back(s.done(41, Request(h)));
  // The page count comes from this call's own shape, so after a page is deleted or inserted the
  // vector also changes its length.
  for (std::uint64_t p = 0; p < shape.pages; ++p) {
    all.push_back(s.done(6, Request(h).u64(p)));
    all.push_back(s.done(22, Request(h).u64(p)));
    all.push_back(s.done(26, Request(h).u64(p)));
    all.push_back(s.done(37, Request(h).u64(p)));
  }
  return all;
}

struct Edit {
  std::string name;
  std::uint8_t kind;
  // Takes the handle instead of being a ready request, because every case opens the file anew, and
  // because some requests need an id that exists only after the `before` edit.
  std::function<Request(std::uint64_t h)> request;
  // An edit made first, so that the one tested has something to work on.
  std::optional<std::pair<std::uint8_t, std::function<Request(std::uint64_t h)>>> before;
};

TEST(PdfUndo, EveryEditUndoneAndRedoneGivesTheDocumentBack) {
  auto dir = pdf_test::fresh_folder("undo-all");
  auto file = pdf_test::write_sample(dir, "doc.pdf");
  // A second file, of one page, is the source for the edit that inserts pages.
  auto other = pdf_test::write_sample(dir, "other.pdf", {.pages = 1});
  pdf_test::write_file(dir / "picture.png", pdf_test::png_picture(8, 6));
  pdf_test::write_file(dir / "note.txt", "a note");
  auto picture = (dir / "picture.png").string();
  // Serves twice: as the edit under test in "add an image", and as the earlier edit that gives
  // "move an object" something to move.
  auto add_picture = [=](std::uint64_t h) {
    return Request(h).u64(0).text(picture).f32(100).f32(100).f32(200).f32(180);
  };
  auto attach = [=](std::uint64_t h) { return Request(h).text("note.txt").text((dir / "note.txt").string()); };
  Session s = Session::start();
  // The sample's field on page 2, and the square an earlier edit adds on page 0, by object number.
  auto probe = s.open(file);
  // The number is read once from a probe and used in every case: each one opens the same file,
  // where the field keeps its object number.
  int field = json_of(s.done(26, Request(probe).u64(2)))["fields"][0]["id"];
  s.done(9, Request(probe));
  auto square = [](std::uint64_t h) { return Request(h).text(R"([{"page":0,"kind":"square","rect":[10,10,90,90]}])"); };
  // Asks the worker while the request is being built, so it must run after the square was added;
  // on a document without annotations there is no first entry to read.
  auto square_id = [&](std::uint64_t h) -> int { return json_of(s.done(26, Request(h).u64(0)))["annots"][0]["id"]; };

  std::vector<Edit> edits = {
      {"delete pages", 13, [](auto h) { return Request(h).pages({1}); }},
      {"move pages", 14, [](auto h) { return Request(h).pages({0}).u64(3); }},
      {"rotate pages", 15, [](auto h) { return Request(h).pages({0, 2}).u64(90); }},
      {"crop pages", 16, [](auto h) { return Request(h).pages({0}).f32(10).f32(20).f32(30).f32(40); }},
      {"insert a blank page", 17, [](auto h) { return Request(h).u64(1).f32(200).f32(300); }},
      {"insert pages", 18, [=](auto h) { return Request(h).u64(1).text(other.string()); }},
      {"add text", 23, [](auto h) {
         // Block ~0 with an empty old text asks for new text. The last number, a scale of 0,
         // applies the edit; a scale above 0 would ask for a preview, which changes nothing.
         return Request(h).u64(0).u64(~0ull).text("").text("Added words").text("times").f32(14).u64(0xff0000)
             .f32(72).f32(150).f32(300).f32(0);
       }},
      {"edit text", 23, [](auto h) {
         // The old text must match what block 0 holds, or the worker refuses the edit as read
         // before a change.
         return Request(h).u64(0).u64(0).text(pdf_test::sample_page_text(0)).text("Other words").text("courier")
             .f32(20).u64(0).f32(0).f32(0).f32(400).f32(0);
       }},
      {"move an object", 24, [](auto h) {
         // The six floats 1 0 0 1 50 20 are a matrix that keeps size and angle and shifts by 50
         // and 20.
         return Request(h).u64(0).u64(0).f32(1).f32(0).f32(0).f32(1).f32(50).f32(20).u64(0).text("");
       }, std::pair{std::uint8_t(25), add_picture}},
      {"add an image", 25, add_picture},
      {"annotate", 27, square},
      {"change an annotation", 28, [&](auto h) { return Request(h).u64(0).u64(square_id(h)).text(R"({"color":255})"); },
       std::pair{std::uint8_t(27), square}},
      {"delete an annotation", 29, [&](auto h) { return Request(h).u64(0).u64(square_id(h)).text("annot"); },
       std::pair{std::uint8_t(27), square}},
      {"delete a field", 29, [=](auto h) { return Request(h).u64(2).u64(field).text("field"); }},
      {"add a field", 30, [](auto h) { return Request(h).u64(0).text(R"({"kind":"checkbox","name":"Ok","rect":[72,100,90,118]})"); }},
      {"fill a field", 31, [=](auto h) { return Request(h).u64(2).u64(field).text("Grace"); }},
      {"change a field", 32, [=](auto h) { return Request(h).u64(2).u64(field).text(R"({"name":"Person"})"); }},
      {"add recognised text", 35, [](auto h) {
         return Request(h).text(R"([{"page":1,"lines":[{"text":"layer words","rect":[72,500,200,520]}]}])").u64(0);
       }},
      {"change bookmarks", 36, [](auto h) { return Request(h).text(R"({"op":"add","path":[0],"title":"Cover","page":0})"); }},
      {"change links", 38, [](auto h) { return Request(h).u64(0).text(R"({"op":"add","rect":[72,100,200,120],"page":2})"); }},
      {"set properties", 40, [](auto h) { return Request(h).text(R"({"Title":"A title"})"); }},
      {"attach a file", 43, attach},
      {"remove an attachment", 44, [](auto h) { return Request(h).text("n:note.txt"); }, std::pair{std::uint8_t(43), attach}},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    auto h = s.open(file);
    // Made before the first reading, so the undo has to stop at the state after this edit and not
    // go back to the file as opened.
    if (e.before) s.edit(e.before->first, e.before->second(h));
    auto before = readings(s, h);
    auto revision = s.edit(11, Request(h));
    // Kind 18 answers the pages it inserted and kind 23 its status before the revision.
    std::string answer = s.edit(e.kind, e.request(h), e.kind == 18 || e.kind == 23 ? 1 : 0);
    auto after = readings(s, h);
    // Without this check, an edit that shows nowhere would pass the comparisons below even if undo
    // did nothing. The assertion ends the whole test, so later cases do not run after it fails.
    ASSERT_NE(after, before) << "the edit shows in no reading";
    // Kind 12 undoes with 0 and redoes with 1, and answers the revision it arrives at: the one
    // noted before the edit.
    EXPECT_EQ(s.edit(12, Request(h).u64(0)), revision);
    EXPECT_EQ(readings(s, h), before);
    // Redo returns to the revision the edit itself answered; it does not count up to a new one.
    EXPECT_EQ(s.edit(12, Request(h).u64(1)), answer);
    EXPECT_EQ(readings(s, h), after);
    s.done(9, Request(h));
  }
}

}  // namespace
