// State diagrams: rounded states with their descriptions, start and end dots, fork and join
// bars, choice diamonds, composite states as boxes (with their concurrent regions), notes
// beside their state.
#include <orv_mermaid/canvas.hpp>
#include <orv_mermaid/graph_layout.hpp>

#include <fmt/format.h>

#include <map>

namespace orv_mermaid {
namespace {

StyleProps state_style(const StateDiagram& sd, const State& s) {
  StyleProps out;
  auto add = [&](const StyleProps& p) {
    for (const auto& kv : p) {
      std::erase_if(out, [&](const auto& o) { return o.first == kv.first; });
      out.push_back(kv);
    }
  };
  if (auto it = sd.class_defs.find("default"); it != sd.class_defs.end()) add(it->second);
  for (const std::string& c : s.classes)
    if (auto it = sd.class_defs.find(c); it != sd.class_defs.end()) add(it->second);
  add(s.style);
  return out;
}

}  // namespace

orv::Result<Drawing> draw_state(const Diagram& d, Canvas& c) {
  const StateDiagram& sd = std::get<StateDiagram>(d.body);
  const Theme& th = c.theme;
  // The direction a state is laid out in: its nearest composite's own, else the diagram's.
  auto across = [&](const State& s) {
    Direction d = sd.direction;
    for (int p = s.parent; p >= 0; p = sd.states[static_cast<std::size_t>(p)].parent)
      if (sd.states[static_cast<std::size_t>(p)].direction) {
        d = *sd.states[static_cast<std::size_t>(p)].direction;
        break;
      }
    return d == Direction::LeftRight || d == Direction::RightLeft;
  };
  // Whether the inside of composite state `k` is laid out across (left-right or right-left).
  auto inside_across = [&](int k) {
    for (int p = k; p >= 0; p = sd.states[static_cast<std::size_t>(p)].parent)
      if (sd.states[static_cast<std::size_t>(p)].direction) {
        Direction w = *sd.states[static_cast<std::size_t>(p)].direction;
        return w == Direction::LeftRight || w == Direction::RightLeft;
      }
    return sd.direction == Direction::LeftRight || sd.direction == Direction::RightLeft;
  };
  LayoutInput in;
  in.direction = sd.direction;
  in.rank_sep = 40;
  // Composite states become clusters; several regions inside one become clusters of their own.
  std::map<int, int> cluster_of;             // composite state -> cluster
  std::map<std::pair<int, int>, int> region_cluster;  // (composite, region) -> cluster
  std::map<int, int> region_count;
  for (const State& s : sd.states)
    if (s.parent >= 0) region_count[s.parent] = std::max(region_count[s.parent], s.region + 1);
  std::function<int(int)> cluster_for = [&](int k) -> int {
    if (auto it = cluster_of.find(k); it != cluster_of.end()) return it->second;
    const State& s = sd.states[static_cast<std::size_t>(k)];
    int parent = -1;
    if (s.parent >= 0) {
      int pc = cluster_for(s.parent);
      parent = pc;
      if (region_count[s.parent] > 1) parent = region_cluster.at({s.parent, s.region});
    }
    TextSize ts = c.size(s.label, 1.0, true);
    LayoutCluster lc{parent, ts.width + 10, ts.height + 4};
    lc.direction = s.direction;
    // Laid out apart, a composite state is one block to the states around it, so transitions
    // to and from it run between blocks rather than squeezing past its inside.
    lc.apart = true;
    in.clusters.push_back(lc);
    int id = static_cast<int>(in.clusters.size()) - 1;
    cluster_of[k] = id;
    for (int r = 0; r < region_count[k] && region_count[k] > 1; ++r) {
      in.clusters.push_back({id, 0, 0});
      region_cluster[{k, r}] = static_cast<int>(in.clusters.size()) - 1;
    }
    return id;
  };
  for (std::size_t i = 0; i < sd.states.size(); ++i)
    if (sd.states[i].composite) cluster_for(static_cast<int>(i));
  std::vector<int> node_of(sd.states.size(), -1);
  std::vector<TextSize> text(sd.states.size());
  // Graphviz first orders what stands side by side by the order nodes are made in: the states
  // of regions laid out across are made last region first, so the regions read top down.
  std::vector<std::size_t> making(sd.states.size());
  for (std::size_t i = 0; i < making.size(); ++i) making[i] = i;
  auto place = [&](std::size_t i) {
    const State& s = sd.states[i];
    if (s.parent < 0 || region_count[s.parent] < 2) return 0;
    return inside_across(s.parent) ? region_count[s.parent] - 1 - s.region : s.region;
  };
  std::stable_sort(making.begin(), making.end(), [&](std::size_t a, std::size_t b) { return place(a) < place(b); });
  for (std::size_t i : making) {
    const State& s = sd.states[i];
    LayoutNode ln;
    int home = -1;
    if (s.parent >= 0) home = region_count[s.parent] > 1 ? region_cluster.at({s.parent, s.region}) : cluster_of.at(s.parent);
    ln.cluster = home;
    if (s.composite) {
      // A composite state is its cluster; a hidden point inside anchors its transitions.
      ln.w = ln.h = 1;
      ln.cluster = cluster_of.at(static_cast<int>(i));
      ln.shape = "point";
      ln.anchor = true;
    } else if (s.kind == StateKind::Start || s.kind == StateKind::End) {
      ln.w = ln.h = 16;
      ln.shape = "circle";
    } else if (s.kind == StateKind::Fork || s.kind == StateKind::Join) {
      ln.w = across(s) ? 8 : 70;
      ln.h = across(s) ? 70 : 8;
    } else if (s.kind == StateKind::Choice) {
      ln.w = ln.h = 28;
      ln.shape = "diamond";
    } else {
      TextSize ts = c.size(s.label);
      for (const std::string& t : s.descriptions) {
        TextSize ds = c.size(t);
        ts.width = std::max(ts.width, ds.width);
        ts.height += ds.height;
      }
      if (!s.descriptions.empty()) ts.height += 8;
      text[i] = ts;
      ln.w = std::max(50.0, ts.width + 28);
      ln.h = ts.height + 16;
    }
    node_of[i] = static_cast<int>(in.nodes.size());
    in.nodes.push_back(ln);
  }
  for (const Transition& t : sd.transitions) {
    LayoutEdge e;
    e.from = node_of[static_cast<std::size_t>(t.from)];
    e.to = node_of[static_cast<std::size_t>(t.to)];
    if (sd.states[static_cast<std::size_t>(t.from)].composite) e.tail_cluster = cluster_of.at(t.from);
    if (sd.states[static_cast<std::size_t>(t.to)].composite) e.head_cluster = cluster_of.at(t.to);
    // A transition from a composite state into its own inside cannot be clipped at its border.
    auto within = [&](int inner, int outer) {
      for (int p = sd.states[static_cast<std::size_t>(inner)].parent; p >= 0; p = sd.states[static_cast<std::size_t>(p)].parent)
        if (p == outer) return true;
      return false;
    };
    if (e.tail_cluster >= 0 && within(t.to, t.from)) e.tail_cluster = -1;
    if (e.head_cluster >= 0 && within(t.from, t.to)) e.head_cluster = -1;
    if (!t.label.empty()) {
      TextSize ts = c.size(t.label);
      e.label_w = ts.width + 8;
      e.label_h = ts.height + 4;
    }
    in.edges.push_back(e);
  }
  std::size_t first_note_node = in.nodes.size(), first_note_edge = in.edges.size();
  for (const StateNote& n : sd.notes) {
    TextSize ts = c.size(n.text);
    LayoutNode ln;
    ln.w = ts.width + 20;
    ln.h = ts.height + 14;
    const State& s = sd.states[static_cast<std::size_t>(n.state)];
    if (s.parent >= 0) ln.cluster = region_count[s.parent] > 1 ? region_cluster.at({s.parent, s.region}) : cluster_of.at(s.parent);
    int note = static_cast<int>(in.nodes.size());
    in.nodes.push_back(ln);
    int target = node_of[static_cast<std::size_t>(n.state)];
    LayoutEdge e;
    e.from = n.left ? note : target;
    e.to = n.left ? target : note;
    in.edges.push_back(e);
    in.same_rank.emplace_back(note, target);
  }
  // Concurrent regions stand side by side: the first state of each that no transition in its
  // region leads to (its start, as a rule) shares one rank with the others. Their order is
  // the order their states were made in (above).
  for (auto& [k, count] : region_count) {
    if (count < 2) continue;
    std::vector<char> entered(sd.states.size(), 0);
    for (const Transition& t : sd.transitions) {
      const State& a = sd.states[static_cast<std::size_t>(t.from)];
      const State& b = sd.states[static_cast<std::size_t>(t.to)];
      if (t.from != t.to && a.parent == k && b.parent == k && a.region == b.region) entered[static_cast<std::size_t>(t.to)] = 1;
    }
    std::vector<int> top(static_cast<std::size_t>(count), -1), any(static_cast<std::size_t>(count), -1);
    for (std::size_t i = 0; i < sd.states.size(); ++i) {
      if (sd.states[i].parent != k) continue;
      std::size_t r = static_cast<std::size_t>(sd.states[i].region);
      if (any[r] < 0) any[r] = node_of[i];
      if (top[r] < 0 && !entered[i]) top[r] = node_of[i];
    }
    int last = -1;
    for (std::size_t r = 0; r < top.size(); ++r) {
      int n = top[r] >= 0 ? top[r] : any[r];
      if (n < 0) continue;
      if (last >= 0) in.same_rank.emplace_back(last, n);
      last = n;
    }
  }
  LayoutOutput lo = ORV_TRY(layout_graph(in));
  Svg& svg = c.svg;
  for (auto& [k, cl] : cluster_of) {
    const State& s = sd.states[static_cast<std::size_t>(k)];
    const Box& b = lo.clusters[static_cast<std::size_t>(cl)];
    StyleProps st = state_style(sd, s);
    TextSize ts = c.size(s.label, 1.0, true);
    svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"8\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x),
                        num(b.y), num(b.w), num(b.h), escape(prop(st, "fill", th.cluster_fill)), escape(prop(st, "stroke", th.node_border))));
    svg.add(fmt::format("<path d=\"M{},{} H{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(b.y + ts.height + 8), num(b.x + b.w),
                        escape(prop(st, "stroke", th.node_border))));
    c.label(b.cx(), b.y + 4, s.label, prop(st, "color", th.text), 1.0, true);
    c.skeleton.clusters.push_back({s.id, s.label, b});
    if (region_count[k] > 1)
      for (int r = 1; r < region_count[k]; ++r) {
        const Box& a = lo.clusters[static_cast<std::size_t>(region_cluster.at({k, r - 1}))];
        const Box& rb = lo.clusters[static_cast<std::size_t>(region_cluster.at({k, r}))];
        // Regions stack one way or the other as the layout chose; the divider runs between them.
        bool stacked = rb.y >= a.y + a.h - 1 || a.y >= rb.y + rb.h - 1;
        if (stacked) {
          double y = rb.y > a.y ? (a.y + a.h + rb.y) / 2 : (rb.y + rb.h + a.y) / 2;
          svg.add(fmt::format("<path d=\"M{},{} H{}\" stroke=\"{}\" stroke-dasharray=\"5 4\"/>\n", num(b.x), num(y), num(b.x + b.w),
                              escape(th.node_border)));
        } else {
          double x = rb.x > a.x ? (a.x + a.w + rb.x) / 2 : (rb.x + rb.w + a.x) / 2;
          svg.add(fmt::format("<path d=\"M{},{} V{}\" stroke=\"{}\" stroke-dasharray=\"5 4\"/>\n", num(x), num(b.y + ts.height + 8),
                              num(b.y + b.h), escape(th.node_border)));
        }
      }
  }
  for (std::size_t i = 0; i < sd.transitions.size(); ++i) {
    const Transition& t = sd.transitions[i];
    const std::vector<Point>& curve = lo.curves[i];
    if (curve.size() < 2) continue;
    svg.add(fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"/>\n", curve_path(curve), escape(th.line)));
    draw_mark(svg, Mark::Arrow, curve.back(), before_end(curve), th.line, th.line, 9);
    if (!t.label.empty()) {
      TextSize ts = c.size(t.label);
      Point p = lo.labels[i];
      svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.85\"/>\n", num(p.x - ts.width / 2 - 3),
                          num(p.y - ts.height / 2 - 1), num(ts.width + 6), num(ts.height + 2), escape(th.background)));
      c.label_at(p.x, p.y, t.label);
    }
    c.skeleton.edges.push_back({sd.states[static_cast<std::size_t>(t.from)].id, sd.states[static_cast<std::size_t>(t.to)].id, t.label,
                                curve.front(), curve.back()});
  }
  for (std::size_t i = 0; i < sd.notes.size(); ++i) {
    const std::vector<Point>& curve = lo.curves[first_note_edge + i];
    if (curve.size() >= 2)
      svg.add(fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1\" stroke-dasharray=\"3 3\"/>\n", curve_path(curve),
                          escape(th.note_border)));
    std::size_t n = first_note_node + i;
    Point ctr = lo.centres[n];
    Box b{ctr.x - in.nodes[n].w / 2, ctr.y - in.nodes[n].h / 2, in.nodes[n].w, in.nodes[n].h};
    svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(b.y),
                        num(b.w), num(b.h), escape(th.note_fill), escape(th.note_border)));
    c.label(b.cx(), b.y + 7, sd.notes[i].text);
    c.skeleton.nodes.push_back({"note " + std::to_string(i), sd.notes[i].text, b});
  }
  for (std::size_t i = 0; i < sd.states.size(); ++i) {
    const State& s = sd.states[i];
    if (s.composite) continue;
    std::size_t n = static_cast<std::size_t>(node_of[i]);
    Point ctr = lo.centres[n];
    Box b{ctr.x - in.nodes[n].w / 2, ctr.y - in.nodes[n].h / 2, in.nodes[n].w, in.nodes[n].h};
    StyleProps st = state_style(sd, s);
    std::string fill = escape(prop(st, "fill", th.node_fill)), stroke = escape(prop(st, "stroke", th.node_border));
    std::string colour = prop(st, "color", th.text);
    svg.add(fmt::format("<g class=\"node\" data-id=\"{}\">\n", escape(s.id)));
    switch (s.kind) {
      case StateKind::Start:
        svg.add(fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"7\" fill=\"{}\"/>\n", num(ctr.x), num(ctr.y), escape(th.line)));
        break;
      case StateKind::End:
        svg.add(fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"8\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1.5\"/>\n"
                            "<circle cx=\"{}\" cy=\"{}\" r=\"4.5\" fill=\"{}\"/>\n",
                            num(ctr.x), num(ctr.y), escape(th.background), escape(th.line), num(ctr.x), num(ctr.y), escape(th.line)));
        break;
      case StateKind::Fork:
      case StateKind::Join:
        svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"2\" fill=\"{}\"/>\n", num(b.x), num(b.y), num(b.w), num(b.h),
                            escape(th.line)));
        break;
      case StateKind::Choice:
        svg.add(fmt::format("<polygon points=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n",
                            points({{ctr.x, b.y}, {b.x + b.w, ctr.y}, {ctr.x, b.y + b.h}, {b.x, ctr.y}}), fill, stroke));
        break;
      case StateKind::Normal: {
        svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"8\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x),
                            num(b.y), num(b.w), num(b.h), fill, stroke));
        double y = ctr.y - text[i].height / 2;
        c.label(ctr.x, y, s.label, colour);
        if (!s.descriptions.empty()) {
          y += c.size(s.label).height + 4;
          svg.add(fmt::format("<path d=\"M{},{} H{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(y), num(b.x + b.w), stroke));
          y += 4;
          for (const std::string& t : s.descriptions) {
            c.label(ctr.x, y, t, colour);
            y += c.size(t).height;
          }
        }
        break;
      }
    }
    svg.add("</g>\n");
    c.skeleton.nodes.push_back({s.id, s.label, b});
  }
  Drawing out;
  out.svg = std::move(svg.out);
  out.width = lo.width;
  out.height = lo.height;
  out.skeleton = std::move(c.skeleton);
  return out;
}

}  // namespace orv_mermaid
