/*
 * Runs the file-saving functions against real folders and checks what is left on disk: contents,
 * permission bits, owner, links, stray temporary files, log lines and error texts. The picture
 * that emerges is one path: a target is resolved, a temporary file is written beside it and then
 * renamed over it, so a failure at a tested step leaves the old file whole. Hooks stand in for
 * failing steps, temporary names and volume types; they and the umask live outside the test
 * object, so the fixture sets the mask before each test and resets the hooks after it. Cases that
 * need another user or a private mount report back as text, where empty means success.
 */
#include "helpers.hpp"

#include <orv_files/save.hpp>
#include <orv_files/testing.hpp>

#include <sys/mount.h>
#include <sched.h>

#include <cerrno>

namespace {

using namespace files_test;
namespace save = orv_files::save;
namespace testing = orv_files::testing;

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override { ::umask(022); }
  // The hooks installed below capture locals of the test body by reference. gtest calls this after
  // a failed ASSERT too, so no hook outlives the variables it points to or leaks into the next
  // test.
  void TearDown() override {
    testing::clear_fault_hook();
    testing::set_temp_name_source(nullptr);
    testing::set_fs_type(std::nullopt);
  }
  TempDir dir;
  LogLines log;
};

// The permission cases, checked as the caller and again as an unprivileged user: an existing
// file keeps its bits; a new one is the owner's alone from the private write and gets what the
// mask allows from the document write.
std::string check_modes(const stdfs::path& folder, bool document = false, mode_t fresh = 0600) {
  // Both modes are full permission words, so bits above 0777, such as set-group-ID in 02755, are
  // compared as well.
  struct Case {
    std::optional<mode_t> before;  // nothing: a new file
    mode_t after;
  };
  const std::vector<Case> cases = {{std::nullopt, fresh}, {0644, 0644}, {0755, 0755}, {02755, 02755}, {0600, 0600}};
  int k = 0;
  for (const Case& c : cases) {
    // Each case gets a name of its own, otherwise the new-file case could meet an older file. The
    // two prefixes let both kinds of write run in the same folder: doc0.md beside page0.md.
    stdfs::path target = folder / ((document ? "page" : "doc") + std::to_string(k++) + ".md");
    if (c.before) {
      write_text(target, "old");
      ::chmod(target.c_str(), *c.before);
      // chmod may succeed and still drop the set-group-ID bit for an unprivileged user outside the
      // file's group. Reading the mode back tells a bad setup from a writer that loses bits.
      if (mode_of(target) != *c.before) return "could not set up mode " + std::to_string(*c.before);
    }
    auto r = document ? save::write_document_atomically(target, as_bytes("new"), 1)
                      : save::write_file_atomically(target, as_bytes("new"), 1);
    // Problems are returned as text rather than asserted, so the same function can run directly or
    // inside as_unprivileged, and the caller compares one string with the empty one.
    if (!r) return "write failed: " + r.error().text();
    if (read_text(target) != "new") return "content not replaced";
    if (mode_of(target) != c.after)
      return fmt::format("{}: mode {:o}, wanted {:o}", target.string(), mode_of(target), c.after);
    // Looked for after each write, so that a leftover is pinned to the case that made it.
    if (has_temp_file(folder)) return "a temporary file stayed";
  }
  return "";
}

TEST_F(AtomicWrite, PermissionBitsCarryOver) {
  EXPECT_EQ(check_modes(dir.path()), "");
  EXPECT_EQ(check_modes(dir.path(), true, 0644), "");
  // The unprivileged user needs a folder it may create files in, because the temporary file is
  // made next to the target.
  stdfs::path mine = dir / "nobody";
  stdfs::create_directory(mine);
  give_to_nobody(mine);
  // The mask is set inside the callback as well, so the result does not hang on what
  // as_unprivileged leaves in force.
  EXPECT_EQ(as_unprivileged([&] { ::umask(022); return check_modes(mine); }), "");
  EXPECT_EQ(as_unprivileged([&] { ::umask(022); return check_modes(mine, true, 0644); }), "");
}

// A new document follows whatever mask the user set; exports take the same road.
TEST_F(AtomicWrite, NewDocumentsFollowTheMask) {
  // Wanted is 0666 without the mask's bits: 027 takes group write and all of other, which gives
  // 0640, and 002 takes other's write, which gives 0664.
  const std::pair<mode_t, mode_t> masks[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
  int k = 0;
  for (auto [mask, wanted] : masks) {
    ::umask(mask);
    stdfs::path page = dir / fmt::format("page{}.html", k);
    // The counter moves on here, after both names have used it, so page0 and kept0 belong to the
    // same mask.
    stdfs::path kept = dir / fmt::format("kept{}.json", k++);
    ASSERT_TRUE(save::export_file(page, std::nullopt, as_bytes("<p>"), 1));
    ASSERT_TRUE(save::write_file_atomically(kept, as_bytes("{}"), 1));
    EXPECT_EQ(mode_of(page), wanted) << fmt::format("umask {:o}", mask);
    // The private write gives 0600 under all four masks; even 002, which would allow group access,
    // does not widen it.
    EXPECT_EQ(mode_of(kept), 0600) << fmt::format("umask {:o}", mask);
  }
  ::umask(022);
}

// The target is replaced by a newly made file, which belongs to whoever saves, so a file of
// another user becomes root's when root saves over it.
TEST_F(AtomicWrite, OwnerIsNotCarriedOver) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to hand a file to another user";
  stdfs::path target = dir / "theirs.md";
  write_text(target, "old");
  ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
  // The write runs as root over a file owned by kNobody; the stat below then has to show uid 0.
  ASSERT_TRUE(save::write_file_atomically(target, as_bytes("new"), 0));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(AtomicWrite, SaveThroughLinkReplacesTheLinkedFile) {
  stdfs::path real = dir / "real.md", link = dir / "link.md";
  write_text(real, "old");
  // The link text is relative, so it must be followed from the link's own folder and not from the
  // working directory.
  stdfs::create_symlink("real.md", link);
  auto r = save::write_file_atomically(link, as_bytes("new"), 7);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(stdfs::is_symlink(link));
  EXPECT_EQ(stdfs::read_symlink(link), "real.md");
  EXPECT_EQ(read_text(real), "new");
  // The log names the path the caller gave, the link, although the bytes went to real.md.
  EXPECT_TRUE(log.has("files: saved revision 7 to " + link.string()));
  auto stamp = save::FileStamp::of(real);
  ASSERT_TRUE(stamp);
  // The returned stamp must describe the file now in place. A caller that keeps it can later tell
  // an outside change from its own save; size 3 is the length of "new".
  EXPECT_EQ(*r, *stamp);
  EXPECT_EQ(stamp->size, 3u);
}

// The folder is missing before a temporary file can be made there, and the error text carries no
// path, unlike the failures injected further down. The missing folder must not be created on the
// way either.
TEST_F(AtomicWrite, MissingFolderFailsAndWritesNothing) {
  stdfs::path target = dir / "nope" / "doc.md";
  auto r = save::write_file_atomically(target, as_bytes("x"), 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "no such file or directory");
  EXPECT_EQ(r.error().kind(), orv::ErrorKind::NotFound);
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// A path ending in ".." has no file name of its own. It resolves only if it exists, and then to
// the real folder; otherwise it is invalid input rather than a missing file.
TEST_F(AtomicWrite, ResolveTargetOfDotDot) {
  auto missing = save::resolve_target(dir / "nope" / "..");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), (dir / "nope" / "..").string() + " has no file name");
  EXPECT_EQ(missing.error().kind(), orv::ErrorKind::InvalidInput);
  stdfs::create_directory(dir / "sub");
  auto existing = save::resolve_target(dir / "sub" / "..");
  ASSERT_TRUE(existing);
  EXPECT_EQ(*existing, stdfs::canonical(dir.path()));
  // The last part may be missing as long as its folder exists: the folder is made canonical and
  // the name is appended unchanged.
  auto fresh = save::resolve_target(dir / "sub" / "new.md");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, stdfs::canonical(dir / "sub") / "new.md");
}

TEST_F(AtomicWrite, TakenTemporaryNameIsDrawnAgain) {
  write_text(dir / ".tmpAAAAAA", "someone else's");
  // The first name is already taken on disk, so the writer has to ask for a second one.
  std::vector<std::string> names = {"AAAAAA", "BBBBBB"};
  size_t next = 0;
  // The index stops at the last entry, so further draws repeat BBBBBB instead of running past the
  // end of the list.
  testing::set_temp_name_source([&] { return names[std::min(next++, names.size() - 1)]; });
  ASSERT_TRUE(save::write_file_atomically(dir / "doc.md", as_bytes("new"), 0));
  EXPECT_EQ(read_text(dir / ".tmpAAAAAA"), "someone else's");
  EXPECT_EQ(read_text(dir / "doc.md"), "new");
  // The foreign file is still there and .tmpBBBBBB is gone, because it was renamed to doc.md.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".tmpAAAAAA", "doc.md"}));

  // A source that repeats a taken name can never succeed. The writer has to give up with an error
  // instead of drawing forever, and the document keeps its earlier text.
  testing::set_temp_name_source([] { return std::string("AAAAAA"); });
  auto r = save::write_file_atomically(dir / "doc.md", as_bytes("newer"), 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), (dir / "doc.md").string() + ": too many temporary files exist");
  EXPECT_EQ(r.error().kind(), orv::ErrorKind::AlreadyExists);
  EXPECT_EQ(read_text(dir / "doc.md"), "new");
}

TEST_F(AtomicWrite, InjectedFailuresLeaveTheOldFile) {
  struct Case {
    testing::Step step;
    int err;
    std::string message;  // {t} target, {d} folder, {p} temporary file
    orv::ErrorKind kind;
  };
  // The text depends on the step: a failure to create names the folder, a failure to write names
  // the temporary file, and flush, chmod and rename name the target alone. A read-only volume
  // counts as PermissionDenied, just as EACCES does.
  const std::vector<Case> cases = {
      {testing::Step::CreateTemp, EROFS, "{t}: read-only file system at path \"{d}\"", orv::ErrorKind::PermissionDenied},
      {testing::Step::CreateTemp, EACCES, "{t}: permission denied at path \"{d}\"", orv::ErrorKind::PermissionDenied},
      {testing::Step::Write, ENOSPC, "{t}: no space left on device at path \"{p}\"", orv::ErrorKind::Other},
      {testing::Step::Write, EDQUOT, "{t}: disk quota exceeded at path \"{p}\"", orv::ErrorKind::Other},
      {testing::Step::Flush, EIO, "{t}: input/output error", orv::ErrorKind::Other},
      {testing::Step::Chmod, EPERM, "{t}: operation not permitted", orv::ErrorKind::PermissionDenied},
      {testing::Step::Rename, EXDEV, "{t}: invalid cross-device link", orv::ErrorKind::Other},
  };
  stdfs::path target = dir / "doc.md";
  write_text(target, "old content");
  ::chmod(target.c_str(), 0644);
  // With a fixed name the full path of the temporary file is known beforehand and can fill {p}.
  testing::set_temp_name_source([] { return std::string("Fault1"); });
  // Messages begin with the target as the caller wrote it but end with resolved paths, so the
  // folder is needed in canonical form.
  stdfs::path canon = stdfs::canonical(dir.path());
  for (const Case& c : cases) {
    // The hook is asked at each step; 0 lets the step go on, another value is the errno it fails
    // with.
    testing::set_fault_hook([&](testing::Step s) { return s == c.step ? c.err : 0; });
    // A large text, so that the write fails after some of it reached the temporary file.
    std::string text(3 << 20, 'n');
    auto r = save::write_file_atomically(target, as_bytes(text), 2);
    ASSERT_FALSE(r);
    std::string want = c.message;
    // Replaces each occurrence and searches again from the start, so a value must not contain its
    // own key or the loop would not end.
    auto put = [&](std::string_view key, const std::string& value) {
      for (size_t at; (at = want.find(key)) != std::string::npos;) want.replace(at, key.size(), value);
    };
    put("{t}", target.string());
    put("{d}", canon.string());
    put("{p}", (canon / ".tmpFault1").string());
    EXPECT_EQ(r.error().text(), want);
    EXPECT_EQ(r.error().kind(), c.kind) << want;
    EXPECT_EQ(read_text(target), "old content") << want;
    EXPECT_EQ(mode_of(target), 0644);
    // Only the document may remain, which proves that the temporary file is removed whichever step
    // failed.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"doc.md"}) << want;
  }
  // Checked after the loop, so it covers all the cases: no failed write may log itself as saved.
  EXPECT_FALSE(log.has("files: saved revision 2"));
}

// Root passes over permission bits, so a folder with mode 0555 only refuses the write when an
// ordinary user tries it. That user owns the folder, which leaves the missing write bit as the
// reason.
TEST_F(AtomicWrite, ReadOnlyFolderAsUnprivilegedUser) {
  stdfs::path folder = dir / "locked";
  stdfs::create_directory(folder);
  write_text(folder / "doc.md", "old");
  give_to_nobody(folder);
  ::chmod(folder.c_str(), 0555);
  std::string answer = as_unprivileged([&]() -> std::string {
    auto r = save::write_file_atomically(folder / "doc.md", as_bytes("new"), 0);
    if (r) return "a write into a read-only folder succeeded";
    std::string want = (folder / "doc.md").string() + ": permission denied at path \"" +
                       stdfs::canonical(folder).string() + "\"";
    if (r.error().text() != want) return "got " + r.error().text();
    if (r.error().kind() != orv::ErrorKind::PermissionDenied) return "wrong kind";
    if (read_text(folder / "doc.md") != "old") return "old file changed";
    return "";
  });
  EXPECT_EQ(answer, "");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"doc.md"});
}

// Makes a wait status readable for the failure message. The number of a signal or an exit is only
// meaningful after its own test, hence the two checks before the raw value.
std::string describe_status(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

// Full and read-only volumes for real: a small tmpfs in a private mount namespace of a child,
// so nothing leaks into the machine's mounts. Skipped where mounting is not allowed.
TEST_F(AtomicWrite, SmallTmpfsFullAndReadOnly) {
  stdfs::path mnt = dir / "mnt";
  stdfs::create_directory(mnt);
  int fds[2];
  // After the fork the two processes share no ordinary memory, so the child's verdict travels
  // through this pipe.
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child ends with _exit on purpose: returning would run the remaining tests a second time
  // and let the child's copy of the fixture clean up the parent's folder.
  if (pid == 0) {
    ::close(fds[0]);
    // Called on the spot, so each return ends the checks with one answer. The prefix "skip: "
    // marks a machine that does not allow the setup, as opposed to a wrong result.
    auto answer = [&]() -> std::string {
      if (::unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace";
      // A new namespace can still pass mounts on to the old one when they are shared. Making the
      // whole tree private stops that, so it has to come before the first mount.
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip: mounts not private";
      if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) return "skip: tmpfs not mountable";
      stdfs::path target = mnt / "doc.md";
      write_text(target, "old content");
      // 1 MiB into a volume of 256 KiB: the space runs out while the temporary file is being
      // written.
      std::string big(1 << 20, 'x');
      auto full = save::write_file_atomically(target, as_bytes(big), 1);
      if (full) return "a write beyond the volume's size succeeded";
      // A result of 0 means the text starts this way. The rest cannot be compared, because the
      // temporary name is not fixed here.
      if (full.error().text().find(target.string() + ": no space left on device at path \"" + mnt.string() + "/.tmp") != 0)
        return "full: " + full.error().text();
      if (read_text(target) != "old content") return "full: the old file changed";
      if (has_temp_file(mnt)) return "full: a temporary file stayed";
      // The same volume turns read-only with the old document still on it, so the next write must
      // fail before any temporary file exists, and the message names the folder.
      if (::mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return "skip: no remount";
      auto ro = save::write_file_atomically(target, as_bytes("new"), 2);
      if (ro) return "a write onto a read-only volume succeeded";
      if (ro.error().text() != target.string() + ": read-only file system at path \"" + mnt.string() + "\"")
        return "read-only: " + ro.error().text();
      if (ro.error().kind() != orv::ErrorKind::PermissionDenied) return "read-only: wrong kind";
      if (read_text(target) != "old content") return "read-only: the old file changed";
      return "";
    }();
    (void)!::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[512];
  // The read returns 0 only when no write end is open any more, which is why the parent closes its
  // own first. Reading before waiting also keeps a long answer from blocking the child on a full
  // pipe.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child that dies before it answers leaves the answer empty: that must fail, not pass.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child in its own mount namespace died (" << describe_status(status) << "), its answer so far \"" << answer
      << "\"";
  if (answer.starts_with("skip: ")) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}

// The small write differs from the document write in two ways: an existing 0644 is narrowed to
// 0600 instead of kept, and nothing is logged under "files:".
TEST_F(AtomicWrite, SmallFileStaysPrivateAndSilent) {
  stdfs::path p = dir / "session.lock";
  write_text(p, "old");
  ::chmod(p.c_str(), 0644);
  ASSERT_TRUE(save::write_small_file(p, as_bytes("open 12")));
  EXPECT_EQ(read_text(p), "open 12");
  EXPECT_EQ(mode_of(p), 0600);
  EXPECT_FALSE(log.has("files:"));
  auto r = save::write_small_file(dir / "nope" / "x", as_bytes("y"));
  ASSERT_FALSE(r);
  // Here the message has no target in front and names the missing folder.
  EXPECT_EQ(r.error().text(), "no such file or directory at path \"" + (dir / "nope").string() + "\"");
}

TEST_F(AtomicWrite, SameFile) {
  write_text(dir / "a.md", "a");
  write_text(dir / "b.md", "b");
  stdfs::create_hard_link(dir / "a.md", dir / "hard.md");
  stdfs::create_symlink(dir / "a.md", dir / "soft.md");
  stdfs::create_directory(dir / "sub");
  struct Case {
    stdfs::path a, b;
    bool same;
  };
  // Files that exist are the same when they are one file on disk, so hard links and symbolic links
  // count. Two missing paths are compared by where they would lie, and a missing one never equals
  // an existing one.
  const std::vector<Case> cases = {
      {dir / "a.md", dir / "a.md", true},
      {dir / "a.md", dir / "sub" / ".." / "." / "a.md", true},
      {dir / "a.md", dir / "hard.md", true},
      {dir / "soft.md", dir / "a.md", true},
      {dir / "a.md", dir / "b.md", false},
      {dir / "a.md", dir / "missing.md", false},
      {dir / "missing.md", dir / "sub" / ".." / "missing.md", true},
  };
  for (const Case& c : cases) {
    auto r = save::same_file(c.a, c.b);
    ASSERT_TRUE(r) << c.a << " " << c.b;
    EXPECT_EQ(*r, c.same) << c.a << " " << c.b;
  }
  // This tests the result object and not the answer inside it: without the folder there is no
  // answer, only an error.
  EXPECT_FALSE(save::same_file(dir / "nope" / "x", dir / "a.md"));
}

TEST_F(AtomicWrite, ExportGuard) {
  stdfs::path doc = dir / "doc.md";
  write_text(doc, "document");
  stdfs::create_hard_link(doc, dir / "hard.md");
  stdfs::create_symlink(doc, dir / "soft.md");
  // Three other spellings of the open document: a hard link, a symbolic link and a path with a
  // dot. Comparing path text would miss all of them.
  for (const stdfs::path& dest : {dir / "hard.md", dir / "soft.md", dir / "." / "doc.md"}) {
    auto r = save::export_file(dest, doc, as_bytes("export"), 3);
    ASSERT_FALSE(r) << dest;
    EXPECT_EQ(r.error().text(), "export would overwrite the open file " + dest.string());
    EXPECT_EQ(r.error().kind(), orv::ErrorKind::InvalidInput);
  }
  EXPECT_EQ(read_text(doc), "document");
  stdfs::path out = dir / "doc.html";
  ASSERT_TRUE(save::export_file(out, doc, as_bytes("export"), 3));
  EXPECT_EQ(read_text(out), "export");
  // An export leaves two lines, its own and that of the write beneath it.
  EXPECT_TRUE(log.has("files: exported revision 3 to " + out.string()));
  EXPECT_TRUE(log.has("files: saved revision 3 to " + out.string()));
  // With nullopt there is no open file to protect, so the guard has nothing to compare.
  EXPECT_TRUE(save::export_file(dir / "free.txt", std::nullopt, as_bytes("x"), 0));
}

TEST_F(AtomicWrite, NetworkVolumesByType) {
  struct Case {
    // With 64 bits 0xFF534D42 stays positive; a signed 32-bit value could not hold it.
    std::int64_t type;
    bool local;
  };
  for (const Case& c : std::vector<Case>{{0x517B, false}, {0xFF534D42, false}, {0x6969, false},
                                         {0xEF53, true}, {0x01021994, true}}) {
    testing::set_fs_type(c.type);
    auto r = save::folder_is_local(dir / "doc.md");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.local) << std::hex << c.type;
  }
  // Without an override the real volume is asked, so this expects the temporary folder to be on a
  // local one.
  testing::set_fs_type(std::nullopt);
  EXPECT_TRUE(*save::folder_is_local(dir / "doc.md"));
  // The explicit length of 5 keeps the NUL and what follows; without it the string would end after
  // "a".
  auto nul = save::folder_is_local(std::string("a\0b/c", 5));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().text(), "the path holds a NUL");
  EXPECT_FALSE(save::folder_is_local(dir / "nope" / "doc.md"));
}

// Four saves in a row: the first finds no file and so makes no backup, the others each set the
// previous version aside under a free name.
TEST_F(AtomicWrite, BackupsAreNumberedAndKeepTheOldFile) {
  stdfs::path doc = dir / "notes.md";
  auto first = save::write_with_backup(doc, as_bytes("v1"), 1);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->backup);
  ::chmod(doc.c_str(), 0640);
  for (int k = 2; k <= 4; ++k) {
    auto r = save::write_with_backup(doc, as_bytes("v" + std::to_string(k)), k);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_TRUE(r->backup);
    // Round 2 gives notes.md.bak, round 3 notes.md-1.bak and round 4 notes.md-2.bak.
    std::string want = k == 2 ? "notes.md.bak" : fmt::format("notes.md-{}.bak", k - 2);
    EXPECT_EQ(r->backup->filename(), want);
    EXPECT_EQ(read_text(*r->backup), "v" + std::to_string(k - 1));
    // From round 3 on the backup is a file that this function wrote itself, so 0640 also shows
    // that the mode passes from version to version.
    EXPECT_EQ(mode_of(*r->backup), 0640);
    EXPECT_TRUE(log.has("files: the previous file stays at " + r->backup->string()));
  }
  EXPECT_EQ(read_text(doc), "v4");
}

TEST_F(AtomicWrite, BackupNamesAreCutAtCharacterBoundaries) {
  // 254 bytes plus ".bak" make 258, over the limit of 255 for one name, so the stem is cut to 255
  // - 4 = 251 bytes.
  std::string ascii(254, 'a');
  write_text(dir / ascii, "old");
  auto r = save::write_with_backup(dir / ascii, as_bytes("new"), 0);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->backup->filename(), std::string(251, 'a') + ".bak");

  // 250 ASCII bytes and then "é" (2 bytes): 251 bytes would split the character.
  std::string wide = std::string(250, 'b') + "\xC3\xA9" + "cc";
  write_text(dir / wide, "old");
  auto w = save::write_with_backup(dir / wide, as_bytes("new"), 0);
  ASSERT_TRUE(w) << w.error().text();
  // The cut steps back from 251 to 250 bytes, so the whole character goes and the name ends up 254
  // bytes long.
  EXPECT_EQ(w->backup->filename(), std::string(250, 'b') + ".bak");
}

}  // namespace
