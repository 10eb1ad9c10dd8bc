// Annotations and form fields: marks added, changed and deleted on a page, a field filled and
// removed, each read back from the worker's lists and from a saved copy with qpdf, undone and redone.
#include "sample_pdf.hpp"
#include "json_reply.hpp"
#include "session.hpp"

#include <orv/process.hpp>

#include <array>

namespace {

using pdf_test::Bytes;
using pdf_test::Request;
using pdf_test::Session;
using pdf_test::Json;
using pdf_test::json_of;

// Only whether a result came back counts; the exit status is not looked at.
bool have_qpdf() { return orv::Command("qpdf").arg("--version").output().has_value(); }

// The objects of a saved copy as qpdf reads them.
std::string objects_of(const std::filesystem::path& file) {
  // Version 1 of qpdf's JSON writes strings bare, which the searches below rely on; version 2
  // would put "u:" in front of the text.
  auto run = orv::Command("qpdf").args({"--json=1", "--json-key=objects", file.string()}).output();
  EXPECT_TRUE(run && run->status.success());
  // A failed run is recorded but does not stop the test: the caller goes on with an empty text, in
  // which every search comes up empty. qpdf also exits nonzero on mere warnings, so those fail the
  // expectation too.
  return run ? run->out : std::string();
}

// Members are set up in the order they are declared: the folder first, then the session. The
// document is written and opened in the constructor's body, when both exist, and each test gets
// its own folder name.
struct Fixture {
  std::filesystem::path dir;
  Session s = Session::start();
  std::uint64_t h = 0;
  explicit Fixture(const std::string& name) : dir(pdf_test::fresh_folder(name)) {
    pdf_test::write_file(dir / "doc.pdf", pdf_test::sample_pdf());
    h = s.open(dir / "doc.pdf");
  }
  // Pages count from 0 here. The reply to kind 26 holds both lists of the page, "annots" and
  // "fields".
  Json page(int p) { return json_of(s.done(26, Request(h).u64(p))); }
};

TEST(PdfAnnotations, MarksAreAddedListedSavedAndUndone) {
  Fixture f("annotate");
  auto empty = f.page(0);
  // Compared as bytes, because parsing would hide a change in key order or spacing: both lists
  // must be there even when they are empty.
  EXPECT_EQ(f.s.done(26, Request(f.h).u64(0)), (Bytes{'{', '"', 'a', 'n', 'n', 'o', 't', 's', '"', ':', '[', ']', ',', '"',
                                                       'f', 'i', 'e', 'l', 'd', 's', '"', ':', '[', ']', '}'}));
  // Several of these sit just inside a limit that the refusals below cross. The second highlight
  // rectangle is 0.25 wide and passes where 0.0625 fails, and the line from 10,10 to 11,11 is
  // about 1.41 long and passes where 1.12 fails. The ink stroke is a flat list of x,y pairs, so
  // its four numbers make two points.
  auto request = R"([
    {"page":0,"kind":"highlight","rects":[[72,60,200,80],[72,90,72.25,100]],"color":16744448,"contents":"look"},
    {"page":0,"kind":"note","at":[100,200],"contents":"a note","author":"Ada"},
    {"page":0,"kind":"stamp","icon":"Approved","rect":[300,300,400,340]},
    {"page":0,"kind":"ink","strokes":[[10,10,50,50]]},
    {"page":0,"kind":"line","line":[10,10,11,11]}
  ])";
  // The five marks go in as one request and make one step, so the revision is 1 and a single undo
  // later removes them all.
  EXPECT_EQ(f.s.edit(27, Request(f.h).text(request)), "1");
  auto annots = f.page(0)["annots"];
  ASSERT_EQ(annots.size(), 5u);
  EXPECT_EQ(annots[0]["kind"], "Highlight");
  EXPECT_EQ(annots[0]["color"], 16744448);
  EXPECT_EQ(annots[0]["contents"], "look");
  // The list answers with the PDF subtype, not the word of the request: a "note" comes back as
  // "Text".
  EXPECT_EQ(annots[1]["kind"], "Text");
  EXPECT_EQ(annots[1]["author"], "Ada");
  // The bounds take in the drawn icon's border.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(annots[1]["rect"][i].get<double>(), (std::array{100, 200, 116, 216})[i], 1.01);
  EXPECT_EQ(annots[2]["icon"], "Approved");
  EXPECT_EQ(annots[3]["kind"], "Ink");
  EXPECT_EQ(annots[4]["kind"], "Line");

  // Nothing of a refused request is added, and it takes no revision.
  struct Case {
    std::string request, error;
  };
  // In the third case the first square is valid and only the second names a page that is not
  // there, so it shows that a batch is refused whole. The color 16777216 is 0x1000000, one past
  // the largest 24-bit value, and "approved" fails because stamp names are matched with their
  // case.
  std::vector<Case> cases = {
      {"[]", "no annotations to add"},
      {R"({"page":0})", "no annotations to add"},
      {R"([{"page":0,"kind":"square","rect":[0,0,9,9]},{"page":3,"kind":"square","rect":[0,0,9,9]}])",
       "an annotation with no page or kind"},
      {R"([{"page":0,"kind":"arrow"}])", "no annotation kind arrow"},
      {R"([{"page":0,"kind":"square","rect":[0,0,9,9],"color":16777216}])", "a bad color"},
      {R"([{"page":0,"kind":"square","rect":[0,0,9,9],"author":7}])", "a bad author"},
      {R"([{"page":0,"kind":"square","rect":[0,0,1.5,9]}])", "a rectangle too small"},
      {R"([{"page":0,"kind":"square","rect":[0,0,9]}])", "a bad rectangle"},
      {R"([{"page":0,"kind":"highlight","rects":[[0,0,0.0625,9]]}])", "a rectangle too small"},
      {R"([{"page":0,"kind":"highlight","rects":[]}])", "a mark over nothing"},
      {R"([{"page":0,"kind":"line","line":[10,10,11,10.5]}])", "a line too short"},
      {R"([{"page":0,"kind":"line","line":[10,10,"a",10]}])", "a bad number list"},
      {R"([{"page":0,"kind":"note"}])", "a note with no place"},
      {R"([{"page":0,"kind":"stamp","icon":"approved","rect":[0,0,9,9]}])", "no such stamp"},
      {R"([{"page":0,"kind":"ink","strokes":[[1,2,3]]}])", "a bad stroke"},
      {R"([{"page":0,"kind":"ink","strokes":[]}])", "ink with no strokes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(f.s.failure(27, Request(f.h).text(c.request)), c.error);
  }
  // For broken JSON only the presence of a message is checked, not its wording.
  EXPECT_FALSE(f.s.failure(27, Request(f.h).text("[{")).empty());
  // Kind 11 reads the revision without changing it. Still 1 here means that none of the refused
  // requests counted as an edit.
  EXPECT_EQ(f.s.edit(11, Request(f.h)), "1");
  EXPECT_EQ(f.page(0)["annots"].size(), 5u);

  // The ids come from the list read before any change, and the note's id is used again after the
  // highlight was edited, so ids have to stay the same across edits.
  int highlight = annots[0]["id"];
  EXPECT_EQ(f.s.failure(28, Request(f.h).u64(0).u64(highlight).text("{}")), "no change");
  EXPECT_EQ(f.s.failure(28, Request(f.h).u64(0).u64(99999).text(R"({"contents":""})")), "no annotation 99999 on the page");
  // An empty text is a value of its own: it clears the contents, whereas a key left out counts as
  // no change.
  EXPECT_EQ(f.s.edit(28, Request(f.h).u64(0).u64(highlight).text(R"({"contents":"","color":255})")), "2");
  EXPECT_EQ(f.page(0)["annots"][0]["contents"], "");
  EXPECT_EQ(f.page(0)["annots"][0]["color"], 255);
  // The object word is matched with its case. The refusal takes no revision, which is why the
  // deletion after it answers 3.
  EXPECT_EQ(f.s.failure(29, Request(f.h).u64(0).u64(highlight).text("Annot")), "no object kind Annot");
  int note = annots[1]["id"];
  EXPECT_EQ(f.s.edit(29, Request(f.h).u64(0).u64(note).text("annot")), "3");
  EXPECT_EQ(f.page(0)["annots"].size(), 4u);

  if (have_qpdf()) {
    auto saved = f.dir / "saved.pdf";
    f.s.done(20, Request(f.h).text(saved.string()));
    auto objects = objects_of(saved);
    for (std::string word : {"\"/Subtype\": \"/Highlight\"", "\"/Subtype\": \"/Stamp\"", "\"/Subtype\": \"/Ink\""})
      EXPECT_NE(objects.find(word), std::string::npos) << word;
    // It is not enough that the page stops listing the deleted note: its text must be gone from
    // the objects of the saved file too.
    EXPECT_EQ(objects.find("a note"), std::string::npos);
  }

  // Undo walks back through each step to the bare page; redo comes forward again.
  auto after_delete = f.page(0);
  // Kind 12 takes 0 for undo and 1 for redo and answers the revision it lands on: from 3, the
  // undos give 2, 1 and 0, where 0 is the document as opened.
  EXPECT_EQ(f.s.edit(12, Request(f.h).u64(0)), "2");
  EXPECT_EQ(f.page(0)["annots"].size(), 5u);
  EXPECT_EQ(f.s.edit(12, Request(f.h).u64(0)), "1");
  // The whole list is compared, ids included, so undo has to bring back the same objects and not
  // lookalikes.
  EXPECT_EQ(f.page(0)["annots"], annots);
  EXPECT_EQ(f.s.edit(12, Request(f.h).u64(0)), "0");
  EXPECT_EQ(f.page(0), empty);
  for (std::string revision : {"1", "2", "3"}) EXPECT_EQ(f.s.edit(12, Request(f.h).u64(1)), revision);
  EXPECT_EQ(f.page(0), after_delete);
}

TEST(PdfFields, AFieldIsFilledReadBackDeletedAndUndone) {
  Fixture f("fields");
  // Kind 33 lists the field names of the whole document, while kind 26 lists the fields of one
  // page with their ids and values.
  EXPECT_EQ(json_of(f.s.done(33, Request(f.h))), Json::parse(R"(["Name"])"));
  auto fields = f.page(2)["fields"];
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0]["kind"], "text");
  EXPECT_EQ(fields[0]["name"], "Name");
  int id = fields[0]["id"];

  EXPECT_EQ(f.s.failure(31, Request(f.h).u64(2).u64(id + 1000).text("Ada")), fmt::format("no field {} on the page", id + 1000));
  // 1 << 31 is 2147483648, one more than a signed 32-bit integer holds, and gets its own message
  // instead of the one for an unknown field. The ull suffix keeps the shift itself from
  // overflowing int.
  EXPECT_EQ(f.s.failure(31, Request(f.h).u64(2).u64(1ull << 31).text("Ada")), "an object number too large");
  EXPECT_EQ(f.s.edit(31, Request(f.h).u64(2).u64(id).text("Ada Lovelace")), "1");
  EXPECT_EQ(f.page(2)["fields"][0]["value"], "Ada Lovelace");
  if (have_qpdf()) {
    auto saved = f.dir / "filled.pdf";
    f.s.done(20, Request(f.h).text(saved.string()));
    EXPECT_NE(objects_of(saved).find("\"/V\": \"Ada Lovelace\""), std::string::npos);
    // The filled value is drawn: mutool finds its text on the copy's page.
    auto text = orv::Command("mutool").args({"draw", "-q", "-F", "txt", "-o", "-", saved.string(), "3"}).output();
    ASSERT_TRUE(text);
    EXPECT_NE(text->out.find("Ada Lovelace"), std::string::npos) << text->out;
  }

  // Deletion uses the same kind 29 as annotations; the word at the end picks the list that the id
  // is looked up in.
  EXPECT_EQ(f.s.edit(29, Request(f.h).u64(2).u64(id).text("field")), "2");
  EXPECT_EQ(f.page(2)["fields"], Json::array());
  // The name must vanish from the document's list as well as from the page, so a deletion that
  // only detached the field from the page would fail here.
  EXPECT_EQ(json_of(f.s.done(33, Request(f.h))), Json::array());

  EXPECT_EQ(f.s.edit(12, Request(f.h).u64(0)), "1");
  EXPECT_EQ(json_of(f.s.done(33, Request(f.h))), Json::parse(R"(["Name"])"));
  EXPECT_EQ(f.page(2)["fields"][0]["value"], "Ada Lovelace");
  EXPECT_EQ(f.s.edit(12, Request(f.h).u64(0)), "0");
  EXPECT_EQ(f.page(2)["fields"], fields);
  // One redo brings back the fill alone. The deletion was undone as a step of its own and stays
  // undone, so the revision is 1 and not 2.
  EXPECT_EQ(f.s.edit(12, Request(f.h).u64(1)), "1");
  EXPECT_EQ(f.page(2)["fields"][0]["value"], "Ada Lovelace");
}

TEST(PdfFields, RestrictedDocumentsRefuseFieldEdits) {
  if (!have_qpdf()) GTEST_SKIP() << "qpdf is not installed";
  Fixture f("restricted");
  // A copy that grants annotate only (8): deleting an annotation is allowed, a field is not.
  auto locked = f.dir / "annotate-only.pdf";
  // Kind 50 itself needs the Owner permission, so both restricted copies are made through f.h, the
  // handle of the unrestricted document.
  f.s.done(50, Request(f.h).text(locked.string()).u64(1).text("").text("owner").u64(8));
  auto h = f.s.open(locked);
  // Kind 26 has no fixed permission, so the restricted copy still lists its fields.
  int id = json_of(f.s.done(26, Request(h).u64(2)))["fields"][0]["id"];
  EXPECT_EQ(f.s.failure(29, Request(h).u64(2).u64(id).text("field")), "restricted:edit");
  // Annotating grants filling; a copy that grants nothing refuses it.
  auto bare = f.dir / "bare.pdf";
  f.s.done(50, Request(f.h).text(bare.string()).u64(1).text("").text("owner").u64(0));
  auto b = f.s.open(bare);
  // The id was read from the other copy, which does not matter: kind 31 has the fixed permission
  // Fill, and that is needed before the request's fields are read.
  EXPECT_EQ(f.s.failure(31, Request(b).u64(2).u64(id).text("x")), "restricted:fill");
}

}  // namespace
