// Entity-relationship diagrams: entity tables (type, name, keys, comment), relations with
// crow's-foot ends, dashed when not identifying.
#include <orv_mermaid/canvas.hpp>
#include <orv_mermaid/graph_layout.hpp>

#include <fmt/core.h>

#include <cmath>
#include <map>

namespace orv_mermaid {
namespace {

// Draws an entity-relationship diagram by measuring each entity into a table and a layout node,
// turning each relation into a layout edge, and drawing the result once the layout has placed
// everything. Positions tie the stages together: entity, table and node share one index, and so do
// relation, edge, curve and label, so no entry may be skipped or reordered while the layout input
// is built. Relations are drawn before entities, and the column widths measured at the start are
// used again to place the cells.
struct Table {
  double w = 0, head = 0, row = 0;
  double cols[4] = {0, 0, 0, 0};  // type, name, keys, comment
};

// Crow's-foot end: the outer mark (one or many) at the entity, the inner (zero or one) further out.
void draw_card(Svg& svg, Cardinality card, Point tip, Point from, const std::string& stroke, const std::string& fill) {
  double dx = tip.x - from.x, dy = tip.y - from.y;
  double len = std::hypot(dx, dy);
  // Coinciding points give no direction, so no mark is drawn instead of dividing by a length near
  // zero.
  if (len < 1e-6) return;
  dx /= len;
  dy /= len;
  double nx = -dy, ny = dx;
  // Maps a distance back along the line and a sideways offset to a point. With tip (100,50) and
  // from (80,50), at(12, 0) is (88,50) and at(0, 8) is (100,58).
  auto at = [&](double back, double side) { return Point{tip.x - dx * back + nx * side, tip.y - dy * back + ny * side}; };
  auto bar = [&](double back) {
    svg.add(fmt::format("<path d=\"M{} L{}\" stroke=\"{}\" stroke-width=\"1.5\"/>\n", points({at(back, 7)}), points({at(back, -7)}), escape(stroke)));
  };
  auto crow = [&] {
    svg.add(fmt::format("<path d=\"M{} L{} M{} L{} M{} L{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"/>\n", points({at(0, 8)}),
                        points({at(12, 0)}), points({at(0, -8)}), points({at(12, 0)}), points({at(0, 0)}), points({at(12, 0)}), escape(stroke)));
  };
  // The fill hides the relation's line inside the ring, which works only because that line is
  // drawn earlier.
  auto ring = [&](double back) {
    Point c = at(back, 0);
    svg.add(fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"5\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1.5\"/>\n", num(c.x), num(c.y), escape(fill),
                        escape(stroke)));
  };
  // The distances keep the marks apart: a ring of radius 5 at 18 covers 13 to 23, clear of the bar
  // at 6, and one at 19 starts at 14, past the crow's foot, which ends at 12.
  switch (card) {
    case Cardinality::ExactlyOne: bar(6); bar(12); break;
    case Cardinality::ZeroOrOne: bar(6); ring(18); break;
    case Cardinality::OneOrMore: crow(); bar(16); break;
    case Cardinality::ZeroOrMore: crow(); ring(19); break;
  }
}

}  // namespace

orv::Result<Drawing> draw_er(const Diagram& d, Canvas& c) {
  const ErDiagram& er = std::get<ErDiagram>(d.body);
  const Theme& th = c.theme;
  const double lh = c.measure.line_height(c.font_size);
  LayoutInput in;
  in.direction = er.direction;
  in.rank_sep = 70;
  in.node_sep = 50;
  std::map<std::string, int> index;
  std::vector<Table> tables;
  for (std::size_t i = 0; i < er.entities.size(); ++i) {
    const Entity& e = er.entities[i];
    Table t;
    t.head = lh + 12;
    t.row = lh + 8;
    for (const ErAttribute& a : e.attributes) {
      t.cols[0] = std::max(t.cols[0], c.size(a.type).width);
      t.cols[1] = std::max(t.cols[1], c.size(a.name).width);
      // The keys must be joined here exactly as they are when drawn, or the column width will not
      // fit the text.
      std::string keys;
      for (const std::string& k : a.keys) keys += (keys.empty() ? "" : ", ") + k;
      t.cols[2] = std::max(t.cols[2], c.size(keys).width);
      t.cols[3] = std::max(t.cols[3], c.size(a.comment).width);
    }
    // Empty columns take no room. Widths of 40, 60, 0 and 0 give 60 + 80 = 140, which leaves 10
    // units either side of each text.
    double w = 0;
    for (double col : t.cols)
      if (col > 0) w += col + 20;
    t.w = std::max({100.0, w, c.size(e.label, 1.0, true).width + 30});
    tables.push_back(t);
    LayoutNode ln;
    ln.w = t.w;
    ln.h = t.head + t.row * static_cast<double>(e.attributes.size());
    in.nodes.push_back(ln);
    index[e.id] = static_cast<int>(i);
  }
  for (const ErRelation& r : er.relations) {
    LayoutEdge le;
    // Both ends must name a known entity, since at() throws for a missing id.
    le.from = index.at(r.a);
    le.to = index.at(r.b);
    if (!r.label.empty()) {
      TextSize ts = c.size(r.label);
      le.label_w = ts.width + 8;
      le.label_h = ts.height + 4;
    }
    in.edges.push_back(le);
  }
  LayoutOutput lo = ORV_TRY(layout_graph(in));
  Svg& svg = c.svg;
  for (std::size_t i = 0; i < er.relations.size(); ++i) {
    const ErRelation& r = er.relations[i];
    const std::vector<Point>& curve = lo.curves[i];
    // Without two points there are no ends to mark, so the relation's label and skeleton entry are
    // left out too.
    if (curve.size() < 2) continue;
    svg.add(fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"{}/>\n", curve_path(curve), escape(th.line),
                        r.identifying ? "" : " stroke-dasharray=\"6 4\""));
    draw_card(svg, r.card_a, curve.front(), after_start(curve), th.line, th.background);
    draw_card(svg, r.card_b, curve.back(), before_end(curve), th.line, th.background);
    if (!r.label.empty()) {
      TextSize ts = c.size(r.label);
      Point p = lo.labels[i];
      // The ground goes over the line and under the text, and stays within the room reserved for
      // the label in the layout.
      svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.85\"/>\n", num(p.x - ts.width / 2 - 3),
                          num(p.y - ts.height / 2 - 1), num(ts.width + 6), num(ts.height + 2), escape(th.background)));
      c.label_at(p.x, p.y, r.label);
    }
    c.skeleton.edges.push_back({r.a, r.b, r.label, curve.front(), curve.back()});
  }
  for (std::size_t i = 0; i < er.entities.size(); ++i) {
    const Entity& e = er.entities[i];
    const Table& t = tables[i];
    Point ctr = lo.centres[i];
    Box b{ctr.x - in.nodes[i].w / 2, ctr.y - in.nodes[i].h / 2, in.nodes[i].w, in.nodes[i].h};
    // Class styles come first in the entity's class order and its own style last, with repeats
    // kept, because the lookup below lets the last match win.
    StyleProps st;
    for (const std::string& cl : e.classes)
      if (auto it = er.class_defs.find(cl); it != er.class_defs.end())
        for (const auto& kv : it->second) st.push_back(kv);
    for (const auto& kv : e.style) st.push_back(kv);
    auto last = [&](std::string_view key, const std::string& fb) {
      std::string v = fb;
      for (const auto& kv : st)
        if (kv.first == key) v = kv.second;
      return v;
    };
    // The stroke is already escaped from here on, so escaping it again below would garble any
    // special characters.
    std::string stroke = escape(last("stroke", th.node_border)), colour = last("color", th.text);
    svg.add(fmt::format("<g class=\"node\" data-id=\"{}\">\n", escape(e.id)));
    svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(b.y),
                        num(b.w), num(b.h), escape(last("fill", th.node_fill)), stroke));
    // The header covers the top of the body box. A "fill" style colours both alike, and only the
    // defaults differ.
    svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(b.y),
                        num(b.w), num(t.head), escape(last("fill", th.header_fill)), stroke));
    c.label(b.cx(), b.y + 6, e.label, colour, 1.0, true);
    double y = b.y + t.head;
    for (const ErAttribute& a : e.attributes) {
      svg.add(fmt::format("<path d=\"M{},{} H{}\" stroke=\"{}\" stroke-width=\"0.5\"/>\n", num(b.x), num(y), num(b.x + b.w), stroke));
      std::string keys;
      for (const std::string& k : a.keys) keys += (keys.empty() ? "" : ", ") + k;
      double x = b.x + 10;
      const std::string* cells[4] = {&a.type, &a.name, &keys, &a.comment};
      for (int k = 0; k < 4; ++k) {
        // Skips the same columns that were left out of the width sum, so the cells stay inside the
        // box.
        if (t.cols[k] <= 0) continue;
        c.label(x, y + 4, *cells[k], colour, 1.0, false, "start");
        x += t.cols[k] + 20;
      }
      y += t.row;
    }
    svg.add("</g>\n");
    c.skeleton.nodes.push_back({e.id, e.label, b});
  }
  return c.finish(lo.width, lo.height);
}

}  // namespace orv_mermaid
