// The real worker process fed raw frames on its standard input.
#include "sample_pdf.hpp"
#include "support.hpp"

#include <orv_ipc/frame.hpp>
#include <orv_ipc/payload.hpp>

#include <orv_pdf_fingerprint.hpp>

#include <cstring>

namespace {

using pdf_test::Bytes;

// One decoded answer frame. The tests below expect kind 100 for success and 101 for a failure,
// whose payload is then the bare message.
struct Reply {
  std::uint8_t kind;
  std::uint64_t id;
  std::string payload;
};

struct Run {
  orv::ExitStatus status;
  std::vector<Reply> replies;
  std::string err;
};

// Hands the worker its whole input at once and waits for it to exit, so the end of input is what
// stops it and the replies are decoded only afterwards. The info log level lets through the lines
// some tests look for, and `tmpdir` lets a test see what the worker leaves among its temporaries.
Run run_worker(const Bytes& input, const std::filesystem::path& tmpdir = std::filesystem::temp_directory_path()) {
  auto out = orv::Command(ORV_PDF_WORKER_PATH)
                 .input(std::string(input.begin(), input.end()))
                 .env("ORV_LOG", "info")
                 .env("TMPDIR", tmpdir.string())
                 .output();
  EXPECT_TRUE(out) << out.error().text();
  Run run{out->status, {}, out->err};
  auto bytes = Bytes(out->out.begin(), out->out.end());
  auto in = orv_ipc::ByteReader::over_bytes(bytes);
  for (;;) {
    auto frame = orv_ipc::read_frame(in, orv_ipc::frame_cap);
    EXPECT_TRUE(frame) << frame.error().text();
    // Two ways out: a frame that cannot be read, which has already failed the expectation above,
    // and an empty result, which is the regular end of the output.
    if (!frame || !*frame) break;
    run.replies.push_back({(*frame)->kind, (*frame)->id, std::string((*frame)->payload.begin(), (*frame)->payload.end())});
  }
  return run;
}

// Appends one frame to `wire`, written by the same library that reads the replies. It returns
// nothing because ASSERT_TRUE can only be used in a void function.
void add_frame(Bytes& wire, std::uint8_t kind, std::uint64_t id, const Bytes& payload) {
  auto out = orv_ipc::ByteWriter::into_memory();
  ASSERT_TRUE(orv_ipc::write_frame(out, kind, id, payload));
  wire.insert(wire.end(), out.written().begin(), out.written().end());
}

// The handle and revision that open a request on a document, 16 bytes in all.
Bytes prefix(std::uint64_t handle, std::uint64_t revision) {
  orv_ipc::PayloadWriter w;
  w.put_u64(handle).put_u64(revision);
  return std::move(w).take();
}

Bytes html_request(const std::string& folder, const std::string& entry, const std::string& output) {
  orv_ipc::PayloadWriter w;
  w.put_text(folder).put_text(entry).put_text(output);
  return std::move(w).take();
}

std::string greeting_payload() {
  orv_ipc::PayloadWriter w;
  w.put_text(ORV_PDF_FINGERPRINT);
  return std::string(w.bytes().begin(), w.bytes().end());
}

TEST(PdfWorker, EndsOfInput) {
  struct Case {
    const char* name;
    Bytes input;
    // Input that ends between two frames is a normal exit with 0; input that ends or goes wrong
    // inside one exits with 1.
    int code;
    const char* error_line;
  };
  // A header is 13 bytes: four of payload length, lowest byte first, one of kind and eight of id.
  // So 01 00 00 04 is 0x04000001, or 67108865, one over the cap, and the last case promises nine
  // payload bytes but brings only the "x".
  std::vector<Case> cases = {
      {"empty input", {}, 0, nullptr},
      {"cut header", {5, 0}, 1, "Error: a cut frame header\n"},
      // Only the length arrives: the worker refuses it on the header alone.
      {"oversized header", {0x01, 0x00, 0x00, 0x04}, 1,
       "Error: a 67108865 byte frame is over the 67108864 byte cap\n"},
      {"end inside the payload", {9, 0, 0, 0, 10, 1, 0, 0, 0, 0, 0, 0, 0, 'x'}, 1,
       "Error: failed to fill whole buffer\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_worker(c.input);
    EXPECT_EQ(run.status.code, c.code);
    EXPECT_TRUE(run.replies.empty());
    if (c.error_line) {
      // Only the end is compared, since log lines may stand before the error on the same stream.
      EXPECT_TRUE(run.err.ends_with(c.error_line)) << run.err;
    }
  }
}

TEST(PdfWorker, AnswersInOrderWithTheRequestIds) {
  Bytes wire;
  add_frame(wire, 10, 7, {});
  add_frame(wire, 3, 7, prefix(5, UINT64_MAX));  // same id again: copied, never interpreted
  add_frame(wire, 200, 2, prefix(5, 0));
  // Three bytes cannot hold even a handle, so this fails before any document is looked for.
  add_frame(wire, 0, 3, {1, 2, 3});
  add_frame(wire, 1, 4, {});
  add_frame(wire, 57, 5, prefix(9, 0));
  // The length 3 is needed: built from the literal alone, the string would stop at the NUL and the
  // worker would get a plain "a".
  add_frame(wire, 60, 6, html_request("/tmp", std::string("a\0b", 3), "/tmp/x.pdf"));
  add_frame(wire, 60, 8, {1, 0, 0, 0});
  // The largest id must come back whole, and the stray payload does not change the greeting.
  add_frame(wire, 10, UINT64_MAX, {9, 9, 9});
  auto run = run_worker(wire);
  EXPECT_EQ(run.status.code, 0) << run.err;
  std::vector<Reply> expected = {
      {100, 7, greeting_payload()},
      {101, 7, "no document 5"},
      {101, 2, "no document 5"},
      {101, 3, "a short frame"},
      {101, 4, "a short frame"},
      {101, 5, "no document 9"},
      {101, 6, "text with a NUL byte"},
      {101, 8, "a short frame"},
      {100, UINT64_MAX, greeting_payload()},
  };
  // Has to be an assertion, because the loop indexes the replies by the expected count.
  ASSERT_EQ(run.replies.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.replies[i].kind, expected[i].kind);
    EXPECT_EQ(run.replies[i].id, expected[i].id);
    EXPECT_EQ(run.replies[i].payload, expected[i].payload);
  }
  // The number in these log lines is the request's kind, not its id: kind 3 (id 7) named a
  // document that is not open, and kind 0 (id 3) was too short. No request here has id 0.
  EXPECT_NE(run.err.find("WARN  orv_pdf_worker] pdf-worker: request 3 failed (Other)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("pdf-worker: request 0 failed (InvalidData)"), std::string::npos) << run.err;
}

TEST(PdfWorker, FailedPageKeepsTheExistingOutputAndLeavesNothingBehind) {
  auto dir = pdf_test::fresh_folder("keeps-output");
  auto page = dir / "page";
  std::filesystem::create_directories(page);
  pdf_test::write_file(page / "broken.html", "<p>x</p><img src=\"files/bad.png\">");
  std::filesystem::create_directories(page / "files");
  pdf_test::write_file(page / "files" / "bad.png", "not a picture");
  auto output = dir / "out.pdf";
  // Stands where the worker is told to write, so a failed run that had already replaced or emptied
  // it would show.
  pdf_test::write_file(output, "the user's file");

  struct Case {
    std::string folder, entry, starts_with;
  };
  // The failures come at different depths: an entry that does not exist, a folder that is really a
  // file, and a page that is found but whose picture cannot be decoded.
  std::vector<Case> cases = {
      {page.string(), "missing.html", "cannot find entry missing.html"},
      {(page / "broken.html").string(), "page.html", fmt::format("'{}' is not a directory", (page / "broken.html").string())},
      {page.string(), "broken.html", "the page did not set whole: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Bytes wire;
    add_frame(wire, 60, 1, html_request(c.folder, c.entry, output.string()));
    auto run = run_worker(wire);
    ASSERT_EQ(run.replies.size(), 1u) << run.err;
    EXPECT_EQ(run.replies[0].kind, 101);
    EXPECT_TRUE(run.replies[0].payload.starts_with(c.starts_with)) << run.replies[0].payload;
    EXPECT_EQ(pdf_test::read_file(output), "the user's file");
    std::size_t entries = 0;
    // Counts everything beside the page folder. Only out.pdf may be there, so a leftover temporary
    // would make it 2.
    for (auto& e : std::filesystem::directory_iterator(dir)) entries += e.path() != page;
    EXPECT_EQ(entries, 1u) << "a temporary was left beside the output";
  }
}

TEST(PdfWorker, PagePicturesAreReadOnlyInsideTheFolder) {
  auto dir = pdf_test::fresh_folder("inside-folder");
  auto page = dir / "page";
  std::filesystem::create_directories(page);
  // A valid picture, so that its place outside the folder is the only reason to refuse it.
  pdf_test::write_file(dir / "secret.png", pdf_test::png_picture(4, 4));
  // The link's own name lies inside the folder and only its target is outside, so a check of the
  // path as written would let it through.
  std::filesystem::create_symlink(dir / "secret.png", page / "link.png");
  pdf_test::write_file(page / "own.png", pdf_test::png_picture(4, 4));
  struct Case {
    std::string src;
    bool allowed;
  };
  std::vector<Case> cases = {
      {"own.png", true},
      {"./own.png", true},
      {"../secret.png", false},
      {(dir / "secret.png").string(), false},
      {"link.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    pdf_test::write_file(page / "page.html", "<p>picture</p><img src=\"" + c.src + "\">");
    auto output = dir / "out.pdf";
    // The first cases succeed and write this file; left in place, it would make the refused cases
    // look as if they had produced output.
    std::filesystem::remove(output);
    Bytes wire;
    add_frame(wire, 60, 1, html_request(page.string(), "page.html", output.string()));
    auto run = run_worker(wire);
    ASSERT_EQ(run.replies.size(), 1u) << run.err;
    // A picture outside the folder is missing, which MuPDF reports and the strict page refuses.
    EXPECT_EQ(run.replies[0].kind, c.allowed ? 100 : 101) << run.replies[0].payload;
    EXPECT_EQ(std::filesystem::exists(output), c.allowed);
  }
}

TEST(PdfWorker, ADamagedEncryptedFileIsRepairedUnderItsOwnKey) {
  if (!pdf_test::installed("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  auto dir = pdf_test::fresh_folder("repaired-encryption");
  // A copy that opens without a password but is encrypted for its owner's, as qpdf writes it:
  // the encryption dictionary comes last, where MuPDF's repair reads it after making the key.
  auto locked = dir / "locked.pdf";
  // After --encrypt come the user password, the owner password and the key length; the bare --
  // ends those options, and the input and output files follow.
  auto made = orv::Command("qpdf").args({"--encrypt", "", "owner", "256", "--",
                                         pdf_test::write_sample(dir, "sample.pdf", {.pages = 1}).string(), locked.string()})
                  .output();
  ASSERT_TRUE(made && made->status.success());
  std::string bytes = pdf_test::read_file(locked);
  // Makes sure the copy really is encrypted, otherwise the test would pass on a plain file and
  // prove nothing about keys.
  ASSERT_NE(bytes.find("/Encrypt"), std::string::npos);
  // Seventeen bytes after the header put every offset of the table off: MuPDF repairs it.
  pdf_test::write_file(dir / "damaged.pdf", bytes.substr(0, 9) + "% seventeen bytes\n" + bytes.substr(9));
  orv_ipc::PayloadWriter open;
  open.put_text((dir / "damaged.pdf").string());
  Bytes wire;
  add_frame(wire, 1, 1, open.bytes());
  auto scratch = dir / "tmp";
  std::filesystem::create_directories(scratch);
  auto run = run_worker(wire, scratch);
  ASSERT_EQ(run.replies.size(), 1u) << run.err;
  EXPECT_EQ(run.replies[0].kind, 100) << run.replies[0].payload;
  // A successful answer alone could mean that the damage went unnoticed; this line shows that the
  // repair took place.
  EXPECT_NE(run.err.find("a repaired copy stands in"), std::string::npos) << run.err;
}

TEST(PdfWorker, LogsOpeningAndRepair) {
  auto dir = pdf_test::fresh_folder("log-lines");
  // Objects but no cross-reference table: MuPDF rebuilds it, so the document is damaged.
  std::string file = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                     "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n"
                     "trailer << /Root 1 0 R >>\n%%EOF\n";
  pdf_test::write_file(dir / "bare.pdf", file);
  orv_ipc::PayloadWriter open;
  open.put_text((dir / "bare.pdf").string());
  Bytes wire;
  add_frame(wire, 1, 1, open.bytes());
  // A folder of its own for the worker's temporaries, empty at the start, so the check at the end
  // sees only what this run left.
  auto scratch = dir / "tmp";
  std::filesystem::create_directories(scratch);
  auto run = run_worker(wire, scratch);
  ASSERT_EQ(run.replies.size(), 1u) << run.err;
  ASSERT_EQ(run.replies[0].kind, 100) << run.replies[0].payload;
  std::uint64_t handle;
  // The answer to an open begins with the handle in eight bytes. They are copied out because the
  // payload is a string, which need not be aligned for a 64-bit read.
  std::memcpy(&handle, run.replies[0].payload.data(), 8);
  EXPECT_NE(run.err.find(fmt::format("INFO  orv_pdf_worker::output] pdf-worker: document {} was damaged; a repaired copy stands in", handle)),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find(fmt::format("INFO  orv_pdf_worker] pdf-worker: opened document {}, locked false", handle)),
            std::string::npos) << run.err;
  // The input ended with the document open: its repaired copy, which had no name, is gone with it.
  EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

}  // namespace
