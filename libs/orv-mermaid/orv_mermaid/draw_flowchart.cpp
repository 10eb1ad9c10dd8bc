// Flowcharts: nodes sized by their labels, laid out by Graphviz, drawn with their shapes,
// styles and classes; subgraphs as titled boxes.
#include <orv_mermaid/canvas.hpp>
#include <orv_mermaid/graph_layout.hpp>
#include <orv_mermaid/node_shapes.hpp>

#include <fmt/format.h>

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

// The curve of edge `i`, which loops on subgraph `s`: out of the subgraph's right border and
// back into it, its text beside the loop. Returns how far right the loop and its text reach.
double loop_on(LayoutOutput& lo, std::size_t i, int s, TextSize text) {
  const Box& b = lo.clusters[static_cast<std::size_t>(s)];
  double right = b.x + b.w, cy = b.cy(), reach = 36;
  lo.curves[i] = {{right, cy - 12}, {right + reach, cy - 30}, {right + reach, cy + 30}, {right, cy + 12}};
  lo.labels[i] = {right + reach * 0.75 + 6 + text.width / 2, cy};
  return text.width > 0 ? lo.labels[i].x + text.width / 2 + 4 : right + reach;
}

}  // namespace

orv::Result<Drawing> draw_flowchart(const Diagram& d, Canvas& c) {
  const Flowchart& f = std::get<Flowchart>(d.body);
  const Theme& th = c.theme;
  LayoutInput in;
  in.direction = f.direction;
  std::map<std::string, int> node_index, sub_index;
  for (std::size_t i = 0; i < f.subgraphs.size(); ++i) sub_index[f.subgraphs[i].id] = static_cast<int>(i);
  std::map<std::string, int> member;
  for (std::size_t i = 0; i < f.subgraphs.size(); ++i)
    for (const std::string& n : f.subgraphs[i].nodes) member[n] = static_cast<int>(i);
  // Long labels wrap, so one wordy node does not stretch the whole chart.
  constexpr double kWrap = 200;
  std::vector<TextSize> text_sizes;
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < f.nodes.size(); ++i) {
    const FlowNode& n = f.nodes[i];
    labels.push_back(c.wrap(n.label, kWrap));
    TextSize ts = c.size(labels.back());
    text_sizes.push_back(ts);
    ShapeSize ss = shape_size(n.shape, ts.width, ts.height);
    // A fork bar lies across the flow.
    if (n.shape == NodeShape::ForkBar && (f.direction == Direction::LeftRight || f.direction == Direction::RightLeft)) std::swap(ss.w, ss.h);
    LayoutNode ln;
    ln.w = ss.w;
    ln.h = ss.h;
    ln.shape = layout_shape(n.shape);
    if (auto it = member.find(n.id); it != member.end()) ln.cluster = it->second;
    in.nodes.push_back(ln);
    node_index[n.id] = static_cast<int>(i);
  }
  for (const Subgraph& g : f.subgraphs) {
    LayoutCluster lc;
    lc.parent = g.parent;
    lc.direction = g.direction;
    lc.crossed_takes_parents_way = true;
    if (!g.title.empty()) {
      TextSize ts = c.size(g.title);
      lc.label_w = ts.width + 8;
      lc.label_h = ts.height + 4;
    }
    in.clusters.push_back(lc);
  }
  // An edge to a subgraph is laid out to a node inside it and clipped at the subgraph's border;
  // an empty subgraph gets a hidden node to hold its place.
  std::vector<int> anchor(f.subgraphs.size(), -1);
  std::function<int(int)> find_anchor = [&](int s) -> int {
    if (anchor[static_cast<std::size_t>(s)] >= 0) return anchor[static_cast<std::size_t>(s)];
    for (const std::string& n : f.subgraphs[static_cast<std::size_t>(s)].nodes)
      if (auto it = node_index.find(n); it != node_index.end()) return anchor[static_cast<std::size_t>(s)] = it->second;
    for (std::size_t k = 0; k < f.subgraphs.size(); ++k)
      if (f.subgraphs[k].parent == s) {
        int a = find_anchor(static_cast<int>(k));
        if (a >= 0) return anchor[static_cast<std::size_t>(s)] = a;
      }
    LayoutNode hidden;
    hidden.w = 20;
    hidden.h = 20;
    hidden.cluster = s;
    in.nodes.push_back(hidden);
    return anchor[static_cast<std::size_t>(s)] = static_cast<int>(in.nodes.size()) - 1;
  };
  std::vector<TextSize> edge_text;
  std::vector<int> loops;  // the subgraph each edge loops on, or -1
  for (const FlowEdge& e : f.edges) {
    LayoutEdge le;
    auto end = [&](const std::string& id, int& node, int& cluster) {
      if (auto it = node_index.find(id); it != node_index.end()) {
        node = it->second;
      } else if (auto s = sub_index.find(id); s != sub_index.end()) {
        node = find_anchor(s->second);
        cluster = s->second;
      }
    };
    end(e.from, le.from, le.tail_cluster);
    end(e.to, le.to, le.head_cluster);
    // Graphviz refuses a cluster end when the other end lies inside that cluster.
    TextSize ts{};
    if (!e.label.empty()) {
      ts = c.size(e.label);
      le.label_w = ts.width + 8;
      le.label_h = ts.height + 4;
    }
    edge_text.push_back(ts);
    le.minlen = e.length;
    // An edge that ends at a subgraph crosses its border and margin (and its title) within the
    // room between two ranks: it is given one rank more, so that it is drawn as long as others.
    if (le.head_cluster >= 0 || le.tail_cluster >= 0) ++le.minlen;
    // An edge from a subgraph to itself loops on the subgraph's border, drawn after the layout.
    bool loop = le.tail_cluster >= 0 && le.tail_cluster == le.head_cluster;
    loops.push_back(loop ? le.tail_cluster : -1);
    if (loop) le = LayoutEdge{.from = -1, .to = -1};
    in.edges.push_back(le);
  }
  LayoutOutput lo = ORV_TRY(layout_graph(in));
  double width = lo.width;
  for (std::size_t i = 0; i < loops.size(); ++i)
    if (loops[i] >= 0) width = std::max(width, loop_on(lo, i, loops[i], edge_text[i]));
  Svg& svg = c.svg;
  // Subgraphs first, outermost first, so nested ones lie on top.
  for (std::size_t i = 0; i < f.subgraphs.size(); ++i) {
    const Subgraph& g = f.subgraphs[i];
    const Box& b = lo.clusters[i];
    StyleProps st = node_style(f, g.classes, g.style);
    svg.add(fmt::format("<g class=\"cluster\" data-id=\"{}\">\n", escape(g.id)));
    svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"4\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"{}/>\n",
                        num(b.x), num(b.y), num(b.w), num(b.h), escape(th.cluster_fill), escape(th.cluster_border), style_attr(st)));
    c.label(b.cx(), b.y + 4, g.title, prop(st, "color", th.text));
    svg.add("</g>\n");
    c.skeleton.clusters.push_back({g.id, plain_text(g.title), b});
  }
  for (std::size_t i = 0; i < f.edges.size(); ++i) {
    const FlowEdge& e = f.edges[i];
    const std::vector<Point>& curve = lo.curves[i];
    if (e.line == LineKind::Invisible || curve.size() < 2) continue;
    StyleProps st = f.default_edge_style;
    for (const auto& kv : e.style) {
      std::erase_if(st, [&](const auto& o) { return o.first == kv.first; });
      st.push_back(kv);
    }
    std::string stroke = prop(st, "stroke", th.line);
    double width = e.line == LineKind::Thick ? 3 : 1.5;
    std::string dash = e.line == LineKind::Dotted ? " stroke-dasharray=\"3 3\"" : "";
    svg.add(fmt::format("<path class=\"edge\" d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"{}\"{}{}/>\n", curve_path(curve),
                        escape(th.line), num(width), dash, style_attr(st)));
    auto mark = [&](EndKind k, Point tip, Point from) {
      if (k == EndKind::None) return;
      Mark m = k == EndKind::Arrow ? Mark::Arrow : k == EndKind::Circle ? Mark::Circle : Mark::Cross;
      draw_mark(svg, m, tip, from, stroke, th.background, e.line == LineKind::Thick ? 12 : 9);
    };
    mark(e.end, curve.back(), before_end(curve));
    mark(e.start, curve.front(), after_start(curve));
    if (!e.label.empty()) {
      Point p = lo.labels[i];
      TextSize ts = edge_text[i];
      svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.85\"/>\n",
                          num(p.x - ts.width / 2 - 3), num(p.y - ts.height / 2 - 1), num(ts.width + 6), num(ts.height + 2),
                          escape(th.background)));
      c.label_at(p.x, p.y, e.label, prop(st, "color", th.text));
    }
    c.skeleton.edges.push_back({e.from, e.to, plain_text(e.label), curve.front(), curve.back()});
  }
  for (std::size_t i = 0; i < f.nodes.size(); ++i) {
    const FlowNode& n = f.nodes[i];
    Point ctr = lo.centres[i];
    Box b{ctr.x - in.nodes[i].w / 2, ctr.y - in.nodes[i].h / 2, in.nodes[i].w, in.nodes[i].h};
    StyleProps st = node_style(f, n.classes, n.style);
    std::string fill = escape(prop(st, "fill", th.node_fill));
    std::string stroke = escape(prop(st, "stroke", th.node_border));
    StyleProps rest;
    for (const auto& kv : st)
      if (kv.first != "fill" && kv.first != "stroke") rest.push_back(kv);
    if (!n.link.empty()) svg.add(fmt::format("<a href=\"{}\">\n", escape(n.link)));
    svg.add(fmt::format("<g class=\"node\" data-id=\"{}\">\n", escape(n.id)));
    if (!n.tooltip.empty()) svg.add("<title>" + escape(n.tooltip) + "</title>\n");
    svg.add(shape_svg(n.shape, b, fill, stroke, style_attr(rest)));
    if (shape_shows_label(n.shape)) {
      Point at = label_offset(n.shape, b);
      c.label(ctr.x + at.x, ctr.y + at.y - text_sizes[i].height / 2, labels[i], prop(st, "color", th.text));
    }
    svg.add("</g>\n");
    if (!n.link.empty()) svg.add("</a>\n");
    c.skeleton.nodes.push_back({n.id, plain_text(n.label), b});
  }
  Drawing out;
  out.svg = std::move(svg.out);
  out.width = width;
  out.height = lo.height;
  out.skeleton = std::move(c.skeleton);
  return out;
}

}  // namespace orv_mermaid
