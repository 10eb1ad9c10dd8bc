// The graph layout runs in its helper program: its bytes travel whole, a helper that is
// missing, crashes or answers garbage gives an error, and layouts on several threads at once
// come out alike.
#include <orv_mermaid/graph_layout.hpp>
#include <orv_mermaid/layout_wire.hpp>
#include <orv_mermaid/render.hpp>

#include "test_support.hpp"

#include <orv/testing/scoped_env.hpp>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace orv_mermaid;

namespace {

LayoutInput small_graph() {
  LayoutInput in;
  in.direction = Direction::LeftRight;
  in.nodes = {{40, 20, "box", 0}, {30, 30, "circle", -1}, {20, 20, "box", 0}};
  in.clusters = {{-1, 30, 12}};
  LayoutEdge e;
  e.from = 0;
  e.to = 1;
  e.label_w = 20;
  e.label_h = 10;
  e.tail_cluster = 0;
  in.edges = {e, LayoutEdge{}};
  in.edges[1].from = 2;
  in.edges[1].to = 0;
  in.edges[1].invisible = true;
  in.same_rank = {{0, 2}};
  return in;
}

// Points ORV_MERMAID_LAYOUT at another program for one test.
class HelperOverride {
 public:
  explicit HelperOverride(const std::string& program) {
    if (const char* old = std::getenv("ORV_MERMAID_LAYOUT")) old_ = old;
    setenv("ORV_MERMAID_LAYOUT", program.c_str(), 1);
  }
  ~HelperOverride() {
    if (old_) setenv("ORV_MERMAID_LAYOUT", old_->c_str(), 1);
    else unsetenv("ORV_MERMAID_LAYOUT");
  }

 private:
  std::optional<std::string> old_;
};

std::string script(const std::string& name, const std::string& body) {
  std::filesystem::path p = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  return p.string();
}

TEST(LayoutWire, RequestsAndResultsTravelWholeAndBrokenBytesAreRefused) {
  LayoutInput in = small_graph();
  std::string bytes = wire::encode_input(in);
  auto back = wire::decode_input(bytes);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(wire::encode_input(*back), bytes);
  for (std::size_t cut : {std::size_t{0}, std::size_t{7}, bytes.size() / 2, bytes.size() - 1})
    EXPECT_FALSE(wire::decode_input(bytes.substr(0, cut))) << cut;
  EXPECT_FALSE(wire::decode_input(bytes + "x"));
  // A count far beyond the bytes that follow is refused before anything is allocated.
  std::string huge = bytes;
  double many = 1e15;
  std::memcpy(huge.data() + 3 * sizeof(double), &many, sizeof many);
  EXPECT_FALSE(wire::decode_input(huge));

  auto failed = wire::decode_output(wire::encode_output(orv::fail(orv::ErrorKind::Other, "the graph layout failed: odd")));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "the graph layout failed: odd");
  EXPECT_EQ(wire::decode_output("").error().text(), "the graph layout ended without a result");
}

TEST(LayoutHelper, LaysOutAGraph) {
  auto out = layout_graph(small_graph());
  ASSERT_TRUE(out) << out.error().text();
  ASSERT_EQ(out->centres.size(), 3u);
  ASSERT_EQ(out->curves.size(), 2u);
  ASSERT_EQ(out->clusters.size(), 1u);
  EXPECT_GE(out->curves[0].size(), 4u);
  EXPECT_TRUE(out->curves[1].empty() || out->curves[1].size() >= 2);
  // Left to right: the node outside the cluster lies to the right of the one inside.
  EXPECT_GT(out->centres[1].x, out->centres[0].x);
  EXPECT_GT(out->width, 0);
}

TEST(LayoutHelper, AHelperThatIsMissingCrashesOrTalksNonsenseGivesAnError) {
  struct Case {
    std::string program, error;
  };
  const Case cases[] = {
      {"/nonexistent/orv-mermaid-layout", "the graph layout did not start"},
      {script("orv-layout-crash", "kill -SEGV $$"), "the graph layout crashed (signal 11)"},
      {script("orv-layout-fail", "echo 'cannot lay out' >&2; exit 3"), "the graph layout failed (exit status: 3): cannot lay out"},
      {script("orv-layout-garbage", "cat >/dev/null; echo garbage"), "the graph layout sent a broken result"},
  };
  for (const Case& c : cases) {
    HelperOverride use(c.program);
    auto out = layout_graph(small_graph());
    ASSERT_FALSE(out) << c.program;
    EXPECT_NE(out.error().text().find(c.error), std::string::npos) << c.program << ": " << out.error().text();
    auto svg = render_svg("flowchart LR\n A --> B", light_theme(), test_support::installed_fonts());
    EXPECT_FALSE(svg) << c.program;
    if (!c.program.starts_with("/nonexistent")) std::filesystem::remove(c.program);
  }
}

// The size counts a node for each node and for each rank an edge crosses, ranks by longest
// path with each edge's own length; an edge that closes a cycle still crosses one rank.
TEST(LayoutSize, CountsNodesAndTheRanksEdgesCross) {
  struct Case {
    const char* name;
    int nodes;
    std::vector<std::tuple<int, int, int>> edges;  // from, to, minlen
    std::size_t ranks_crossed;
  } cases[] = {
      {"chain", 4, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}}, 3},
      {"shortcut over a chain", 4, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {0, 3, 1}}, 6},
      {"long edge", 2, {{0, 1, 3}}, 3},
      {"cycle", 3, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}}, 4},
      {"self loop and a broken end", 2, {{0, 0, 1}, {0, 7, 1}}, 1},
      {"complete on 4", 4, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {1, 2, 1}, {1, 3, 1}, {2, 3, 1}}, 10},
  };
  for (const Case& c : cases) {
    LayoutInput in;
    in.nodes.resize(static_cast<std::size_t>(c.nodes));
    for (auto [a, b, len] : c.edges) {
      LayoutEdge e;
      e.from = a;
      e.to = b;
      e.minlen = len;
      in.edges.push_back(e);
    }
    LayoutSize size = layout_size(in);
    EXPECT_EQ(size.nodes, static_cast<std::size_t>(c.nodes)) << c.name;
    EXPECT_EQ(size.ranks_crossed, c.ranks_crossed) << c.name;
  }
}

// Graphs the layout cannot finish in its time are refused before the helper starts, with their
// size; one within the size is laid out.
TEST(LayoutSize, GraphsPastTheSizeAreRefusedWithTheirSize) {
  std::string star = "flowchart TD\n", complete = "flowchart TD\n", random = "flowchart TD\n", tree = "flowchart TD\n";
  for (int i = 0; i < 8000; ++i) star += fmt::format(" r --> c{}\n", i);
  for (int i = 0; i < 150; ++i)
    for (int j = i + 1; j < 150; ++j) complete += fmt::format(" n{} --> n{}\n", i, j);
  std::uint32_t seed = 1;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < 4000; ++i) random += fmt::format(" n{} --> n{}\n", next() % 2000, next() % 2000);
  for (int i = 1; i < 1000; ++i) tree += fmt::format(" t{} --> t{}\n", (i - 1) / 2, i);
  // Subgraphs nested a thousand deep, a thousand side by side, and forty that still draw.
  std::string nested = "flowchart TD\n", side = "flowchart TD\n", some = "flowchart TD\n";
  for (int i = 0; i < 1000; ++i) nested += fmt::format(" subgraph s{}\n", i);
  nested += " a --> b\n";
  for (int i = 0; i < 1000; ++i) nested += " end\n";
  for (int i = 0; i < 1000; ++i) side += fmt::format(" subgraph s{}\n n{}\n end\n", i, i);
  for (int i = 0; i < 40; ++i) some += fmt::format(" subgraph s{}\n n{} --> m{}\n end\n", i, i, i);
  struct Case {
    const std::string& src;
    const char* error;  // empty when drawn
  } cases[] = {
      {star, "the graph is too big to lay out: 8001 nodes and 8000 edges that cross 8000 ranks come to 16001, more than the 8000"},
      {complete, "the graph is too big to lay out: 150 nodes and 11175 edges that cross 562475 ranks"},
      {random, "the graph is too big to lay out: "},
      {tree, ""},
      {nested, "the graph is too big to lay out: 2 nodes, 1000 groups counted as 16 nodes each and 1 edges that cross 1 "
               "ranks come to 16003, more than the 8000"},
      {side, "the graph is too big to lay out: 1000 nodes, 1000 groups counted as 16 nodes each and 0 edges"},
      {some, ""},
  };
  for (const Case& c : cases) {
    auto svg = render_svg(c.src, light_theme(), test_support::installed_fonts());
    if (!*c.error) {
      EXPECT_TRUE(svg) << svg.error().text();
      continue;
    }
    ASSERT_FALSE(svg) << c.error;
    EXPECT_EQ(svg.error().kind(), orv::ErrorKind::InvalidInput);
    EXPECT_TRUE(svg.error().text().starts_with(c.error)) << svg.error().text();
  }
}

// Past its address space the helper stops with an error that names the limit, not a crash.
TEST(LayoutHelper, AHelperPastItsMemoryEndsWithAnError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' helper runs without the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers' helper runs without the limit";
#endif
#endif
  // A complete graph on 30 nodes takes about 40 MiB, a small one 10.
  LayoutInput complete;
  complete.nodes.resize(30, LayoutNode{20, 20, "box", -1, false});
  for (int i = 0; i < 30; ++i)
    for (int j = i + 1; j < 30; ++j) {
      LayoutEdge e;
      e.from = i;
      e.to = j;
      complete.edges.push_back(e);
    }
  orv::testing::ScopedEnv limit("ORV_MERMAID_LAYOUT_MIB", "16");
  auto fits = layout_graph(small_graph());
  EXPECT_TRUE(fits) << fits.error().text();
  auto out = layout_graph(complete);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text(), "the graph layout needed more than the 16 MiB it may use");
}

TEST(LayoutHelper, ThreadsDrawingAtOnceGetTheSameDrawing) {
  const char* src = "flowchart TD\n subgraph S\n A --> B\n end\n B --> C{choice}\n C -->|yes| D\n C -->|no| A";
  auto alone = render_svg(src, light_theme(), test_support::installed_fonts());
  ASSERT_TRUE(alone) << alone.error().text();
  std::vector<std::string> got(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      auto svg = render_svg(src, light_theme(), test_support::installed_fonts());
      got[i] = svg ? *svg : svg.error().text();
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& g : got) EXPECT_EQ(g, *alone);
}

}  // namespace
