// Class diagrams: three-part class boxes, relation ends drawn by kind, cardinalities at the
// ends, notes tied to their class, namespaces as boxes.
#include <orv_mermaid/canvas.hpp>
#include <orv_mermaid/graph_layout.hpp>

#include <fmt/core.h>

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

// One drawing of a class diagram: the layout's input made from the namespaces, the classes
// (sized by their members), the notes, the relations and the notes' links; laid out; then drawn
// from the back: namespaces, relations, note links, classes, notes.
class ClassDrawing {
 public:
  ClassDrawing(const ClassDiagram& cd, Canvas& c) : cd_(cd), c_(c), th_(c.theme), lh_(c.measure.line_height(c.font_size)) {}

  orv::Result<Drawing> run() {
    in_.direction = cd_.direction;
    make_namespaces();
    make_classes();
    make_notes();
    make_relations();
    make_note_links();
    LayoutOutput lo = ORV_TRY(layout_graph(in_));
    draw_namespaces(lo);
    for (std::size_t i = 0; i < cd_.relations.size(); ++i) draw_relation(lo, i);
    draw_note_links(lo);
    for (std::size_t i = 0; i < cd_.classes.size(); ++i) draw_class_box(lo, i);
    draw_notes(lo);
    return c_.finish(lo.width, lo.height);
  }

 private:
  const ClassDiagram& cd_;
  Canvas& c_;
  const Theme& th_;
  const double lh_;
  LayoutInput in_;
  std::map<std::string, int> index_, ns_index_;
  std::vector<ClassBox> boxes_;
  std::size_t first_note_edge_ = 0;
  std::vector<std::size_t> note_edges_;  // the note each link after the relations comes from

  // The node's box around its centre in the layout.
  Box node_box(const LayoutOutput& lo, std::size_t n) const {
    Point ctr = lo.centres[n];
    return Box{ctr.x - in_.nodes[n].w / 2, ctr.y - in_.nodes[n].h / 2, in_.nodes[n].w, in_.nodes[n].h};
  }

  // Each namespace a cluster with room for its name.
  void make_namespaces() {
    for (std::size_t i = 0; i < cd_.namespaces.size(); ++i) {
      ns_index_[cd_.namespaces[i]] = static_cast<int>(i);
      TextSize ts = c_.size(cd_.namespaces[i], 1.0, true);
      in_.clusters.push_back({-1, ts.width + 8, ts.height + 4});
    }
  }

  // Each class as wide as its widest line and as tall as its three parts.
  void make_classes() {
    for (std::size_t i = 0; i < cd_.classes.size(); ++i) {
      const ClassNode& k = cd_.classes[i];
      ClassBox b;
      TextSize name = c_.size(k.label, 1.0, true);
      double w = name.width;
      for (const std::string& a : k.annotations) w = std::max(w, c_.size("\u00AB" + a + "\u00BB", 0.85).width);
      for (const std::string& a : k.attributes) w = std::max(w, c_.size(a).width);
      for (const std::string& m : k.methods) w = std::max(w, c_.size(m).width);
      b.w = std::max(90.0, w + 24);
      b.head = 10 + name.height + static_cast<double>(k.annotations.size()) * c_.measure.line_height(c_.font_size * 0.85);
      b.attrs = 10 + static_cast<double>(k.attributes.size()) * lh_;
      b.methods = 10 + static_cast<double>(k.methods.size()) * lh_;
      boxes_.push_back(b);
      LayoutNode ln;
      ln.w = b.w;
      ln.h = b.head + b.attrs + b.methods;
      if (auto it = ns_index_.find(k.name_space); it != ns_index_.end()) ln.cluster = it->second;
      in_.nodes.push_back(ln);
      index_[k.id] = static_cast<int>(i);
    }
  }

  // Each note a node after the classes, sized by its text.
  void make_notes() {
    for (const ClassNote& n : cd_.notes) {
      TextSize ts = c_.size(n.text);
      LayoutNode ln;
      ln.w = ts.width + 20;
      ln.h = ts.height + 14;
      in_.nodes.push_back(ln);
    }
  }

  // Each relation an edge with room for its text and its cardinalities at the ends.
  void make_relations() {
    auto card_size = [&](const std::string& t, double& w, double& h) {
      if (t.empty()) return;
      TextSize ts = c_.size(t, 0.9);
      w = ts.width + 6;
      h = ts.height + 2;
    };
    for (const ClassRelation& r : cd_.relations) {
      LayoutEdge e;
      e.from = index_.at(r.from);
      e.to = index_.at(r.to);
      if (!r.label.empty()) {
        TextSize ts = c_.size(r.label);
        e.label_w = ts.width + 8;
        e.label_h = ts.height + 4;
      }
      card_size(r.from_card, e.tail_label_w, e.tail_label_h);
      card_size(r.to_card, e.head_label_w, e.head_label_h);
      in_.edges.push_back(e);
    }
  }

  // A note for a class is tied to it by an edge after the relations.
  void make_note_links() {
    first_note_edge_ = in_.edges.size();
    for (std::size_t i = 0; i < cd_.notes.size(); ++i) {
      if (cd_.notes[i].for_class.empty() || !index_.count(cd_.notes[i].for_class)) continue;
      LayoutEdge e;
      e.from = static_cast<int>(cd_.classes.size() + i);
      e.to = index_.at(cd_.notes[i].for_class);
      in_.edges.push_back(e);
      note_edges_.push_back(i);
    }
  }

  void draw_namespaces(const LayoutOutput& lo) {
    for (std::size_t i = 0; i < cd_.namespaces.size(); ++i) {
      const Box& b = lo.clusters[i];
      c_.svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"4\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n",
                             num(b.x), num(b.y), num(b.w), num(b.h), escape(th_.cluster_fill), escape(th_.cluster_border)));
      c_.label(b.cx(), b.y + 4, cd_.namespaces[i], {}, 1.0, true);
      c_.skeleton.clusters.push_back({cd_.namespaces[i], cd_.namespaces[i], b});
    }
  }

  // A relation's line, the marks of its kind at its ends, its text on a ground of the
  // background, and its cardinalities.
  void draw_relation(const LayoutOutput& lo, std::size_t i) {
    Svg& svg = c_.svg;
    const ClassRelation& r = cd_.relations[i];
    const std::vector<Point>& curve = lo.curves[i];
    if (curve.size() < 2) return;
    svg.add(fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"{}/>\n", curve_path(curve), escape(th_.line),
                        r.dashed ? " stroke-dasharray=\"5 4\"" : ""));
    auto mark = [&](RelEnd e, Point tip, Point from) {
      switch (e) {
        case RelEnd::None: break;
        case RelEnd::Inheritance: draw_mark(svg, Mark::Triangle, tip, from, th_.line, th_.background, 10); break;
        case RelEnd::Composition: draw_mark(svg, Mark::FilledDiamond, tip, from, th_.line, th_.line, 9); break;
        case RelEnd::Aggregation: draw_mark(svg, Mark::Diamond, tip, from, th_.line, th_.background, 9); break;
        case RelEnd::Arrow: draw_mark(svg, Mark::Arrow, tip, from, th_.line, th_.line, 10); break;
        case RelEnd::Lollipop: draw_mark(svg, Mark::Circle, tip, from, th_.line, th_.background, 12); break;
      }
    };
    mark(r.from_end, curve.front(), after_start(curve));
    mark(r.to_end, curve.back(), before_end(curve));
    if (!r.label.empty()) {
      TextSize ts = c_.size(r.label);
      Point p = lo.labels[i];
      svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.85\"/>\n", num(p.x - ts.width / 2 - 3),
                          num(p.y - ts.height / 2 - 1), num(ts.width + 6), num(ts.height + 2), escape(th_.background)));
      c_.label_at(p.x, p.y, r.label);
    }
    // Cardinalities stand past the end marks, beside the line.
    auto card = [&](const std::string& text, bool at_start, RelEnd end) {
      if (text.empty()) return;
      TextSize ts = c_.size(text, 0.9);
      double mark = end == RelEnd::None ? 4 : 20;
      std::optional<Point> label;
      if (!r.label.empty()) label = lo.labels[i];
      Point p = cardinality_place(curve, at_start, ts, mark + std::max(ts.width, ts.height) / 2, label);
      c_.label_at(p.x, p.y, text, {}, 0.9);
    };
    card(r.from_card, true, r.from_end);
    card(r.to_card, false, r.to_end);
    c_.skeleton.edges.push_back({r.from, r.to, r.label, curve.front(), curve.back()});
  }

  void draw_note_links(const LayoutOutput& lo) {
    for (std::size_t k = 0; k < note_edges_.size(); ++k) {
      const std::vector<Point>& curve = lo.curves[first_note_edge_ + k];
      if (curve.size() < 2) continue;
      c_.svg.add(fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1\" stroke-dasharray=\"3 3\"/>\n", curve_path(curve),
                             escape(th_.note_border)));
      c_.skeleton.edges.push_back({"note " + std::to_string(note_edges_[k]), cd_.notes[note_edges_[k]].for_class, "", curve.front(), curve.back()});
    }
  }

  // A class's box: its annotations and name, then its attributes and its methods below lines.
  void draw_class_box(const LayoutOutput& lo, std::size_t i) {
    Svg& svg = c_.svg;
    const double small_lh = c_.measure.line_height(c_.font_size * 0.85);
    const ClassNode& k = cd_.classes[i];
    const ClassBox& cb = boxes_[i];
    Box b = node_box(lo, i);
    StyleProps st = merged_style(cd_.class_defs, k.classes, k.style);
    std::string fill = prop(st, "fill", th_.node_fill), stroke = prop(st, "stroke", th_.node_border), colour = prop(st, "color", th_.text);
    if (!k.link.empty()) svg.add(fmt::format("<a href=\"{}\">\n", escape(k.link)));
    svg.add(fmt::format("<g class=\"node\" data-id=\"{}\">\n", escape(k.id)));
    if (!k.tooltip.empty()) svg.add("<title>" + escape(k.tooltip) + "</title>\n");
    svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(b.y),
                        num(b.w), num(b.h), escape(fill), escape(stroke)));
    double y = b.y + 5;
    for (const std::string& a : k.annotations) {
      c_.label(b.cx(), y, "\u00AB" + a + "\u00BB", colour, 0.85);
      y += small_lh;
    }
    c_.label(b.cx(), y, k.label, colour, 1.0, true);
    double sep1 = b.y + cb.head, sep2 = sep1 + cb.attrs;
    svg.add(fmt::format("<path d=\"M{},{} H{} M{},{} H{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(sep1), num(b.x + b.w), num(b.x),
                        num(sep2), num(b.x + b.w), escape(stroke)));
    y = sep1 + 5;
    for (const std::string& a : k.attributes) {
      draw_member(a, b.x + 10, y, colour);
      y += lh_;
    }
    y = sep2 + 5;
    for (const std::string& m : k.methods) {
      draw_member(m, b.x + 10, y, colour);
      y += lh_;
    }
    svg.add("</g>\n");
    if (!k.link.empty()) svg.add("</a>\n");
    c_.skeleton.nodes.push_back({k.id, k.label, b});
  }

  // A member marked "$" (static) is underlined, one marked "*" (abstract) slanted.
  void draw_member(const std::string& text, double x, double top, const std::string& colour) {
    std::string t = text, extra;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if ((t[i] != '$' && t[i] != '*') || !(i + 1 == t.size() || (i > 0 && t[i - 1] == ')'))) continue;
      extra += t[i] == '$' ? " text-decoration=\"underline\"" : " font-style=\"italic\"";
      t.erase(i, 1);
      break;
    }
    double size = c_.font_size;
    c_.svg.text(x, top, t, "start", size, c_.measure.line_height(size), c_.measure.ascent(size), colour, false, extra);
    c_.skeleton.texts.push_back(t);
  }

  void draw_notes(const LayoutOutput& lo) {
    for (std::size_t i = 0; i < cd_.notes.size(); ++i) {
      Box b = node_box(lo, cd_.classes.size() + i);
      c_.svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x),
                             num(b.y), num(b.w), num(b.h), escape(th_.note_fill), escape(th_.note_border)));
      c_.label(b.cx(), b.y + 7, cd_.notes[i].text);
      c_.skeleton.nodes.push_back({"note " + std::to_string(i), cd_.notes[i].text, b});
    }
  }
};

}  // namespace

orv::Result<Drawing> draw_class(const Diagram& d, Canvas& c) { return ClassDrawing(std::get<ClassDiagram>(d.body), c).run(); }

}  // namespace orv_mermaid
