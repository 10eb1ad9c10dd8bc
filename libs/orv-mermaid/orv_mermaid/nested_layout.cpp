// Clusters with a direction of their own. Graphviz has one rank direction per graph, so a
// cluster that no edge crosses is laid out as a graph of its own, in its own direction, and
// placed in the graph around it as one node of its size; edges to the cluster end on that
// node's border. A cluster that edges cross stays in the one layout, its nodes held in one rank
// when its direction runs across the graph's.
#include <orv_mermaid/graph_layout.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>

namespace orv_mermaid {
namespace {

constexpr double kMargin = 12;  // room between a cluster's border and what it holds
constexpr int kMaxApart = 24;

bool across(Direction d) { return d == Direction::LeftRight || d == Direction::RightLeft; }

struct Tree {
  const LayoutInput& in;
  std::vector<Direction> direction;  // in force in each cluster

  explicit Tree(const LayoutInput& g) : in(g), direction(g.clusters.size(), g.direction) {
    for (std::size_t i = 0; i < g.clusters.size(); ++i) {
      int p = g.clusters[i].parent;
      Direction outer = p >= 0 && static_cast<std::size_t>(p) < i ? direction[static_cast<std::size_t>(p)] : g.direction;
      bool forgets = g.clusters[i].crossed_takes_parents_way && !closed(static_cast<int>(i));
      direction[i] = forgets ? outer : g.clusters[i].direction.value_or(outer);
    }
  }
  int parent(int c) const {
    int p = in.clusters[static_cast<std::size_t>(c)].parent;
    return p >= 0 && p < c ? p : -1;
  }
  // Cluster `c` is `outer` or lies inside it.
  bool within(int c, int outer) const {
    for (; c >= 0; c = parent(c))
      if (c == outer) return true;
    return false;
  }
  bool node_within(int n, int outer) const {
    if (n < 0 || static_cast<std::size_t>(n) >= in.nodes.size()) return false;
    int c = in.nodes[static_cast<std::size_t>(n)].cluster;
    return c >= 0 && static_cast<std::size_t>(c) < in.clusters.size() && within(c, outer);
  }
  Direction around(int c) const { return parent(c) >= 0 ? direction[static_cast<std::size_t>(parent(c))] : in.direction; }
  bool wants_apart(int c) const {
    const LayoutCluster& lc = in.clusters[static_cast<std::size_t>(c)];
    return lc.apart || (lc.direction && direction[static_cast<std::size_t>(c)] != around(c));
  }
  // No edge or same-rank pair joins the inside to the outside, but for edges to the cluster itself.
  bool closed(int c) const {
    for (const LayoutEdge& e : in.edges) {
      bool a = node_within(e.from, c), b = node_within(e.to, c);
      if (a == b) continue;
      int end_cluster = a ? e.tail_cluster : e.head_cluster;
      if (end_cluster != c) return false;
    }
    for (auto [x, y] : in.same_rank)
      if (node_within(x, c) != node_within(y, c)) return false;
    return true;
  }
};

Point shifted(Point p, double dx, double dy) { return p.x == -1 && p.y == -1 ? p : Point{p.x + dx, p.y + dy}; }

// The layout without clusters laid out apart: clusters that edges cross and whose direction runs
// across the graph's keep their nodes in one rank, and their edges are turned so that they run
// the cluster's way along that rank.
orv::Result<LayoutOutput> layout_crossed(const LayoutInput& in, const Tree& t) {
  LayoutInput g = in;
  std::vector<char> turned(g.edges.size(), 0);
  for (std::size_t c = 0; c < in.clusters.size(); ++c) {
    int ci = static_cast<int>(c);
    Direction own = t.direction[c];
    if (across(own) == across(in.direction)) continue;
    // The outermost cluster of a run across the graph gathers the rank for all of it.
    if (t.parent(ci) >= 0 && across(t.direction[static_cast<std::size_t>(t.parent(ci))]) == across(own)) continue;
    std::vector<char> gathered(in.nodes.size(), 0);
    int first = -1;
    for (std::size_t n = 0; n < in.nodes.size(); ++n) {
      if (!t.node_within(static_cast<int>(n), ci)) continue;
      bool other_way = false;
      for (int k = in.nodes[n].cluster; k != ci && k >= 0; k = t.parent(k))
        if (across(t.direction[static_cast<std::size_t>(k)]) != across(own)) other_way = true;
      if (other_way) continue;
      gathered[n] = 1;
      if (first < 0) first = static_cast<int>(n);
      else g.same_rank.emplace_back(first, static_cast<int>(n));
    }
    // Along a rank the layout runs edges left to right in a top-down graph and top to bottom in
    // a left-right one.
    bool reverse = across(in.direction) ? own == Direction::BottomUp : own == Direction::RightLeft;
    if (!reverse) continue;
    auto is_gathered = [&](int n) { return n >= 0 && static_cast<std::size_t>(n) < gathered.size() && gathered[static_cast<std::size_t>(n)]; };
    for (std::size_t e = 0; e < g.edges.size(); ++e) {
      if (turned[e] || !is_gathered(in.edges[e].from) || !is_gathered(in.edges[e].to)) continue;
      LayoutEdge& le = g.edges[e];
      std::swap(le.from, le.to);
      std::swap(le.head_cluster, le.tail_cluster);
      std::swap(le.head_label_w, le.tail_label_w);
      std::swap(le.head_label_h, le.tail_label_h);
      turned[e] = 1;
    }
  }
  LayoutOutput out = ORV_TRY(run_layout(g));
  for (std::size_t e = 0; e < turned.size() && e < out.curves.size(); ++e)
    if (turned[e]) {
      std::reverse(out.curves[e].begin(), out.curves[e].end());
      std::swap(out.head_labels[e], out.tail_labels[e]);
    }
  return out;
}

orv::Result<LayoutOutput> layout_at(const LayoutInput& in, int depth, int& budget);

}  // namespace

orv::Result<LayoutOutput> layout_graph(const LayoutInput& in) {
  LayoutSize size = layout_size(in);
  if (size.total() > kMaxLayoutSize) {
    const std::string groups =
        size.clusters == 0 ? std::string()
                           : fmt::format(", {} groups counted as {} nodes each", size.clusters, kClusterWeight);
    return orv::fail(orv::ErrorKind::InvalidInput,
                     "the graph is too big to lay out: {} nodes{} and {} edges that cross {} ranks come to {}, more than the "
                     "{} the layout takes",
                     size.nodes, groups, size.edges, size.ranks_crossed, size.total(), kMaxLayoutSize);
  }
  int budget = kMaxApart;
  return layout_at(in, 0, budget);
}

namespace {

// Each cluster apart is one more run of the helper program: past six levels or 24 clusters in
// one graph, the others stay in the layout around them.
constexpr int kMaxDepthApart = 6;

// The outermost clusters of this level to lay out apart: wanting it, and closed to the outside.
std::vector<int> clusters_apart(const LayoutInput& in, const Tree& t, int depth, int& budget) {
  std::vector<int> apart;
  for (std::size_t c = 0; c < in.clusters.size() && depth < kMaxDepthApart && budget > 0; ++c) {
    int ci = static_cast<int>(c);
    bool inside_apart = false;
    for (int a : apart)
      if (t.within(ci, a)) inside_apart = true;
    if (!inside_apart && t.wants_apart(ci) && t.closed(ci)) {
      apart.push_back(ci);
      --budget;
    }
  }
  return apart;
}

// The clusters laid out apart, and which of them holds a node or a cluster (-1: none).
struct Apart {
  const Tree& t;
  std::vector<int> clusters;

  int of_node(int n) const {
    for (std::size_t k = 0; k < clusters.size(); ++k)
      if (t.node_within(n, clusters[k])) return static_cast<int>(k);
    return -1;
  }
  int of_cluster(int c) const {
    for (std::size_t k = 0; k < clusters.size(); ++k)
      if (c >= 0 && t.within(c, clusters[k])) return static_cast<int>(k);
    return -1;
  }
};

// A cluster apart as a graph of its own.
struct Part {
  LayoutInput input;
  LayoutOutput output;
  std::vector<int> nodes, edges, clusters;  // indexes in the graph around of what it holds
  std::vector<int> idle;                    // anchors left out, placed at the centre
  double w = 0, h = 0;
};

// What cluster `c` holds, renumbered as a graph of its own in the cluster's direction.
Part part_input(const LayoutInput& in, const Tree& t, int c) {
  Part p;
  p.input.direction = t.direction[static_cast<std::size_t>(c)];
  p.input.node_sep = in.node_sep;
  p.input.rank_sep = in.rank_sep;
  std::map<int, int> cluster_at, node_at;
  cluster_at[c] = -1;
  for (std::size_t d = static_cast<std::size_t>(c) + 1; d < in.clusters.size(); ++d)
    if (t.within(static_cast<int>(d), c)) {
      LayoutCluster lc = in.clusters[d];
      lc.parent = cluster_at.at(t.parent(static_cast<int>(d)));
      cluster_at[static_cast<int>(d)] = static_cast<int>(p.input.clusters.size());
      p.input.clusters.push_back(lc);
      p.clusters.push_back(static_cast<int>(d));
    }
  // A cluster's anchor that no edge inside uses would only take room there.
  std::vector<char> used(in.nodes.size(), 0);
  for (const LayoutEdge& le : in.edges)
    if (t.node_within(le.from, c) && t.node_within(le.to, c)) used[static_cast<std::size_t>(le.from)] = used[static_cast<std::size_t>(le.to)] = 1;
  for (std::size_t n = 0; n < in.nodes.size(); ++n)
    if (t.node_within(static_cast<int>(n), c)) {
      if (in.nodes[n].anchor && !used[n]) {
        p.idle.push_back(static_cast<int>(n));
        continue;
      }
      LayoutNode ln = in.nodes[n];
      ln.cluster = cluster_at.at(ln.cluster);
      node_at[static_cast<int>(n)] = static_cast<int>(p.input.nodes.size());
      p.input.nodes.push_back(ln);
      p.nodes.push_back(static_cast<int>(n));
    }
  auto inner_cluster = [&](int x) { return x >= 0 && cluster_at.count(x) ? cluster_at.at(x) : -1; };
  for (std::size_t e = 0; e < in.edges.size(); ++e) {
    const LayoutEdge& le = in.edges[e];
    if (!t.node_within(le.from, c) || !t.node_within(le.to, c)) continue;
    LayoutEdge ne = le;
    ne.from = node_at.at(le.from);
    ne.to = node_at.at(le.to);
    ne.head_cluster = inner_cluster(le.head_cluster);
    ne.tail_cluster = inner_cluster(le.tail_cluster);
    p.input.edges.push_back(ne);
    p.edges.push_back(static_cast<int>(e));
  }
  for (auto [a, b] : in.same_rank)
    if (t.node_within(a, c) && t.node_within(b, c)) p.input.same_rank.emplace_back(node_at.at(a), node_at.at(b));
  return p;
}

// The part's box: its layout, the margin around it and the cluster's label above.
void size_part(Part& p, const LayoutCluster& own) {
  p.w = std::max(p.output.width, own.label_w) + 2 * kMargin;
  p.h = p.output.height + 2 * kMargin + own.label_h;
}

// The graph around the parts, each part standing as one node of its box's size, and where each
// of the graph's nodes, clusters and edges went in it (-1: inside a part).
struct Around {
  LayoutInput input;
  std::vector<int> cluster_at, node_at, edge_at;
  std::vector<int> box_node;  // each part's node
};

Around around_input(const LayoutInput& in, const Tree& t, const Apart& apart, const std::vector<Part>& parts) {
  Around a;
  LayoutInput& outer = a.input;
  outer.direction = in.direction;
  outer.node_sep = in.node_sep;
  outer.rank_sep = in.rank_sep;
  a.cluster_at.assign(in.clusters.size(), -1);
  a.node_at.assign(in.nodes.size(), -1);
  for (std::size_t c = 0; c < in.clusters.size(); ++c) {
    if (apart.of_cluster(static_cast<int>(c)) >= 0) continue;
    LayoutCluster lc = in.clusters[c];
    lc.parent = t.parent(static_cast<int>(c)) >= 0 ? a.cluster_at[static_cast<std::size_t>(t.parent(static_cast<int>(c)))] : -1;
    a.cluster_at[c] = static_cast<int>(outer.clusters.size());
    outer.clusters.push_back(lc);
  }
  for (std::size_t n = 0; n < in.nodes.size(); ++n) {
    if (apart.of_node(static_cast<int>(n)) >= 0) continue;
    LayoutNode ln = in.nodes[n];
    ln.cluster = ln.cluster >= 0 && static_cast<std::size_t>(ln.cluster) < in.clusters.size() ? a.cluster_at[static_cast<std::size_t>(ln.cluster)] : -1;
    a.node_at[n] = static_cast<int>(outer.nodes.size());
    outer.nodes.push_back(ln);
  }
  a.box_node.resize(parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    LayoutNode box;
    box.w = parts[k].w;
    box.h = parts[k].h;
    int p = t.parent(apart.clusters[k]);
    box.cluster = p >= 0 ? a.cluster_at[static_cast<std::size_t>(p)] : -1;
    a.box_node[k] = static_cast<int>(outer.nodes.size());
    outer.nodes.push_back(box);
  }
  auto outer_node = [&](int n) {
    int k = apart.of_node(n);
    if (k >= 0) return a.box_node[static_cast<std::size_t>(k)];
    return n >= 0 && static_cast<std::size_t>(n) < a.node_at.size() ? a.node_at[static_cast<std::size_t>(n)] : -1;
  };
  auto outer_cluster = [&](int c) {
    if (c < 0 || static_cast<std::size_t>(c) >= in.clusters.size() || apart.of_cluster(c) >= 0) return -1;
    return a.cluster_at[static_cast<std::size_t>(c)];
  };
  a.edge_at.assign(in.edges.size(), -1);
  for (std::size_t e = 0; e < in.edges.size(); ++e) {
    const LayoutEdge& le = in.edges[e];
    int ka = apart.of_node(le.from), kb = apart.of_node(le.to);
    if (ka >= 0 && ka == kb) continue;
    LayoutEdge ne = le;
    ne.from = outer_node(le.from);
    ne.to = outer_node(le.to);
    ne.head_cluster = outer_cluster(le.head_cluster);
    ne.tail_cluster = outer_cluster(le.tail_cluster);
    a.edge_at[e] = static_cast<int>(outer.edges.size());
    outer.edges.push_back(ne);
  }
  for (auto [x, y] : in.same_rank) {
    int ox = outer_node(x), oy = outer_node(y);
    if (ox != oy) outer.same_rank.emplace_back(ox, oy);
  }
  return a;
}

// The graph's layout with what the layout around placed of it; the parts are placed after.
LayoutOutput placed_around(const LayoutInput& in, const Around& a, const LayoutOutput& around) {
  LayoutOutput out;
  out.width = around.width;
  out.height = around.height;
  out.centres.resize(in.nodes.size());
  out.curves.resize(in.edges.size());
  out.labels.assign(in.edges.size(), Point{-1, -1});
  out.head_labels.assign(in.edges.size(), Point{-1, -1});
  out.tail_labels.assign(in.edges.size(), Point{-1, -1});
  out.clusters.resize(in.clusters.size());
  for (std::size_t n = 0; n < in.nodes.size(); ++n)
    if (a.node_at[n] >= 0) out.centres[n] = around.centres[static_cast<std::size_t>(a.node_at[n])];
  for (std::size_t c = 0; c < in.clusters.size(); ++c)
    if (a.cluster_at[c] >= 0) out.clusters[c] = around.clusters[static_cast<std::size_t>(a.cluster_at[c])];
  for (std::size_t e = 0; e < in.edges.size(); ++e) {
    if (a.edge_at[e] < 0) continue;
    std::size_t o = static_cast<std::size_t>(a.edge_at[e]);
    out.curves[e] = around.curves[o];
    out.labels[e] = around.labels[o];
    out.head_labels[e] = around.head_labels[o];
    out.tail_labels[e] = around.tail_labels[o];
  }
  return out;
}

// A part's layout moved into its box, centred on its node of the layout around; the box is the
// cluster's.
void place_part(LayoutOutput& out, const Part& p, Point centre, const LayoutCluster& own, int cluster) {
  Box box{centre.x - p.w / 2, centre.y - p.h / 2, p.w, p.h};
  out.clusters[static_cast<std::size_t>(cluster)] = box;
  double dx = box.x + (p.w - p.output.width) / 2;
  double dy = box.y + kMargin + own.label_h;
  for (std::size_t i = 0; i < p.nodes.size(); ++i) out.centres[static_cast<std::size_t>(p.nodes[i])] = shifted(p.output.centres[i], dx, dy);
  for (int n : p.idle) out.centres[static_cast<std::size_t>(n)] = centre;
  for (std::size_t i = 0; i < p.clusters.size(); ++i) {
    Box b = p.output.clusters[i];
    b.x += dx;
    b.y += dy;
    out.clusters[static_cast<std::size_t>(p.clusters[i])] = b;
  }
  for (std::size_t i = 0; i < p.edges.size(); ++i) {
    std::size_t e = static_cast<std::size_t>(p.edges[i]);
    for (const Point& q : p.output.curves[i]) out.curves[e].push_back(shifted(q, dx, dy));
    out.labels[e] = shifted(p.output.labels[i], dx, dy);
    out.head_labels[e] = shifted(p.output.head_labels[i], dx, dy);
    out.tail_labels[e] = shifted(p.output.tail_labels[i], dx, dy);
  }
}

// The clusters apart are laid out first, each as a graph of its own; then the graph around them,
// where each stands as one box; then each part is moved into its box.
orv::Result<LayoutOutput> layout_at(const LayoutInput& in, int depth, int& budget) {
  Tree t(in);
  const Apart apart{t, clusters_apart(in, t, depth, budget)};
  if (apart.clusters.empty()) return layout_crossed(in, t);
  std::vector<Part> parts;
  for (int c : apart.clusters) {
    Part p = part_input(in, t, c);
    if (!p.input.nodes.empty()) p.output = ORV_TRY(layout_at(p.input, depth + 1, budget));
    size_part(p, in.clusters[static_cast<std::size_t>(c)]);
    parts.push_back(std::move(p));
  }
  const Around a = around_input(in, t, apart, parts);
  LayoutOutput around = ORV_TRY(layout_at(a.input, depth + 1, budget));
  LayoutOutput out = placed_around(in, a, around);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const int c = apart.clusters[k];
    place_part(out, parts[k], around.centres[static_cast<std::size_t>(a.box_node[k])],
               in.clusters[static_cast<std::size_t>(c)], c);
  }
  return out;
}

}  // namespace
}  // namespace orv_mermaid
