#include <orv_mermaid/dot_layout.hpp>

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace orv_mermaid {
namespace {

void set(void* obj, const char* name, const std::string& value) {
  agsafeset(obj, const_cast<char*>(name), const_cast<char*>(value.c_str()), const_cast<char*>(""));
}

std::string inches(double points) { return fmt::format("{:.4f}", points / 72.0); }

// A label of exactly this size in points: an empty fixed-size HTML table.
char* sized_label(Agraph_t* g, double w, double h) {
  std::string html = fmt::format(
      "<TABLE BORDER=\"0\" CELLBORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"0\" FIXEDSIZE=\"TRUE\" WIDTH=\"{}\" HEIGHT=\"{}\"><TR><TD></TD></TR></TABLE>",
      std::max(1, static_cast<int>(std::ceil(w))), std::max(1, static_cast<int>(std::ceil(h))));
  return agstrdup_html(g, const_cast<char*>(html.c_str()));
}

void set_label(Agraph_t* g, void* obj, const char* attr, double w, double h) {
  char* s = sized_label(g, w, h);
  agsafeset(obj, const_cast<char*>(attr), s, const_cast<char*>(""));
  agstrfree(g, s);
}

}  // namespace

orv::Result<LayoutOutput> dot_layout(const LayoutInput& in) {
  agseterr(AGMAX);  // errors are read back, not printed
  GVC_t* gvc = gvContext();
  if (!gvc) return orv::fail(orv::ErrorKind::Other, "the graph layout did not start");
  Agraph_t* g = agopen(const_cast<char*>("g"), Agdirected, nullptr);
  const char* rankdir = in.direction == Direction::LeftRight ? "LR" : in.direction == Direction::RightLeft ? "RL"
                        : in.direction == Direction::BottomUp ? "BT" : "TB";
  set(g, "rankdir", rankdir);
  // Along a rank of a left-right graph Graphviz puts the first node at the bottom; the layout is
  // turned upside down so that, as written, it comes first at the top. Shapes and titles are
  // given turned as well.
  bool mirrored = in.direction == Direction::LeftRight || in.direction == Direction::RightLeft;
  set(g, "nodesep", inches(in.node_sep));
  set(g, "ranksep", inches(in.rank_sep));
  set(g, "compound", "true");
  set(g, "newrank", "true");
  set(g, "ordering", "out");
  set(g, "margin", "0");
  set(g, "pad", "0");
  std::vector<Agraph_t*> clusters;
  for (std::size_t i = 0; i < in.clusters.size(); ++i) {
    const LayoutCluster& c = in.clusters[i];
    Agraph_t* parent = c.parent >= 0 && static_cast<std::size_t>(c.parent) < i ? clusters[static_cast<std::size_t>(c.parent)] : g;
    std::string name = "cluster_" + std::to_string(i);
    Agraph_t* sg = agsubg(parent, const_cast<char*>(name.c_str()), 1);
    set(sg, "margin", "12");
    if (c.label_w > 0) {
      set_label(g, sg, "label", c.label_w, c.label_h);
      set(sg, "labeljust", "c");
      // Graphviz turns "top" around with a bottom-up rank order; the title is drawn at the top.
      set(sg, "labelloc", in.direction == Direction::BottomUp || mirrored ? "b" : "t");
    }
    clusters.push_back(sg);
  }
  // Graphviz sets what a cluster holds side by side in the reverse of the order it was made in:
  // each cluster's nodes are made last first (in the places its nodes take in the making order),
  // so that they stand as written.
  std::vector<std::size_t> making(in.nodes.size());
  {
    std::map<int, std::vector<std::size_t>> held;
    for (std::size_t i = 0; i < in.nodes.size(); ++i) held[in.nodes[i].cluster].push_back(i);
    for (std::size_t i = 0; i < in.nodes.size(); ++i) making[i] = i;
    for (auto& [c, v] : held) {
      if (c < 0) continue;
      for (std::size_t k = 0; k < v.size(); ++k) making[v[k]] = v[v.size() - 1 - k];
    }
  }
  std::vector<Agnode_t*> nodes(in.nodes.size(), nullptr);
  for (std::size_t i : making) {
    const LayoutNode& n = in.nodes[i];
    std::string name = "n" + std::to_string(i);
    Agraph_t* home = n.cluster >= 0 && static_cast<std::size_t>(n.cluster) < clusters.size() ? clusters[static_cast<std::size_t>(n.cluster)] : g;
    Agnode_t* gn = agnode(home, const_cast<char*>(name.c_str()), 1);
    if (home != g) agsubnode(g, gn, 1);
    set(gn, "shape", !mirrored ? n.shape : n.shape == "triangle" ? "invtriangle" : n.shape == "invtriangle" ? "triangle" : n.shape);
    set(gn, "fixedsize", "true");
    set(gn, "width", inches(std::max(1.0, n.w)));
    set(gn, "height", inches(std::max(1.0, n.h)));
    set(gn, "label", "");
    set(gn, "margin", "0");
    nodes[i] = gn;
  }
  // Graphviz routes a pair of opposite edges inside clusters in an order that depends on memory
  // addresses; such an edge is laid out turned around (and its curve turned back afterwards), so
  // the same input always gives the same drawing.
  std::vector<char> turned(in.edges.size(), 0);
  {
    std::set<std::pair<int, int>> seen;
    for (std::size_t i = 0; i < in.edges.size(); ++i) {
      const LayoutEdge& e = in.edges[i];
      if (e.from != e.to && seen.count({e.to, e.from}) && !seen.count({e.from, e.to})) turned[i] = 1;
      seen.insert(turned[i] ? std::make_pair(e.to, e.from) : std::make_pair(e.from, e.to));
    }
  }
  std::vector<Agedge_t*> edges;
  for (std::size_t i = 0; i < in.edges.size(); ++i) {
    LayoutEdge e = in.edges[i];
    if (turned[i]) {
      std::swap(e.from, e.to);
      std::swap(e.head_cluster, e.tail_cluster);
      std::swap(e.head_label_w, e.tail_label_w);
      std::swap(e.head_label_h, e.tail_label_h);
    }
    if (e.from < 0 || e.to < 0 || static_cast<std::size_t>(e.from) >= nodes.size() || static_cast<std::size_t>(e.to) >= nodes.size()) {
      edges.push_back(nullptr);
      continue;
    }
    std::string name = "e" + std::to_string(i);
    Agedge_t* ge = agedge(g, nodes[static_cast<std::size_t>(e.from)], nodes[static_cast<std::size_t>(e.to)], const_cast<char*>(name.c_str()), 1);
    set(ge, "dir", "none");
    if (e.invisible) set(ge, "style", "invis");
    set(ge, "minlen", std::to_string(std::max(1, e.minlen)));
    if (e.label_w > 0) set_label(g, ge, "label", e.label_w, e.label_h);
    if (e.head_label_w > 0) set_label(g, ge, "headlabel", e.head_label_w, e.head_label_h);
    if (e.tail_label_w > 0) set_label(g, ge, "taillabel", e.tail_label_w, e.tail_label_h);
    if (e.head_cluster >= 0) set(ge, "lhead", "cluster_" + std::to_string(e.head_cluster));
    if (e.tail_cluster >= 0) set(ge, "ltail", "cluster_" + std::to_string(e.tail_cluster));
    edges.push_back(ge);
  }
  for (std::size_t i = 0; i < in.same_rank.size(); ++i) {
    auto [a, b] = in.same_rank[i];
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= nodes.size() || static_cast<std::size_t>(b) >= nodes.size()) continue;
    std::string name = "rank_" + std::to_string(i);
    Agraph_t* sg = agsubg(g, const_cast<char*>(name.c_str()), 1);
    set(sg, "rank", "same");
    agsubnode(sg, nodes[static_cast<std::size_t>(a)], 1);
    agsubnode(sg, nodes[static_cast<std::size_t>(b)], 1);
  }
  if (gvLayout(gvc, g, "dot") != 0) {
    char* msg = aglasterr();
    std::string text = msg ? msg : "";
    agclose(g);
    gvFreeContext(gvc);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return orv::fail(orv::ErrorKind::Other, "the graph layout failed{}{}", text.empty() ? "" : ": ", text);
  }
  LayoutOutput out;
  boxf bb = GD_bb(g);
  double top = bb.UR.y;
  auto pt = [&](pointf p) { return Point{p.x - bb.LL.x, mirrored ? p.y - bb.LL.y : top - p.y}; };
  out.width = bb.UR.x - bb.LL.x;
  out.height = bb.UR.y - bb.LL.y;
  for (Agnode_t* n : nodes) out.centres.push_back(pt(ND_coord(n)));
  for (Agedge_t* e : edges) {
    std::vector<Point> curve;
    Point lp{-1, -1}, hp{-1, -1}, tp{-1, -1};
    if (e && ED_spl(e) && ED_spl(e)->size > 0) {
      bezier& bz = ED_spl(e)->list[0];
      for (int k = 0; k < bz.size; ++k) curve.push_back(pt(bz.list[k]));
      // A curve in several pieces (through cluster borders) is joined into one.
      for (int s = 1; s < ED_spl(e)->size; ++s) {
        bezier& more = ED_spl(e)->list[s];
        for (int k = 0; k < more.size; ++k) {
          if (k == 0) {
            Point p = pt(more.list[0]);
            curve.push_back(curve.back());
            curve.push_back(p);
            curve.push_back(p);
          } else {
            curve.push_back(pt(more.list[k]));
          }
        }
      }
    }
    if (e && ED_label(e)) lp = pt(ED_label(e)->pos);
    if (e && ED_head_label(e)) hp = pt(ED_head_label(e)->pos);
    if (e && ED_tail_label(e)) tp = pt(ED_tail_label(e)->pos);
    // Graphviz keeps the label where the whole edge would have run; an edge cut short at a
    // cluster's border carries it at the middle of what is drawn.
    const LayoutEdge& le = in.edges[out.curves.size()];
    if ((le.head_cluster >= 0 || le.tail_cluster >= 0) && le.label_w > 0 && curve.size() >= 4) {
      std::size_t pieces = (curve.size() - 1) / 3;
      std::size_t mid = pieces / 2 * 3;
      if (pieces % 2 == 1) {
        // The middle piece's point at t = 1/2.
        const Point& a = curve[mid];
        const Point& b = curve[mid + 1];
        const Point& c = curve[mid + 2];
        const Point& d = curve[mid + 3];
        lp = Point{(a.x + 3 * b.x + 3 * c.x + d.x) / 8, (a.y + 3 * b.y + 3 * c.y + d.y) / 8};
      } else {
        lp = curve[mid];
      }
    }
    if (turned[out.curves.size()]) {
      std::reverse(curve.begin(), curve.end());
      std::swap(hp, tp);
    }
    out.curves.push_back(std::move(curve));
    out.labels.push_back(lp);
    out.head_labels.push_back(hp);
    out.tail_labels.push_back(tp);
  }
  for (Agraph_t* c : clusters) {
    boxf b = GD_bb(c);
    out.clusters.push_back(Box{b.LL.x - bb.LL.x, mirrored ? b.LL.y - bb.LL.y : top - b.UR.y, b.UR.x - b.LL.x, b.UR.y - b.LL.y});
  }
  gvFreeLayout(gvc, g);
  agclose(g);
  gvFreeContext(gvc);
  return out;
}

}  // namespace orv_mermaid
