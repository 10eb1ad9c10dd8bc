// Signatures: a copy signed with a self-signed certificate made for the test, listed back with its
// checks, a changed byte that breaks it, and the refusals of signing.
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

// A failed command is recorded as a test failure and returned, not thrown, so a caller that
// ignores the result carries on. When the program could not be started, r is empty and the
// fallback text is printed, as there is no err to read.
bool run_ok(std::vector<std::string> args) {
  auto r = orv::Command("openssl").args(std::move(args)).output();
  EXPECT_TRUE(r && r->status.success()) << (r ? r->err : "openssl did not run");
  return r && r->status.success();
}

// Bytes pass through unsigned char so that 0xe9 gives "e9" and not a negative number, and the
// padding keeps 0x0a as "0a". The text is compared whole with the worker's answer, so case and
// length matter.
std::string hex_of(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
  return out;
}

// Set-up shared by both tests: a folder, a running worker, the sample opened in it, and a
// certificate with its key. The handle h has meaning only in session s. The folder is emptied
// first, so everything found in it later was put there by the running test.
struct Signing {
  std::filesystem::path dir;
  Session s = Session::start();
  std::uint64_t h = 0;
  std::filesystem::path p12;
  std::string cert_hex;

  explicit Signing(const std::string& name) : dir(pdf_test::fresh_folder(name)) {
    h = s.open(pdf_test::write_sample(dir, "doc.pdf"));
    p12 = dir / "ada.p12";
    auto key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
    // The key is written without a passphrase so that the export below can read it without a
    // prompt. The subject's CN is what the listing must give back as "common".
    run_ok({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
            "-out", cert, "-subj", "/CN=Ada Signer/O=Orv Test", "-days", "2"});
    // The password here is the default of sign(), so a test passes another one only to provoke a
    // refusal.
    run_ok({"pkcs12", "-export", "-out", p12.string(), "-inkey", key, "-in", cert, "-passout", "pass:secret"});
    run_ok({"x509", "-in", cert, "-outform", "DER", "-out", (dir / "cert.der").string()});
    cert_hex = hex_of(pdf_test::read_file(dir / "cert.der"));
  }
  // Kind 52: page, field (~0 for a new one), box, name, certificate password.
  Request sign(const std::filesystem::path& out, std::uint64_t field, const std::string& name,
               const std::string& password = "secret", std::uint64_t handle = 0) {
    // A handle of 0 stands for the document opened by the constructor; a request meant for another
    // session must bring that session's handle. The last two texts are the reason and the
    // location, which the listing returns.
    return Request(handle ? handle : h)
        .text(out.string()).u64(0).u64(field).f32(300).f32(600).f32(500).f32(660)
        .text(name).text(p12.string()).text(password).text("approved").text("Lisbon");
  }
  // The listed file is named by path and need not be the open document: h is sent along, but the
  // same handle serves for signed and altered copies.
  Json signatures(const std::filesystem::path& file) { return json_of(s.done(51, Request(h).text(file.string()))); }
};

TEST(PdfSignatures, ASignedCopyChecksAndBreaksWhenABytechanges) {
  // The skip comes before Signing is built, because its constructor runs openssl and would record
  // failures instead.
  if (!orv::Command("openssl").arg("version").output()) GTEST_SKIP() << "openssl is not installed";
  Signing f("sign");
  EXPECT_EQ(f.signatures(f.dir / "doc.pdf"), Json::array());
  auto out = f.dir / "signed.pdf";
  f.s.done(52, f.sign(out, ~0ull, "Approval"));
  EXPECT_EQ(f.s.edit(11, Request(f.h)), "0");  // the open document is left as it was

  auto list = f.signatures(out);
  ASSERT_EQ(list.size(), 1u) << list.dump();
  const auto& e = list[0];
  EXPECT_EQ(e["page"], 0);
  EXPECT_EQ(e["name"], "Approval");
  EXPECT_EQ(e["signed"], true);
  EXPECT_EQ(e["digest"], "ok");
  EXPECT_EQ(e["certificate"], "untrusted");  // self-signed: no trust store knows it
  EXPECT_EQ(e["later"], 0);
  EXPECT_EQ(e["broken"], 0);
  EXPECT_EQ(e["common"], "Ada Signer");
  EXPECT_NE(e["signer"].get<std::string>().find("Ada Signer"), std::string::npos);
  EXPECT_EQ(e["reason"], "approved");
  EXPECT_EQ(e["location"], "Lisbon");
  EXPECT_FALSE(e["date"].get<std::string>().empty());
  EXPECT_EQ(e["certs"], Json::array({f.cert_hex}));
  // The box returns as the two corners sent by sign(), with a small tolerance since the numbers
  // travel as floats.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(e["rect"][i].get<double>(), (std::array{300, 600, 500, 660})[i], 0.01);

  // A second worker opens the copy from disk, so its answers rest on the written file and not on
  // anything the signing session remembers.
  Session other = Session::start();
  auto copy = other.open(out);
  EXPECT_EQ(other.number(53, Request(copy)), 1u);
  // The copy shows its signature's appearance where it was placed.
  auto png = f.dir / "signed.png";
  other.done(54, Request(copy).u64(0).f32(36).text(png.string()));
  EXPECT_TRUE(std::filesystem::exists(png));

  // One byte of the page's text changed inside the signed range.
  auto bytes = pdf_test::read_file(out);
  // Offset 6 from the bracket is the digit: "(Page " fills 0 to 5. One byte replaces another, so
  // the file keeps its length and every offset in it still holds; only the digest can tell.
  auto at = bytes.find("(Page 1 of the sample)");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 6] = '7';
  pdf_test::write_file(f.dir / "changed.pdf", bytes);
  auto changed = f.signatures(f.dir / "changed.pdf");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["digest"], "changed");
  // The reason is signed with the rest: a changed letter of it breaks the signature too.
  bytes = pdf_test::read_file(out);
  // The bytes were read again from the signed copy, so this change stands alone. The entry must
  // still be readable: offset 1 turns "approved" into "ipproved", which is reported beside the
  // failed digest.
  at = bytes.find("(approved)");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1] = 'i';
  pdf_test::write_file(f.dir / "reason.pdf", bytes);
  changed = f.signatures(f.dir / "reason.pdf");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["digest"], "changed");
  EXPECT_EQ(changed[0]["reason"], "ipproved");

  // The field of the signed copy takes no second signature.
  int number = e["object"];
  // The request is sent to the second session, hence its handle, and it names an existing field by
  // object number, so the field name stays empty.
  EXPECT_EQ(other.failure(52, f.sign(f.dir / "twice.pdf", number, "", "secret", copy)),
            fmt::format("field {} is signed already", number));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "twice.pdf"));
}

TEST(PdfSignatures, RefusedSigningsWriteNothing) {
  if (!orv::Command("openssl").arg("version").output()) GTEST_SKIP() << "openssl is not installed";
  Signing f("sign-refused");
  auto fields = json_of(f.s.done(26, Request(f.h).u64(2)))["fields"];
  ASSERT_EQ(fields.size(), 1u);
  int text_field = fields[0]["id"];
  auto out = f.dir / "out.pdf";
  struct Case {
    Request request;
    std::string error;
  };
  // The first three ask for a new field: a dotted name, an empty one, and one the sample's text
  // field already has. The last two name an existing field: 999 fits an int but is not on page 0,
  // while 0x80000000 is 2147483648, one more than a 32-bit int holds, so the conversion itself
  // refuses.
  std::vector<Case> cases = {
      {f.sign(out, ~0ull, "A.B"), "a signature field needs a new name without dots"},
      {f.sign(out, ~0ull, ""), "a signature field needs a new name without dots"},
      {f.sign(out, ~0ull, "Name"), "a signature field needs a new name without dots"},
      {f.sign(out, 999, ""), "no field 999 on the page"},
      {f.sign(out, 0x80000000ull, ""), "out of range integral type conversion attempted"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(f.s.failure(52, c.request), c.error);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The name is a valid one, so the password is the only reason to refuse. Just the start of the
  // message is fixed.
  auto wrong = f.s.failure(52, f.sign(out, ~0ull, "Approval", "wrong"));
  EXPECT_TRUE(wrong.starts_with("the certificate file: ")) << wrong;
  EXPECT_FALSE(std::filesystem::exists(out));
  // The text field lives on page 2; on its page it is no signature field.
  auto on_page_2 = Request(f.h).text(out.string()).u64(2).u64(text_field).f32(0).f32(0).f32(1).f32(1)
                       .text("").text(f.p12.string()).text("secret").text("").text("");
  // This request is built by hand because sign() asks for page 0, where the text field does not
  // exist.
  EXPECT_EQ(f.s.failure(52, on_page_2), fmt::format("field {} is not a signature field", text_field));
  std::vector<std::string> left;
  // The sweep also catches leftovers such as "out.pdf.tmp", which a check for the exact output
  // path would miss.
  for (const auto& entry : std::filesystem::directory_iterator(f.dir)) left.push_back(entry.path().filename().string());
  for (const auto& name : left) EXPECT_FALSE(name.starts_with("out.pdf")) << name;
}

}  // namespace
