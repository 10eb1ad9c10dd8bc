// The fingerprint, the text file codec, and the shared text with its save copy and snapshot.
#include <orv_zivu/engine.hpp>
#include <orv_zivu/fingerprint.hpp>
#include <orv_zivu/text_file.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

namespace orv_zivu {
namespace {

namespace stdfs = std::filesystem;

TEST(Fingerprint, KnownTexts) {
  struct Case {
    std::string text, want;
  };
  // Lengths 7 and 8 put the closing 0xFF at the end of a block and at the start of the next.
  const std::vector<Case> cases{
      {"abc", "3:ef09e0f4895a251d"},
      {"", "0:30406ea523c53def"},
      {"1234567", "7:b9a4f30e757fe044"},
      {"12345678", "8:40cc4e544a5af2cd"},
      {"\xC3\xA4\xC3\xB6", "4:72b917e6846ccc58"},
      {"line one\r\nline two\n\xE4\xB8\xAD\xE6\x96\x87", "25:ba947ada9fc3283f"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_fingerprint(c.text), c.want) << c.text;
  EXPECT_TRUE(text_fingerprint("\xE4\xB8\xAD\xE6\x96\x87").starts_with("6:"));
  EXPECT_NE(text_fingerprint("abc"), text_fingerprint("abd"));
}

TEST(Fingerprint, TheTerminatorIsHashedLikeAnyByte) {
  // The text and its terminator arrive in two writes; at every length that must equal one write.
  std::string text;
  for (int n = 0; n < 40; ++n, text += static_cast<char>('a' + n % 26)) {
    char want[17];
    std::snprintf(want, sizeof want, "%016llx", static_cast<unsigned long long>(siphash13(text + "\xFF")));
    EXPECT_EQ(text_fingerprint(text), std::to_string(n) + ":" + want) << n;
  }
}

// The length is compared first; a text of the same length is hashed as before.
TEST(Fingerprint, MatchingComparesTheLengthThenTheHash) {
  struct Case {
    std::string text, of;
    bool same;
  };
  for (const Case& c : {Case{"abc", "abc", true}, Case{"abc", "abd", false}, Case{"abc", "abcd", false}, Case{"", "", true},
                        Case{"", "a", false}, Case{"\xE4\xB8\xAD", "abc", false}}) {
    EXPECT_EQ(matches_fingerprint(c.text, text_fingerprint(c.of)), c.same) << c.text << " / " << c.of;
  }
  EXPECT_FALSE(matches_fingerprint("abc", "")) << "no fingerprint matches no text";
}

TEST(TextFileCodec, Decodes) {
  struct Case {
    std::string bytes, text;
    bool bom, crlf;
  };
  const std::vector<Case> cases{
      {"", "", false, false},
      {"\xEF\xBB\xBF", "", true, false},
      {"a\r\nb\nc\r\n", "a\nb\nc\n", false, true},
      {"a\r\nb\n", "a\nb\n", false, false},  // a tie keeps LF
      {"a\rb\r\r\nc", "a\rb\r\nc", false, true},  // lone CRs stay and are no line ends
      {"\xEF\xBB\xBFx\r\ny\r\n", "x\ny\n", true, true},
      {"\xEF\xBF\xBF\n", "\xEF\xBF\xBF\n", false, false},  // a noncharacter is still UTF-8
      {"\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF", true, false},  // only the first mark is the file's
  };
  for (const Case& c : cases) {
    auto f = decode_text_file(c.bytes);
    ASSERT_TRUE(f) << c.bytes << ": " << f.error().text();
    EXPECT_EQ(f->text, c.text) << c.bytes;
    EXPECT_EQ(f->bom, c.bom) << c.bytes;
    EXPECT_EQ(f->crlf, c.crlf) << c.bytes;
    EXPECT_EQ(f->bytes, c.bytes);
  }
}

TEST(TextFileCodec, RefusesUtf16AndBadUtf8) {
  struct Case {
    std::string bytes, message;
  };
  const std::vector<Case> cases{
      {"\xFF\xFE" "a\0", "UTF-16 text is not read"},
      {"\xFE\xFF", "UTF-16 text is not read"},
      {"\xFF", "not UTF-8 at byte 0"},  // one byte is never taken for a UTF-16 mark
      {"\xEF\xBB\xBF\xC3", "not UTF-8 at byte 0"},
      {"ab\xE4\xB8", "not UTF-8 at byte 2"},
      {"\xEF\xBB\xBFok\xC0\x80", "not UTF-8 at byte 2"},
      {"\xEF\xBB", "not UTF-8 at byte 0"},  // two bytes are never a mark
      {"a\xED\xA0\x80", "not UTF-8 at byte 1"},  // an encoded surrogate
      {"\xFF\xFE# plain", "UTF-16 text is not read"},
  };
  for (const Case& c : cases) {
    auto f = decode_text_file(c.bytes);
    ASSERT_FALSE(f) << c.message;
    EXPECT_EQ(f.error().message(), c.message);
    EXPECT_EQ(f.error().kind(), orv::ErrorKind::InvalidData);
  }
}

TEST(TextFileCodec, EncodesInTheFilesForm) {
  struct Case {
    std::string bytes, text, want;
  };
  const std::vector<Case> cases{
      {"", "", ""},
      {"a\r\nb\nc\r\n", "a\nb\nc\n", "a\r\nb\nc\r\n"},         // unchanged: the mixed file as read
      {"a\r\nb\nc\r\n", "a\nb\nc\nd\n", "a\r\nb\r\nc\r\nd\r\n"},  // changed: every LF as CR LF
      {"a\r\nb\n", "a\nb!\n", "a\nb!\n"},
      {"\xEF\xBB\xBFx\r\n", "x\ny\n", "\xEF\xBB\xBFx\r\ny\r\n"},
      {"\xEF\xBB\xBF", "new", "\xEF\xBB\xBFnew"},
      {"a\r\r\nb", "a\r\nb", "a\r\r\nb"},     // unchanged: the CR CR LF run as read
      {"a\r\r\nb", "a\r\nb!", "a\r\r\nb!"},  // changed: the kept CR stays before the new pair
  };
  for (const Case& c : cases) {
    auto f = decode_text_file(c.bytes);
    ASSERT_TRUE(f);
    EXPECT_EQ(encode_text_file(*f, c.text), c.want) << c.text;
  }
}

std::string read_file(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class EngineWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (stdfs::temp_directory_path() / "orv-zivu-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { stdfs::remove_all(dir); }
  SharedText shared_of(std::string bytes) { return SharedText(*decode_text_file(std::move(bytes))); }
  stdfs::path dir;
};

TEST_F(EngineWrite, UnchangedTextIsTheFileAsRead) {
  const std::string bytes = "\xEF\xBB\xBF# T\r\n\r\nbody\n";
  SharedText shared = shared_of(bytes);
  ASSERT_TRUE(Engine::write_text(shared, dir / "save.md", "md"));
  EXPECT_EQ(read_file(dir / "save.md"), bytes);
  shared.lock().text() = "# T\nnew\n";
  ASSERT_TRUE(Engine::write_text(shared, dir / "save.markdown", "markdown"));
  EXPECT_EQ(read_file(dir / "save.markdown"), "\xEF\xBB\xBF# T\r\nnew\r\n");
}

TEST_F(EngineWrite, OtherFormatsWriteNothing) {
  SharedText shared = shared_of("x");
  for (std::string format : {"MD", "markdown ", "txt", ""}) {
    auto r = Engine::write_text(shared, dir / "save.out", format);
    ASSERT_FALSE(r) << format;
    EXPECT_EQ(r.error().message(), "writing ." + format);
    EXPECT_EQ(r.error().kind(), orv::ErrorKind::Unsupported);
  }
  EXPECT_FALSE(stdfs::exists(dir / "save.out"));
  EXPECT_EQ(shared.snapshot(), text_fingerprint("x"));
}

TEST_F(EngineWrite, TruncatesAndLeavesModesToTheUmask) {
  mode_t old = ::umask(027);
  SharedText shared = shared_of("short");
  std::ofstream(dir / "save.md") << "a much longer old copy";
  ASSERT_TRUE(Engine::write_text(shared, dir / "save.md", "md"));
  ASSERT_TRUE(Engine::write_text(shared, dir / "fresh.md", "md"));
  ::umask(old);
  EXPECT_EQ(read_file(dir / "save.md"), "short");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "fresh.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(EngineWrite, SnapshotTakesTheWrittenFingerprintOnce) {
  SharedText shared = shared_of("saved text");
  ASSERT_TRUE(Engine::write_text(shared, dir / "save.md", "md"));
  shared.lock().text() = "typed while saving";
  EXPECT_EQ(shared.snapshot(), text_fingerprint("saved text"));
  EXPECT_EQ(shared.snapshot(), text_fingerprint("typed while saving"));
}

TEST_F(EngineWrite, FailedWriteKeepsTheLastRecordedFingerprint) {
  SharedText shared = shared_of("one");
  ASSERT_TRUE(Engine::write_text(shared, dir / "save.md", "md"));
  shared.lock().text() = "two";
  auto r = Engine::write_text(shared, dir / "missing" / "save.md", "md");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), (dir / "missing" / "save.md").string() + ": no such file or directory");
  EXPECT_EQ(shared.snapshot(), text_fingerprint("one"));
  // Once taken, a failed write leaves nothing recorded: the snapshot is the text now.
  ASSERT_FALSE(Engine::write_text(shared, dir / "missing" / "save.md", "md"));
  EXPECT_EQ(shared.snapshot(), text_fingerprint("two"));
}

// The writer copies the text and lets the lock go before it touches the disk: typing into the
// shared text goes on while a save waits on a slow file (here a pipe no one reads yet).
TEST_F(EngineWrite, TypingWhileASaveWaitsOnTheDiskDoesNotWaitForIt) {
  const std::string text = std::string(1 << 20, 'x') + "\n";  // more than a pipe holds
  SharedText shared = shared_of(text);
  shared.lock().text() = text + "changed\n";
  const stdfs::path pipe = dir / "slow.md";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto writer = std::async(std::launch::async, [&] { return Engine::write_text(shared, pipe, "md"); });
  const int in = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);  // returns once the writer opened it
  ASSERT_GE(in, 0);
  auto typist = std::async(std::launch::async, [&] { shared.lock().text() += "typed while saving\n"; });
  // The typist's wait is bounded only so that a writer holding the lock fails here rather than
  // hanging the run; the pipe is drained either way.
  const bool typed = typist.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(in);
  EXPECT_TRUE(typed) << "the save held the text lock while it wrote";
  ASSERT_TRUE(writer.get());
  typist.wait();
  EXPECT_EQ(got, text + "changed\n") << "the bytes written are the text as the save found it";
  EXPECT_EQ(shared.snapshot(), text_fingerprint(text + "changed\n"));
  EXPECT_EQ(shared.snapshot(), text_fingerprint(text + "changed\ntyped while saving\n"));
}

TEST(SharedTextDeathTest, AHolderThatFailsBreaksTheLock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SharedText shared(TextFile{"x", "x", false, false});
  try {
    auto g = shared.lock();
    g.text() = "half";
    throw std::runtime_error("out of memory");
  } catch (const std::runtime_error&) {
  }
  EXPECT_DEATH((void)shared.snapshot(), "the text lock");
}

}  // namespace
}  // namespace orv_zivu
