// Damaged files: every request on them is answered, as a result or a clear failure, and the
// worker stays up. Files the layer repaired are replaced by a clean copy in the temporary folder.
#include "sample_pdf.hpp"
#include "session.hpp"

#include <unistd.h>

namespace {

using pdf_test::Request;
using pdf_test::Session;

// Replaces the first match only. If the text to replace is missing, the test is marked failed but
// goes on with the text unchanged, so a damage case that no longer fits the sample shows up here.
std::string replace_once(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string sound() { return pdf_test::sample_pdf({.pages = 3}); }

// A sample whose objects are edited as text; the writer keeps the table right, so only the
// damage meant is there.
std::string edited(const std::function<void(pdf_test::PdfWriter&)>& edit, bool big_image = false) {
  // The objects refer to each other by literal number, so the order of the adds is fixed: 1
  // catalog, 2 page tree, 3 and 5 pages, 4 and 6 their contents, 7 outline root, 8 and 12 its
  // items, 9 font, 10 image, 11 form field. An object added or moved in between would shift the
  // numbers the edits rely on.
  pdf_test::PdfWriter w;
  int catalog = w.add("<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>");
  w.add("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  // Object 10 is written in either case, but a page reaches it only with big_image set. An edit
  // that damages the image therefore has to pass true, or the damage would never be met.
  std::string xobject = big_image ? " /XObject << /Im 10 0 R >>" : "";
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 9 0 R >>" + xobject +
        " >> /Contents 4 0 R /Annots [11 0 R] >>");
  std::string content = big_image ? "q 100 0 0 100 10 10 cm /Im Do Q BT /F1 20 Tf 20 200 Td (One) Tj ET\n"
                                  : "BT /F1 20 Tf 20 200 Td (One) Tj ET\n";
  // The content ends in a newline that its length counts, so endstream can follow directly.
  w.add(fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content));
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 9 0 R >> >> /Contents 6 0 R >>");
  std::string two = "BT /F1 20 Tf 20 200 Td (Two) Tj ET\n";
  w.add(fmt::format("<< /Length {} >>\nstream\n{}endstream", two.size(), two));
  w.add("<< /Type /Outlines /First 8 0 R /Last 12 0 R /Count 2 >>");
  w.add("<< /Title (A) /Parent 7 0 R /Dest [3 0 R /Fit] /Next 12 0 R >>");
  w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // 2 by 2 pixels with 3 components of 8 bits make the 12 bytes given here.
  std::string pixels(12, '\x80');
  w.add(fmt::format("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                    "/Length {} >>\nstream\n{}\nendstream",
                    pixels.size(), pixels));
  // The catalog has no form entry, so this field is reached only through the annotations of page
  // 3.
  w.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (F) /Rect [10 10 100 40] /P 3 0 R /F 4 >>");
  w.add("<< /Title (B) /Parent 7 0 R /Dest [5 0 R /Fit] /Prev 8 0 R >>");
  // The edit runs when all twelve objects exist and before the table is written. It can replace
  // any of them with set, and the first object it adds becomes number 13.
  edit(w);
  return w.finish(catalog);
}

struct Damage {
  std::string name;
  std::string bytes;
};

std::vector<Damage> corpus() {
  std::string s = sound();
  // The leading newline in the search keeps it from matching the end of "startxref"; the added 1
  // moves the offset from that newline to the x of xref.
  auto xref = s.rfind("\nxref\n") + 1;
  // Two ways of damaging are used. Cuts and replace_once work on finished bytes, so they can make
  // the table itself wrong: the line put in after the header moves each object 20 bytes past its
  // recorded offset. The edited cases have a correct table and are wrong only in what the objects
  // say.
  std::vector<Damage> files = {
      {"empty", ""},
      {"garbage", std::string(300, '\x07') + "%PDF-1.7 not really"},
      {"truncated in the middle", s.substr(0, s.size() / 2)},
      {"truncated before the table", s.substr(0, xref)},
      {"offsets shifted", replace_once(s, "%PDF-1.7\n", "%PDF-1.7\n% seventeen bytes..\n")},
      {"start of the table nowhere", replace_once(s, fmt::format("startxref\n{}", xref), "startxref\n99999999")},
      {"table entries cut", replace_once(s, "0000000000 65535 f \n", "0000000000 65535 f\n0000")},
      {"page tree loop", edited([](auto& w) { w.set(2, "<< /Type /Pages /Kids [3 0 R 2 0 R 5 0 R] /Count 3 >>"); })},
      {"page tree loop through a node",
       edited([](auto& w) {
         // Here the loop takes two steps, 2 to 13 and back to 2, so a check that only compares a
         // node with its own children would not see it.
         w.set(2, "<< /Type /Pages /Kids [3 0 R 13 0 R] /Count 3 >>");
         w.add("<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R] /Count 2 >>");
       })},
      {"outline loop", edited([](auto& w) { w.set(12, "<< /Title (B) /Parent 7 0 R /Dest [5 0 R /Fit] /Next 8 0 R >>"); })},
      {"outline child loop",
       edited([](auto& w) { w.set(8, "<< /Title (A) /Parent 7 0 R /First 7 0 R /Last 8 0 R /Count 1 /Next 12 0 R >>"); })},
      {"field parent loop",
       edited([](auto& w) {
         // The loop runs both ways: upwards 11 and 13 name each other as parent, and downwards 13
         // lists itself among its children.
         w.set(11, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (F) /Rect [10 10 100 40] /P 3 0 R /F 4 /Parent 13 0 R >>");
         w.add("<< /FT /Tx /T (G) /Kids [11 0 R 13 0 R] /Parent 11 0 R >>");
         // The new catalog makes 13 a root field of the form, so a walk from the form meets the
         // loop as well as one from the page.
         w.set(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [13 0 R] >> >>");
       })},
      {"stream shorter than its length", edited([](auto& w) {
         // The data is 35 bytes long, so a reader trusting the 400 would run on past endstream
         // into the objects behind it.
         w.set(4, "<< /Length 400 >>\nstream\nBT /F1 20 Tf 20 200 Td (One) Tj ET\nendstream");
       })},
      {"stream longer than its length",
       edited([](auto& w) { w.set(4, "<< /Length 3 >>\nstream\nBT /F1 20 Tf 20 200 Td (One) Tj ET\nendstream"); })},
      {"huge stream length",
       edited([](auto& w) { w.set(4, "<< /Length 9223372036854775807 >>\nstream\nBT ET\nendstream"); })},
      {"huge page count", edited([](auto& w) { w.set(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2147483647 >>"); })},
      {"huge media box", edited([](auto& w) {
         w.set(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1e30 1e30] /Contents 6 0 R >>");
       })},
      {"huge image", edited([](auto& w) {
         // Each side still fits a signed 32-bit number, but 2000000000 x 2000000000 x 3 is 1.2e19
         // bytes, more than a signed 64-bit number holds, against 12 bytes of data.
         w.set(10, "<< /Type /XObject /Subtype /Image /Width 2000000000 /Height 2000000000 /ColorSpace /DeviceRGB "
                   "/BitsPerComponent 8 /Length 12 >>\nstream\n012345678901\nendstream");
       }, true)},
      {"undecodable image", edited([](auto& w) {
         // The length is right for "not deflated", so the stream is found whole and only its
         // decoding fails.
         w.set(10, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                   "/Filter /FlateDecode /Length 12 >>\nstream\nnot deflated\nendstream");
       }, true)},
      {"annotation that is no dictionary", edited([](auto& w) { w.set(11, "(just a string)"); })},
  };
  // A huge declared table size and object count.
  files.push_back({"huge table size", replace_once(replace_once(s, "xref\n0 ", "xref\n0 2147483647\n0 "), "/Size ", "/Size 2147483647 /Old ")});
  return files;
}

// Every request kind the worker serves on a document, with payloads that make sense for it.
void exercise(Session& s, std::uint64_t h, const std::filesystem::path& dir, const std::filesystem::path& sound_file,
              const std::filesystem::path& certificate) {
  // The output names are the same for each damaged file, so a request may find the output of an
  // earlier file in its place.
  auto out = [&](const char* name) { return (dir / name).string(); };
  // Replies are not looked at from here on: a refusal is as good as a result. A step may therefore
  // build on one that was refused.
  s.call(2, Request(h).text("owner"));
  s.call(3, Request(h));
  s.call(4, Request(h).u64(0).u64(2));
  s.call(5, Request(h).u64(0).f32(0.5f).u64(0).u64(0).u64(0).u64(64).u64(64));
  // A factor of 1e30 and offsets of 1073741824 are far outside any page, so the size arithmetic
  // has to cope with values no integer type holds.
  s.call(5, Request(h).u64(1).f32(1e30f).u64(90).u64(1u << 30).u64(1u << 30).u64(8).u64(8));
  s.call(6, Request(h).u64(0));
  s.call(7, Request(h).u64(0).text("One"));
  s.call(8, Request(h));
  s.call(59, Request(h));
  s.call(58, Request(h));
  s.call(53, Request(h));
  s.call(48, Request(h));
  // The page edits change what the later page numbers mean. If all succeed on a two-page file, the
  // blank page goes in at 0 and is moved behind the first page, three sound pages go in at 0 and
  // one of them is deleted. The file's own first page is then page 2, which is why later requests
  // use both 0 and 2.
  s.call(15, Request(h).pages({0}).u64(90));
  s.call(16, Request(h).pages({0}).f32(10).f32(10).f32(10).f32(10));
  s.call(17, Request(h).u64(0).f32(100).f32(100));
  s.call(14, Request(h).pages({0}).u64(2));
  s.call(18, Request(h).u64(0).text(sound_file.string()));
  s.call(13, Request(h).pages({0}));
  s.call(19, Request(h).pages({0}).text(out("extract.pdf")));
  s.call(20, Request(h).text(out("save.pdf")));
  s.call(54, Request(h).u64(0).f32(36).text(out("page.png")));
  s.call(55, Request(h).text(out("text.txt")));
  s.call(57, Request(h).text(out("flat.pdf")));
  s.call(56, Request(h).text(out("small.pdf")).u64(1).u64(72).u64(36));
  s.call(26, Request(h).u64(0));
  s.call(26, Request(h).u64(2));
  s.call(33, Request(h));
  s.call(27, Request(h).text(R"([{"page":0,"kind":"square","rect":[10,10,90,90],"contents":"x"},)"
                             R"({"page":0,"kind":"highlight","rects":[[10,10,90,30]]}])"));
  // The ids sweep the low object numbers instead of asking for valid ones. In an edited file 11 is
  // the form field, while 4 is a content stream and 9 the font, so the requests also name objects
  // of the wrong kind.
  for (std::uint64_t id : {4, 5, 6, 7, 8, 9, 10, 11, 12}) {
    s.call(28, Request(h).u64(0).u64(id).text(R"({"color":255})"));
    s.call(31, Request(h).u64(2).u64(id).text("value"));
    s.call(29, Request(h).u64(2).u64(id).text("field"));
    s.call(29, Request(h).u64(0).u64(id).text("annot"));
  }
  s.call(37, Request(h).u64(1));
  s.call(45, Request(h).text(R"([{"page":0,"rect":[0,0,300,300]},{"page":1,"rect":[10,10,20,20]}])").text(out("redacted.pdf")));
  s.call(39, Request(h));
  s.call(40, Request(h).text(R"({"Title":"damaged","Author":""})"));
  s.call(41, Request(h));
  s.call(43, Request(h).text("note.txt").text(sound_file.string()));
  // The name after "n:" is the one request 43 was given just before, so 43 has to come first.
  s.call(42, Request(h).text("n:note.txt"));
  s.call(42, Request(h).text("a:0:4"));
  s.call(44, Request(h).text("n:note.txt"));
  s.call(49, Request(h).text("owner"));
  s.call(50, Request(h).text(out("locked.pdf")).u64(1).text("open").text("owner").u64(63));
  s.call(50, Request(h).text(out("unlocked.pdf")).u64(0).text("").text("").u64(0));
  s.call(30, Request(h).u64(0).text(R"({"kind":"radio","name":"R","rect":[10,10,30,30]})"));
  s.call(30, Request(h).u64(2).text(R"({"kind":"choice","name":"C","rect":[10,40,90,60],"options":["a"]})"));
  for (std::uint64_t id : {4, 5, 7, 9, 11}) s.call(32, Request(h).u64(2).u64(id).text(R"({"name":"N2","options":["x"]})"));
  // Since a refusal counts as an answer, the test does not need the language data to be installed
  // at this path.
  s.call(34, Request(h).u64(0).text("eng").text("/usr/share/tesseract-ocr/5/tessdata").f32(72));
  s.call(35, Request(h).text(R"([{"page":0,"lines":[{"text":"layer","rect":[10,10,90,30]}]}])").u64(1));
  s.call(36, Request(h).text(R"({"op":"add","path":[0,0],"title":"In","page":0})"));
  s.call(36, Request(h).text(R"({"op":"edit","path":[1],"expect":"Two","title":"2"})"));
  s.call(36, Request(h).text(R"({"op":"delete","path":[0],"expect":"One"})"));
  s.call(38, Request(h).u64(1).text(R"({"op":"edit","index":0,"expect":"#page=1","uri":"https://example.org"})"));
  s.call(38, Request(h).u64(0).text(R"({"op":"add","rect":[0,0,50,50],"page":1})"));
  s.call(21, Request(h).u64(0));
  auto text_edit = [&](std::uint64_t block, const char* font, float scale) {
    s.call(23, Request(h).u64(0).u64(block).text(pdf_test::sample_page_text(0)).text("New words\nand more").text(font)
                   .f32(12).u64(0xff0000).f32(20).f32(20).f32(200).f32(scale));
  };
  // The last value is the largest 64-bit number, which tests the index at its limit.
  for (std::uint64_t block : {0ull, 1ull, ~0ull}) {
    text_edit(block, "helvetica", 0.5f);
    text_edit(block, "original", 0);
    text_edit(block, "cjk-jp", 0);
  }
  s.call(22, Request(h).u64(0));
  // The six numbers are a matrix in PDF order: here a shift by 5 and 5, in the next request the
  // identity.
  s.call(24, Request(h).u64(0).u64(0).f32(1).f32(0).f32(0).f32(1).f32(5).f32(5).u64(0).text(""));
  s.call(24, Request(h).u64(0).u64(1).f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u64(1).text(""));
  // This path is the damaged file itself, written by the test before it was opened, so its bytes
  // are also met as the input of this request.
  s.call(25, Request(h).u64(0).text(out("damaged.pdf")).f32(10).f32(10).f32(60).f32(60));
  s.call(46, Request(h).text(out("trial.pdf")));
  s.call(47, Request(h).u64(15).text(out("clean.pdf")));
  s.call(51, Request(h).text(dir.string() + "/damaged.pdf"));
  // The path is empty when no certificate could be made, and the signing requests are then left
  // out.
  if (!certificate.empty()) {
    for (std::uint64_t field : {~0ull, 4ull, 7ull})
      s.call(52, Request(h).text(out("signed.pdf")).u64(0).u64(field).f32(10).f32(10).f32(90).f32(40).text("Sig")
                     .text(certificate.string()).text("secret").text("why").text("where"));
    s.call(51, Request(h).text(out("signed.pdf")));
  }
  // Three pairs of undo and redo, starting with undo and ending with redo, so the walk goes back
  // and forth over the last edit.
  for (int i = 0; i < 6; ++i) s.call(12, Request(h).u64(i % 2 ? 1 : 0));
  s.call(11, Request(h));
}

TEST(PdfDamaged, EveryRequestIsAnsweredAndTheWorkerStaysUp) {
  auto dir = pdf_test::fresh_folder("damaged");
  auto sound_file = dir / "sound.pdf";
  pdf_test::write_file(sound_file, sound());
  // A certificate to sign with, when openssl can make one.
  std::filesystem::path certificate;
  auto key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
  // The key is left without a passphrase, so the export below can read it without asking for one.
  auto made = orv::Command("openssl").args({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                            "-nodes", "-keyout", key, "-out", cert, "-subj", "/CN=Damaged", "-days", "2"})
                  .output();
  if (made && made->status.success() &&
      orv::Command("openssl").args({"pkcs12", "-export", "-out", (dir / "sign.p12").string(), "-inkey", key, "-in", cert,
                                    "-passout", "pass:secret"}).output())
    certificate = dir / "sign.p12";
  // One worker serves the whole corpus, so harm done by one file would also show in the requests
  // for the next ones.
  Session s = Session::start();
  auto host = s.open(sound_file);
  // The corpus has 21 files, so the limit of 18 below lets at most three be refused on opening.
  std::size_t opened = 0, repaired = 0;
  for (const auto& file : corpus()) {
    SCOPED_TRACE(file.name);
    // The same path is written anew in each round. A document that opened is closed at the end of
    // its round, before its file is overwritten.
    auto path = dir / "damaged.pdf";
    pdf_test::write_file(path, file.bytes);
    // Inserting the damaged file into a sound one meets its damage through the insert's walks.
    s.call(18, Request(host).u64(0).text(path.string()));
    // Takes the insert back so that the host keeps its three pages. If the insert was refused
    // there is nothing to undo, because earlier inserts were already taken back, and this is
    // refused too.
    s.call(12, Request(host).u64(0));
    auto reply = s.call(1, Request().text(path.string()));
    if (!reply) continue;
    ++opened;
    orv_ipc::PayloadReader r(*reply);
    auto h = *r.get_u64();
    auto note = s.done(58, Request(h));
    // A repaired copy has no name in the temporary folder.
    auto copy = std::filesystem::temp_directory_path() / fmt::format("orv-pdf-{}-{}.pdf", s.pid(), h);
    // The note starts with a 64-bit number, lowest byte first, so its first byte is enough to tell
    // 1 from 0.
    if (!note.empty() && note[0] == 1) ++repaired;
    // Checked while the document is still open: the name has to be gone already, not just after
    // closing.
    EXPECT_FALSE(std::filesystem::exists(copy));
    exercise(s, h, dir, sound_file, certificate);
    s.call(9, Request(h));
  }
  // The corpus is not all refused at the door: most files open, many through a repaired copy.
  EXPECT_GE(opened, 18u);
  EXPECT_GE(repaired, 10u);
  // The host was open through all the damage; three pages show that it still answers and that no
  // insert was left in it.
  EXPECT_EQ(s.number(3, Request(host)), 3u);
}

TEST(PdfDamaged, RepairedCopyStandsInAndIsNoted) {
  auto dir = pdf_test::fresh_folder("repair");
  auto path = dir / "shifted.pdf";
  std::string s0 = sound();
  pdf_test::write_file(path, replace_once(s0, "%PDF-1.7\n", "%PDF-1.7\n% seventeen bytes..\n"));
  Session s = Session::start();
  auto h = s.open(path);
  auto note = s.done(58, Request(h));
  orv_ipc::PayloadReader r(note);
  // The note is a number followed by a text; 1 says that there is damage to report.
  ASSERT_EQ(*r.get_u64(), 1u);
  EXPECT_FALSE(r.get_text()->empty());
  // The copy is whole: saved, it opens without damage and reads like the sound file.
  auto saved = dir / "saved.pdf";
  s.done(20, Request(h).text(saved.string()));
  auto again = s.open(saved);
  // Eight zero bytes are the number 0 with no text behind it, the note of a document without
  // damage.
  EXPECT_EQ(s.done(58, Request(again)), (pdf_test::Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(pdf_test::shape_of(s, h), pdf_test::shape_of(s, again));
  pdf_test::write_file(dir / "sound.pdf", s0);
  // Comparing with the undamaged bytes matters because the copy and its saved file could agree and
  // both have lost something.
  EXPECT_EQ(pdf_test::shape_of(s, h), pdf_test::shape_of(s, s.open(dir / "sound.pdf")));
  // Edits and undo work on the copy's journal.
  EXPECT_EQ(s.edit(13, Request(h).pages({1})), "1");
  // Back to 0, the revision before the first edit: neither opening three documents nor saving one
  // has spent a revision.
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "0");
  s.done(9, Request(h));
  EXPECT_EQ(s.failure(3, Request(h)), fmt::format("no document {}", h));
}

TEST(PdfDamaged, DamageMetWhileReadingIsReportedOnce) {
  auto dir = pdf_test::fresh_folder("reading-damage");
  auto path = dir / "bad-image.pdf";
  // The last argument puts the image on the page; without it nothing would try to decode object
  // 10.
  pdf_test::write_file(path, edited([](auto& w) {
    w.set(10, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
              "/Filter /FlateDecode /Length 12 >>\nstream\nnot deflated\nendstream");
  }, true));
  Session s = Session::start();
  auto h = s.open(path);
  // The probe leaves pictures to the picture check, which notes the damage.
  EXPECT_EQ(s.number(59, Request(h)), 1u);
  auto note = s.done(58, Request(h));
  // Skips the 8-byte number and the 4 bytes between it and the text.
  std::string text(note.begin() + 12, note.end());
  EXPECT_NE(text.find("read error"), std::string::npos) << text;
  // The page still draws, and the image warns again into the note.
  s.done(54, Request(h).u64(0).f32(72).text((dir / "p.png").string()));
  EXPECT_TRUE(std::filesystem::exists(dir / "p.png"));
  note = s.done(58, Request(h));
  std::string grown(note.begin() + 12, note.end());
  // The note was read once already, so growth here shows that reading does not clear it and that
  // new warnings are added behind the old ones.
  EXPECT_GT(grown.size(), text.size());
  EXPECT_TRUE(grown.starts_with(text));
}

}  // namespace
