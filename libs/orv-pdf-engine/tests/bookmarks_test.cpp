// Bookmarks and links changed through the worker: each change read back from the outline and link
// lists and from a saved copy, refusals that change nothing, and undo and redo of every step.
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

// The outline as titles and pages, children in brackets: "A@0 [B@1] C@2".
std::string outline_text(const Json& level) {
  // Each level is built by its own call. The space goes in only before later entries, so a level
  // never starts or ends with one, and an entry without children gets no brackets. The "y" of a
  // target is not part of the text and needs a check of its own.
  std::string out;
  for (const auto& e : level) {
    if (!out.empty()) out += ' ';
    out += e["title"].get<std::string>() + "@" + std::to_string(e["page"].get<int>());
    if (!e["down"].empty()) out += " [" + outline_text(e["down"]) + "]";
  }
  return out;
}

// The folder is made before the session starts, and the handle is filled in last, once the sample
// has been written there.
struct BookmarksFixture {
  std::filesystem::path dir;
  Session s = Session::start();
  std::uint64_t h = 0;
  explicit BookmarksFixture(const std::string& name) : dir(pdf_test::fresh_folder(name)) {
    h = s.open(pdf_test::write_sample(dir, "doc.pdf"));
  }
  std::string outline() { return outline_text(json_of(s.done(8, Request(h)))); }
  Json links(int page) { return json_of(s.done(37, Request(h).u64(page))); }
};

TEST(PdfBookmarks, EveryChangeShowsAndUndoesInTurn) {
  BookmarksFixture f("bookmarks");
  // seen[i] is the outline at revision i, with the untouched one at 0. The undo and redo loops
  // below index it by revision.
  std::vector<std::string> seen = {f.outline()};
  EXPECT_EQ(seen[0], "Chapter 1@0 Chapter 2@1 Chapter 3@2");
  // A path gives an index per level, counted in the outline as the earlier steps left it. For
  // "add" the last index is the place the new entry takes: [0] goes before the first, [4] after
  // four entries appends, and [1,0] becomes the first child of entry 1. For "edit" and "delete" it
  // names an existing entry, whose current title must equal "expect". An edit keeps what it does
  // not name: a new title leaves Second at page 1, and a new page leaves the title Section.
  struct Step {
    std::string request, outline;
  };
  // Several changes in a row: each one must show, not only the first.
  std::vector<Step> steps = {
      {R"({"op":"add","path":[0],"title":"Cover","page":0})", "Cover@0 Chapter 1@0 Chapter 2@1 Chapter 3@2"},
      {R"({"op":"add","path":[4],"title":"End","page":2,"y":100})",
       "Cover@0 Chapter 1@0 Chapter 2@1 Chapter 3@2 End@2"},
      {R"({"op":"add","path":[1,0],"title":"Section","page":1})",
       "Cover@0 Chapter 1@0 [Section@1] Chapter 2@1 Chapter 3@2 End@2"},
      {R"({"op":"edit","path":[2],"expect":"Chapter 2","title":"Second"})",
       "Cover@0 Chapter 1@0 [Section@1] Second@1 Chapter 3@2 End@2"},
      {R"({"op":"edit","path":[1,0],"expect":"Section","page":2})",
       "Cover@0 Chapter 1@0 [Section@2] Second@1 Chapter 3@2 End@2"},
      {R"({"op":"delete","path":[3],"expect":"Chapter 3"})", "Cover@0 Chapter 1@0 [Section@2] Second@1 End@2"},
      {R"({"op":"delete","path":[0],"expect":"Cover"})", "Chapter 1@0 [Section@2] Second@1 End@2"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].request);
    // Every request is one step, so the change at index i answers revision i + 1.
    EXPECT_EQ(f.s.edit(36, Request(f.h).text(steps[i].request)), std::to_string(i + 1));
    seen.push_back(f.outline());
    EXPECT_EQ(seen.back(), steps[i].outline);
  }
  auto end = json_of(f.s.done(8, Request(f.h)));
  // Only top-level entries count in the index: after the two deletions they are Chapter 1, Second
  // and End, so End is at 2. Its y was set in the second step and must have outlived the five that
  // followed.
  EXPECT_EQ(end[2]["y"], 100);

  // A saved copy holds the last outline.
  f.s.done(20, Request(f.h).text((f.dir / "saved.pdf").string()));
  // A second session opens the saved copy, so the outline is read from the file and not from
  // anything the first session still holds.
  Session other = Session::start();
  auto saved = other.open(f.dir / "saved.pdf");
  EXPECT_EQ(outline_text(json_of(other.done(8, Request(saved)))), seen.back());

  // Undoing from step i lands on revision i - 1: with seven steps the first undo answers 6 and
  // must show seen[6]. Comparing at every stop catches a step that restores only part of its
  // change, which a check at the end alone could miss.
  for (std::size_t i = steps.size(); i > 0; --i) {
    EXPECT_EQ(f.s.edit(12, Request(f.h).u64(0)), std::to_string(i - 1));
    EXPECT_EQ(f.outline(), seen[i - 1]);
  }
  for (std::size_t i = 1; i <= steps.size(); ++i) {
    EXPECT_EQ(f.s.edit(12, Request(f.h).u64(1)), std::to_string(i));
    EXPECT_EQ(f.outline(), seen[i]);
  }
}

TEST(PdfBookmarks, RefusedChangesLeaveTheOutlineAndTheRevision) {
  BookmarksFixture f("bookmarks-refused");
  // One accepted change comes first, so that the refusals are measured against revision 1 and an
  // outline of four entries, not against the untouched document.
  EXPECT_EQ(f.s.edit(36, Request(f.h).text(R"({"op":"add","path":[3],"title":"Last","page":2})")), "1");
  std::string outline = f.outline();
  struct Case {
    std::string request, error;
  };
  // The paths are chosen for those four entries, at indices 0 to 3. An edit at 5 finds no
  // bookmark, while an edit at 4, one past the last, is answered as a bookmark that changed.
  // [1,0,0] fails because Chapter 2 has no child to descend into, and the deletion at [1] fails
  // because that entry is Chapter 2, not the expected Chapter 1.
  std::vector<Case> cases = {
      {R"({"path":[0],"title":"x","page":0})", "a bad bookmark change"},
      {R"({"op":"add","path":0,"title":"x","page":0})", "a bad bookmark change"},
      {R"({"op":"move","path":[0],"expect":"x"})", "a bad bookmark change"},
      {R"({"op":"add","path":[0],"page":0})", "a new bookmark with no title"},
      {R"({"op":"add","path":[0],"title":"","page":0})", "a bookmark with no title"},
      {R"({"op":"add","path":[0],"title":7,"page":0})", "a bad title"},
      {R"({"op":"add","path":[0],"title":"x"})", "a new bookmark with no target"},
      {R"({"op":"add","path":[0],"title":"x","page":3})", "a target with no page"},
      {R"({"op":"edit","path":[0],"title":"x"})", "a change that does not name its bookmark"},
      {R"({"op":"edit","path":[0],"title":"","expect":"Chapter 1"})", "a bookmark with no title"},
      {R"({"op":"add","path":[],"title":"x","page":0})", "an empty bookmark path"},
      {R"({"op":"add","path":[6],"title":"x","page":0})", "no bookmark at that path"},
      {R"({"op":"edit","path":[5],"expect":"x","title":"y"})", "no bookmark at that path"},
      {R"({"op":"edit","path":[4],"expect":"","title":"y"})", "the bookmark changed meanwhile"},
      {R"({"op":"add","path":[9,0],"title":"x","page":0})", "no bookmark at that path"},
      {R"({"op":"add","path":[1,0,0],"title":"x","page":0})", "no bookmark at that path"},
      {R"({"op":"edit","path":[0],"expect":"Chapter 2","title":"y"})", "the bookmark changed meanwhile"},
      {R"({"op":"delete","path":[1],"expect":"Chapter 1"})", "the bookmark changed meanwhile"},
      {"not json", "the request is no JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(f.s.failure(36, Request(f.h).text(c.request)), c.error);
    // Revision and outline are both read after every case, so a refusal that still changed
    // something shows up under its own request.
    EXPECT_EQ(f.s.edit(11, Request(f.h)), "1");
    EXPECT_EQ(f.outline(), outline);
  }
  // A single undo reaches 0, so the refused requests left no steps of their own to undo.
  EXPECT_EQ(f.s.edit(12, Request(f.h).u64(0)), "0");
  EXPECT_EQ(f.outline(), "Chapter 1@0 Chapter 2@1 Chapter 3@2");
}

TEST(PdfBookmarks, ADocumentWithoutAnOutlineGetsOne) {
  auto dir = pdf_test::fresh_folder("bookmarks-new");
  Session s = Session::start();
  auto h = s.open(pdf_test::write_sample(dir, "doc.pdf", {.outline = false}));
  // Without an outline the reply is an empty list, not a failure.
  EXPECT_EQ(s.done(8, Request(h)), (Bytes{'[', ']'}));
  EXPECT_EQ(s.edit(36, Request(h).text(R"({"op":"add","path":[0],"title":"Only","page":1})")), "1");
  // The second addition matters: the outline made by the first has to be usable as a place for
  // another entry.
  EXPECT_EQ(s.edit(36, Request(h).text(R"({"op":"add","path":[1],"title":"Next","page":2})")), "2");
  EXPECT_EQ(outline_text(json_of(s.done(8, Request(h)))), "Only@1 Next@2");
}

// Kept apart from the test above so that only this half is skipped where qpdf is not installed.
TEST(PdfBookmarks, AnOutlineAddedToADocumentWithoutOneIsSound) {
  if (!pdf_test::installed("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  auto dir = pdf_test::fresh_folder("bookmarks-new-read-back");
  Session s = Session::start();
  auto h = s.open(pdf_test::write_sample(dir, "doc.pdf", {.outline = false}));
  EXPECT_EQ(s.edit(36, Request(h).text(R"({"op":"add","path":[0],"title":"Only","page":1})")), "1");
  EXPECT_EQ(s.edit(36, Request(h).text(R"({"op":"add","path":[1],"title":"Next","page":2})")), "2");
  s.done(20, Request(h).text((dir / "saved.pdf").string()));
  // qpdf reads the file independently of the worker, whose own listing could accept what it wrote
  // itself. Its exit status is nonzero for warnings as well as errors, so success here means
  // neither was found.
  auto check = orv::Command("qpdf").args({"--check", (dir / "saved.pdf").string()}).output();
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->status.success()) << check->out << check->err;
}

TEST(PdfLinks, LinksAreAddedChangedDeletedAndUndone) {
  BookmarksFixture f("links");
  auto first = f.links(1);
  ASSERT_EQ(first.size(), 1u);
  // The sample's page has one link to another page. Its uri is taken from the list because a later
  // edit has to name the link by exactly that text.
  std::string internal = first[0]["uri"];
  EXPECT_EQ(first[0]["page"], 0);

  EXPECT_EQ(f.s.edit(38, Request(f.h).u64(1).text(R"({"op":"add","rect":[72,100,200,120],"uri":"https://example.org/a"})")), "1");
  EXPECT_EQ(f.s.edit(38, Request(f.h).u64(1).text(R"({"op":"add","rect":[72,130,200,150],"page":2,"y":50})")), "2");
  // New links are appended, so the web link is at index 1 and the page link at index 2.
  auto added = f.links(1);
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[1]["uri"], "https://example.org/a");
  // A link that leads out of the document reports page -1, which keeps it apart from a target on
  // page 0.
  EXPECT_EQ(added[1]["page"], -1);
  EXPECT_EQ(added[2]["page"], 2);
  EXPECT_EQ(added[2]["y"], 50);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(added[1]["rect"][i].get<double>(), (std::array{72, 100, 200, 120})[i], 0.01);

  // Built as a value and not as literal text because the expected uri is only known at run time;
  // dump takes care of the quoting. The edit turns a link to a page into a mail link.
  Json edit = {{"op", "edit"}, {"index", 0}, {"expect", internal}, {"uri", "mailto:ada@example.org"}};
  EXPECT_EQ(f.s.edit(38, Request(f.h).u64(1).text(edit.dump())), "3");
  EXPECT_EQ(f.links(1)[0]["uri"], "mailto:ada@example.org");
  // The deletion moves the later link down from index 2 to 1, which is where the checks below look
  // for it.
  EXPECT_EQ(f.s.edit(38, Request(f.h).u64(1).text(R"({"op":"delete","index":1,"expect":"https://example.org/a"})")), "4");
  auto last = f.links(1);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[1]["page"], 2);

  struct Case {
    std::string request, error;
  };
  // Two links are left at this point, at indices 0 and 1. Index 5 therefore names none, and it
  // gets the same answer as a link whose uri differs from "expect".
  std::vector<Case> cases = {
      {R"({"op":"add","rect":[0,0,9,9],"uri":"ftp://example.org"})", "only web and mail addresses: ftp://example.org"},
      {R"({"op":"add","rect":[0,0,1.5,9],"uri":"https://example.org"})", "a rectangle too small"},
      {R"({"op":"add","rect":[0,0,9,9]})", "a link with no target"},
      {R"({"op":"open","index":0,"expect":""})", "a bad link change"},
      {R"({"op":"edit","index":0,"uri":"https://x.org"})", "a change that does not name its link"},
      {R"({"op":"delete","index":5,"expect":""})", "the link changed meanwhile"},
      {R"({"op":"delete","index":0,"expect":"https://elsewhere.org"})", "the link changed meanwhile"},
      {R"({"op":"add","rect":[0,0,9,9],"page":7})", "a target with no page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(f.s.failure(38, Request(f.h).u64(1).text(c.request)), c.error);
    EXPECT_EQ(f.links(1), last);
    // The four accepted changes made revision 4, and no refusal may move it.
    EXPECT_EQ(f.s.edit(11, Request(f.h)), "4");
  }
  // The page asked for is 9 counted from 0, and the message counts from 1, hence 10. This is the
  // page that holds the link; a missing target page has its own message in the cases above.
  EXPECT_EQ(f.s.failure(38, Request(f.h).u64(9).text(R"({"op":"delete","index":0,"expect":""})")), "Page not found: 10");

  // The saved copy holds the links; undo takes every change back.
  f.s.done(20, Request(f.h).text((f.dir / "saved.pdf").string()));
  // The address is searched for as plain text, so qpdf is told to write a readable form with no
  // objects packed into compressed streams. The last argument sends the result to standard output.
  auto qpdf = orv::Command("qpdf").args({"--qdf", "--object-streams=disable", (f.dir / "saved.pdf").string(), "-"}).output();
  if (qpdf) {
    EXPECT_NE(qpdf->out.find("mailto:ada@example.org"), std::string::npos);
  }
  // The four undos check only the revision on the way, 3 down to 0. The comparison after the loop
  // then covers the full list, including the first link's original target.
  for (int i = 4; i > 0; --i) EXPECT_EQ(f.s.edit(12, Request(f.h).u64(0)), std::to_string(i - 1));
  EXPECT_EQ(f.links(1), first);
}

}  // namespace
