// The session file read and written on its own: every form the writer and the array form give,
// what is refused, the pretty text, and the plain names a doctored file is kept to.
#include <orv_zivu/features/session_file.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace orv_zivu::features {
namespace {

namespace stdfs = std::filesystem;

TEST(SessionFile, ReadsEveryFormTheWriterAndTheArrayFormGive) {
  struct Case {
    const char* what;
    std::string json;
    Saved expected;
  } cases[] = {
      {"a full record",
       R"({"tabs":[{"path":"/d/a.md","name":"a.md","mode":"source","place":{"line":3,"column":2,"top":1},"slot":"5-1"}]})",
       {{{stdfs::path("/d/a.md"), "a.md", KeptMode::Source, Place{3, 2, 1}, "5-1"}}}},
      {"null path and place, unknown keys skipped at every level",
       R"({"x":1,"tabs":[{"path":null,"name":"Untitled 1","mode":"preview","place":null,"slot":"","more":[1]}]})",
       {{{std::nullopt, "Untitled 1", KeptMode::Preview, std::nullopt, ""}}}},
      {"absent path and place",
       R"({"tabs":[{"name":"n","mode":"visual","slot":"s"}]})",
       {{{std::nullopt, "n", KeptMode::Visual, std::nullopt, "s"}}}},
      {"a place with only its line",
       R"({"tabs":[{"name":"n","mode":"visual","slot":"s","place":{"line":7}}]})",
       {{{std::nullopt, "n", KeptMode::Visual, Place{7, 0, 0}, "s"}}}},
      {"records as arrays of their values",
       R"([[["/p.md","p","source",[4,5,6],"9-2"]]])",
       {{{stdfs::path("/p.md"), "p", KeptMode::Source, Place{4, 5, 6}, "9-2"}}}},
      {"the largest unsigned numbers",
       R"({"tabs":[{"name":"n","mode":"visual","slot":"s","place":[18446744073709551615]}]})",
       {{{std::nullopt, "n", KeptMode::Visual, Place{18446744073709551615ull, 0, 0}, "s"}}}},
      {"no tabs", R"({"tabs":[]})", {}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_session(c.json);
    // Stops here on a refusal, because the next line dereferences the result.
    ASSERT_TRUE(parsed.has_value()) << c.what << ": " << parsed.error().text();
    EXPECT_EQ(*parsed, c.expected) << c.what;
  }
}

// Path and place may be absent, but name, mode and slot may not, nor may the line of a place that
// is given. A repeated key is refused at each level, so no reader has to choose between two
// values.
TEST(SessionFile, RefusesWhatIsNotOfTheForm) {
  // The string with \xff is an ordinary literal because a raw one would hold the backslash and
  // letters, not the byte.
  const char* cases[] = {
      "",
      "not json",
      R"({})",
      R"({"tabs":{}})",
      R"({"tabs":[{"name":"n","mode":"split","slot":"s"}]})",
      R"({"tabs":[{"mode":"visual","slot":"s"}]})",
      R"({"tabs":[{"name":"n","slot":"s"}]})",
      R"({"tabs":[{"name":"n","mode":"visual"}]})",
      R"({"tabs":[{"name":"n","mode":"visual","slot":"s","place":{"column":1}}]})",
      R"({"tabs":[{"name":"n","mode":"visual","slot":"s","place":{"line":-1}}]})",
      R"({"tabs":[{"name":"n","mode":"visual","slot":"s","place":{"line":1.5}}]})",
      R"({"tabs":[{"name":"n","mode":"visual","slot":"s","place":[1,2,3,4]}]})",
      R"({"tabs":[{"name":1,"mode":"visual","slot":"s"}]})",
      R"({"tabs":[{"name":"n","name":"m","mode":"visual","slot":"s"}]})",
      R"({"tabs":[],"tabs":[]})",
      R"({"tabs":[{"name":"n","mode":"visual","slot":"s","place":{"line":1,"line":2}}]})",
      "{\"tabs\":[{\"name\":\"\xff\",\"mode\":\"visual\",\"slot\":\"s\"}]}",
      R"({"tabs":[]} trailing)",
  };
  for (const char* json : cases) {
    auto parsed = parse_session(json);
    EXPECT_FALSE(parsed.has_value()) << json;
    // EXPECT_FALSE lets the loop go on, and error() may be asked only of a result without a value.
    if (!parsed) {
      EXPECT_EQ(parsed.error().kind(), orv::ErrorKind::Other) << json;
    }
  }
}

// The text is compared byte for byte: two-space indents, fixed key order, no newline at the end. A
// missing path or place is written as null, not dropped.
TEST(SessionFile, WritesPrettyTextInKeyOrderAndReadsItBack) {
  Saved saved{{{stdfs::path("/d/a.md"), "a.md", KeptMode::Source, Place{3, 2, 1}, "5-1"},
               {std::nullopt, "Untitled 1", KeptMode::Visual, std::nullopt, "6-2"}}};
  EXPECT_EQ(session_json(saved), R"({
  "tabs": [
    {
      "path": "/d/a.md",
      "name": "a.md",
      "mode": "source",
      "place": {
        "line": 3,
        "column": 2,
        "top": 1
      },
      "slot": "5-1"
    },
    {
      "path": null,
      "name": "Untitled 1",
      "mode": "visual",
      "place": null,
      "slot": "6-2"
    }
  ]
})");
  auto back = parse_session(session_json(saved));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, saved);
}

// The byte 0xff never occurs in UTF-8, so this path has no JSON string. Its record goes as a
// whole, and the file must still parse.
TEST(SessionFile, ATabWhosePathIsNotTextIsLeftOutAndTheOthersStay) {
  Saved saved{{{stdfs::path("/d/\xff.md"), "bad", KeptMode::Visual, Place{}, "1-1"},
               {stdfs::path("/d/b.md"), "b.md", KeptMode::Visual, Place{}, "1-2"}}};
  auto back = parse_session(session_json(saved));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  ASSERT_EQ(back->tabs.size(), 1u);
  EXPECT_EQ(back->tabs[0].name, "b.md");
}

// Only the exact names "." and ".." are refused, so "..notes" passes. The length limit lies
// between 255 and 256 bytes.
TEST(SessionFile, PlainComponentsAreOneNameOfAFolder) {
  struct Case {
    // A std::string, since a plain C string would end at the NUL and "a\0b" would be tested as the
    // valid name "a".
    std::string text;
    bool plain;
  } cases[] = {
      {"1765-3", true},
      {"notes.md", true},
      {"..notes", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/", false},
      {std::string("a\0b", 3), false},
      {std::string(255, 'x'), true},
      {std::string(256, 'x'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_component(c.text), c.plain) << c.text;
  // A name that is not plain is replaced whole, not cut down to its last part x.md; a plain one
  // stays as it is, without an added extension.
  EXPECT_EQ(safe_document_name("../../x.md"), "untitled.md");
  EXPECT_EQ(safe_document_name("Untitled 2"), "Untitled 2");
}

}  // namespace
}  // namespace orv_zivu::features
