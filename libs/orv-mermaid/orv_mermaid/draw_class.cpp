// Class diagrams: three-part class boxes, relation ends drawn by kind, cardinalities at the
// ends, notes tied to their class, namespaces as boxes.
#include <orv_mermaid/canvas.hpp>
#include <orv_mermaid/graph_layout.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace orv_mermaid {
namespace {

StyleProps merged_style(const std::map<std::string, StyleProps>& defs, const std::vector<std::string>& classes, const StyleProps& own) {
  StyleProps out;
  auto add = [&](const StyleProps& p) {
    for (const auto& kv : p) {
      std::erase_if(out, [&](const auto& o) { return o.first == kv.first; });
      out.push_back(kv);
    }
  };
  if (auto it = defs.find("default"); it != defs.end()) add(it->second);
  for (const std::string& c : classes)
    if (auto it = defs.find(c); it != defs.end()) add(it->second);
  add(own);
  return out;
}

// Where a cardinality stands: beside the line, past the end mark, `back` units from the end of
// the curve (its start when `at_start`), clear of the line by half its size, on the side away
// from `away` (the relation's label) when there is one.
Point cardinality_place(const std::vector<Point>& curve, bool at_start, TextSize ts, double back, std::optional<Point> away) {
  std::vector<Point> path;  // the curve sampled, from the end it labels
  for (std::size_t i = 0; i + 3 < curve.size(); i += 3)
    for (int k = (i == 0 ? 0 : 1); k <= 8; ++k) {
      double t = k / 8.0, u = 1 - t;
      const Point &a = curve[i], &b = curve[i + 1], &c = curve[i + 2], &d = curve[i + 3];
      path.push_back({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                      u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y});
    }
  if (path.size() < 2) path = curve;
  if (!at_start) std::reverse(path.begin(), path.end());
  Point at = path.front(), towards = path.size() > 1 ? path[1] : path.front();
  double walked = 0;
  for (std::size_t i = 1; i < path.size(); ++i) {
    double step = std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    towards = path[i];
    if (walked + step >= back && step > 0) {
      double f = (back - walked) / step;
      at = {path[i - 1].x + (path[i].x - path[i - 1].x) * f, path[i - 1].y + (path[i].y - path[i - 1].y) * f};
      towards = path[i];
      break;
    }
    walked += step;
    at = path[i];
  }
  double dx = towards.x - at.x, dy = towards.y - at.y, len = std::hypot(dx, dy);
  if (len < 1e-6) return at;
  // To the right of the line looking from the end inwards, by half the label across the line.
  double nx = -dy / len, ny = dx / len;
  if (away && nx * (away->x - at.x) + ny * (away->y - at.y) > 0) nx = -nx, ny = -ny;
  double clear = std::abs(nx) * ts.width / 2 + std::abs(ny) * ts.height / 2 + 4;
  return {at.x + nx * clear, at.y + ny * clear};
}

struct ClassBox {
  double w = 0, head = 0, attrs = 0, methods = 0;
};

}  // namespace

orv::Result<Drawing> draw_class(const Diagram& d, Canvas& c) {
  const ClassDiagram& cd = std::get<ClassDiagram>(d.body);
  const Theme& th = c.theme;
  const double lh = c.measure.line_height(c.font_size);
  LayoutInput in;
  in.direction = cd.direction;
  std::map<std::string, int> index;
  std::map<std::string, int> ns_index;
  for (std::size_t i = 0; i < cd.namespaces.size(); ++i) {
    ns_index[cd.namespaces[i]] = static_cast<int>(i);
    TextSize ts = c.size(cd.namespaces[i], 1.0, true);
    in.clusters.push_back({-1, ts.width + 8, ts.height + 4});
  }
  std::vector<ClassBox> boxes;
  for (std::size_t i = 0; i < cd.classes.size(); ++i) {
    const ClassNode& k = cd.classes[i];
    ClassBox b;
    TextSize name = c.size(k.label, 1.0, true);
    double w = name.width;
    for (const std::string& a : k.annotations) w = std::max(w, c.size("\u00AB" + a + "\u00BB", 0.85).width);
    for (const std::string& a : k.attributes) w = std::max(w, c.size(a).width);
    for (const std::string& m : k.methods) w = std::max(w, c.size(m).width);
    b.w = std::max(90.0, w + 24);
    b.head = 10 + name.height + static_cast<double>(k.annotations.size()) * c.measure.line_height(c.font_size * 0.85);
    b.attrs = 10 + static_cast<double>(k.attributes.size()) * lh;
    b.methods = 10 + static_cast<double>(k.methods.size()) * lh;
    boxes.push_back(b);
    LayoutNode ln;
    ln.w = b.w;
    ln.h = b.head + b.attrs + b.methods;
    if (auto it = ns_index.find(k.name_space); it != ns_index.end()) ln.cluster = it->second;
    in.nodes.push_back(ln);
    index[k.id] = static_cast<int>(i);
  }
  std::vector<TextSize> note_sizes;
  for (const ClassNote& n : cd.notes) {
    TextSize ts = c.size(n.text);
    note_sizes.push_back(ts);
    LayoutNode ln;
    ln.w = ts.width + 20;
    ln.h = ts.height + 14;
    in.nodes.push_back(ln);
  }
  auto card_size = [&](const std::string& t, double& w, double& h) {
    if (t.empty()) return;
    TextSize ts = c.size(t, 0.9);
    w = ts.width + 6;
    h = ts.height + 2;
  };
  for (const ClassRelation& r : cd.relations) {
    LayoutEdge e;
    e.from = index.at(r.from);
    e.to = index.at(r.to);
    if (!r.label.empty()) {
      TextSize ts = c.size(r.label);
      e.label_w = ts.width + 8;
      e.label_h = ts.height + 4;
    }
    card_size(r.from_card, e.tail_label_w, e.tail_label_h);
    card_size(r.to_card, e.head_label_w, e.head_label_h);
    in.edges.push_back(e);
  }
  std::size_t first_note_edge = in.edges.size();
  std::vector<std::size_t> note_edges;
  for (std::size_t i = 0; i < cd.notes.size(); ++i) {
    if (cd.notes[i].for_class.empty() || !index.count(cd.notes[i].for_class)) continue;
    LayoutEdge e;
    e.from = static_cast<int>(cd.classes.size() + i);
    e.to = index.at(cd.notes[i].for_class);
    in.edges.push_back(e);
    note_edges.push_back(i);
  }
  LayoutOutput lo = ORV_TRY(layout_graph(in));
  Svg& svg = c.svg;
  for (std::size_t i = 0; i < cd.namespaces.size(); ++i) {
    const Box& b = lo.clusters[i];
    svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"4\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x),
                        num(b.y), num(b.w), num(b.h), escape(th.cluster_fill), escape(th.cluster_border)));
    c.label(b.cx(), b.y + 4, cd.namespaces[i], {}, 1.0, true);
    c.skeleton.clusters.push_back({cd.namespaces[i], cd.namespaces[i], b});
  }
  for (std::size_t i = 0; i < cd.relations.size(); ++i) {
    const ClassRelation& r = cd.relations[i];
    const std::vector<Point>& curve = lo.curves[i];
    if (curve.size() < 2) continue;
    svg.add(fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"{}/>\n", curve_path(curve), escape(th.line),
                        r.dashed ? " stroke-dasharray=\"5 4\"" : ""));
    auto mark = [&](RelEnd e, Point tip, Point from) {
      switch (e) {
        case RelEnd::None: break;
        case RelEnd::Inheritance: draw_mark(svg, Mark::Triangle, tip, from, th.line, th.background, 10); break;
        case RelEnd::Composition: draw_mark(svg, Mark::FilledDiamond, tip, from, th.line, th.line, 9); break;
        case RelEnd::Aggregation: draw_mark(svg, Mark::Diamond, tip, from, th.line, th.background, 9); break;
        case RelEnd::Arrow: draw_mark(svg, Mark::Arrow, tip, from, th.line, th.line, 10); break;
        case RelEnd::Lollipop: draw_mark(svg, Mark::Circle, tip, from, th.line, th.background, 12); break;
      }
    };
    mark(r.from_end, curve.front(), after_start(curve));
    mark(r.to_end, curve.back(), before_end(curve));
    if (!r.label.empty()) {
      TextSize ts = c.size(r.label);
      Point p = lo.labels[i];
      svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.85\"/>\n", num(p.x - ts.width / 2 - 3),
                          num(p.y - ts.height / 2 - 1), num(ts.width + 6), num(ts.height + 2), escape(th.background)));
      c.label_at(p.x, p.y, r.label);
    }
    // Cardinalities stand past the end marks, beside the line.
    auto card = [&](const std::string& text, bool at_start, RelEnd end) {
      if (text.empty()) return;
      TextSize ts = c.size(text, 0.9);
      double mark = end == RelEnd::None ? 4 : 20;
      std::optional<Point> label;
      if (!r.label.empty()) label = lo.labels[i];
      Point p = cardinality_place(curve, at_start, ts, mark + std::max(ts.width, ts.height) / 2, label);
      c.label_at(p.x, p.y, text, {}, 0.9);
    };
    card(r.from_card, true, r.from_end);
    card(r.to_card, false, r.to_end);
    c.skeleton.edges.push_back({r.from, r.to, r.label, curve.front(), curve.back()});
  }
  for (std::size_t k = 0; k < note_edges.size(); ++k) {
    const std::vector<Point>& curve = lo.curves[first_note_edge + k];
    if (curve.size() < 2) continue;
    svg.add(fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1\" stroke-dasharray=\"3 3\"/>\n", curve_path(curve),
                        escape(th.note_border)));
    c.skeleton.edges.push_back({"note " + std::to_string(note_edges[k]), cd.notes[note_edges[k]].for_class, "", curve.front(), curve.back()});
  }
  const double small_lh = c.measure.line_height(c.font_size * 0.85);
  for (std::size_t i = 0; i < cd.classes.size(); ++i) {
    const ClassNode& k = cd.classes[i];
    const ClassBox& cb = boxes[i];
    Point ctr = lo.centres[i];
    Box b{ctr.x - in.nodes[i].w / 2, ctr.y - in.nodes[i].h / 2, in.nodes[i].w, in.nodes[i].h};
    StyleProps st = merged_style(cd.class_defs, k.classes, k.style);
    std::string fill = prop(st, "fill", th.node_fill), stroke = prop(st, "stroke", th.node_border), colour = prop(st, "color", th.text);
    if (!k.link.empty()) svg.add(fmt::format("<a href=\"{}\">\n", escape(k.link)));
    svg.add(fmt::format("<g class=\"node\" data-id=\"{}\">\n", escape(k.id)));
    if (!k.tooltip.empty()) svg.add("<title>" + escape(k.tooltip) + "</title>\n");
    svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(b.y),
                        num(b.w), num(b.h), escape(fill), escape(stroke)));
    double y = b.y + 5;
    for (const std::string& a : k.annotations) {
      c.label(b.cx(), y, "\u00AB" + a + "\u00BB", colour, 0.85);
      y += small_lh;
    }
    c.label(b.cx(), y, k.label, colour, 1.0, true);
    double sep1 = b.y + cb.head, sep2 = sep1 + cb.attrs;
    svg.add(fmt::format("<path d=\"M{},{} H{} M{},{} H{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(sep1), num(b.x + b.w), num(b.x),
                        num(sep2), num(b.x + b.w), escape(stroke)));
    // A member marked "$" (static) is underlined, one marked "*" (abstract) slanted.
    auto member = [&](const std::string& text, double top) {
      std::string t = text, extra;
      for (std::size_t i = 0; i < t.size(); ++i) {
        if ((t[i] != '$' && t[i] != '*') || !(i + 1 == t.size() || (i > 0 && t[i - 1] == ')'))) continue;
        extra += t[i] == '$' ? " text-decoration=\"underline\"" : " font-style=\"italic\"";
        t.erase(i, 1);
        break;
      }
      double size = c.font_size;
      svg.text(b.x + 10, top, t, "start", size, c.measure.line_height(size), c.measure.ascent(size), colour, false, extra);
      c.skeleton.texts.push_back(t);
    };
    y = sep1 + 5;
    for (const std::string& a : k.attributes) {
      member(a, y);
      y += lh;
    }
    y = sep2 + 5;
    for (const std::string& m : k.methods) {
      member(m, y);
      y += lh;
    }
    svg.add("</g>\n");
    if (!k.link.empty()) svg.add("</a>\n");
    c.skeleton.nodes.push_back({k.id, k.label, b});
  }
  for (std::size_t i = 0; i < cd.notes.size(); ++i) {
    std::size_t n = cd.classes.size() + i;
    Point ctr = lo.centres[n];
    Box b{ctr.x - in.nodes[n].w / 2, ctr.y - in.nodes[n].h / 2, in.nodes[n].w, in.nodes[n].h};
    svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(b.y),
                        num(b.w), num(b.h), escape(th.note_fill), escape(th.note_border)));
    c.label(b.cx(), b.y + 7, cd.notes[i].text);
    c.skeleton.nodes.push_back({"note " + std::to_string(i), cd.notes[i].text, b});
  }
  Drawing out;
  out.svg = std::move(svg.out);
  out.width = lo.width;
  out.height = lo.height;
  out.skeleton = std::move(c.skeleton);
  return out;
}

}  // namespace orv_mermaid
