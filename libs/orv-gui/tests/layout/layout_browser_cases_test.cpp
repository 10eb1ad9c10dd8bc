// The flexbox engine against boxes recorded from a browser engine (tools-dev/record_layout_cases.py):
// the same trees, with the same fixed-size and measured leaves, must land within 1/64 px.
#include "../support/layout_fake_measurer.hpp"

#include <orv_gui/layout/layout.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace orv_gui {
namespace {

using nlohmann::json;

// strtof stops at the first character that is not part of the number, and the rest is the unit:
// "12px" gives 12 and "px", a bare "0" gives an empty unit and counts as pixels. Text without a
// number is left whole as the unit and ends in the failure below.
Length parse_length(const std::string& v) {
  // "none" is how CSS writes an absent max-width or max-height; here it shares the automatic
  // length.
  if (v == "auto" || v == "none") return auto_length();
  char* end = nullptr;
  float num = std::strtof(v.c_str(), &end);
  std::string unit(end);
  if (unit == "px" || unit.empty()) return px(num);
  if (unit == "%") return percent(num);
  if (unit == "rem") return rem(num);
  ADD_FAILURE() << "unknown length " << v;
  return auto_length();
}

// Margins are never auto in a style: a recorded case that needs one cannot be built.
LengthPercent parse_margin(const std::string& v) {
  // The parsed length is rebuilt unit by unit because LengthPercent is a separate type from
  // Length. An unknown unit is reported twice: parse_length fails and returns auto, which then
  // fails here as well.
  Length l = parse_length(v);
  switch (l.unit) {
    case Length::Unit::Px: return px(l.value);
    case Length::Unit::Rem: return rem(l.value);
    case Length::Unit::Percent: return percent(l.value);
    case Length::Unit::Auto: break;
  }
  ADD_FAILURE() << "an automatic margin: " << v;
  return px(0);
}

// Runs of whitespace count as one separator, and a blank string gives no words.
std::vector<std::string> words_of(const std::string& v) {
  std::istringstream in(v);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// CSS's one-to-four value shorthand.
template <typename T, typename F>
Edges<T> parse_edges(const std::string& v, F parse) {
  // Values go clockwise from the top, and a missing left repeats the right: "1px 2px 3px" becomes
  // top 1, right 2, bottom 3, left 2.
  auto w = words_of(v);
  std::vector<T> p;
  for (auto& s : w) p.push_back(parse(s));
  switch (p.size()) {
    case 1: return {p[0], p[0], p[0], p[0]};
    case 2: return {p[0], p[1], p[0], p[1]};
    case 3: return {p[0], p[1], p[2], p[1]};
    default: return {p[0], p[1], p[2], p[3]};
  }
}

// The unit is dropped unchecked, so "2px" and "2" both give 2.
float parse_px(const std::string& s) { return std::strtof(s.c_str(), nullptr); }

// An unknown keyword fails the test but still returns the table's first entry, so the table must
// not be empty.
template <typename E>
E keyword(const std::string& v, std::initializer_list<std::pair<const char*, E>> table) {
  for (auto& [k, e] : table)
    if (v == k) return e;
  ADD_FAILURE() << "unknown keyword " << v;
  return table.begin()->second;
}

// Properties missing from the case keep the defaults of Style. White-space leaves through nowrap,
// because the text measurer needs it, and is written only when present, so the caller must set it
// beforehand.
Style style_of(const json& css, bool* nowrap) {
  Style s;
  // nlohmann's json keeps object keys sorted, so "margin" is handled before "margin-left" and the
  // single side overrides the shorthand, whatever their order in the recorded file.
  for (auto& [k, jv] : css.items()) {
    // Each value must be a JSON string, even for numbers such as flex-grow; another type makes get
    // throw.
    std::string v = jv.get<std::string>();
    if (k == "width") s.width = parse_length(v);
    else if (k == "height") s.height = parse_length(v);
    else if (k == "min-width") s.min_width = parse_length(v);
    else if (k == "min-height") s.min_height = parse_length(v);
    else if (k == "max-width") s.max_width = parse_length(v);
    else if (k == "max-height") s.max_height = parse_length(v);
    else if (k == "aspect-ratio") s.aspect_ratio = std::strtof(v.c_str(), nullptr);
    else if (k == "padding") s.padding = parse_edges<Length>(v, parse_length);
    else if (k == "margin") s.margin = parse_edges<LengthPercent>(v, parse_margin);
    else if (k == "margin-left") s.margin.left = parse_margin(v);
    else if (k == "margin-right") s.margin.right = parse_margin(v);
    else if (k == "margin-top") s.margin.top = parse_margin(v);
    else if (k == "margin-bottom") s.margin.bottom = parse_margin(v);
    else if (k == "border-width") s.border_widths = parse_edges<float>(v, parse_px);
    else if (k == "flex-direction") s.flex_direction = keyword<FlexDirection>(v, {{"row", FlexDirection::Row}, {"column", FlexDirection::Column}});
    else if (k == "flex-wrap") s.flex_wrap = keyword<FlexWrap>(v, {{"nowrap", FlexWrap::NoWrap}, {"wrap", FlexWrap::Wrap}});
    else if (k == "flex-grow") s.flex_grow = std::strtof(v.c_str(), nullptr);
    else if (k == "flex-shrink") s.flex_shrink = std::strtof(v.c_str(), nullptr);
    else if (k == "flex-basis") s.flex_basis = parse_length(v);
    else if (k == "align-items")
      s.align_items = keyword<AlignItems>(v, {{"flex-start", AlignItems::Start}, {"center", AlignItems::Center},
                                              {"flex-end", AlignItems::End}, {"stretch", AlignItems::Stretch}});
    else if (k == "align-self")
      s.align_self = keyword<AlignSelf>(v, {{"auto", AlignSelf::Auto}, {"flex-start", AlignSelf::Start}, {"center", AlignSelf::Center},
                                            {"flex-end", AlignSelf::End}, {"stretch", AlignSelf::Stretch}});
    else if (k == "align-content")
      s.align_content = keyword<AlignContent>(v, {{"flex-start", AlignContent::Start}, {"center", AlignContent::Center},
                                                  {"flex-end", AlignContent::End}, {"stretch", AlignContent::Stretch}});
    else if (k == "justify-content")
      s.justify_content = keyword<JustifyContent>(v, {{"flex-start", JustifyContent::Start}, {"center", JustifyContent::Center},
                                                      {"flex-end", JustifyContent::End},
                                                      {"space-between", JustifyContent::SpaceBetween}});
    else if (k == "column-gap") s.column_gap = parse_length(v);
    else if (k == "row-gap") s.row_gap = parse_length(v);
    else if (k == "position") s.position = v == "absolute" ? Position::Absolute : Position::Relative;
    else if (k == "left") s.inset.left = parse_length(v);
    else if (k == "right") s.inset.right = parse_length(v);
    else if (k == "top") s.inset.top = parse_length(v);
    else if (k == "bottom") s.inset.bottom = parse_length(v);
    else if (k == "overflow") s.overflow_x = s.overflow_y = v == "hidden" ? Overflow::Hidden : Overflow::Visible;
    else if (k == "white-space") *nowrap = v == "nowrap";
    else ADD_FAILURE() << "unknown property " << k;
  }
  return s;
}

// Fills order with ids in pre-order, parent before children, which is the order in which the
// recorded boxes are matched. Nodes are created the other way round, as add_node needs its
// children's ids.
LayoutId build(LayoutEngine& e, const json& node, std::vector<LayoutId>& order) {
  bool nowrap = false;
  Style s = style_of(node["style"], &nowrap);
  // The node's place is held before the recursion and filled after it. For a root with leaves a
  // and b, the ids are made as a, b, root, yet order ends as root, a, b. An index is kept because
  // the vector may reallocate meanwhile.
  size_t slot = order.size();
  order.push_back(0);
  LayoutId id;
  // A node with "words" becomes a measured leaf, built from its word widths and line height;
  // otherwise it must carry "children", which may be empty for a box of fixed size.
  if (node.contains("words")) {
    id = e.add_leaf(s, std::make_shared<testing::FakeMeasurer>(node["words"].get<std::vector<float>>(),
                                                                node["line"].get<float>(), nowrap));
  } else {
    std::vector<LayoutId> kids;
    for (auto& c : node["children"]) kids.push_back(build(e, c, order));
    id = e.add_node(s, kids);
  }
  order[slot] = id;
  return id;
}

json load_cases() {
  // The path is relative, so the test depends on its working directory. If the file cannot be
  // opened, the expectation names it and the parse of the empty stream then throws.
  std::ifstream in("tests/data/layout_cases.json");
  EXPECT_TRUE(in.good()) << "tests/data/layout_cases.json is missing";
  return json::parse(in);
}

TEST(LayoutBrowserCases, MatchBrowserBoxes) {
  json all = load_cases();
  const float vw = all["viewport"][0], vh = all["viewport"][1], rem_px = all["rem"];
  // Without this check an empty recording would pass, having compared nothing.
  ASSERT_GT(all["cases"].size(), 0u);
  for (auto& c : all["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    // A new engine for each case keeps sizes from an earlier tree out of this one.
    LayoutEngine e;
    std::vector<LayoutId> order;
    LayoutId root = build(e, c["tree"], order);
    e.compute(root, AvailableSpace::definite(vw), AvailableSpace::definite(vh), rem_px);
    auto& boxes = c["boxes"];
    // Boxes and nodes are paired by index, so a differing count has to stop the test before the
    // loop reads past the shorter list.
    ASSERT_EQ(boxes.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      Bounds b = e.bounds(order[i]);
      float want[4] = {boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3]};
      float got[4] = {b.origin.x, b.origin.y, b.size.width, b.size.height};
      // Each of x, y, width and height is checked alone, and "xywh"[k] names the one that is off.
      // The allowance is 1/64 = 0.015625 plus 0.0001, so that float rounding does not fail a
      // difference of exactly 1/64.
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], want[k], 1.0f / 64 + 1e-4f)
            << fmt::format("node {} ({}): got [{}, {}, {}, {}], the browser [{}, {}, {}, {}]", i, "xywh"[k], got[0], got[1],
                           got[2], got[3], want[0], want[1], want[2], want[3]);
    }
  }
}

}  // namespace
}  // namespace orv_gui
