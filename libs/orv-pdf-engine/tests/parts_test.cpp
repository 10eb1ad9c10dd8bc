// Document parts and protection: properties, attached files and links changed through the worker
// and read back from written copies with qpdf and mutool, and copies locked with passwords.
#include "sample_pdf.hpp"
#include "json_reply.hpp"
#include "session.hpp"

#include <orv/process.hpp>

namespace {

using pdf_test::Bytes;
using pdf_test::Request;
using pdf_test::Session;
using pdf_test::Json;
using pdf_test::json_of;

// True once the program could be run and gave a result; its exit status is not looked at.
bool have(const char* program) { return orv::Command(program).arg("--version").output().has_value(); }

// A program's standard output, or a failure that names the program.
std::string run(const std::string& program, std::vector<std::string> args, bool must_succeed = true) {
  // A program that cannot start fails the test and gives an empty string, so a caller's later
  // search of the output fails too instead of reading a missing result. With must_succeed false
  // the exit status goes unchecked, for calls that are meant to be turned down, such as qpdf with
  // a wrong password.
  auto result = orv::Command(program).args(std::move(args)).output();
  EXPECT_TRUE(result) << program;
  if (!result) return {};
  if (must_succeed) {
    EXPECT_TRUE(result->status.success()) << program << ": " << result->err;
  }
  return result->out;
}

std::filesystem::path sample(const std::filesystem::path& dir, const std::string& name) {
  auto path = dir / name;
  pdf_test::write_file(path, pdf_test::sample_pdf());
  return path;
}

// Request 39 reads the properties, 40 sets them, 20 writes a copy, 11 asks for the current
// revision and 12 steps back with 0 or forward with 1. The edits answer with the revision they
// arrive at, as text, so the numbers show which calls made a step.
TEST(PdfParts, PropertiesAreSetReadBackAndUndone) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  auto dir = pdf_test::fresh_folder("info");
  Session s = Session::start();
  auto h = s.open(sample(dir, "doc.pdf"));
  auto before = json_of(s.done(39, Request(h)));
  // A property that is not set is still listed, with null as its value, so the count does not
  // depend on what the file holds.
  ASSERT_EQ(before.size(), 8u);
  EXPECT_TRUE(before["Title"].is_null());

  EXPECT_EQ(s.edit(40, Request(h).text(R"({"Title":"Quarterly – Ü","Author":""})")), "1");
  auto after = json_of(s.done(39, Request(h)));
  EXPECT_EQ(after["Title"], "Quarterly – Ü");
  EXPECT_TRUE(after["Author"].is_null());  // an empty value clears the property

  // Refusals change nothing and take no revision.
  struct Case {
    std::string request, error;
  };
  // The second request pairs a usable title with a number for Subject. It is refused as a whole:
  // the title must not slip in before the bad value is met.
  std::vector<Case> cases = {
      {R"({"Producer":"me"})", "a property that does not change: Producer"},
      {R"({"Title":"t","Subject":3})", "a property that does not change: Subject"},
      {R"({})", "no properties to set"},
      {R"(["Title"])", "no properties to set"},
      {"{not json", "no properties to set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(s.failure(40, Request(h).text(c.request)), c.error);
  }
  // Still the revision of the one good edit, after five refusals.
  EXPECT_EQ(s.edit(11, Request(h)), "1");

  // The saved copy holds the title in its Info dictionary.
  auto saved = dir / "saved.pdf";
  s.done(20, Request(h).text(saved.string()));
  // JSON version 1 is asked for by number because the search below relies on its form: version 2
  // puts "u:" before the text of a string.
  auto objects = run("qpdf", {"--json=1", "--json-key=objects", saved.string()});
  EXPECT_NE(objects.find("\"/Title\": \"Quarterly – Ü\""), std::string::npos) << objects;

  // Undo gives the document back without the title; redo brings it again.
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "0");
  EXPECT_EQ(json_of(s.done(39, Request(h))), before);
  EXPECT_EQ(s.edit(12, Request(h).u64(1)), "1");
  EXPECT_EQ(json_of(s.done(39, Request(h))), after);
}

// Request 41 lists the attachments, 42 reads one by its key, 43 adds a file under a name and 44
// removes one by its key. The refused calls in between take no revision, which is why the removal
// further down is number 3.
TEST(PdfParts, AttachedFilesAreListedReadSavedAndRemoved) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  auto dir = pdf_test::fresh_folder("attachments");
  pdf_test::write_file(dir / "b.txt", "the b file\n");
  pdf_test::write_file(dir / "a.txt", "");
  Session s = Session::start();
  auto h = s.open(sample(dir, "doc.pdf"));
  EXPECT_EQ(json_of(s.done(41, Request(h))), Json::array());
  // b.txt goes in before a.txt, so the list checked below shows order by name and not order of
  // adding.
  EXPECT_EQ(s.edit(43, Request(h).text("b.txt").text((dir / "b.txt").string())), "1");
  EXPECT_EQ(s.edit(43, Request(h).text("a.txt").text((dir / "a.txt").string())), "2");
  EXPECT_EQ(s.failure(43, Request(h).text("a.txt").text((dir / "a.txt").string())), "an attachment named a.txt exists");
  EXPECT_EQ(s.failure(43, Request(h).text("").text((dir / "a.txt").string())), "an attachment with no name");
  EXPECT_FALSE(s.failure(43, Request(h).text("c.txt").text((dir / "missing.txt").string())).empty());

  auto list = json_of(s.done(41, Request(h)));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["key"], "n:a.txt");
  EXPECT_EQ(list[1]["key"], "n:b.txt");
  EXPECT_EQ(list[1]["name"], "b.txt");
  EXPECT_EQ(list[1]["page"], -1);
  // Ten characters and the newline make 11 bytes.
  EXPECT_EQ(list[1]["size"], 11);
  EXPECT_EQ(list[0]["size"], 0);

  auto b = s.done(42, Request(h).text("n:b.txt"));
  EXPECT_EQ(std::string(b.begin(), b.end()), "the b file\n");
  // An empty file is a successful read with no bytes, not an error.
  EXPECT_TRUE(s.done(42, Request(h).text("n:a.txt")).empty());
  // An unknown prefix, a name that is not attached and a page past the end get the same answer.
  // With a page that exists, as in a:0:99, the error is about the annotation instead.
  for (std::string key : {"x:1", "n:c.txt", "a:7:1"}) EXPECT_EQ(s.failure(42, Request(h).text(key)), "no attachment " + key);
  EXPECT_EQ(s.failure(42, Request(h).text("a:0:99")), "no annotation 99 on the page");

  // qpdf reads both files from the saved copy, in a flat name tree.
  auto saved = dir / "saved.pdf";
  s.done(20, Request(h).text(saved.string()));
  auto listed = run("qpdf", {"--list-attachments", saved.string()});
  EXPECT_NE(listed.find("a.txt"), std::string::npos) << listed;
  EXPECT_NE(listed.find("b.txt"), std::string::npos) << listed;
  EXPECT_EQ(run("qpdf", {"--show-attachment=b.txt", saved.string()}), "the b file\n");

  EXPECT_EQ(s.edit(44, Request(h).text("n:b.txt")), "3");
  EXPECT_EQ(s.failure(44, Request(h).text("n:b.txt")), "no attachment n:b.txt");
  list = json_of(s.done(41, Request(h)));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["key"], "n:a.txt");

  // Every step undone and redone gives the list of that step back.
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "2");
  EXPECT_EQ(json_of(s.done(41, Request(h))).size(), 2u);
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "1");
  EXPECT_EQ(json_of(s.done(41, Request(h)))[0]["key"], "n:b.txt");
  EXPECT_EQ(s.edit(12, Request(h).u64(0)), "0");
  EXPECT_EQ(json_of(s.done(41, Request(h))), Json::array());
  EXPECT_EQ(s.edit(12, Request(h).u64(1)), "1");
  EXPECT_EQ(s.edit(12, Request(h).u64(1)), "2");
  EXPECT_EQ(s.edit(12, Request(h).u64(1)), "3");
  EXPECT_EQ(json_of(s.done(41, Request(h))), list);
}

TEST(PdfParts, LinksOfAPageNameTheirTargets) {
  auto dir = pdf_test::fresh_folder("links");
  Session s = Session::start();
  auto h = s.open(sample(dir, "doc.pdf"));
  auto links = json_of(s.done(37, Request(h).u64(1)));
  ASSERT_EQ(links.size(), 1u);
  // The sample puts its one link on the second page, pointing at the first; pages count from 0.
  EXPECT_EQ(links[0]["page"], 0);
  EXPECT_EQ(links[0]["rect"].size(), 4u);
  EXPECT_EQ(json_of(s.done(37, Request(h).u64(0))), Json::array());
  EXPECT_FALSE(s.failure(37, Request(h).u64(9)).empty());
  // 1 << 31 is 2147483648, one more than a signed 32-bit integer holds, so it is refused for its
  // size and not as a missing page like 9.
  EXPECT_EQ(s.failure(37, Request(h).u64(1ull << 31)), "a page number too large");
}

// The encryption dictionary of a file as qpdf reads it with a password.
std::string encryption_of(const std::filesystem::path& file, const std::string& password) {
  // Joined with "=", an empty password still reaches qpdf as a password option, which the copy
  // without an open password relies on.
  return run("qpdf", {"--show-encryption", "--password=" + password, file.string()});
}

TEST(PdfProtection, CopiesLockedWithPasswordsOpenAsAskedAndUnlockAgain) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  auto dir = pdf_test::fresh_folder("protect");
  Session s = Session::start();
  auto h = s.open(sample(dir, "doc.pdf"));
  // 127 is 63, the six permission flags, plus 64 for owner rights: a file without encryption
  // restricts nothing.
  EXPECT_EQ(s.number(48, Request(h)), 127u);
  auto locked = dir / "locked.pdf";
  // After the path come 1 to lock (0 writes an unlocked copy), the open password, the owner
  // password and the permission flags, here 1 for print alone.
  s.done(50, Request(h).text(locked.string()).u64(1).text("open-pw").text("owner-pw").u64(1));

  // qpdf needs a password, takes both, and reads AES-256 with print alone granted.
  auto needs = orv::Command("qpdf").args({"--requires-password", locked.string()}).output();
  ASSERT_TRUE(needs);
  // Exit code 0 from --requires-password means that a password is needed.
  EXPECT_EQ(needs->status.code, 0);
  auto as_user = encryption_of(locked, "open-pw");
  // The single print flag sets two bits of P: 4 for printing and 2048 for printing in full
  // quality.
  EXPECT_NE(as_user.find("P = -1340"), std::string::npos) << as_user;  // -3392 + 4 + 2048
  EXPECT_NE(as_user.find("AESv3"), std::string::npos) << as_user;
  EXPECT_NE(as_user.find("modify anything: not allowed"), std::string::npos) << as_user;
  EXPECT_NE(encryption_of(locked, "owner-pw").find("Supplied password is owner password"), std::string::npos);
  // qpdf ends with an error on a wrong password, so success is not asked for here.
  auto wrong = run("qpdf", {"--show-encryption", "--password=nope", locked.string()}, false);
  EXPECT_EQ(wrong.find("Supplied password"), std::string::npos) << wrong;

  // The worker opens the copy locked; the open password grants print only.
  auto reply = s.done(1, Request().text(locked.string()));
  // The reply to opening holds the document's handle and then 1 if it is locked, 0 if not; the two
  // must be read in that order.
  orv_ipc::PayloadReader r(reply);
  auto copy = *r.get_u64();
  EXPECT_EQ(*r.get_u64(), 1u);
  EXPECT_EQ(s.number(2, Request(copy).text("open-pw")), 1u);
  EXPECT_EQ(s.number(48, Request(copy)), 1u);
  auto unlocked = dir / "unlocked.pdf";
  // Writing an unlocked copy takes owner rights. The same request succeeds below, once request 49
  // has accepted the owner password.
  EXPECT_EQ(s.failure(50, Request(copy).text(unlocked.string()).u64(0).text("").text("").u64(0)), "restricted:owner");
  EXPECT_EQ(s.number(49, Request(copy).text("wrong")), 0u);
  EXPECT_EQ(s.number(3, Request(copy)), 3u);  // the open password still holds
  EXPECT_EQ(s.number(49, Request(copy).text("owner-pw")), 1u);
  // 64 + 1: the owner password adds its own flag and leaves the permission flags as the file
  // states them.
  EXPECT_EQ(s.number(48, Request(copy)), 65u);  // the file's own flags, and owner
  s.done(50, Request(copy).text(unlocked.string()).u64(0).text("").text("").u64(0));
  auto open = orv::Command("qpdf").args({"--requires-password", unlocked.string()}).output();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->status.code, 2);  // not encrypted
  auto plain = s.done(1, Request().text(unlocked.string()));
  orv_ipc::PayloadReader pr(plain);
  (void)pr.get_u64();
  EXPECT_EQ(*pr.get_u64(), 0u);

  // No permission at all writes P -3392; refused password pairs write nothing.
  auto bare = dir / "bare.pdf";
  s.done(50, Request(h).text(bare.string()).u64(1).text("").text("owner-pw").u64(0));
  // -3392 clears the bits for printing, changing, copying, notes, forms and assembly but keeps
  // 512, text extraction for accessibility. The empty open password lets anyone open this copy.
  EXPECT_NE(encryption_of(bare, "").find("P = -3392"), std::string::npos);
  struct Case {
    std::string open, owner, error;
  };
  // 128 characters are one byte past the limit, tried in either place. The flags sent with these
  // are 63, all permissions, so only the passwords can be the cause of the refusal.
  std::vector<Case> cases = {
      {"same", "same", "the owner password equals the open password"},
      {"open", "", "an owner password is needed"},
      {std::string(128, 'x'), "owner", "a password longer than 127 bytes"},
      {"open", std::string(128, 'y'), "a password longer than 127 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto out = dir / "refused.pdf";
    EXPECT_EQ(s.failure(50, Request(h).text(out.string()).u64(1).text(c.open).text(c.owner).u64(63)), c.error);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The four files are doc.pdf, locked.pdf, unlocked.pdf and bare.pdf.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 4);  // no scratch left behind
}

}  // namespace
