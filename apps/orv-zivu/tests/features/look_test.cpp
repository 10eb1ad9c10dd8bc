// The look: look.json as read and written, the eleven actions with their size rules, what a
// document is given, and a write that fails.
#include "document_window.hpp"
#include "feature_support.hpp"

#include <orv_zivu/features/look.hpp>

#include <fmt/format.h>

namespace orv_zivu::features {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A missing file gives the default look without an error, while a file that exists but is empty is
// refused. A refused file yields an error and no partly filled look. Extra keys are ignored, but
// each of the five known fields must appear exactly once.
TEST(LookFile, ReadsTheObjectOrTheArrayAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file
    std::optional<Look> look;         // none: an error
  };
  // Look is filled by position: focus, typewriter, width, font, size. Width counts narrow 0,
  // medium 1, wide 2, and font counts sans 0, serif 1, mono 2, so "wide" with "serif" is 2, 1. The
  // unknown key case also pins the defaults, since false, false, medium, sans and 100 must equal
  // Look{}.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, Look{}},
      {"the written form", R"({"focus": true, "typewriter": false, "width": "wide", "font": "serif", "size": 120})",
       Look{true, false, 2, 1, 120}},
      {"any key order", R"({"size": 90, "font": "mono", "width": "narrow", "typewriter": true, "focus": false})",
       Look{false, true, 0, 2, 90}},
      {"the array form", R"([true, false, "wide", "serif", 120])", Look{true, false, 2, 1, 120}},
      {"an unknown key", R"({"theme": "dark", "focus": false, "typewriter": false, "width": "medium", "font": "sans", "size": 100})",
       Look{}},
      {"a size out of the range is kept", R"({"focus": false, "typewriter": false, "width": "medium", "font": "sans", "size": 500})",
       Look{false, false, 1, 0, 500}},
      {"empty", "", std::nullopt},
      {"a field missing", R"({"focus": false, "typewriter": false, "width": "medium", "font": "sans"})", std::nullopt},
      {"a field twice", R"({"focus": false, "focus": true, "typewriter": false, "width": "medium", "font": "sans", "size": 100})",
       std::nullopt},
      {"a word in another case", R"({"focus": false, "typewriter": false, "width": "Medium", "font": "sans", "size": 100})",
       std::nullopt},
      {"an unknown font", R"({"focus": false, "typewriter": false, "width": "medium", "font": "comic", "size": 100})",
       std::nullopt},
      {"a negative size", R"({"focus": false, "typewriter": false, "width": "medium", "font": "sans", "size": -1})",
       std::nullopt},
      {"a size past 32 bits", R"({"focus": false, "typewriter": false, "width": "medium", "font": "sans", "size": 4294967296})",
       std::nullopt},
      {"a text for a flag", R"({"focus": "yes", "typewriter": false, "width": "medium", "font": "sans", "size": 100})",
       std::nullopt},
      {"an array of four", R"([true, false, "wide", "serif"])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case keeps one case's look.json from being read by the next, which
    // matters most for the case without a file.
    TempDir dir;
    if (c.text) write_file(dir / "look.json", *c.text);
    auto look = load_look(dir / "look.json");
    if (c.look) {
      // ASSERT leaves the whole test on failure, so the value is not dereferenced when loading
      // gave an error.
      ASSERT_TRUE(look) << look.error().text();
      EXPECT_EQ(*look, *c.look);
    } else {
      ASSERT_FALSE(look);
      // Only the full path is required in the message, so its other words may change without
      // breaking this check.
      EXPECT_NE(look.error().text().find((dir / "look.json").string()), std::string::npos) << look.error().text();
    }
  }
}

// The comparison covers every byte: key order, two-space indent and no newline after the closing
// brace.
TEST(LookFile, WritesTheObjectInItsOrderWithoutAFinalNewline) {
  TempDir dir;
  ASSERT_TRUE(save_look(dir / "look.json", Look{true, false, 0, 2, 130}));
  EXPECT_EQ(read_file(dir / "look.json"),
            "{\n  \"focus\": true,\n  \"typewriter\": false,\n  \"width\": \"narrow\",\n  \"font\": \"mono\",\n  \"size\": 130\n}");
  // An array read once is written back as the object.
  write_file(dir / "look.json", R"([false, true, "wide", "serif", 120])");
  // The array is read into Look{false, true, 2, 1, 120} before the same path is overwritten. The
  // first character then shows that the array is accepted as input but not written back.
  auto look = load_look(dir / "look.json");
  ASSERT_TRUE(look);
  ASSERT_TRUE(save_look(dir / "look.json", *look));
  EXPECT_EQ(*load_look(dir / "look.json"), *look);
  EXPECT_EQ(read_file(dir / "look.json").front(), '{');
  // The debug text uses capitalised names such as Medium, which load_look refuses as words in the
  // file, so the two spellings can't be interchanged.
  EXPECT_EQ(look_debug(Look{false, true, 1, 0, 110}),
            "Look { focus: false, typewriter: true, width: Medium, font: Sans, size: 110 }");
}

// Larger and Smaller move by 10, and the result is held between 70 and 200. The other actions also
// bring a stray size into that range, except Actual, which sets 100 whatever came before.
TEST(LookActions, SizesStayInRangeAndTheOthersRepairIt) {
  struct Case {
    std::uint32_t size;
    LookAction action;
    std::uint32_t after;
  };
  // The step comes before the limit: 500 made smaller is 490, then 200, where limiting first would
  // end at 190. The two extremes guard against 32-bit wraparound: UINT32_MAX + 10 would wrap to 9
  // and end at 70, and 0 - 10 would wrap to a huge number and end at 200.
  const std::vector<Case> cases = {
      {100, LookAction::Larger, 110},  {200, LookAction::Larger, 200},   {70, LookAction::Smaller, 70},
      {75, LookAction::Smaller, 70},   {500, LookAction::Larger, 200},   {500, LookAction::Smaller, 200},
      {500, LookAction::Actual, 100},  {30, LookAction::Actual, 100},    {500, LookAction::Wide, 200},
      {5, LookAction::Focus, 70},      {UINT32_MAX, LookAction::Larger, 200}, {0, LookAction::Smaller, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} after action {}", c.size, static_cast<int>(c.action)));
    Look look;
    look.size = c.size;
    EXPECT_EQ(apply_look_action(look, c.action).size, c.after);
  }
  Look look;
  look = apply_look_action(look, LookAction::Typewriter);
  look = apply_look_action(look, LookAction::Serif);
  look = apply_look_action(look, LookAction::Narrow);
  EXPECT_EQ(look, (Look{false, true, 0, 1, 100}));
  // Typewriter and Focus flip their flag, so the second Typewriter undoes the first. Serif and
  // Narrow set a value, so repeating Narrow below changes nothing.
  look = apply_look_action(apply_look_action(look, LookAction::Typewriter), LookAction::Focus);
  EXPECT_EQ(look, (Look{true, false, 0, 1, 100}));
  EXPECT_EQ(apply_look_action(look, LookAction::Narrow), look);
}

TEST(LookActions, KeepingLogsWritesAndReportsAFailure) {
  testing::LogLines log;
  TempDir dir;
  const Look look{false, true, 2, 0, 120};
  // keep_look returns a notice only when something went wrong, so an empty result means success,
  // the reverse of save_look's result.
  EXPECT_FALSE(keep_look(dir / "look.json", look));
  EXPECT_EQ(*load_look(dir / "look.json"), look);
  EXPECT_TRUE(log.has("zivu: the look is now Look { focus: false, typewriter: true, width: Wide, font: Sans, size: 120 }"));

  // The folder "missing" is never created, and the write must fail rather than make it.
  auto failed = keep_look(dir / "missing/look.json", look);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, NoticeKind::Error);
  EXPECT_EQ(failed->key, "office.error.engine");
  ASSERT_EQ(failed->args.size(), 1u);
  // The notice's argument and the log line must carry the same error text.
  EXPECT_TRUE(log.has("zivu: the look did not save: " + failed->args[0].second));
}

TEST(LookActions, WhatADocumentIsGiven) {
  struct Case {
    Look look;
    float measure;
    std::optional<std::string> font;
    float scale;
  };
  // Widths 0, 1 and 2 give measures 36, 48 and 64, and the scale is the size divided by 100. Size
  // 500 gives 5.0, so document_look does not apply the 70 to 200 limit that the actions do.
  const std::vector<Case> cases = {
      {Look{}, 48, std::nullopt, 1.0f},
      {Look{true, true, 0, 1, 70}, 36, "DejaVu Serif", 0.7f},
      {Look{false, false, 2, 2, 200}, 64, "Code Face", 2.0f},
      {Look{false, false, 1, 0, 500}, 48, std::nullopt, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(look_debug(c.look));
    // The second argument is the font name handed out for mono alone. Serif has a fixed name, and
    // sans gives none.
    auto d = document_look(c.look, "Code Face");
    EXPECT_EQ(d.focus, c.look.focus);
    EXPECT_EQ(d.typewriter, c.look.typewriter);
    EXPECT_EQ(d.measure, c.measure);
    EXPECT_EQ(d.font, c.font);
    // A scale such as 0.7 has no exact float form, so this check allows a small rounding
    // difference.
    EXPECT_FLOAT_EQ(d.scale, c.scale);
  }
}

}  // namespace
}  // namespace orv_zivu::features
