/*
 * Checks how recovery points are named, written, listed, read back, pruned and removed. A point is
 * a set of files in the "points" folder that share a decimal nanosecond time as their stem: the
 * text as .bin or, with a key, .enc, and beside it .cursor and .history. The tests change the key,
 * cap and keep count of one store between calls and look at the files that result. The time is
 * passed to each write and prune, so names and ages are exact and do not depend on the real clock.
 */
#include "helpers.hpp"

#include <orv_files/recovery.hpp>

namespace {

using namespace files_test;
namespace recovery = orv_files::recovery;
using recovery::PointTime;
using recovery::RecoveryStore;
using std::chrono::system_clock;

// Compiles only where system_clock counts in nanoseconds or finer, since a coarser clock would
// need an explicit cast.
system_clock::time_point at_ns(std::int64_t ns) { return system_clock::time_point(std::chrono::nanoseconds(ns)); }

constexpr std::int64_t kDay = 86400LL * 1'000'000'000;
// 1.7 billion seconds in nanoseconds, which gives the stem 1700000000000000000 seen in the tests
// and still fits a signed 64-bit integer.
constexpr std::int64_t kNow = 1'700'000'000LL * 1'000'000'000;

class Recovery : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    store.folder = dir / "rec" / "doc-1";
  }
  // Gives the names in the order of the scan, newest first. A failed scan is recorded as a test
  // failure and then counts as no points, so the caller can go on.
  std::vector<std::string> point_names() {
    std::vector<std::string> out;
    auto names = recovery::scan_points(store.folder);
    EXPECT_TRUE(names);
    for (PointTime t : names.value_or(std::vector<PointTime>{})) out.push_back(recovery::point_name(t));
    return out;
  }
  stdfs::path points() const { return store.folder / "points"; }
  TempDir dir;
  LogLines log;
  RecoveryStore store;
};

TEST_F(Recovery, NamesAreDecimalNanoseconds) {
  EXPECT_EQ(recovery::point_name(0), "0");
  // All 128 bits set, the largest time a name can hold. One more, tried below, must be refused and
  // not wrap round to 0.
  PointTime big = ~PointTime{0};
  EXPECT_EQ(recovery::point_name(big), "340282366920938463463374607431768211455");
  EXPECT_EQ(recovery::parse_point_name("340282366920938463463374607431768211455"), big);
  EXPECT_EQ(recovery::parse_point_name("340282366920938463463374607431768211456"), std::nullopt);
  EXPECT_EQ(recovery::parse_point_name("+12"), PointTime{12});
  for (const char* bad : {"", "+", "-", "-1", "1a", " 1"}) EXPECT_EQ(recovery::parse_point_name(bad), std::nullopt) << bad;
  // Point times are unsigned, so a moment one nanosecond before the epoch has no name and gives an
  // error.
  auto before = recovery::point_time(at_ns(-1));
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().text(), "time before 1970");
}

TEST_F(Recovery, PlainPointIsPrivateAndClearsTheDiscardedMarker) {
  stdfs::create_directories(store.folder);
  write_text(store.folder / ".discarded", "");
  // The answer has two layers: the outer one tells failure from success, the inner one is empty
  // when the store was busy and no point was made.
  auto path = recovery::write_recovery_point(store, as_bytes("unsaved text"), as_bytes("12:3"), at_ns(kNow));
  ASSERT_TRUE(path) << path.error().text();
  ASSERT_TRUE(*path);
  EXPECT_EQ(**path, points() / "1700000000000000000.bin");
  EXPECT_EQ(read_text(**path), "unsaved text");
  EXPECT_EQ(read_text(points() / "1700000000000000000.cursor"), "12:3");
  EXPECT_EQ(mode_of(points()), 0700);
  EXPECT_EQ(mode_of(**path), 0600);
  EXPECT_FALSE(stdfs::exists(store.folder / ".discarded"));
  EXPECT_TRUE(log.has("recovery: a point at " + (**path).string()));
  EXPECT_FALSE(store.busy);

  auto listed = store.points();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].cursor, "12:3");
  EXPECT_FALSE((*listed)[0].sealed);
  EXPECT_EQ(recovery::point_name((*listed)[0].time), "1700000000000000000");
}

TEST_F(Recovery, CapAndBusy) {
  store.cap = 10;
  ASSERT_TRUE(recovery::write_recovery_point(store, as_bytes(std::string(10, 'x')), std::nullopt, at_ns(kNow)));
  // The cap is inclusive: 10 bytes passed above and 11 fail. The cursor counts as well, so the 8 +
  // 3 bytes further down fail too.
  auto over = recovery::write_recovery_point(store, as_bytes(std::string(11, 'x')), std::nullopt, at_ns(kNow + 1));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "the recovery point exceeds its 10 byte cap");
  EXPECT_EQ(over.error().kind(), orv::ErrorKind::InvalidInput);
  auto with_cursor = recovery::write_recovery_point(store, as_bytes("12345678"), as_bytes("123"), at_ns(kNow + 2));
  EXPECT_FALSE(with_cursor);
  store.key = recovery::SealingKey{};
  // Sealing adds 33 bytes and the cap covers them: "abc" comes to 36 and just fits, "abcd" comes
  // to 37 and fails.
  store.cap = 33 + 3;
  EXPECT_TRUE(recovery::write_recovery_point(store, as_bytes("abc"), std::nullopt, at_ns(kNow + 3)));
  EXPECT_FALSE(recovery::write_recovery_point(store, as_bytes("abcd"), std::nullopt, at_ns(kNow + 4)));

  store.busy = true;
  // A busy store is no error: the call succeeds with an empty path and leaves a log line.
  auto busy = recovery::write_recovery_point(store, as_bytes("x"), std::nullopt, at_ns(kNow + 5));
  ASSERT_TRUE(busy);
  EXPECT_FALSE(*busy);
  EXPECT_TRUE(log.has("recovery: a task is already running for " + store.folder.string()));
}

TEST_F(Recovery, ListingSkipsStrayAndDamagedFiles) {
  stdfs::create_directories(points());
  // 123.bin and 123.enc are one point, and "+5" reads as 5. A .cursor or .history alone makes no
  // point, which is why 9 is missing from the result. The order goes by number, as text order
  // would not put 123 before 7.
  for (const char* name : {"123.bin", "123.enc", "7.bin", "notes.txt", "7.cursor", "9.history", ".tmpAbC123",
                           "+5.bin", "-3.bin", "12.bin.bak", "abc.bin", ".bin"})
    write_text(points() / name, "x");
  EXPECT_EQ(point_names(), (std::vector<std::string>{"123", "7", "5"}));
  EXPECT_TRUE(log.has("recovery: notes.txt in " + points().string() + " is no point; skipped"));
  EXPECT_TRUE(log.has("recovery: .tmpAbC123 in"));

  // With a key, the damaged sealed point 123 is passed over and the others stay listed.
  store.key = recovery::SealingKey{};
  // For 123 the sealed file is taken ahead of the plain one, and the readable 123.bin does not
  // stand in when the sealed file is damaged.
  auto listed = store.points();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].path, points() / "7.bin");
  EXPECT_EQ((*listed)[0].cursor, "x");
  EXPECT_TRUE(log.has("recovery: the point 123 is skipped: a short sealed point"));
}

TEST_F(Recovery, SealedPointLayoutAndKeys) {
  recovery::SealingKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  store.key = key;
  auto path = recovery::write_recovery_point(store, as_bytes("abc"), as_bytes("1:22"), at_ns(kNow));
  ASSERT_TRUE(path && *path);
  EXPECT_EQ((*path)->filename(), "1700000000000000000.enc");
  // The bundle has 5 header bytes, 4 of cursor and 3 of text, 12 in all; sealing adds 28 more.
  EXPECT_EQ(stdfs::file_size(**path), 40u);
  EXPECT_EQ(mode_of(**path), 0600);
  EXPECT_TRUE(log.has("recovery: a sealed point at " + (*path)->string()));
  auto bundle = recovery::unseal_point(key, **path);
  ASSERT_TRUE(bundle);
  // The first byte is 1 with a cursor and 0 without one. The cursor length follows in four bytes,
  // lowest first, then the cursor and the text. The explicit length 5 keeps the zero bytes in the
  // expected string.
  EXPECT_EQ(*bundle, std::string("\x01\x04\x00\x00\x00", 5) + "1:22" + "abc");

  auto read = recovery::read_point(store, *recovery::parse_point_name("1700000000000000000"));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->sealed);
  EXPECT_EQ(read->cursor, "1:22");
  EXPECT_FALSE(read->has_history);

  // Without the key: listed as sealed, no cursor.
  RecoveryStore keyless{store.folder};
  auto listed = keyless.points();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_TRUE((*listed)[0].sealed);
  EXPECT_FALSE((*listed)[0].cursor);

  // A wrong key and a changed byte both fail to open.
  recovery::SealingKey wrong = key;
  wrong[0] ^= 1;
  auto w = recovery::unseal_point(wrong, **path);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().text(), "the sealed point is unreadable");
  EXPECT_EQ(w.error().kind(), orv::ErrorKind::InvalidData);
  std::string raw = read_text(**path);
  // Starts from the intact bytes each time, so a single flipped bit at the front, inside or at the
  // end has to be noticed on its own.
  for (size_t at : {size_t{0}, size_t{12}, raw.size() - 1}) {
    std::string changed = raw;
    changed[at] = static_cast<char>(changed[at] ^ 0x40);
    write_text(**path, changed);
    auto r = recovery::read_point(store, *recovery::parse_point_name("1700000000000000000"));
    ASSERT_FALSE(r) << at;
    EXPECT_EQ(r.error().text(), "the sealed point is unreadable") << at;
  }
  // A file too short to be a sealed point gets its own message, unlike a wrong key or a changed
  // byte, which share one.
  write_text(**path, std::string(11, 'x'));
  EXPECT_EQ(recovery::unseal_point(key, **path).error().text(), "a short sealed point");
}

TEST_F(Recovery, SealedWithoutCursorAndTwoPointsDiffer) {
  store.key = recovery::SealingKey{};
  auto a = recovery::write_recovery_point(store, as_bytes("same"), std::nullopt, at_ns(kNow));
  auto b = recovery::write_recovery_point(store, as_bytes("same"), std::nullopt, at_ns(kNow + 1));
  ASSERT_TRUE(a && b && *a && *b);
  EXPECT_EQ(*recovery::unseal_point(*store.key, **a), std::string("\0\0\0\0\0same", 9));
  // A fresh nonce for every point.
  EXPECT_NE(read_text(**a), read_text(**b));
  auto r = recovery::read_point(store, *recovery::parse_point_name("1700000000000000000"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->cursor);
}

TEST_F(Recovery, PruneByCountAgeAndSize) {
  store.keep = 3;
  // No prune is called here: each write prunes by itself, so after the fifth only the newest three
  // are left.
  for (int k = 1; k <= 5; ++k)
    ASSERT_TRUE(recovery::write_recovery_point(store, as_bytes("text"), std::nullopt, at_ns(kNow + k)));
  EXPECT_EQ(point_names(), (std::vector<std::string>{"1700000000000000005", "1700000000000000004",
                                                     "1700000000000000003"}));

  // Age: 8 days old goes; a point dated after now stays.
  store.keep = 20;
  stdfs::remove_all(points());
  // Written with its own time as the present, the point is not yet old and survives this call. The
  // prune at kNow, eight days on, is what removes it.
  ASSERT_TRUE(recovery::write_recovery_point(store, as_bytes("old"), std::nullopt, at_ns(kNow - 8 * kDay)));
  // Placed by hand, because a write dated a day ahead would prune the old point before the check.
  write_text(points() / recovery::point_name(kNow + kDay).append(".bin"), "future");
  write_text(points() / recovery::point_name(kNow - 8 * kDay).append(".history"), "h");
  ASSERT_TRUE(recovery::prune_points(store, at_ns(kNow)));
  EXPECT_EQ(point_names(), std::vector<std::string>{recovery::point_name(kNow + kDay)});
  EXPECT_EQ(names_in(points()).size(), 1u);

  // Size: every file of a point counts, history included, and the oldest go first.
  stdfs::remove_all(points());
  // Three points of 8 bytes make 24 and fit. The two history bytes added below make 26, so the
  // oldest goes and 18 remain.
  store.cap = 25;
  for (int k = 1; k <= 3; ++k)
    ASSERT_TRUE(recovery::write_recovery_point(store, as_bytes(std::string(8, 'a')), std::nullopt, at_ns(kNow + k)));
  EXPECT_EQ(point_names().size(), 3u);
  write_text(points() / recovery::point_name(kNow + 3).append(".history"), "hh");
  ASSERT_TRUE(recovery::prune_points(store, at_ns(kNow + 3)));
  EXPECT_EQ(point_names(), (std::vector<std::string>{recovery::point_name(kNow + 3), recovery::point_name(kNow + 2)}));

  // One point above the cap: nothing is spared.
  store.cap = 5;
  // The newest point alone holds 8 + 2 bytes, more than 5, so it goes as well.
  ASSERT_TRUE(recovery::prune_points(store, at_ns(kNow + 3)));
  EXPECT_TRUE(point_names().empty());
}

TEST_F(Recovery, RemovePointTakesEveryFile) {
  stdfs::create_directories(points());
  for (const char* name : {"9.bin", "9.cursor", "9.history", "9.enc", "10.bin"}) write_text(points() / name, "x");
  ASSERT_TRUE(recovery::remove_point(store.folder, 9));
  EXPECT_EQ(names_in(points()), std::vector<std::string>{"10.bin"});
  // Removing a point that is already gone succeeds.
  ASSERT_TRUE(recovery::remove_point(store.folder, 9));
  auto p = recovery::read_point(store, 10);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->has_history);
  EXPECT_FALSE(p->cursor);
  // A store folder that does not exist scans as empty, not as an error.
  EXPECT_TRUE(recovery::scan_points(dir / "nothing-here")->empty());
}

}  // namespace
