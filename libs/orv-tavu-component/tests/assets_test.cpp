// The embedded file table and the library entry: lookups with odd paths, folder listings, and
// `init` against asset sources that serve everything, nothing, or fail one file.
#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/lib.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/input/keymap.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orv_tavu_component {
namespace {

// Built from a pair of iterators, so zero bytes inside the data are kept; the font check below
// compares such bytes.
std::string text_of(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

// Walks the whole table once and checks each file by the ending of its path, so a file embedded
// under the wrong name or with empty contents is reported with its path.
TEST(Assets, TableIsSortedByBytesAndHoldsEveryKindOfFile) {
  auto all = Assets::all_paths();
  // The exact count is also expected in the listing test and in the error text of a source serving
  // nothing; embedding another file means changing all three.
  ASSERT_EQ(all.size(), 319u);
  // Byte order puts capitals before small letters, so "fonts/Inter-Italic.ttf" comes ahead of
  // "fonts/ibm-plex-sans/".
  EXPECT_EQ(all.front(), "fonts/Inter-Italic.ttf");
  EXPECT_EQ(all.back(), "maps/countries.geojson");
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // In a sorted list equal paths are neighbours, so finding no equal pair proves that each path
  // occurs once.
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());

  for (std::string_view path : all) {
    auto bytes = Assets::file(path);
    ASSERT_TRUE(bytes) << path;
    ASSERT_FALSE(bytes->empty()) << path;
    // The length is held to the file's size because taking more bytes than a span has is
    // undefined; short icons are under 600 bytes or cut there, and the head is enough for the
    // checks below.
    const std::string head = text_of(bytes->first(std::min<size_t>(bytes->size(), 600)));
    if (path.ends_with(".ttf")) {
      // The explicit length 4 matters: the literal starts with a zero byte, and without the length
      // the string would be empty.
      EXPECT_EQ(head.substr(0, 4), std::string("\0\1\0\0", 4)) << path;
    } else if (path.ends_with(".svg")) {
      EXPECT_NE(head.find("viewBox=\"0 0 24 24\""), std::string::npos) << path;
      EXPECT_NE(head.find("stroke=\"currentColor\""), std::string::npos) << path;
      EXPECT_NE(head.find("fill=\"none\""), std::string::npos) << path;
    } else if (path.ends_with("LICENSE") || path.ends_with("LICENSE.txt")) {
      // The icons' licence must be the ISC one, and each other licence file must carry the Open
      // Font License.
      const bool ofl = head.find("Open Font License") != std::string::npos;
      const bool isc = head.find("ISC License") != std::string::npos;
      EXPECT_TRUE(path == "icons/LICENSE" ? isc : ofl) << path;
    }
  }
  const std::string map = text_of(*Assets::file("maps/countries.geojson"));
  // Pins the exact spelling without spaces, so a map written out again with other formatting fails
  // here even if its data is the same.
  EXPECT_TRUE(map.starts_with("{\"type\":\"FeatureCollection\"")) << map.substr(0, 40);
  EXPECT_NE(map.find("{\"name\":\"France\",\"iso\":\"FR\"}"), std::string::npos);
  EXPECT_NE(map.find("\"type\":\"MultiPolygon\""), std::string::npos);
}

TEST(Assets, LookupsReadBackslashesAsSlashesAndNothingElse) {
  const auto x = Assets::file("icons/x.svg");
  ASSERT_TRUE(x);
  struct Case {
    std::string_view path;
    bool found;
  };
  // Wrong case, a missing ending, a leading slash, a trailing space, a bare folder name and the
  // empty path must all miss; only the two paths with backslashes are found.
  const Case cases[] = {
      {"icons\\x.svg", true},  {"icons/X.svg", false},   {"", false},
      {"icons/x", false},      {"/icons/x.svg", false},  {"icons/x.svg ", false},
      {"icons", false},        {"zz", false},            {"fonts\\ibm-plex-sans\\IBMPlexSans-Regular.ttf", true},
  };
  for (const Case& c : cases) {
    auto got = Assets::file(c.path);
    EXPECT_EQ(got.has_value(), c.found) << c.path;
  }
  auto back = Assets::file("icons\\x.svg");
  EXPECT_EQ(back->data(), x->data()) << "the bytes are served, not copied";
}

// A prefix is plain text and need not end at a folder: "fonts/JetBrains" matches three paths, and
// the empty prefix matches the whole table. Case counts here too, so "Fonts/" finds nothing.
TEST(Assets, ListingsArePrefixesInTableOrder) {
  auto icons = Assets::paths("icons/");
  ASSERT_EQ(icons.size(), 308u);
  EXPECT_EQ(icons.front(), "icons/LICENSE");
  EXPECT_EQ(icons[1], "icons/a-arrow-down.svg");
  EXPECT_EQ(icons.back(), "icons/zoom-out.svg");
  EXPECT_EQ(Assets::paths("fonts/ibm-plex-sans/"),
            (std::vector<std::string>{"fonts/ibm-plex-sans/IBMPlexSans-LICENSE.txt",
                                      "fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf"}));
  EXPECT_EQ(Assets::paths("").size(), 319u);
  EXPECT_EQ(Assets::paths("fonts/JetBrains").size(), 3u);
  EXPECT_TRUE(Assets::paths("Fonts/").empty());
}

// A source that serves some of the table, or fails one path with an error.
class Partial final : public orv_gui::AssetSource {
 public:
  enum Mode { Nothing, FailOne };
  explicit Partial(Mode m) : mode_(m) {}
  orv::Result<std::optional<std::span<const std::uint8_t>>> load(std::string_view path) const override {
    // An empty optional is a successful answer that the file does not exist, unlike the error
    // below; the start reports the first as "not found" and the second with the error's own text.
    if (mode_ == Nothing) return std::nullopt;
    if (path == "icons/x.svg") return orv::fail(orv::ErrorKind::PermissionDenied, "permission denied");
    return Assets::file(path);
  }
  // Lists nothing in either mode, so in the chained test an entry in a listing can come only from
  // the embedded table.
  orv::Result<std::vector<std::string>> list(std::string_view) const override { return std::vector<std::string>{}; }

 private:
  Mode mode_;
};

// Runs the library's start in a fresh test app and copies what the tests ask about into fields,
// because the app is gone once `run` returns.
struct InitTest : ::testing::Test {
  std::vector<std::string> lines;
  std::vector<size_t> registered;  // the byte size of each face handed over
  bool fail_fonts = false;

  void SetUp() override {
    orv::reset_logger_for_tests();
    ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("info"),
                                    {orv::LogSink{-1, false, [this](std::string_view l) { lines.emplace_back(l); }}}));
  }
  // The log sink captures this fixture, so the logger is reset before the fixture is destroyed.
  void TearDown() override { orv::reset_logger_for_tests(); }

  // `fonts_later`: the start that registers the fonts after the rest (`init_before_fonts`), with
  // `before_fonts` what was registered until then.
  orv::Result<void> run(std::shared_ptr<orv_gui::AssetSource> source, bool fonts_later = false) {
    orv_gui::TestAppContext cx;
    cx.application().with_assets(std::move(source));
    // Stands in for the text system: it notes the size of each face instead of registering it.
    // `fail_fonts` is read during the start, so a test must set it before calling `run`.
    cx.app().set_global(FontRegistrar{[this](std::span<const std::span<const std::byte>> faces) -> orv::Result<void> {
      if (fail_fonts) return orv::fail(orv::ErrorKind::InvalidData, "face 3 of 7 is not a font");
      for (auto f : faces) registered.push_back(f.size());
      return {};
    }});
    auto r = fonts_later ? init_before_fonts(cx.app()) : init(cx.app());
    // The count is taken between the two steps. If the first step fails, the fonts are not
    // registered and its error is what `run` returns.
    if (fonts_later && r) {
      before_fonts = registered.size();
      r = register_embedded_fonts(cx.app());
    }
    // A failed start may leave no keymap, so its absence is read as zero bindings instead of being
    // an error.
    const auto* keymap = cx.app().try_global<orv_gui::Keymap>();
    bindings = keymap ? keymap->bindings().size() : 0;
    theme = cx.app().has_global<theme::Theme>();
    return r;
  }
  bool logged(std::string_view text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  size_t bindings = 0;
  bool theme = false;
  size_t before_fonts = 0;
};

TEST_F(InitTest, ASourceServingEverythingStartsTheLibrary) {
  ASSERT_TRUE(run(std::make_shared<Assets>()));
  EXPECT_TRUE(logged("assets: the app's source loads all of Orv's files"));
  EXPECT_TRUE(logged("assets: registering 7 fonts"));
  // Sizes stand for the faces here: equal lists show the same number of fonts handed over in the
  // same order as the table.
  std::vector<size_t> ttf;
  for (std::string_view p : Assets::all_paths())
    if (p.ends_with(".ttf")) ttf.push_back(Assets::file(p)->size());
  EXPECT_EQ(registered, ttf) << "the seven faces, in table order, and nothing else";
  EXPECT_TRUE(theme);
  EXPECT_EQ(bindings, 94u);
}

TEST_F(InitTest, AStartMayRegisterTheFontsAfterTheRest) {
  ASSERT_TRUE(run(std::make_shared<Assets>(), true));
  EXPECT_EQ(before_fonts, 0u);
  EXPECT_EQ(registered.size(), 7u);
  EXPECT_TRUE(theme);
  EXPECT_EQ(bindings, 94u);
}

// The second source alone would make the start fail, as the next test shows, so success here means
// that the embedded table answered.
TEST_F(InitTest, AChainedSourceServesTheLibraryFirst) {
  auto chained = Assets::before(std::make_shared<Partial>(Partial::Nothing));
  ASSERT_TRUE(run(chained));
  EXPECT_EQ(chained->list("maps/")->size(), 1u);
}

// The check goes through the whole table before it fails, hence the count of 319 with only the
// first path named. Nothing may have been registered by then: no fonts, theme or bindings.
TEST_F(InitTest, ASourceServingNothingCountsEveryFile) {
  auto r = run(std::make_shared<Partial>(Partial::Nothing));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "orv: the asset source lacks 319 of Orv's files, first fonts/Inter-Italic.ttf: not found; pass "
            "`orv_tavu_component::Assets`, or `Assets::before` your own, to `orv_gui::Application::with_assets`");
  EXPECT_TRUE(registered.empty());
  EXPECT_FALSE(theme);
  EXPECT_EQ(bindings, 0u);
}

// The other 318 files are served, so the count is 1 and the named path is the failing one, not the
// first in the table.
TEST_F(InitTest, AFailingLoadGivesTheSourcesOwnText) {
  auto r = run(std::make_shared<Partial>(Partial::FailOne));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("lacks 1 of Orv's files, first icons/x.svg: permission denied;"), std::string::npos)
      << r.error().text();
  EXPECT_FALSE(logged("loads all of Orv's files"));
}

// A font failure leaves neither theme nor bindings behind, so a caller does not find a
// half-started library.
TEST_F(InitTest, AFontFailureKeepsTheTextSystemsErrorAsItsCause) {
  fail_fonts = true;
  auto r = run(std::make_shared<Assets>());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "orv: embedded fonts failed to register: face 3 of 7 is not a font");
  EXPECT_FALSE(theme);
  EXPECT_EQ(bindings, 0u);
}

}  // namespace
}  // namespace orv_tavu_component
