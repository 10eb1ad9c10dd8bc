#include <orv_mermaid/dot_layout.hpp>

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <fmt/core.h>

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

// One Graphviz graph made from the layout's input: its clusters, nodes, edges and same-rank
// sets; laid out by "dot"; then read back as points from the top left.
class DotGraph {
 public:
  DotGraph(const LayoutInput& in, GVC_t* gvc)
      : in_(in), gvc_(gvc), g_(agopen(const_cast<char*>("g"), Agdirected, nullptr)),
        // Along a rank of a left-right graph Graphviz puts the first node at the bottom; the
        // layout is turned upside down so that, as written, it comes first at the top. Shapes and
        // titles are given turned as well.
        mirrored_(in.direction == Direction::LeftRight || in.direction == Direction::RightLeft) {}
  ~DotGraph() {
    if (laid_out_) gvFreeLayout(gvc_, g_);
    agclose(g_);
  }
  DotGraph(const DotGraph&) = delete;
  DotGraph& operator=(const DotGraph&) = delete;

  orv::Result<LayoutOutput> run() {
    set_graph_attributes();
    make_clusters();
    make_nodes();
    turn_opposite_edges();
    make_edges();
    make_same_ranks();
    if (gvLayout(gvc_, g_, "dot") != 0) {
      char* msg = aglasterr();
      std::string text = msg ? msg : "";
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      return orv::fail(orv::ErrorKind::Other, "the graph layout failed{}{}", text.empty() ? "" : ": ", text);
    }
    laid_out_ = true;
    return read_output();
  }

 private:
  const LayoutInput& in_;
  GVC_t* gvc_;
  Agraph_t* g_;
  bool mirrored_;
  bool laid_out_ = false;
  std::vector<Agraph_t*> clusters_;
  std::vector<Agnode_t*> nodes_;
  std::vector<Agedge_t*> edges_;  // null for an edge with an end out of range
  std::vector<char> turned_;
  boxf bb_{};

  void set_graph_attributes() {
    const char* rankdir = in_.direction == Direction::LeftRight ? "LR" : in_.direction == Direction::RightLeft ? "RL"
                          : in_.direction == Direction::BottomUp ? "BT" : "TB";
    set(g_, "rankdir", rankdir);
    set(g_, "nodesep", inches(in_.node_sep));
    set(g_, "ranksep", inches(in_.rank_sep));
    set(g_, "compound", "true");
    set(g_, "newrank", "true");
    set(g_, "ordering", "out");
    set(g_, "margin", "0");
    set(g_, "pad", "0");
  }

  void make_clusters() {
    for (std::size_t i = 0; i < in_.clusters.size(); ++i) {
      const LayoutCluster& c = in_.clusters[i];
      Agraph_t* parent = c.parent >= 0 && static_cast<std::size_t>(c.parent) < i ? clusters_[static_cast<std::size_t>(c.parent)] : g_;
      std::string name = "cluster_" + std::to_string(i);
      Agraph_t* sg = agsubg(parent, const_cast<char*>(name.c_str()), 1);
      set(sg, "margin", "12");
      if (c.label_w > 0) {
        set_label(g_, sg, "label", c.label_w, c.label_h);
        set(sg, "labeljust", "c");
        // Graphviz turns "top" around with a bottom-up rank order; the title is drawn at the top.
        set(sg, "labelloc", in_.direction == Direction::BottomUp || mirrored_ ? "b" : "t");
      }
      clusters_.push_back(sg);
    }
  }

  // Graphviz sets what a cluster holds side by side in the reverse of the order it was made in:
  // each cluster's nodes are made last first (in the places its nodes take in the making order),
  // so that they stand as written.
  void make_nodes() {
    std::vector<std::size_t> making(in_.nodes.size());
    {
      std::map<int, std::vector<std::size_t>> held;
      for (std::size_t i = 0; i < in_.nodes.size(); ++i) held[in_.nodes[i].cluster].push_back(i);
      for (std::size_t i = 0; i < in_.nodes.size(); ++i) making[i] = i;
      for (auto& [c, v] : held) {
        if (c < 0) continue;
        for (std::size_t k = 0; k < v.size(); ++k) making[v[k]] = v[v.size() - 1 - k];
      }
    }
    // A node held beside another by an unseen edge of no length is made right after it (after
    // the whole cluster the edge leaves), so that nothing is set between them first.
    auto within = [&](int c, int outer) {
      for (int guard = 0; c >= 0 && guard <= static_cast<int>(in_.clusters.size()); ++guard) {
        if (c == outer) return true;
        int p = in_.clusters[static_cast<std::size_t>(c)].parent;
        c = p < c ? p : -1;
      }
      return false;
    };
    for (const LayoutEdge& e : in_.edges) {
      if (!e.invisible || e.minlen != 0 || e.from < 0 || e.to < 0 || e.from == e.to) continue;
      auto n = static_cast<std::size_t>(e.to);
      if (n >= making.size() || static_cast<std::size_t>(e.from) >= making.size()) continue;
      making.erase(std::find(making.begin(), making.end(), n));
      std::size_t after = 0;
      for (std::size_t k = 0; k < making.size(); ++k) {
        std::size_t m = making[k];
        if (m == static_cast<std::size_t>(e.from) || (e.tail_cluster >= 0 && within(in_.nodes[m].cluster, e.tail_cluster))) after = k + 1;
      }
      making.insert(making.begin() + static_cast<std::ptrdiff_t>(after), n);
    }
    nodes_.assign(in_.nodes.size(), nullptr);
    for (std::size_t i : making) {
      const LayoutNode& n = in_.nodes[i];
      std::string name = "n" + std::to_string(i);
      Agraph_t* home =
          n.cluster >= 0 && static_cast<std::size_t>(n.cluster) < clusters_.size() ? clusters_[static_cast<std::size_t>(n.cluster)] : g_;
      Agnode_t* gn = agnode(home, const_cast<char*>(name.c_str()), 1);
      if (home != g_) agsubnode(g_, gn, 1);
      set(gn, "shape", !mirrored_ ? n.shape : n.shape == "triangle" ? "invtriangle" : n.shape == "invtriangle" ? "triangle" : n.shape);
      set(gn, "fixedsize", "true");
      set(gn, "width", inches(std::max(1.0, n.w)));
      set(gn, "height", inches(std::max(1.0, n.h)));
      set(gn, "label", "");
      set(gn, "margin", "0");
      nodes_[i] = gn;
    }
  }

  // Graphviz routes a pair of opposite edges inside clusters in an order that depends on memory
  // addresses; such an edge is laid out turned around (and its curve turned back afterwards), so
  // the same input always gives the same drawing.
  void turn_opposite_edges() {
    turned_.assign(in_.edges.size(), 0);
    std::set<std::pair<int, int>> seen;
    for (std::size_t i = 0; i < in_.edges.size(); ++i) {
      const LayoutEdge& e = in_.edges[i];
      if (e.from != e.to && seen.count({e.to, e.from}) && !seen.count({e.from, e.to})) turned_[i] = 1;
      seen.insert(turned_[i] ? std::make_pair(e.to, e.from) : std::make_pair(e.from, e.to));
    }
  }

  void make_edges() {
    for (std::size_t i = 0; i < in_.edges.size(); ++i) {
      LayoutEdge e = in_.edges[i];
      if (turned_[i]) {
        std::swap(e.from, e.to);
        std::swap(e.head_cluster, e.tail_cluster);
        std::swap(e.head_label_w, e.tail_label_w);
        std::swap(e.head_label_h, e.tail_label_h);
      }
      if (e.from < 0 || e.to < 0 || static_cast<std::size_t>(e.from) >= nodes_.size() || static_cast<std::size_t>(e.to) >= nodes_.size()) {
        edges_.push_back(nullptr);
        continue;
      }
      std::string name = "e" + std::to_string(i);
      Agedge_t* ge =
          agedge(g_, nodes_[static_cast<std::size_t>(e.from)], nodes_[static_cast<std::size_t>(e.to)], const_cast<char*>(name.c_str()), 1);
      set(ge, "dir", "none");
      if (e.invisible) set(ge, "style", "invis");
      set(ge, "minlen", std::to_string(std::max(0, e.minlen)));
      if (e.label_w > 0) set_label(g_, ge, "label", e.label_w, e.label_h);
      if (e.head_label_w > 0) set_label(g_, ge, "headlabel", e.head_label_w, e.head_label_h);
      if (e.tail_label_w > 0) set_label(g_, ge, "taillabel", e.tail_label_w, e.tail_label_h);
      if (e.head_cluster >= 0) set(ge, "lhead", "cluster_" + std::to_string(e.head_cluster));
      if (e.tail_cluster >= 0) set(ge, "ltail", "cluster_" + std::to_string(e.tail_cluster));
      edges_.push_back(ge);
    }
  }

  void make_same_ranks() {
    for (std::size_t i = 0; i < in_.same_rank.size(); ++i) {
      auto [a, b] = in_.same_rank[i];
      if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= nodes_.size() || static_cast<std::size_t>(b) >= nodes_.size()) continue;
      std::string name = "rank_" + std::to_string(i);
      Agraph_t* sg = agsubg(g_, const_cast<char*>(name.c_str()), 1);
      set(sg, "rank", "same");
      agsubnode(sg, nodes_[static_cast<std::size_t>(a)], 1);
      agsubnode(sg, nodes_[static_cast<std::size_t>(b)], 1);
    }
  }

  // A point of the layout, from the drawing's top left (or bottom left, turned upside down).
  Point pt(pointf p) const { return Point{p.x - bb_.LL.x, mirrored_ ? p.y - bb_.LL.y : bb_.UR.y - p.y}; }

  LayoutOutput read_output() {
    LayoutOutput out;
    bb_ = GD_bb(g_);
    out.width = bb_.UR.x - bb_.LL.x;
    out.height = bb_.UR.y - bb_.LL.y;
    for (Agnode_t* n : nodes_) out.centres.push_back(pt(ND_coord(n)));
    for (std::size_t i = 0; i < edges_.size(); ++i) read_edge(out, i);
    for (Agraph_t* c : clusters_) {
      boxf b = GD_bb(c);
      out.clusters.push_back(Box{b.LL.x - bb_.LL.x, mirrored_ ? b.LL.y - bb_.LL.y : bb_.UR.y - b.UR.y, b.UR.x - b.LL.x, b.UR.y - b.LL.y});
    }
    return out;
  }

  // An edge's curve, in one piece, and the places of its labels.
  void read_edge(LayoutOutput& out, std::size_t i) {
    Agedge_t* e = edges_[i];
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
    const LayoutEdge& le = in_.edges[i];
    if ((le.head_cluster >= 0 || le.tail_cluster >= 0) && le.label_w > 0 && curve.size() >= 4) lp = middle(curve);
    if (turned_[i]) {
      std::reverse(curve.begin(), curve.end());
      std::swap(hp, tp);
    }
    out.curves.push_back(std::move(curve));
    out.labels.push_back(lp);
    out.head_labels.push_back(hp);
    out.tail_labels.push_back(tp);
  }

  // The middle of a curve of cubic pieces: the middle piece's point at t = 1/2, or the point
  // between the two middle pieces.
  static Point middle(const std::vector<Point>& curve) {
    std::size_t pieces = (curve.size() - 1) / 3;
    std::size_t mid = pieces / 2 * 3;
    if (pieces % 2 == 0) return curve[mid];
    const Point& a = curve[mid];
    const Point& b = curve[mid + 1];
    const Point& c = curve[mid + 2];
    const Point& d = curve[mid + 3];
    return Point{(a.x + 3 * b.x + 3 * c.x + d.x) / 8, (a.y + 3 * b.y + 3 * c.y + d.y) / 8};
  }
};

}  // namespace

orv::Result<LayoutOutput> dot_layout(const LayoutInput& in) {
  agseterr(AGMAX);  // errors are read back, not printed
  GVC_t* gvc = gvContext();
  if (!gvc) return orv::fail(orv::ErrorKind::Other, "the graph layout did not start");
  orv::Result<LayoutOutput> out = DotGraph(in, gvc).run();
  gvFreeContext(gvc);
  return out;
}

}  // namespace orv_mermaid
