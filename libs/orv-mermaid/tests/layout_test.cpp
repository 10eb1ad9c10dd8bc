// The graph layout runs in its helper program: its bytes travel whole, a helper that is
// missing, crashes or answers garbage gives an error, and layouts on several threads at once
// come out alike.
#include <orv_mermaid/graph_layout.hpp>
#include <orv_mermaid/layout_wire.hpp>
#include <orv_mermaid/render.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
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
