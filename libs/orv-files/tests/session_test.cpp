/*
 * Checks the state machine of an open document and the save functions that drive it. A save takes
 * a ticket from begin_save, writes, and reports back through save_finished or save_failed; the
 * ticket lets the session drop reports that are unknown or older than a reload. Edits raise a
 * revision, and a stamp of the file taken at open, save or reload shows whether somebody else has
 * changed it. The first tests work on the session alone, the later ones go through real saves in a
 * temporary folder. The fault hook and the volume type are set outside the test object and reset
 * after each test.
 */
#include "helpers.hpp"

#include <orv_files/session.hpp>
#include <orv_files/session_save.hpp>
#include <orv_files/testing.hpp>

#include <cerrno>
#include <thread>

namespace {

using namespace files_test;
using orv_files::save::SaveError;
using orv_files::session::Session;
using orv_files::session::SessionState;
using orv_files::session::state_text;
namespace save = orv_files::save;
namespace testing = orv_files::testing;

class DocSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    doc = dir / "doc.md";
    write_text(doc, "on disk");
  }
  void TearDown() override {
    testing::clear_fault_hook();
    testing::set_fs_type(std::nullopt);
  }
  // ASSERT needs a function that returns void, so this one uses EXPECT. The session is returned by
  // value, which gives each caller one of its own.
  Session opened() {
    auto s = Session::open(doc);
    EXPECT_TRUE(s);
    return *s;
  }
  // Another program rewrites the file: other size, so the stamp surely differs.
  void outside_change() { write_text(doc, "changed outside, longer"); }
  TempDir dir;
  stdfs::path doc;
  LogLines log;
};

TEST_F(DocSession, StateTexts) {
  const std::vector<std::pair<SessionState, std::string>> texts = {
      {SessionState::Loading, "loading"},   {SessionState::LoadFailed, "load-failed"},
      {SessionState::Saved, "saved"},       {SessionState::Dirty, "dirty"},
      {SessionState::Saving, "saving"},     {SessionState::ReadOnly, "read-only"},
      {SessionState::ExternalModified, "external-modified"}, {SessionState::SaveFailed, "save-failed"}};
  for (auto& [state, text] : texts) EXPECT_EQ(state_text(state), text);
}

TEST_F(DocSession, OpenAndWithoutFile) {
  Session s = opened();
  EXPECT_EQ(s.state(), SessionState::Saved);
  EXPECT_EQ(s.path(), doc);
  EXPECT_EQ(s.stamp(), *save::FileStamp::of(doc));
  EXPECT_TRUE(s.loaded());
  // One sum covers all four counters, each of which starts at 0.
  EXPECT_EQ(s.epoch() + s.revision() + s.saved_revision() + s.next_ticket(), 0u);
  Session u = Session::without_file();
  EXPECT_FALSE(u.path());
  EXPECT_FALSE(u.stamp());
  EXPECT_EQ(u.state(), SessionState::Saved);
  // The star reads the answer itself: with no path there is nothing on disk that could have
  // changed.
  EXPECT_FALSE(*u.disk_changed());
  // Without a path the save ends as an Io error that holds NotFound. It is not a refusal, which
  // would carry a session state instead.
  auto r = save::save_to_path(u, as_bytes("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, SaveError::Kind::Io);
  EXPECT_EQ(r.error().error->text(), "no path to save");
  EXPECT_EQ(r.error().error->kind(), orv::ErrorKind::NotFound);
  EXPECT_FALSE(Session::open(dir / "missing.md"));
}

TEST_F(DocSession, BeginSaveChecksInOrder) {
  struct Case {
    bool load_running, loaded, running;
    SessionState state;
    bool conflict, force;
    std::optional<SessionState> refused;  // nothing: a ticket
    std::string line;
  };
  using S = SessionState;
  // Each row drops the obstacle that stopped the one before, which fixes the order: running load,
  // running save, nothing loaded, read-only, conflict. Force lifts only the last of these, as the
  // second read-only row shows.
  const std::vector<Case> cases = {
      // Every earlier check wins over the later ones.
      {true, false, true, S::ReadOnly, true, false, S::Loading, "session: a load is still running"},
      {false, false, true, S::ReadOnly, true, false, S::Saving, "session: a save is already running"},
      {false, false, false, S::ReadOnly, true, false, S::LoadFailed, "session: nothing loaded yet to save"},
      {false, true, false, S::ReadOnly, true, false, S::ReadOnly, "session: a read-only view cannot save"},
      {false, true, false, S::ReadOnly, false, true, S::ReadOnly, "session: a read-only view cannot save"},
      {false, true, false, S::Dirty, true, false, S::ExternalModified,
       "session: an unresolved conflict refuses a plain save"},
      {false, true, false, S::Dirty, true, true, std::nullopt, ""},
      {false, true, false, S::SaveFailed, false, false, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    Session s = opened();
    if (c.running) {
      // set_flags_for_tests takes no running save, so a real one is begun here, while the fresh
      // session still allows it.
      ASSERT_TRUE(s.begin_save(false));
    }
    if (c.conflict) s.mark_conflict();
    // This comes last because begin_save and mark_conflict change the state themselves and would
    // overwrite the one the row asks for.
    s.set_flags_for_tests(c.load_running, c.loaded, c.state);
    // Drops the lines from the setup and from earlier rows, so that only this call can supply the
    // expected warning.
    log.clear();
    auto t = s.begin_save(c.force);
    if (c.refused) {
      ASSERT_FALSE(t) << c.line;
      // The refusal names the reason, which need not be the current state: a Dirty session with a
      // conflict answers ExternalModified and stays Dirty.
      EXPECT_EQ(t.error(), *c.refused) << c.line;
      EXPECT_TRUE(log.has("WARN  orv_files::session] " + c.line)) << c.line;
      EXPECT_EQ(s.state(), c.state);
    } else {
      ASSERT_TRUE(t);
      EXPECT_EQ(s.state(), SessionState::Saving);
      EXPECT_EQ(s.running(), *t);
      // Ids are handed out in sequence, so the next one follows directly on the ticket just given.
      EXPECT_EQ(s.next_ticket(), t->id + 1);
    }
  }
}

// Each row plays a short sequence on a fresh session and checks only where it ends, so the order
// of calls within a row is the point of it.
TEST_F(DocSession, StateTable) {
  auto stamp = *save::FileStamp::of(doc);
  struct Case {
    std::string name;
    std::function<void(Session&)> steps;
    SessionState end;
  };
  // A finished save clears only the revision its ticket was drawn for: in "edit while saving" the
  // ticket is for revision 0, the edit makes it 1, and the session ends Dirty. A conflict that
  // arrives during a save outlives it, forced or not. Going back to the saved text does not hide a
  // failed save, and failed_before_writing does not disturb one that is running.
  const std::vector<Case> cases = {
      {"edit", [](Session& s) { s.note_edit(); }, SessionState::Dirty},
      {"edit, back", [](Session& s) { s.note_edit(); s.back_to_saved(); }, SessionState::Saved},
      {"save", [](Session& s) { (void)s.begin_save(false); }, SessionState::Saving},
      {"save done",
       [&](Session& s) { s.note_edit(); auto t = *s.begin_save(false); s.save_finished(t, doc, stamp); },
       SessionState::Saved},
      {"edit while saving",
       [&](Session& s) { auto t = *s.begin_save(false); s.note_edit(); s.save_finished(t, doc, stamp); },
       SessionState::Dirty},
      {"conflict while saving",
       [&](Session& s) { auto t = *s.begin_save(true); s.mark_conflict(); s.save_finished(t, doc, stamp); },
       SessionState::ExternalModified},
      {"save failed", [&](Session& s) { auto t = *s.begin_save(false); s.save_failed(t); }, SessionState::SaveFailed},
      {"back in save-failed",
       [&](Session& s) { auto t = *s.begin_save(false); s.save_failed(t); s.back_to_saved(); }, SessionState::SaveFailed},
      {"failed before writing", [](Session& s) { s.failed_before_writing(); }, SessionState::SaveFailed},
      {"failed before writing while saving",
       [](Session& s) { (void)s.begin_save(false); s.failed_before_writing(); }, SessionState::Saving},
      {"failed before writing after failure",
       [](Session& s) { s.failed_before_writing(); s.note_edit(); s.failed_before_writing(); }, SessionState::SaveFailed},
      {"see disk", [&](Session& s) { s.mark_conflict(); s.see_disk(stamp); }, SessionState::Dirty},
      {"reload", [&](Session& s) { s.note_edit(); s.mark_conflict(); (void)s.reload(stamp); }, SessionState::Saved},
      {"read-only stays",
       [&](Session& s) {
         // Read-only is set first, so the steps after it, which otherwise end in another state,
         // have to leave it alone.
         s.set_flags_for_tests(false, true, SessionState::ReadOnly);
         s.mark_conflict();
         s.see_disk(stamp);
         (void)s.reload(stamp);
       },
       SessionState::ReadOnly},
  };
  for (const Case& c : cases) {
    Session s = opened();
    c.steps(s);
    // Compares the texts instead of the enum values, so a failure prints readable state names.
    EXPECT_EQ(state_text(s.state()), state_text(c.end)) << c.name;
  }
}

// Follows tickets through their whole life. save_finished and save_failed test true when the
// report is dropped and false when it is taken, so EXPECT_TRUE below means that the report was not
// accepted.
TEST_F(DocSession, TicketsAndEpochs) {
  auto stamp = *save::FileStamp::of(doc);
  Session s = opened();
  s.note_edit();
  s.note_edit();
  auto t = *s.begin_save(false);
  // The session's first ticket has id 0, and the two edits above make the revision 2.
  EXPECT_EQ(t, (orv_files::session::SaveTicket{0, 0, 2}));
  EXPECT_EQ(s.begin_save(false).error(), SessionState::Saving);

  // An unknown ticket leaves the running save recorded.
  EXPECT_TRUE(s.save_finished({9, 0, 2}, doc, stamp));
  EXPECT_TRUE(log.has("session: an unknown ticket for " + doc.string() + " is dropped"));
  // If a wrong id could clear the running save, the real report would later find nothing to
  // finish.
  EXPECT_EQ(s.running(), t);
  EXPECT_TRUE(s.save_failed({9, 0, 2}));
  EXPECT_TRUE(log.has("session: a failure for an unknown save is dropped"));

  // Raises the revision to 3 while the ticket still stands for 2. The save is therefore accepted
  // and recorded as 2, yet the session stays Dirty.
  s.note_edit();
  EXPECT_FALSE(s.save_finished(t, dir / "other.md", stamp));
  EXPECT_TRUE(log.has("session: saved revision 2 to " + (dir / "other.md").string()));
  EXPECT_EQ(s.state(), SessionState::Dirty);
  EXPECT_EQ(s.saved_revision(), 2u);
  // The path follows the file that was really written, which is how Save As moves a session.
  EXPECT_EQ(s.path(), dir / "other.md");
  // The same ticket a second time: its save is already settled, so it is dropped and must not move
  // the path back to doc.
  EXPECT_TRUE(s.save_finished(t, doc, stamp));
  EXPECT_TRUE(log.has("session: no save is running for " + doc.string()));

  // A reload makes every earlier ticket stale.
  auto t2 = *s.begin_save(false);
  ASSERT_TRUE(s.reload(stamp));
  EXPECT_TRUE(log.has("session: reloaded " + (dir / "other.md").string()));
  // The reload does not forget the running save, because its writer will still report. That late
  // report clears it but changes neither state nor path.
  EXPECT_EQ(s.running(), t2);
  EXPECT_TRUE(s.save_finished(t2, doc, stamp));
  EXPECT_TRUE(log.has("session: a stale ticket for " + doc.string() + " is dropped"));
  EXPECT_FALSE(s.running());
  EXPECT_EQ(s.state(), SessionState::Saved);
  // A reload starts the revisions again at 0 and raises the epoch instead. Without the epoch, a
  // ticket from before the reload could match a revision of the new text.
  EXPECT_EQ(s.revision(), 0u);
  EXPECT_EQ(s.epoch(), 1u);

  auto t3 = *s.begin_save(false);
  ASSERT_TRUE(s.reload(stamp));
  // The failure belongs to text that the reload has thrown away, so it must not mark the fresh
  // text as SaveFailed.
  EXPECT_TRUE(s.save_failed(t3));
  EXPECT_TRUE(log.has("session: a stale save failure is dropped"));
  EXPECT_EQ(s.state(), SessionState::Saved);

  s.note_edit();
  auto t4 = *s.begin_save(false);
  EXPECT_FALSE(s.save_failed(t4));
  // Revision 1 and not 4: the count began again at the reload, and there has been one edit since.
  EXPECT_TRUE(log.has("session: save failed at revision 1"));

  Session u = Session::without_file();
  auto r = u.reload(stamp);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "no path to reload");
}

// Walks one conflict from discovery to resolution: the first plain save finds the change on disk,
// later ones are refused because of the recorded conflict, and only keeping the local text ends
// it.
TEST_F(DocSession, PlainSaveRefusesAnOutsideChange) {
  Session s = opened();
  s.note_edit();
  // The file grows from 7 to 23 bytes, so the stamp the session took at open no longer fits.
  outside_change();
  auto r = save::save_to_path(s, as_bytes("mine"));
  ASSERT_FALSE(r);
  // The first attempt reports ExternalChange since it has just found the change. From then on the
  // kind is Refused, with the state as the reason.
  EXPECT_EQ(r.error().kind, SaveError::Kind::ExternalChange);
  EXPECT_EQ(read_text(doc), "changed outside, longer");
  EXPECT_EQ(s.state(), SessionState::ExternalModified);
  EXPECT_TRUE(s.conflict());
  EXPECT_TRUE(log.has("files: save to " + stdfs::canonical(doc).string() + " meets an external change"));

  // Every further plain save is refused until the user decides, Save As to the same file too.
  for (auto again : {save::save_to_path(s, as_bytes("mine")), save::save_as(s, doc, as_bytes("mine"))}) {
    // Both saves in the list have already run when the loop starts, so each was tried while the
    // conflict stood.
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, SaveError::Kind::Refused);
    EXPECT_EQ(again.error().refused_by, SessionState::ExternalModified);
  }
  EXPECT_TRUE(log.has("session: an unresolved conflict refuses a plain save"));
  EXPECT_EQ(read_text(doc), "changed outside, longer");
  // The call underneath, given the resolved path directly, refuses too, so the conflict cannot be
  // passed by skipping the wrappers.
  auto direct = save::save_with_session(s, stdfs::canonical(doc), as_bytes("mine"), false, false);
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().kind, SaveError::Kind::Refused);
  EXPECT_EQ(direct.error().refused_by, SessionState::ExternalModified);
  EXPECT_EQ(read_text(doc), "changed outside, longer");

  auto kept = save::save_keeping_local(s, as_bytes("mine"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(read_text(doc), "mine");
  EXPECT_TRUE(log.has("session: keep-local overwrites the external change"));
  EXPECT_EQ(s.state(), SessionState::Saved);
  EXPECT_FALSE(s.conflict());
  // The session needs the stamp of the file it has just written; with an older one the next plain
  // save would take its own work for an outside change.
  EXPECT_EQ(kept->stamp, *save::FileStamp::of(doc));
  EXPECT_TRUE(save::save_to_path(s, as_bytes("mine again")));
}

// Two more ways out of a conflict: accept what is on disk and keep editing, or load it. Either way
// the session takes over the new stamp, and a plain save goes through again.
TEST_F(DocSession, SeeDiskAndReloadLiftTheRefusal) {
  for (bool reload : {false, true}) {
    // The second round needs the short text back, since the first one left "mine" in the file.
    write_text(doc, "on disk");
    Session s = opened();
    outside_change();
    ASSERT_FALSE(save::save_to_path(s, as_bytes("mine")));
    // Taken after the outside change, because the next save compares the disk with exactly this
    // stamp.
    auto stamp = *save::FileStamp::of(doc);
    if (reload) ASSERT_TRUE(s.reload(stamp));
    else s.see_disk(stamp);
    auto r = save::save_to_path(s, as_bytes("mine"));
    ASSERT_TRUE(r) << reload;
    EXPECT_EQ(read_text(doc), "mine");
  }
}

TEST_F(DocSession, SaveThroughLinkMovesThePathToTheTarget) {
  stdfs::path link = dir / "link.md";
  stdfs::create_symlink(doc, link);
  auto s = *Session::open(link);
  auto r = save::save_to_path(s, as_bytes("through the link"));
  ASSERT_TRUE(r);
  // Opened through the link, the session moves to the real file after the save, so later saves no
  // longer depend on the link.
  EXPECT_EQ(s.path(), stdfs::canonical(doc));
  EXPECT_EQ(r->path, stdfs::canonical(doc));
  EXPECT_TRUE(stdfs::is_symlink(link));
  EXPECT_EQ(read_text(doc), "through the link");
}

TEST_F(DocSession, FailedWriteLeavesSaveFailedAndTheFile) {
  Session s = opened();
  s.note_edit();
  // Only the write step fails, so the save has already begun and holds a ticket when the error
  // comes.
  testing::set_fault_hook([](testing::Step st) { return st == testing::Step::Write ? ENOSPC : 0; });
  auto r = save::save_to_path(s, as_bytes("mine"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, SaveError::Kind::Io);
  // Searched for and not compared in full, because the temporary name in the message is not fixed
  // here.
  EXPECT_NE(r.error().error->text().find("no space left on device"), std::string::npos);
  EXPECT_EQ(s.state(), SessionState::SaveFailed);
  // The ticket has to be given up on failure as well, or the retry below would be refused as a
  // second save.
  EXPECT_FALSE(s.running());
  EXPECT_EQ(read_text(doc), "on disk");
  testing::clear_fault_hook();
  EXPECT_TRUE(save::save_to_path(s, as_bytes("mine")));
  EXPECT_EQ(s.state(), SessionState::Saved);
}

TEST_F(DocSession, SaveAs) {
  // To another form of its own path: a plain save, outside-change test included.
  {
    Session s = opened();
    outside_change();
    // The dot makes another spelling of the same file. If Save As took it for a new target, it
    // would force its way over the outside change.
    auto r = save::save_as(s, dir / "." / "doc.md", as_bytes("mine"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, SaveError::Kind::ExternalChange);
    EXPECT_FALSE(log.has("files: save as"));

    // To another file while external-modified: forced through, the session moves.
    stdfs::path other = dir / "copy.md";
    // The conflict concerns doc.md, so it is no reason to refuse a different file; doc.md itself
    // keeps the outside text.
    auto moved = save::save_as(s, other, as_bytes("mine"));
    ASSERT_TRUE(moved);
    EXPECT_TRUE(log.has("files: save as " + stdfs::canonical(dir.path()).string() + "/copy.md"));
    EXPECT_EQ(s.path(), stdfs::canonical(other));
    EXPECT_EQ(s.state(), SessionState::Saved);
    EXPECT_EQ(read_text(other), "mine");
    EXPECT_EQ(read_text(doc), "changed outside, longer");
  }
  // An untitled document's first save.
  Session u = Session::without_file();
  u.note_edit();
  auto r = save::save_as(u, dir / "new.md", as_bytes("fresh"));
  ASSERT_TRUE(r);
  // The session takes the resolved path, which can only be asked for now that the file exists.
  EXPECT_EQ(u.path(), stdfs::canonical(dir / "new.md"));
  // A new document is readable as the mask allows, as other editors' files are.
  EXPECT_EQ(mode_of(dir / "new.md"), 0644);
  EXPECT_FALSE(save::save_as(u, dir / "nope" / "x.md", as_bytes("x")));
}

TEST_F(DocSession, NetworkVolumeSaveLeavesABackup) {
  // The type must be set before the save, which picks its way of writing by the volume. 0x6969 is
  // one of those that folder_is_local answers false for.
  testing::set_fs_type(0x6969);
  Session s = opened();
  auto r = save::save_to_path(s, as_bytes("v2"));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->backup);
  // The backup holds the text from before the save, so the old version survives on a volume where
  // the replacement is not atomic.
  EXPECT_EQ(read_text(*r->backup), "on disk");
  EXPECT_TRUE(log.has("files: " + stdfs::canonical(doc).string() + " sits on a non-atomic volume"));
  auto k = save::save_keeping_local(s, as_bytes("v3"));
  ASSERT_TRUE(k);
  ASSERT_TRUE(k->backup);
  // doc.md.bak is taken by the first save, so the second backup gets a number. Keeping the local
  // text takes the same backup route as a plain save.
  EXPECT_EQ(k->backup->filename(), "doc.md-1.bak");
}

}  // namespace
