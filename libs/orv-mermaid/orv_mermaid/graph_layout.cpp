#include <orv_mermaid/graph_layout.hpp>

#include <orv_mermaid/layout_wire.hpp>

#include <orv/env.hpp>
#include <orv/process.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace orv_mermaid {

std::string curve_path(const std::vector<Point>& c) {
  if (c.empty()) return {};
  std::string d = "M" + num(c[0].x) + "," + num(c[0].y);
  for (std::size_t i = 1; i + 2 < c.size(); i += 3)
    d += " C" + num(c[i].x) + "," + num(c[i].y) + " " + num(c[i + 1].x) + "," + num(c[i + 1].y) + " " +
         num(c[i + 2].x) + "," + num(c[i + 2].y);
  return d;
}

LayoutSize layout_size(const LayoutInput& in) {
  LayoutSize size;
  size.nodes = in.nodes.size();
  size.edges = in.edges.size();
  size.clusters = in.clusters.size();
  std::size_t n = in.nodes.size();
  auto valid = [&](int v) { return v >= 0 && static_cast<std::size_t>(v) < n; };
  // Edges out of each node, as indexes into in.edges.
  std::vector<std::size_t> first(n + 1, 0), out;
  for (const LayoutEdge& e : in.edges)
    if (valid(e.from) && valid(e.to)) ++first[static_cast<std::size_t>(e.from) + 1];
  for (std::size_t v = 0; v < n; ++v) first[v + 1] += first[v];
  out.resize(first[n]);
  {
    std::vector<std::size_t> fill(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < in.edges.size(); ++i)
      if (valid(in.edges[i].from) && valid(in.edges[i].to)) out[fill[static_cast<std::size_t>(in.edges[i].from)]++] = i;
  }
  // A depth-first walk, without recursion: edges back to a node on the walk's path close a cycle
  // and are left out of the ranking; the others are ranked in reverse finishing order.
  std::vector<char> state(n, 0), back(in.edges.size(), 0);  // 0 unseen, 1 on the path, 2 done
  std::vector<std::size_t> order, next(n, 0), path;
  order.reserve(n);
  for (std::size_t root = 0; root < n; ++root) {
    if (state[root]) continue;
    state[root] = 1;
    path.push_back(root);
    while (!path.empty()) {
      std::size_t v = path.back();
      if (first[v] + next[v] < first[v + 1]) {
        std::size_t e = out[first[v] + next[v]++];
        auto w = static_cast<std::size_t>(in.edges[e].to);
        if (state[w] == 0) {
          state[w] = 1;
          path.push_back(w);
        } else if (state[w] == 1) {
          back[e] = 1;
        }
      } else {
        state[v] = 2;
        order.push_back(v);
        path.pop_back();
      }
    }
  }
  std::vector<std::size_t> rank(n, 0);
  for (std::size_t k = order.size(); k-- > 0;) {
    std::size_t v = order[k];
    for (std::size_t j = first[v]; j < first[v + 1]; ++j) {
      const LayoutEdge& e = in.edges[out[j]];
      if (back[out[j]]) continue;
      auto w = static_cast<std::size_t>(e.to);
      rank[w] = std::max(rank[w], rank[v] + static_cast<std::size_t>(std::max(1, e.minlen)));
    }
  }
  for (std::size_t i = 0; i < in.edges.size(); ++i) {
    const LayoutEdge& e = in.edges[i];
    if (!valid(e.from) || !valid(e.to)) continue;
    std::size_t a = rank[static_cast<std::size_t>(e.from)], b = rank[static_cast<std::size_t>(e.to)];
    size.ranks_crossed += std::max<std::size_t>(1, a > b ? a - b : b - a);
  }
  return size;
}

namespace {

constexpr std::chrono::seconds kLayoutTimeLimit{20};
constexpr const char* kHelper = "orv-mermaid-layout";

// The helper named by ORV_MERMAID_LAYOUT, else the one beside the running program, else the
// one this library was built with.
std::string helper_program() {
  if (auto named = orv::env_var_text("ORV_MERMAID_LAYOUT"); named && !named->empty()) return *named;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::filesystem::path beside = self.parent_path() / kHelper;
    if (std::filesystem::is_regular_file(beside, ec)) return beside.string();
  }
  return ORV_MERMAID_LAYOUT_BUILT;
}

}  // namespace

// Graphviz runs in a helper program of its own for each layout: a crash, a stuck layout or the
// state Graphviz keeps between layouts stays out of the caller, and no thread of the caller is
// copied into a child that keeps running without exec.
orv::Result<LayoutOutput> run_layout(const LayoutInput& in) {
  std::string program = helper_program();
  auto done = orv::Command(program)
                  .input(wire::encode_input(in))
                  .stderr_to(orv::Stdio::Pipe)
                  .timeout(kLayoutTimeLimit)
                  .output();
  if (!done) {
    if (done.error().kind() == orv::ErrorKind::TimedOut)
      return orv::fail(orv::ErrorKind::TimedOut, "the graph layout took longer than {} seconds", kLayoutTimeLimit.count());
    return orv::fail(orv::ErrorKind::Other, "the graph layout did not start: {}", done.error().text());
  }
  if (done->status.signal == 0 && done->status.code == kHelperOutOfMemory)
    return orv::fail(orv::ErrorKind::Other, "the graph layout needed more than the {} MiB it may use", helper_memory_mib());
  if (done->status.signal != 0) return orv::fail(orv::ErrorKind::Other, "the graph layout crashed (signal {})", done->status.signal);
  if (done->status.code != 0) {
    std::string why = done->err;
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return orv::fail(orv::ErrorKind::Other, "the graph layout failed ({}){}{}", done->status.text(), why.empty() ? "" : ": ", why);
  }
  return wire::decode_output(done->out);
}

}  // namespace orv_mermaid
