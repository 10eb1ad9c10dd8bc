// Flowcharts: nodes sized by their labels, laid out by Graphviz, drawn with their shapes,
// styles and classes; subgraphs as titled boxes.
#include <orv_mermaid/canvas.hpp>
#include <orv_mermaid/graph_layout.hpp>
#include <orv_mermaid/node_shapes.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <utility>

namespace orv_mermaid {

namespace {

StyleProps node_style(const Flowchart& f, const std::vector<std::string>& classes, const StyleProps& own) {
  StyleProps out;
  auto add = [&](const StyleProps& p) {
    for (const auto& kv : p) {
      std::erase_if(out, [&](const auto& o) { return o.first == kv.first; });
      out.push_back(kv);
    }
  };
  if (auto it = f.class_defs.find("default"); it != f.class_defs.end()) add(it->second);
  for (const std::string& c : classes)
    if (auto it = f.class_defs.find(c); it != f.class_defs.end()) add(it->second);
  add(own);
  return out;
}

std::string style_attr(const StyleProps& s) {
  std::string t = style_text(s);
  return t.empty() ? std::string() : " style=\"" + escape(t) + "\"";
}

// The curve of edge `i`, which loops on subgraph `s` out of its border and back into it, on the
// side where the layout left room for it (the hidden node `room`), across the flow; its text
// beside the loop.
void loop_on(LayoutOutput& lo, std::size_t i, int s, int room, TextSize text, bool across) {
  const Box& b = lo.clusters[static_cast<std::size_t>(s)];
  Point r = lo.centres[static_cast<std::size_t>(room)];
  constexpr double kReach = 36;
  if (across) {
    bool below = r.y > b.cy();
    double edge = below ? b.y + b.h : b.y, out = below ? kReach : -kReach, cx = b.cx();
    lo.curves[i] = {{cx - 12, edge}, {cx - 30, edge + out}, {cx + 30, edge + out}, {cx + 12, edge}};
    lo.labels[i] = {cx, edge + out * 0.75 + (below ? 1 : -1) * (4 + text.height / 2)};
    return;
  }
  bool right = r.x > b.cx();
  double edge = right ? b.x + b.w : b.x, out = right ? kReach : -kReach, cy = b.cy();
  lo.curves[i] = {{edge, cy - 12}, {edge + out, cy - 30}, {edge + out, cy + 30}, {edge, cy + 12}};
  lo.labels[i] = {edge + out * 0.75 + (right ? 1 : -1) * (6 + text.width / 2), cy};
}

// One drawing of a flowchart: the layout's input made from the nodes (sized by their wrapped
// labels), the subgraphs and the edges; laid out; then drawn from the back: subgraphs, edges,
// nodes.
class FlowchartDrawing {
 public:
  FlowchartDrawing(const Flowchart& f, Canvas& c) : f_(f), c_(c), th_(c.theme) {}

  orv::Result<Drawing> run() {
    in_.direction = f_.direction;
    make_nodes();
    make_clusters();
    make_edges();
    LayoutOutput lo = ORV_TRY(layout_graph(in_));
    for (std::size_t i = 0; i < loops_.size(); ++i)
      if (loops_[i] >= 0) loop_on(lo, i, loops_[i], in_.edges[i].to, edge_text_[i], across());
    draw_subgraphs(lo);
    draw_edges(lo);
    draw_nodes(lo);
    return c_.finish(lo.width, lo.height);
  }

 private:
  const Flowchart& f_;
  Canvas& c_;
  const Theme& th_;
  LayoutInput in_;
  std::map<std::string, int> node_index_, sub_index_;
  std::vector<TextSize> text_sizes_;
  std::vector<std::string> labels_;
  std::vector<int> anchor_;          // the node each subgraph's edges are laid out to
  std::vector<TextSize> edge_text_;
  std::vector<int> loops_;  // the subgraph each edge loops on, or -1

  // Each node sized by its label and shape, in the subgraph that holds it.
  void make_nodes() {
    for (std::size_t i = 0; i < f_.subgraphs.size(); ++i) sub_index_[f_.subgraphs[i].id] = static_cast<int>(i);
    std::map<std::string, int> member;
    for (std::size_t i = 0; i < f_.subgraphs.size(); ++i)
      for (const std::string& n : f_.subgraphs[i].nodes) member[n] = static_cast<int>(i);
    // Long labels wrap, so one wordy node does not stretch the whole chart.
    constexpr double kWrap = 200;
    for (std::size_t i = 0; i < f_.nodes.size(); ++i) {
      const FlowNode& n = f_.nodes[i];
      labels_.push_back(c_.wrap(n.label, kWrap));
      TextSize ts = c_.size(labels_.back());
      text_sizes_.push_back(ts);
      ShapeSize ss = shape_size(n.shape, ts.width, ts.height);
      // A fork bar lies across the flow.
      if (n.shape == NodeShape::ForkBar && (f_.direction == Direction::LeftRight || f_.direction == Direction::RightLeft)) std::swap(ss.w, ss.h);
      LayoutNode ln;
      ln.w = ss.w;
      ln.h = ss.h;
      ln.shape = layout_shape(n.shape);
      if (auto it = member.find(n.id); it != member.end()) ln.cluster = it->second;
      in_.nodes.push_back(ln);
      node_index_[n.id] = static_cast<int>(i);
    }
  }

  // Each subgraph a cluster with room for its title.
  void make_clusters() {
    for (const Subgraph& g : f_.subgraphs) {
      LayoutCluster lc;
      lc.parent = g.parent;
      lc.direction = g.direction;
      lc.crossed_takes_parents_way = true;
      if (!g.title.empty()) {
        TextSize ts = c_.size(g.title);
        lc.label_w = ts.width + 8;
        lc.label_h = ts.height + 4;
      }
      in_.clusters.push_back(lc);
    }
    anchor_.assign(f_.subgraphs.size(), -1);
  }

  // An edge to a subgraph is laid out to a node inside it and clipped at the subgraph's border;
  // an empty subgraph gets a hidden node to hold its place.
  int anchor_of(int s) {
    if (anchor_[static_cast<std::size_t>(s)] >= 0) return anchor_[static_cast<std::size_t>(s)];
    for (const std::string& n : f_.subgraphs[static_cast<std::size_t>(s)].nodes)
      if (auto it = node_index_.find(n); it != node_index_.end()) return anchor_[static_cast<std::size_t>(s)] = it->second;
    for (std::size_t k = 0; k < f_.subgraphs.size(); ++k)
      if (f_.subgraphs[k].parent == s) {
        int a = anchor_of(static_cast<int>(k));
        if (a >= 0) return anchor_[static_cast<std::size_t>(s)] = a;
      }
    LayoutNode hidden;
    hidden.w = 20;
    hidden.h = 20;
    hidden.cluster = s;
    in_.nodes.push_back(hidden);
    return anchor_[static_cast<std::size_t>(s)] = static_cast<int>(in_.nodes.size()) - 1;
  }

  bool across() const { return f_.direction == Direction::LeftRight || f_.direction == Direction::RightLeft; }

  // A hidden node as big as a loop on subgraph `s` and its text, beside the subgraph: held in
  // the anchor's rank by an unseen edge of no length from the subgraph.
  LayoutEdge loop_room(int s, TextSize text) {
    LayoutNode room;
    room.w = across() ? std::max(60.0, text.width + 8) : 40 + (text.width > 0 ? text.width + 10 : 0);
    room.h = across() ? 40 + (text.height > 0 ? text.height + 6 : 0) : std::max(60.0, text.height + 8);
    room.cluster = f_.subgraphs[static_cast<std::size_t>(s)].parent;
    in_.nodes.push_back(room);
    LayoutEdge e;
    e.from = anchor_of(s);
    e.tail_cluster = s;
    e.to = static_cast<int>(in_.nodes.size()) - 1;
    e.minlen = 0;
    e.invisible = true;
    return e;
  }

  // Each edge between its nodes or subgraphs, with room for its text and its length in ranks.
  void make_edges() {
    for (const FlowEdge& e : f_.edges) {
      LayoutEdge le;
      auto end = [&](const std::string& id, int& node, int& cluster) {
        if (auto it = node_index_.find(id); it != node_index_.end()) {
          node = it->second;
        } else if (auto s = sub_index_.find(id); s != sub_index_.end()) {
          node = anchor_of(s->second);
          cluster = s->second;
        }
      };
      end(e.from, le.from, le.tail_cluster);
      end(e.to, le.to, le.head_cluster);
      // Graphviz refuses a cluster end when the other end lies inside that cluster.
      TextSize ts{};
      if (!e.label.empty()) {
        ts = c_.size(e.label);
        le.label_w = ts.width + 8;
        le.label_h = ts.height + 4;
      }
      edge_text_.push_back(ts);
      le.minlen = std::max(1, e.length);
      // An edge that ends at a subgraph crosses its border and margin (and its title) within the
      // room between two ranks: it is given one rank more, so that it is drawn as long as others.
      if (le.head_cluster >= 0 || le.tail_cluster >= 0) ++le.minlen;
      // An edge from a subgraph to itself loops on the subgraph's border, drawn after the layout
      // in the room of a hidden node beside the subgraph, in its rank.
      bool loop = le.tail_cluster >= 0 && le.tail_cluster == le.head_cluster;
      loops_.push_back(loop ? le.tail_cluster : -1);
      if (loop) le = loop_room(le.tail_cluster, ts);
      in_.edges.push_back(le);
    }
  }

  // Subgraphs first, outermost first, so nested ones lie on top.
  void draw_subgraphs(const LayoutOutput& lo) {
    Svg& svg = c_.svg;
    for (std::size_t i = 0; i < f_.subgraphs.size(); ++i) {
      const Subgraph& g = f_.subgraphs[i];
      const Box& b = lo.clusters[i];
      StyleProps st = node_style(f_, g.classes, g.style);
      svg.add(fmt::format("<g class=\"cluster\" data-id=\"{}\">\n", escape(g.id)));
      svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"4\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n",
                          num(b.x), num(b.y), num(b.w), num(b.h), escape(th_.cluster_fill), escape(th_.cluster_border), style_attr(st)));
      c_.label(b.cx(), b.y + 4, g.title, prop(st, "color", th_.text));
      svg.add("</g>\n");
      c_.skeleton.clusters.push_back({g.id, plain_text(g.title), b});
    }
  }

  // Each edge's line, its end marks and its text on a ground of the background.
  void draw_edges(const LayoutOutput& lo) {
    Svg& svg = c_.svg;
    for (std::size_t i = 0; i < f_.edges.size(); ++i) {
      const FlowEdge& e = f_.edges[i];
      const std::vector<Point>& curve = lo.curves[i];
      if (e.line == LineKind::Invisible || curve.size() < 2) continue;
      StyleProps st = f_.default_edge_style;
      for (const auto& kv : e.style) {
        std::erase_if(st, [&](const auto& o) { return o.first == kv.first; });
        st.push_back(kv);
      }
      std::string stroke = prop(st, "stroke", th_.line);
      double width = e.line == LineKind::Thick ? 3 : 1.5;
      std::string dash = e.line == LineKind::Dotted ? " stroke-dasharray=\"3 3\"" : "";
      svg.add(fmt::format("<path class=\"edge\" d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"{}\"{}{}/>\n", curve_path(curve),
                          escape(th_.line), num(width), dash, style_attr(st)));
      auto mark = [&](EndKind k, Point tip, Point from) {
        if (k == EndKind::None) return;
        Mark m = k == EndKind::Arrow ? Mark::Arrow : k == EndKind::Circle ? Mark::Circle : Mark::Cross;
        draw_mark(svg, m, tip, from, stroke, th_.background, e.line == LineKind::Thick ? 12 : 9);
      };
      mark(e.end, curve.back(), before_end(curve));
      mark(e.start, curve.front(), after_start(curve));
      if (!e.label.empty()) {
        Point p = lo.labels[i];
        TextSize ts = edge_text_[i];
        svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.85\"/>\n",
                            num(p.x - ts.width / 2 - 3), num(p.y - ts.height / 2 - 1), num(ts.width + 6), num(ts.height + 2),
                            escape(th_.background)));
        c_.label_at(p.x, p.y, e.label, prop(st, "color", th_.text));
      }
      c_.skeleton.edges.push_back({e.from, e.to, plain_text(e.label), curve.front(), curve.back()});
    }
  }

  // Each node's shape, styled by its classes and its own style, its label inside.
  void draw_nodes(const LayoutOutput& lo) {
    Svg& svg = c_.svg;
    for (std::size_t i = 0; i < f_.nodes.size(); ++i) {
      const FlowNode& n = f_.nodes[i];
      Point ctr = lo.centres[i];
      Box b{ctr.x - in_.nodes[i].w / 2, ctr.y - in_.nodes[i].h / 2, in_.nodes[i].w, in_.nodes[i].h};
      StyleProps st = node_style(f_, n.classes, n.style);
      std::string fill = escape(prop(st, "fill", th_.node_fill));
      std::string stroke = escape(prop(st, "stroke", th_.node_border));
      StyleProps rest;
      for (const auto& kv : st)
        if (kv.first != "fill" && kv.first != "stroke") rest.push_back(kv);
      if (!n.link.empty()) svg.add(fmt::format("<a href=\"{}\">\n", escape(n.link)));
      svg.add(fmt::format("<g class=\"node\" data-id=\"{}\">\n", escape(n.id)));
      if (!n.tooltip.empty()) svg.add("<title>" + escape(n.tooltip) + "</title>\n");
      svg.add(shape_svg(n.shape, b, fill, stroke, style_attr(rest)));
      if (shape_shows_label(n.shape)) {
        Point at = label_offset(n.shape, b);
        c_.label(ctr.x + at.x, ctr.y + at.y - text_sizes_[i].height / 2, labels_[i], prop(st, "color", th_.text));
      }
      svg.add("</g>\n");
      if (!n.link.empty()) svg.add("</a>\n");
      c_.skeleton.nodes.push_back({n.id, plain_text(n.label), b});
    }
  }
};

}  // namespace

orv::Result<Drawing> draw_flowchart(const Diagram& d, Canvas& c) {
  return FlowchartDrawing(std::get<Flowchart>(d.body), c).run();
}

}  // namespace orv_mermaid
