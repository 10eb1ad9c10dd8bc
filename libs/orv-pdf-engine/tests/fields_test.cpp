// Form fields added and changed through the worker: each kind read back from the page list, radio
// groups that grow, renames and new options, the refusals, and undo of all of it.
#include "sample_pdf.hpp"
#include "json_reply.hpp"
#include "session.hpp"

namespace {

using pdf_test::Bytes;
using pdf_test::Request;
using pdf_test::Session;
using pdf_test::Json;
using pdf_test::json_of;

// A worker session with one sample document open. The members are initialised in the order they
// stand, and h is set in the constructor's body because opening needs both the folder and the
// session.
struct Fixture {
  std::filesystem::path dir;
  Session s = Session::start();
  std::uint64_t h = 0;
  explicit Fixture(const std::string& name, bool field = true) : dir(pdf_test::fresh_folder(name)) {
    h = s.open(pdf_test::write_sample(dir, "doc.pdf", {.field = field}));
  }
  Json fields(int page) { return json_of(s.done(26, Request(h).u64(page)))["fields"]; }
  // Gives an array, empty when nothing matches, because the buttons of a radio group are listed
  // one by one under the same name.
  Json by_name(int page, const std::string& name) {
    Json found = Json::array();
    for (const auto& f : fields(page))
      if (f["name"] == name) found.push_back(f);
    return found;
  }
};

TEST(PdfFields, EachKindIsAddedListedAndUndone) {
  Fixture f("fields-add", false);
  // Without the sample's own field the document starts with no names, so the ids and revisions
  // below come from this test's edits alone.
  EXPECT_EQ(f.s.done(33, Request(f.h)), (Bytes{'[', ']'}));
  std::vector<std::string> adds = {
      R"({"kind":"text","name":"City","rect":[72,100,272,124]})",
      R"({"kind":"checkbox","name":"Agree","rect":[72,140,88,156]})",
      R"({"kind":"radio","name":"Size","rect":[72,170,88,186]})",
      R"({"kind":"radio","name":"Size","rect":[100,170,116,186]})",
      R"({"kind":"radio","name":"Size","rect":[128,170,144,186]})",
      R"({"kind":"choice","name":"Colour","rect":[72,200,200,220],"options":["red","green"]})",
  };
  // One request per field, each making its own revision, so the six adds answer 1 to 6.
  for (std::size_t i = 0; i < adds.size(); ++i) EXPECT_EQ(f.s.edit(30, Request(f.h).u64(0).text(adds[i])), std::to_string(i + 1));
  // The three Size buttons give one name: this list counts fields, while the page list counts the
  // boxes on the page.
  EXPECT_EQ(json_of(f.s.done(33, Request(f.h))), Json::parse(R"(["City","Agree","Size","Colour"])"));

  auto city = f.by_name(0, "City");
  ASSERT_EQ(city.size(), 1u);
  EXPECT_EQ(city[0]["kind"], "text");
  EXPECT_EQ(city[0]["value"], "");
  // Each edge may lie up to about a point from the one asked for.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(city[0]["rect"][i].get<double>(), (std::array{72, 100, 272, 124})[i], 1.01);
  auto agree = f.by_name(0, "Agree");
  ASSERT_EQ(agree.size(), 1u);
  EXPECT_EQ(agree[0]["kind"], "checkbox");
  EXPECT_EQ(agree[0]["on"], "Yes");
  EXPECT_EQ(agree[0]["checked"], false);
  auto sizes = f.by_name(0, "Size");
  ASSERT_EQ(sizes.size(), 3u);
  // A button's "on" is the state that chooses it, numbered in the order the buttons joined the
  // group.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sizes[i]["kind"], "radio");
    EXPECT_EQ(sizes[i]["on"], "Choice" + std::to_string(i + 1));
  }
  auto colour = f.by_name(0, "Colour");
  ASSERT_EQ(colour.size(), 1u);
  EXPECT_EQ(colour[0]["kind"], "choice");
  EXPECT_EQ(colour[0]["options"], Json::parse(R"(["red","green"])"));

  // The new fields fill like any other: one radio button chosen turns the others off.
  EXPECT_EQ(f.s.edit(31, Request(f.h).u64(0).u64(agree[0]["id"].get<int>()).text("Yes")), "7");
  // Filling a button means sending its own "on" state to its id; the second button's is Choice2.
  EXPECT_EQ(f.s.edit(31, Request(f.h).u64(0).u64(sizes[1]["id"].get<int>()).text("Choice2")), "8");
  EXPECT_EQ(f.by_name(0, "Agree")[0]["checked"], true);
  // Read again, because sizes is a copy from before the fill and would still show the old states.
  auto chosen = f.by_name(0, "Size");
  EXPECT_EQ(chosen[0]["checked"], false);
  EXPECT_EQ(chosen[1]["checked"], true);
  EXPECT_EQ(chosen[1]["value"], "Choice2");

  // Eight steps back: six adds and two fills.
  for (int i = 8; i > 0; --i) EXPECT_EQ(f.s.edit(12, Request(f.h).u64(0)), std::to_string(i - 1));
  EXPECT_EQ(f.fields(0), Json::array());
  EXPECT_EQ(f.s.done(33, Request(f.h)), (Bytes{'[', ']'}));
}

TEST(PdfFields, ChangesRenameAndReOption) {
  Fixture f("fields-change");
  // The sample keeps its field on page index 2. The id is taken once and goes on naming the field
  // after its renames.
  int name_id = f.fields(2)[0]["id"];
  EXPECT_EQ(f.s.edit(30, Request(f.h).u64(2).text(R"({"kind":"choice","name":"Pick","rect":[72,400,200,420],"options":["a","b"]})")), "1");
  int pick_id = f.by_name(2, "Pick")[0]["id"];
  EXPECT_EQ(f.s.edit(31, Request(f.h).u64(2).u64(pick_id).text("b")), "2");
  // The check for a name already in use must leave out the field itself; the request still counts
  // as a revision.
  EXPECT_EQ(f.s.edit(32, Request(f.h).u64(2).u64(name_id).text(R"({"name":"Name"})")), "3");  // its own name
  EXPECT_EQ(f.s.edit(32, Request(f.h).u64(2).u64(name_id).text(R"({"name":"Person"})")), "4");
  EXPECT_EQ(f.by_name(2, "Person").size(), 1u);
  // A rename leaves the value filled in before.
  EXPECT_EQ(f.by_name(2, "Person")[0]["value"], "Ada");
  EXPECT_EQ(f.s.edit(32, Request(f.h).u64(2).u64(pick_id).text(R"({"options":["b","c"]})")), "5");
  EXPECT_EQ(f.by_name(2, "Pick")[0]["value"], "b");  // still among the options
  EXPECT_EQ(f.s.edit(32, Request(f.h).u64(2).u64(pick_id).text(R"({"options":["x","y"]})")), "6");
  auto pick = f.by_name(2, "Pick")[0];
  // Neither new option is the chosen "b", so the value is emptied instead of naming an option that
  // is gone.
  EXPECT_EQ(pick["value"], "");
  EXPECT_EQ(pick["options"], Json::parse(R"(["x","y"])"));

  struct Case {
    std::uint8_t kind;
    std::uint64_t number;
    std::string request, error;
  };
  // Person is refused for a radio button too: buttons may share a name with their own group, but
  // not with a text field. The width of 3.9 lies just under the limit of 4 that the request after
  // the loop meets.
  std::vector<Case> cases = {
      {30, 0, R"({"kind":"text","name":"a.b","rect":[0,0,9,9]})", "a bad field name"},
      {30, 0, R"({"kind":"text","name":"","rect":[0,0,9,9]})", "a bad field name"},
      {30, 0, R"({"kind":"text","name":"Person","rect":[0,0,9,9]})", "a field named Person exists"},
      {30, 0, R"({"kind":"radio","name":"Person","rect":[0,0,9,9]})", "a field named Person exists"},
      {30, 0, R"({"kind":"list","name":"L","rect":[0,0,9,9]})", "no field kind list"},
      {30, 0, R"({"name":"L","rect":[0,0,9,9]})", "a field with no kind or name"},
      {30, 0, R"({"kind":"choice","name":"C","rect":[0,0,9,9]})", "a choice with no options"},
      {30, 0, R"({"kind":"choice","name":"C","rect":[0,0,9,9],"options":["a",""]})", "a bad option"},
      {30, 0, R"({"kind":"choice","name":"C","rect":[0,0,9,9],"options":"a"})", "a bad options"},
      {30, 0, R"({"kind":"text","name":"T","rect":[0,0,3.9,20]})", "a rectangle too small"},
      {32, 1, R"({})", "no change"},
      {32, 1, R"({"options":["a"]})", "only a choice has options"},
      {32, 1, R"({"name":"Pick"})", "a field named Pick exists"},
      {32, 2, R"({"name":"x"})", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.request);
    std::uint64_t number = c.number == 0 ? 0 : c.number == 1 ? name_id : 999;
    // Adding (30) takes the page and the JSON; changing (32) needs the field's id between them.
    auto request = c.kind == 30 ? Request(f.h).u64(2).text(c.request) : Request(f.h).u64(2).u64(number).text(c.request);
    auto error = f.s.failure(c.kind, request);
    EXPECT_EQ(error, c.error.empty() ? "no field 999 on the page" : c.error);
    // The revision stays at 6, so a refused request leaves no step for undo to trip over.
    EXPECT_EQ(f.s.edit(11, Request(f.h)), "6");
  }
  // 4 by 20 points is enough.
  EXPECT_EQ(f.s.edit(30, Request(f.h).u64(2).text(R"({"kind":"text","name":"T","rect":[0,0,4,20]})")), "7");
  for (int i = 7; i > 0; --i) f.s.edit(12, Request(f.h).u64(0));
  // Seven steps back reach the file as opened: the added fields are gone and Person is called Name
  // again.
  EXPECT_EQ(json_of(f.s.done(33, Request(f.h))), Json::parse(R"(["Name"])"));
}

}  // namespace
