/*
 * Checks how settings files are loaded, checked and saved, mostly by comparing exact file text and
 * error messages. Tests on the fixture work in a temporary folder and collect log lines in memory,
 * so a save can be judged by its result, the bytes on disk, the files left beside them and what it
 * logged. A save reads the existing document first, replaces or appends one top-level key and
 * writes the whole text again, so whatever stops a load stops a save too. The last test parses
 * shared settings from documents in memory and needs neither folder nor logger.
 */
#include "test_support.hpp"

#include <orv_platform/settings.hpp>
#include <orv_platform/storage.hpp>

#include <orv/log.hpp>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace {

using namespace orv_platform;
using namespace orv_platform_test;

class Settings : public ::testing::Test {
 protected:
  // The sink's callback holds this fixture's address and appends to its lines, at info level and
  // above. The logger is process-wide, so it is reset before installing in case an earlier test
  // left one.
  void SetUp() override {
    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("info"),
                                    {orv::LogSink{-1, false, [this](std::string_view l) { lines.emplace_back(l); }}}));
  }
  // This has to happen before the fixture is destroyed, since the installed callback still points
  // at its lines.
  void TearDown() override { orv::reset_logger_for_tests(); }

  // Looks only at the top level of the test folder, so it can vouch only for saves whose settings
  // file lies directly there.
  std::vector<std::string> temp_files() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with(".tmp")) names.push_back(e.path().filename());
    }
    return names;
  }

  TempDir dir;
  std::vector<std::string> lines;
};

TEST_F(Settings, LoadAcceptsObjectsWithVersionZeroOneOrNone) {
  struct Case {
    std::optional<std::string> content;  // nullopt: no file
    std::string error;                   // empty: loads; else the text after "{path}: "
    // The text the loaded document is written back as. A missing file loads as an empty object and
    // so shares this default.
    std::string written = "{}";
  };
  // A numeric version passes only when it equals 0 or 1: 1.0 passes and keeps its spelling, while
  // -1 and 1.5 get the same "newer" message as 2. Loading adds no version key, and of duplicate
  // keys the last value wins.
  const std::vector<Case> cases = {
      {std::nullopt, ""},
      {"{}", ""},
      {" \t\r\n{}\n\n", ""},
      {"{\"version\": 0}", "", "{\n  \"version\": 0\n}"},
      {"{\"version\": 1}", "", "{\n  \"version\": 1\n}"},
      {"{\"version\": 1.0}", "", "{\n  \"version\": 1.0\n}"},
      {"{\"version\": 2}", "version 2 is newer than this Orv reads"},
      {"{\"version\": -1}", "version -1 is newer than this Orv reads"},
      {"{\"version\": 1.5}", "version 1.5 is newer than this Orv reads"},
      {"{\"version\": \"1\"}", "the version is not a number"},
      {"{\"version\": null}", "the version is not a number"},
      {"[1, 2]", "not a JSON object"},
      {"\"text\"", "not a JSON object"},
      {"{\"a\": 1, \"a\": 2}", "", "{\n  \"a\": 2\n}"},
  };
  for (const Case& c : cases) {
    fs::path path = dir / "settings.json";
    // Without this a row with no content would load the file of the row before it.
    fs::remove(path);
    if (c.content) write_text(path, *c.content);
    auto doc = load_settings_file(path);
    if (c.error.empty()) {
      ASSERT_TRUE(doc) << doc.error().text();
      EXPECT_EQ(settings_text(*doc), c.written) << *c.content;
    } else {
      ASSERT_FALSE(doc) << *c.content;
      EXPECT_EQ(doc.error().kind(), orv::ErrorKind::InvalidData);
      EXPECT_EQ(doc.error().text(), path.string() + ": " + c.error);
    }
  }
}

// Places count from 1 and name where reading stopped. In "{} {}" the second brace is column 4; in
// the cut-off text the second line has 19 characters, so its end is reported as column 20; the
// invalid byte 0xff is the eighth character of its line.
TEST_F(Settings, LoadNamesTheReadersPlaceForBrokenJson) {
  struct Case {
    std::string content, place;
  };
  for (const Case& c : std::vector<Case>{{"", "line 1, column 1"},
                                         {"{} {}", "line 1, column 4"},
                                         {"{\n  \"appearance\": \"da", "line 2, column 20"},
                                         {"{\"a\": \"\xff\"}", "line 1, column 8"}}) {
    fs::path path = dir / "settings.json";
    write_text(path, c.content);
    auto doc = load_settings_file(path);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind(), orv::ErrorKind::InvalidData);
    // Only the start is compared, because the parser's own explanation follows the place.
    EXPECT_TRUE(doc.error().text().starts_with(path.string() + ": parse error at " + c.place)) << doc.error().text();
  }
}

// Saving into a folder that does not exist creates it, along with the lock file. The version key
// is appended after the saved one, and the text ends without a newline.
TEST_F(Settings, FirstWriteCreatesAPrivateFolderAndTheExactText) {
  fs::path folder = dir / "OrvOffice";
  fs::path path = folder / "settings.json";
  ASSERT_TRUE(save_settings_section(path, "appearance", "dark"));
  EXPECT_EQ(read_text(path), "{\n  \"appearance\": \"dark\",\n  \"version\": 1\n}");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: the folder is open to its owner
  // alone, and so is the file below.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(fs::exists(folder / ".settings.lock"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("INFO  orv_platform::settings] settings: appearance saved in " + path.string() + "\n"));
}

// A saved section replaces the old value whole and stays in its place, so window remains between
// version and author; a new key such as panels goes to the end. Empty arrays and objects stay on
// one line.
TEST_F(Settings, WritesKeepKeyOrderAndNestTwoSpacesALevel) {
  fs::path path = dir / "settings.json";
  write_text(path, "{\"version\":1,\"window\":{\"mode\":0},\"author\":\"A\"}");
  ASSERT_TRUE(save_settings_section(path, "window", SettingsDocument::parse(R"({"mode":1,"x":[1,{"y":[]}],"z":{}})")));
  ASSERT_TRUE(save_settings_section(path, "panels", SettingsDocument::parse(R"({"left":220.5})")));
  EXPECT_EQ(read_text(path),
            "{\n"
            "  \"version\": 1,\n"
            "  \"window\": {\n"
            "    \"mode\": 1,\n"
            "    \"x\": [\n"
            "      1,\n"
            "      {\n"
            "        \"y\": []\n"
            "      }\n"
            "    ],\n"
            "    \"z\": {}\n"
            "  },\n"
            "  \"author\": \"A\",\n"
            "  \"panels\": {\n"
            "    \"left\": 220.5\n"
            "  }\n"
            "}");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(Settings, AFailedWriteLeavesTheFileAndNoTemporaryFile) {
  fs::path path = dir / "settings.json";
  // The closing brace is missing, so the document cannot be read. The save must refuse it rather
  // than start afresh, which would lose the user's text.
  const std::string broken = "{\"appearance\": \"dark\", \"language\": \"zh-CN\"";
  write_text(path, broken);
  auto saved = save_settings_section(path, "motion", "full");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().text().starts_with(path.string() + ": parse error at line 1")) << saved.error().text();
  EXPECT_EQ(read_text(path), broken);
  EXPECT_TRUE(temp_files().empty());
  // The lock file is there even though the save failed on reading, and it stays behind afterwards.
  EXPECT_TRUE(fs::exists(dir / ".settings.lock"));

  write_text(path, "{\"version\": 2, \"appearance\": \"dark\"}");
  saved = save_settings_section(path, "motion", "full");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), path.string() + ": version 2 is newer than this Orv reads");
  EXPECT_EQ(read_text(path), "{\"version\": 2, \"appearance\": \"dark\"}");

  // A folder standing where the file should be: the rename fails and the temporary file goes.
  fs::path folder_in_place = dir / "taken.json";
  fs::create_directory(folder_in_place);
  saved = save_settings_section(folder_in_place, "motion", "full");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(temp_files().empty());
  // None of the three failed saves logs a line at info or above; the caller learns of the failure
  // from the returned error alone.
  EXPECT_TRUE(lines.empty());
}

// A bare file name has an empty parent path. It is refused instead of being taken as a file in the
// current folder.
TEST_F(Settings, PathWithoutFolderIsRefused) {
  auto saved = save_settings_section("settings.json", "k", 1);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), "settings have no folder");
  EXPECT_EQ(saved.error().kind(), orv::ErrorKind::Other);
}

TEST_F(Settings, AnOvertakenWaitingWriteWritesNothing) {
  fs::path path = dir / "settings.json";
  // The shared counter and the number this write was given are both 1, so the first write is still
  // the newest and goes ahead.
  SaveGeneration gen{std::make_shared<std::atomic<std::uint64_t>>(1), 1};
  auto first = save_settings_with_wait(path, "recovery", SettingsDocument::parse(R"({"keep":5})"), gen);
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);
  gen.counter->store(2);  // a newer write of the entry was asked for meanwhile
  auto stale = save_settings_with_wait(path, "recovery", SettingsDocument::parse(R"({"keep":9})"), gen);
  ASSERT_TRUE(stale);
  // Being overtaken is no error: the result succeeds and carries false. With the counter at 2 and
  // this write's number at 1, keep stays 5 in the file.
  EXPECT_FALSE(*stale);
  EXPECT_EQ(read_text(path), "{\n  \"recovery\": {\n    \"keep\": 5\n  },\n  \"version\": 1\n}");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].ends_with("] settings: recovery overtaken while waiting\n"));
}

// No generation is passed here, and the write reports true. The folder comes from XDG_DATA_HOME,
// so the variable must point at the test folder before the task runs.
TEST_F(Settings, SharedTaskWritesTheSuiteFile) {
  ScopedEnv env{{"XDG_DATA_HOME", dir.path().string()}};
  auto done = save_settings_section_task("omarchy_sync", false, std::nullopt);
  ASSERT_TRUE(done);
  EXPECT_TRUE(*done);
  EXPECT_EQ(read_text(dir / "OrvOffice/settings.json"), "{\n  \"omarchy_sync\": false,\n  \"version\": 1\n}");
  auto shared = read_shared_settings();
  ASSERT_TRUE(shared);
  // The default is true, so false can only have come from the file just written.
  EXPECT_FALSE(shared->omarchy_sync);
}

// Documents go straight to the parser here, so only the values are judged. A missing key takes its
// default and an unknown one such as "other" is ignored, but a key with a wrong value is an error
// even when it is null.
TEST(SharedSettingsValidation, DefaultsWordsAndMessages) {
  struct Case {
    std::string json;
    std::string error;  // empty: valid
    SharedSettings want = {};
  };
  // The words turn into numbers: "zh-CN" becomes language 2 and "reduce" becomes motion 1. The
  // author loses the ideographic space in front and the newline behind; the JSON text is a raw
  // string, so the JSON parser decodes those two escapes.
  SharedSettings dark;
  dark.appearance = Appearance::Dark;
  dark.language = 2;
  dark.motion = 1;
  dark.check_updates = true;
  dark.omarchy_sync = false;
  dark.author = "Ada Lovelace";
  const std::vector<Case> cases = {
      {"{}", ""},
      {R"({"appearance":"dark","language":"zh-CN","motion":"reduce","check_updates":true,"omarchy_sync":false,
          "author":" \u3000Ada Lovelace\n","other":[1]})", "", dark},
      {R"({"appearance":"Dark"})", "settings: appearance cannot be \"Dark\""},
      {R"({"language":"en"})", "settings: language cannot be \"en\""},
      {R"({"motion":1})", "settings: motion cannot be 1"},
      {R"({"check_updates":"yes"})", "settings: check_updates cannot be \"yes\""},
      {R"({"omarchy_sync":null})", "settings: omarchy_sync cannot be null"},
      {R"({"author":5})", "settings: author cannot be 5"},
      {R"({"author":{"name":"x"}})", "settings: author cannot be {\"name\":\"x\"}"},
      // The first failing key in the order appearance, language, motion, ... is named.
      {R"({"author":5,"motion":"fast","appearance":"dim"})", "settings: appearance cannot be \"dim\""},
  };
  for (const Case& c : cases) {
    auto s = parse_shared_settings(SettingsDocument::parse(c.json));
    if (c.error.empty()) {
      ASSERT_TRUE(s) << s.error().text();
      EXPECT_EQ(*s, c.want) << c.json;
    } else {
      ASSERT_FALSE(s) << c.json;
      // The refused value appears as compact JSON, so a string keeps its quotes and an object is
      // shown whole. Case matters too: "Dark" is refused where "dark" passes.
      EXPECT_EQ(s.error().text(), c.error);
      EXPECT_EQ(s.error().kind(), orv::ErrorKind::InvalidData);
    }
  }
}

}  // namespace
