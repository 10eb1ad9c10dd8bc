// Layered graph layout through Graphviz's "dot": node sizes and label sizes go in, node
// centres, edge curves, label places and cluster boxes come out in SVG coordinates.
#pragma once

#include <orv_mermaid/model.hpp>
#include <orv_mermaid/svg.hpp>

#include <orv/result.hpp>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace orv_mermaid {

struct LayoutNode {
  double w = 0, h = 0;
  std::string shape = "box";  // a Graphviz shape, so edges are clipped at the drawn outline
  int cluster = -1;
  bool anchor = false;  // stands for its cluster only: left out where the cluster is laid out apart
};
struct LayoutEdge {
  int from = 0, to = 0;
  double label_w = 0, label_h = 0;  // 0 for no label
  int minlen = 1;
  int head_cluster = -1, tail_cluster = -1;  // the edge ends on a cluster's border
  double head_label_w = 0, head_label_h = 0, tail_label_w = 0, tail_label_h = 0;
  bool invisible = false;  // holds parts together in a fixed order; not drawn
};
struct LayoutCluster {
  int parent = -1;
  double label_w = 0, label_h = 0;
  // A direction of its own (nested clusters without one take it over). A cluster that no edge
  // crosses is then laid out apart and placed whole; one that edges cross keeps its direct nodes
  // in one rank when its direction runs across the graph's.
  std::optional<Direction> direction;
  bool apart = false;  // laid out apart whenever no edge crosses its border
  // A flowchart subgraph that edges cross runs its parent's way, its own one forgotten.
  bool crossed_takes_parents_way = false;
};
struct LayoutInput {
  Direction direction = Direction::TopDown;
  std::vector<LayoutNode> nodes;
  std::vector<LayoutEdge> edges;
  std::vector<LayoutCluster> clusters;
  std::vector<std::pair<int, int>> same_rank;  // node pairs kept side by side
  double node_sep = 40, rank_sep = 50;
};
struct LayoutOutput {
  double width = 0, height = 0;
  std::vector<Point> centres;
  std::vector<std::vector<Point>> curves;  // cubic Bézier: start, then three points per piece
  std::vector<Point> labels, head_labels, tail_labels;
  std::vector<Box> clusters;
};

// What the layout has to place: Graphviz puts a hidden node in every rank an edge crosses, and
// its time grows faster than that count. Ranks are counted by longest path, which crosses no
// fewer than the layout will. Each cluster weighs as much as kClusterWeight nodes: a thousand
// subgraphs of one node each, or nested a thousand deep, take Graphviz seconds to order.
inline constexpr std::size_t kClusterWeight = 16;
struct LayoutSize {
  std::size_t nodes = 0, edges = 0, ranks_crossed = 0, clusters = 0;
  std::size_t total() const { return nodes + ranks_crossed + kClusterWeight * clusters; }
};
LayoutSize layout_size(const LayoutInput& in);
// A graph past this size is refused before any layout: bigger ones run past the helper's time
// limit (a complete graph on 40 nodes, 500 nodes with 1,000 random edges), or its memory.
inline constexpr std::size_t kMaxLayoutSize = 8000;

// The address space the helper program may take, and its exit status when an allocation
// fails within it. ORV_MERMAID_LAYOUT_MIB sets a smaller one (for tests).
inline constexpr std::size_t kHelperMemoryMiB = 1024;
inline constexpr int kHelperOutOfMemory = 8;
inline std::size_t helper_memory_mib() {
  const char* v = std::getenv("ORV_MERMAID_LAYOUT_MIB");
  if (!v || !*v) return kHelperMemoryMiB;
  char* end = nullptr;
  unsigned long long n = std::strtoull(v, &end, 10);
  return *end == '\0' && n > 0 && n < kHelperMemoryMiB ? static_cast<std::size_t>(n) : kHelperMemoryMiB;
}

// Lays the graph out, or refuses one past kMaxLayoutSize; the curves of edges into a cluster laid out apart end on its border.
orv::Result<LayoutOutput> layout_graph(const LayoutInput& in);
// One plain layout by the helper program: cluster directions are not looked at.
orv::Result<LayoutOutput> run_layout(const LayoutInput& in);

// The SVG path of a Bézier curve from layout_graph.
std::string curve_path(const std::vector<Point>& curve);

}  // namespace orv_mermaid
