// State diagrams: rounded states with their descriptions, start and end dots, fork and join
// bars, choice diamonds, composite states as boxes (with their concurrent regions), notes
// beside their state.
#include <orv_mermaid/canvas.hpp>
#include <orv_mermaid/graph_layout.hpp>

#include <fmt/core.h>

#include <cctype>
#include <cstdlib>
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

// A style's font weight and style: bold when the weight is "bold" or 600 and up; an italic or
// oblique style as the text's attribute.
bool bold_style(const StyleProps& st) {
  std::string w = prop(st, "font-weight", "");
  return w == "bold" || w == "bolder" || (!w.empty() && std::isdigit(static_cast<unsigned char>(w[0])) && std::atoi(w.c_str()) >= 600);
}
std::string font_style_attr(const StyleProps& st) {
  std::string s = prop(st, "font-style", "");
  return s == "italic" || s == "oblique" ? " font-style=\"" + s + "\"" : std::string();
}

// One drawing of a state diagram: the layout's input made from the states, transitions and
// notes, laid out, then drawn from the back (composites) to the front (states).
class StateDrawing {
 public:
  StateDrawing(const StateDiagram& sd, Canvas& c) : sd_(sd), c_(c), th_(c.theme) {}

  orv::Result<Drawing> draw() {
    in_.direction = sd_.direction;
    in_.rank_sep = 40;
    make_clusters();
    make_nodes();
    make_transitions();
    make_notes();
    rank_regions();
    LayoutOutput lo = ORV_TRY(layout_graph(in_));
    draw_clusters(lo);
    draw_transitions(lo);
    draw_notes(lo);
    draw_states(lo);
    return c_.finish(lo.width, lo.height);
  }

 private:
  const StateDiagram& sd_;
  Canvas& c_;
  const Theme& th_;
  LayoutInput in_;
  std::map<int, int> cluster_of_;                      // composite state -> cluster
  std::map<std::pair<int, int>, int> region_cluster_;  // (composite, region) -> cluster
  std::map<int, int> region_count_;
  std::vector<int> node_of_;
  std::vector<TextSize> text_;
  std::size_t first_note_node_ = 0, first_note_edge_ = 0;

  const State& state(int k) const { return sd_.states[static_cast<std::size_t>(k)]; }

  // The direction a state is laid out in: its nearest composite's own, else the diagram's.
  bool across(const State& s) const {
    Direction d = sd_.direction;
    for (int p = s.parent; p >= 0; p = state(p).parent)
      if (state(p).direction) {
        d = *state(p).direction;
        break;
      }
    return d == Direction::LeftRight || d == Direction::RightLeft;
  }

  // The cluster a state inside a composite lies in: its region's, when there are several.
  int home_cluster(const State& s) {
    return region_count_[s.parent] > 1 ? region_cluster_.at({s.parent, s.region}) : cluster_of_.at(s.parent);
  }

  // Composite states become clusters; several regions inside one become clusters of their own.
  void make_clusters() {
    for (const State& s : sd_.states)
      if (s.parent >= 0) region_count_[s.parent] = std::max(region_count_[s.parent], s.region + 1);
    for (std::size_t i = 0; i < sd_.states.size(); ++i)
      if (sd_.states[i].composite) cluster_for(static_cast<int>(i));
  }

  int cluster_for(int k) {
    if (auto it = cluster_of_.find(k); it != cluster_of_.end()) return it->second;
    const State& s = state(k);
    int parent = -1;
    if (s.parent >= 0) {
      int pc = cluster_for(s.parent);
      parent = pc;
      if (region_count_[s.parent] > 1) parent = region_cluster_.at({s.parent, s.region});
    }
    TextSize ts = c_.size(s.label, 1.0, true);
    LayoutCluster lc{parent, ts.width + 10, ts.height + 4};
    lc.direction = s.direction;
    // Laid out apart, a composite state is one block to the states around it, so transitions
    // to and from it run between blocks rather than squeezing past its inside.
    lc.apart = true;
    in_.clusters.push_back(lc);
    int id = static_cast<int>(in_.clusters.size()) - 1;
    cluster_of_[k] = id;
    for (int r = 0; r < region_count_[k] && region_count_[k] > 1; ++r) {
      in_.clusters.push_back({id, 0, 0});
      region_cluster_[{k, r}] = static_cast<int>(in_.clusters.size()) - 1;
    }
    return id;
  }

  // Graphviz first orders what stands side by side by the order nodes are made in: the states
  // of each region are made together, in the regions' order, so the regions read as written.
  void make_nodes() {
    node_of_.assign(sd_.states.size(), -1);
    text_.resize(sd_.states.size());
    std::vector<std::size_t> making(sd_.states.size());
    for (std::size_t i = 0; i < making.size(); ++i) making[i] = i;
    auto place = [&](std::size_t i) {
      const State& s = sd_.states[i];
      if (s.parent < 0 || region_count_[s.parent] < 2) return 0;
      return s.region;
    };
    std::stable_sort(making.begin(), making.end(), [&](std::size_t a, std::size_t b) { return place(a) < place(b); });
    for (std::size_t i : making) {
      node_of_[i] = static_cast<int>(in_.nodes.size());
      in_.nodes.push_back(state_node(i));
    }
  }

  LayoutNode state_node(std::size_t i) {
    const State& s = sd_.states[i];
    LayoutNode ln;
    int home = -1;
    if (s.parent >= 0) home = home_cluster(s);
    ln.cluster = home;
    if (s.composite) {
      // A composite state is its cluster; a hidden point inside anchors its transitions.
      ln.w = ln.h = 1;
      ln.cluster = cluster_of_.at(static_cast<int>(i));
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
      bool bold = bold_style(state_style(sd_, s));
      TextSize ts = c_.size(s.label, 1.0, bold);
      for (const std::string& t : s.descriptions) {
        TextSize ds = c_.size(t, 1.0, bold);
        ts.width = std::max(ts.width, ds.width);
        ts.height += ds.height;
      }
      if (!s.descriptions.empty()) ts.height += 8;
      text_[i] = ts;
      ln.w = std::max(50.0, ts.width + 28);
      ln.h = ts.height + 16;
    }
    return ln;
  }

  // Whether state `inner` lies inside composite `outer`.
  bool within(int inner, int outer) const {
    for (int p = state(inner).parent; p >= 0; p = state(p).parent)
      if (p == outer) return true;
    return false;
  }

  void make_transitions() {
    for (const Transition& t : sd_.transitions) {
      LayoutEdge e;
      e.from = node_of_[static_cast<std::size_t>(t.from)];
      e.to = node_of_[static_cast<std::size_t>(t.to)];
      if (state(t.from).composite) e.tail_cluster = cluster_of_.at(t.from);
      if (state(t.to).composite) e.head_cluster = cluster_of_.at(t.to);
      // A transition from a composite state into its own inside cannot be clipped at its border.
      if (e.tail_cluster >= 0 && within(t.to, t.from)) e.tail_cluster = -1;
      if (e.head_cluster >= 0 && within(t.from, t.to)) e.head_cluster = -1;
      if (!t.label.empty()) {
        TextSize ts = c_.size(t.label);
        e.label_w = ts.width + 8;
        e.label_h = ts.height + 4;
      }
      in_.edges.push_back(e);
    }
  }

  // A note is a node of its own on its state's rank, tied to it by an edge.
  void make_notes() {
    first_note_node_ = in_.nodes.size();
    first_note_edge_ = in_.edges.size();
    for (const StateNote& n : sd_.notes) {
      TextSize ts = c_.size(n.text);
      LayoutNode ln;
      ln.w = ts.width + 20;
      ln.h = ts.height + 14;
      const State& s = state(n.state);
      if (s.parent >= 0) ln.cluster = home_cluster(s);
      int note = static_cast<int>(in_.nodes.size());
      in_.nodes.push_back(ln);
      int target = node_of_[static_cast<std::size_t>(n.state)];
      LayoutEdge e;
      e.from = n.left ? note : target;
      e.to = n.left ? target : note;
      in_.edges.push_back(e);
      in_.same_rank.emplace_back(note, target);
    }
  }

  // Concurrent regions stand side by side: the first state of each that no transition in its
  // region leads to (its start, as a rule) shares one rank with the others. Their order is
  // the order their states were made in (above).
  void rank_regions() {
    for (auto& [k, count] : region_count_) {
      if (count < 2) continue;
      std::vector<char> entered(sd_.states.size(), 0);
      for (const Transition& t : sd_.transitions) {
        const State& a = state(t.from);
        const State& b = state(t.to);
        if (t.from != t.to && a.parent == k && b.parent == k && a.region == b.region) entered[static_cast<std::size_t>(t.to)] = 1;
      }
      std::vector<int> top(static_cast<std::size_t>(count), -1), any(static_cast<std::size_t>(count), -1);
      for (std::size_t i = 0; i < sd_.states.size(); ++i) {
        if (sd_.states[i].parent != k) continue;
        std::size_t r = static_cast<std::size_t>(sd_.states[i].region);
        if (any[r] < 0) any[r] = node_of_[i];
        if (top[r] < 0 && !entered[i]) top[r] = node_of_[i];
      }
      int last = -1;
      for (std::size_t r = 0; r < top.size(); ++r) {
        int n = top[r] >= 0 ? top[r] : any[r];
        if (n < 0) continue;
        if (last >= 0) in_.same_rank.emplace_back(last, n);
        last = n;
      }
    }
  }

  // Composite states: their boxes, titles and the dividers between their regions.
  void draw_clusters(const LayoutOutput& lo) {
    Svg& svg = c_.svg;
    for (auto& [k, cl] : cluster_of_) {
      const State& s = state(k);
      const Box& b = lo.clusters[static_cast<std::size_t>(cl)];
      StyleProps st = state_style(sd_, s);
      TextSize ts = c_.size(s.label, 1.0, true);
      svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"8\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x),
                          num(b.y), num(b.w), num(b.h), escape(prop(st, "fill", th_.cluster_fill)), escape(prop(st, "stroke", th_.node_border))));
      svg.add(fmt::format("<path d=\"M{},{} H{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(b.y + ts.height + 8), num(b.x + b.w),
                          escape(prop(st, "stroke", th_.node_border))));
      c_.label(b.cx(), b.y + 4, s.label, prop(st, "color", th_.text), 1.0, true, "middle", font_style_attr(st));
      c_.skeleton.clusters.push_back({s.id, s.label, b});
      if (region_count_[k] > 1)
        for (int r = 1; r < region_count_[k]; ++r) draw_region_divider(lo, k, r, b, ts);
    }
  }

  // Regions stack one way or the other as the layout chose; the divider runs between them.
  void draw_region_divider(const LayoutOutput& lo, int k, int r, const Box& b, TextSize ts) {
    Svg& svg = c_.svg;
    const Box& a = lo.clusters[static_cast<std::size_t>(region_cluster_.at({k, r - 1}))];
    const Box& rb = lo.clusters[static_cast<std::size_t>(region_cluster_.at({k, r}))];
    bool stacked = rb.y >= a.y + a.h - 1 || a.y >= rb.y + rb.h - 1;
    if (stacked) {
      double y = rb.y > a.y ? (a.y + a.h + rb.y) / 2 : (rb.y + rb.h + a.y) / 2;
      svg.add(fmt::format("<path d=\"M{},{} H{}\" stroke=\"{}\" stroke-dasharray=\"5 4\"/>\n", num(b.x), num(y), num(b.x + b.w),
                          escape(th_.node_border)));
    } else {
      double x = rb.x > a.x ? (a.x + a.w + rb.x) / 2 : (rb.x + rb.w + a.x) / 2;
      svg.add(fmt::format("<path d=\"M{},{} V{}\" stroke=\"{}\" stroke-dasharray=\"5 4\"/>\n", num(x), num(b.y + ts.height + 8),
                          num(b.y + b.h), escape(th_.node_border)));
    }
  }

  void draw_transitions(const LayoutOutput& lo) {
    Svg& svg = c_.svg;
    for (std::size_t i = 0; i < sd_.transitions.size(); ++i) {
      const Transition& t = sd_.transitions[i];
      const std::vector<Point>& curve = lo.curves[i];
      if (curve.size() < 2) continue;
      svg.add(fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"/>\n", curve_path(curve), escape(th_.line)));
      draw_mark(svg, Mark::Arrow, curve.back(), before_end(curve), th_.line, th_.line, 9);
      if (!t.label.empty()) {
        TextSize ts = c_.size(t.label);
        Point p = lo.labels[i];
        svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.85\"/>\n", num(p.x - ts.width / 2 - 3),
                            num(p.y - ts.height / 2 - 1), num(ts.width + 6), num(ts.height + 2), escape(th_.background)));
        c_.label_at(p.x, p.y, t.label);
      }
      c_.skeleton.edges.push_back({state(t.from).id, state(t.to).id, t.label, curve.front(), curve.back()});
    }
  }

  // The box the layout gave node n.
  Box node_box(const LayoutOutput& lo, std::size_t n) const {
    Point ctr = lo.centres[n];
    return Box{ctr.x - in_.nodes[n].w / 2, ctr.y - in_.nodes[n].h / 2, in_.nodes[n].w, in_.nodes[n].h};
  }

  void draw_notes(const LayoutOutput& lo) {
    Svg& svg = c_.svg;
    for (std::size_t i = 0; i < sd_.notes.size(); ++i) {
      const std::vector<Point>& curve = lo.curves[first_note_edge_ + i];
      if (curve.size() >= 2)
        svg.add(fmt::format("<path d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1\" stroke-dasharray=\"3 3\"/>\n", curve_path(curve),
                            escape(th_.note_border)));
      Box b = node_box(lo, first_note_node_ + i);
      svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(b.y),
                          num(b.w), num(b.h), escape(th_.note_fill), escape(th_.note_border)));
      c_.label(b.cx(), b.y + 7, sd_.notes[i].text);
      c_.skeleton.nodes.push_back({"note " + std::to_string(i), sd_.notes[i].text, b});
    }
  }

  void draw_states(const LayoutOutput& lo) {
    for (std::size_t i = 0; i < sd_.states.size(); ++i) {
      const State& s = sd_.states[i];
      if (s.composite) continue;
      std::size_t n = static_cast<std::size_t>(node_of_[i]);
      Box b = node_box(lo, n);
      c_.svg.add(fmt::format("<g class=\"node\" data-id=\"{}\">\n", escape(s.id)));
      draw_state_shape(s, i, lo.centres[n], b);
      c_.svg.add("</g>\n");
      c_.skeleton.nodes.push_back({s.id, s.label, b});
    }
  }

  void draw_state_shape(const State& s, std::size_t i, Point ctr, const Box& b) {
    Svg& svg = c_.svg;
    StyleProps st = state_style(sd_, s);
    std::string fill = escape(prop(st, "fill", th_.node_fill)), stroke = escape(prop(st, "stroke", th_.node_border));
    std::string colour = prop(st, "color", th_.text);
    bool bold = bold_style(st);
    std::string font = font_style_attr(st);
    switch (s.kind) {
      case StateKind::Start:
        svg.add(fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"7\" fill=\"{}\"/>\n", num(ctr.x), num(ctr.y), escape(th_.line)));
        break;
      case StateKind::End:
        svg.add(fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"8\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1.5\"/>\n"
                            "<circle cx=\"{}\" cy=\"{}\" r=\"4.5\" fill=\"{}\"/>\n",
                            num(ctr.x), num(ctr.y), escape(th_.background), escape(th_.line), num(ctr.x), num(ctr.y), escape(th_.line)));
        break;
      case StateKind::Fork:
      case StateKind::Join:
        svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"2\" fill=\"{}\"/>\n", num(b.x), num(b.y), num(b.w), num(b.h),
                            escape(th_.line)));
        break;
      case StateKind::Choice:
        svg.add(fmt::format("<polygon points=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n",
                            points({{ctr.x, b.y}, {b.x + b.w, ctr.y}, {ctr.x, b.y + b.h}, {b.x, ctr.y}}), fill, stroke));
        break;
      case StateKind::Normal: {
        svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"8\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x),
                            num(b.y), num(b.w), num(b.h), fill, stroke));
        double y = ctr.y - text_[i].height / 2;
        c_.label(ctr.x, y, s.label, colour, 1.0, bold, "middle", font);
        if (!s.descriptions.empty()) {
          y += c_.size(s.label, 1.0, bold).height + 4;
          svg.add(fmt::format("<path d=\"M{},{} H{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(y), num(b.x + b.w), stroke));
          y += 4;
          for (const std::string& t : s.descriptions) {
            c_.label(ctr.x, y, t, colour, 1.0, bold, "middle", font);
            y += c_.size(t, 1.0, bold).height;
          }
        }
        break;
      }
    }
  }
};

}  // namespace

orv::Result<Drawing> draw_state(const Diagram& d, Canvas& c) {
  return StateDrawing(std::get<StateDiagram>(d.body), c).draw();
}

}  // namespace orv_mermaid
