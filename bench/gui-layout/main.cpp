// bench-gui-layout: a 5,000-element tree of wrapping rows of measured leaves (a document's worth of
// labels) laid out from scratch, then again after one leaf's text changes. The ratio shows what the
// kept results save. The same tree as elements in a test window then gives the whole frame's
// ratio: render, request layout, layout, prepaint and paint. Last, chains of containers of
// automatic size nested 4 to 16 deep: the node computations per node must not grow with the depth.
#include <orv_gui/elements.hpp>
#include <orv_gui/layout.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace orv_gui;

// Words of fixed advances on 14 px lines, as the text system would measure them.
class WordsMeasurer : public Measurer {
 public:
  explicit WordsMeasurer(std::vector<float> words) : words_(std::move(words)) {}
  void set_words(std::vector<float> w) { words_ = std::move(w); }
  Size measure(std::optional<float> known_w, std::optional<float>, AvailableSpace w, AvailableSpace) override {
    float limit = known_w ? *known_w : w.is_definite() ? w.value : w.kind == AvailableSpace::Kind::MinContent ? 0 : 1e30f;
    float widest = 0, cur = 0;
    int lines = 0;
    for (float x : words_) {
      if (cur > 0 && cur + x > limit) {
        widest = std::max(widest, cur);
        cur = 0;
      }
      if (cur == 0) ++lines;
      cur += x;
    }
    widest = std::max(widest, cur);
    return {known_w ? *known_w : widest, lines * 14.0f};
  }

 private:
  std::vector<float> words_;
};

struct Tree {
  LayoutEngine engine;
  LayoutId root = 0;
  std::vector<LayoutId> leaves;
  std::vector<std::shared_ptr<WordsMeasurer>> measurers;
};

// 100 sections, each a header row and a wrapping row of 47 leaves: 5,000 nodes with the root.
void build(Tree& t) {
  std::vector<LayoutId> sections;
  for (int s = 0; s < 100; ++s) {
    std::vector<LayoutId> items;
    for (int i = 0; i < 47; ++i) {
      auto m = std::make_shared<WordsMeasurer>(std::vector<float>{18.0f + float((s * 7 + i) % 23), 12, 30});
      Style st;
      st.padding = Edges<Length>::all(px(2));
      st.flex_shrink = i % 3 == 0 ? 0.0f : 1.0f;
      st.flex_grow = i % 5 == 0 ? 1.0f : 0.0f;
      LayoutId leaf = t.engine.add_leaf(st, m);
      t.leaves.push_back(leaf);
      t.measurers.push_back(m);
      items.push_back(leaf);
    }
    Style wrap;
    wrap.flex_wrap = FlexWrap::Wrap;
    wrap.column_gap = rem(0.5f);
    wrap.row_gap = px(4);
    LayoutId body = t.engine.add_node(wrap, items);
    Style head;
    head.height = rem(2);
    LayoutId header = t.engine.add_node(head);
    Style section;
    section.flex_direction = FlexDirection::Column;
    section.padding = Edges<Length>::all(rem(0.5f));
    section.border_widths.bottom = 1;
    std::vector<LayoutId> parts{header, body};
    sections.push_back(t.engine.add_node(section, parts));
  }
  Style root;
  root.flex_direction = FlexDirection::Column;
  root.width = percent(100);
  t.root = t.engine.add_node(root, sections);
}

// The tree of build() as elements, with one label's text chosen by `changed`.
struct Labels {
  int changed = -1;
  int round = 0;
  AnyElement render(Window&, Context<Labels>&) {
    std::vector<AnyElement> sections;
    for (int s = 0; s < 100; ++s) {
      std::vector<AnyElement> items;
      for (int i = 0; i < 47; ++i) {
        int n = s * 47 + i;
        std::string label = n == changed ? fmt::format("changed {}", round) : fmt::format("label {} of {}", i, s);
        items.push_back(text(std::move(label)));
      }
      sections.push_back(div()
                             .with_style([](StyleRefinement& st) {
                               st.flex_direction = FlexDirection::Column;
                               st.padding = Edges<std::optional<Length>>::all(rem(0.5f));
                             })
                             .child(div().with_style([](StyleRefinement& st) { st.height = rem(2); }))
                             .child(div()
                                        .with_style([](StyleRefinement& st) {
                                          st.flex_wrap = FlexWrap::Wrap;
                                          st.column_gap = rem(0.5f);
                                        })
                                        .children(std::move(items))));
    }
    return div()
        .id("root")
        .with_style([](StyleRefinement& st) {
          st.flex_direction = FlexDirection::Column;
          st.width = percent(100);
        })
        .children(std::move(sections));
  }
};

std::shared_ptr<Measurer> label_measurer(const std::string& text, const TextStyle&) {
  std::vector<float> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    words.push_back(7.0f * float(end - start + 1));
    start = end + 1;
  }
  return std::make_shared<WordsMeasurer>(std::move(words));
}

// Containers of automatic size nested `depth` deep, rows and columns in turn, around one measured
// leaf, beside a fixed box: each level asks its child for min- and max-content and laid-out sizes.
void build_chain(Tree& t, int depth) {
  auto m = std::make_shared<WordsMeasurer>(std::vector<float>{30, 20, 40});
  LayoutId node = t.engine.add_leaf(Style{}, m);
  t.leaves.push_back(node);
  t.measurers.push_back(m);
  for (int i = 0; i < depth; ++i) {
    Style s;
    s.flex_direction = i % 2 ? FlexDirection::Column : FlexDirection::Row;
    s.padding = Edges<Length>::all(px(1));
    LayoutId kids[] = {node};
    node = t.engine.add_node(s, kids);
  }
  Style fixed;
  fixed.width = px(50);
  fixed.height = px(10);
  LayoutId kids[] = {node, t.engine.add_node(fixed)};
  Style root;
  root.align_items = AlignItems::Start;
  root.width = px(300);
  t.root = t.engine.add_node(root, kids);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  constexpr int kRounds = 30;
  const auto width = AvailableSpace::definite(1100), height = AvailableSpace::definite(720);

  double scratch = 0;
  size_t nodes = 0;
  for (int r = 0; r < kRounds; ++r) {
    Tree t;
    build(t);
    nodes = t.engine.node_count();
    auto start = std::chrono::steady_clock::now();
    t.engine.compute(t.root, width, height, 16);
    scratch += seconds_since(start);
  }

  Tree t;
  build(t);
  t.engine.compute(t.root, width, height, 16);
  double incremental = 0;
  for (int r = 0; r < kRounds; ++r) {
    size_t i = (static_cast<size_t>(r) * 977) % t.leaves.size();
    t.measurers[i]->set_words({20.0f + float(r % 7), 12, 30, float(r % 2) * 40});
    auto start = std::chrono::steady_clock::now();
    t.engine.mark_dirty(t.leaves[i]);
    t.engine.compute(t.root, width, height, 16);
    incremental += seconds_since(start);
  }

  scratch /= kRounds;
  incremental /= kRounds;
  fmt::print("bench-gui-layout: {} nodes\n", nodes);
  fmt::print("  layout from scratch:          {:9.1f} us\n", scratch * 1e6);
  fmt::print("  layout after one leaf change: {:9.1f} us\n", incremental * 1e6);
  fmt::print("  ratio (change / scratch): {:.4f}\n", incremental / scratch);

  // Whole frames of the same tree as elements: the first frame of a new window, then redraws
  // after one label changed.
  TestAppContext cx;
  install_element_frames();
  cx.app().set_global(ElementText{label_measurer, nullptr});
  double first_frames = 0, change_frames = 0;
  constexpr int kFrames = 10;
  for (int r = 0; r < kFrames; ++r) {
    std::optional<Entity<Labels>> labels;
    WindowOptions o;
    o.size = {1100, 720};
    auto h = open_window(cx.app(), o, [&](Window&, App& app) -> std::optional<AnyView> {
      labels = app.new_entity<Labels>([](Context<Labels>&) { return Labels{}; });
      return AnyView(*labels);
    });
    if (!h) {
      fmt::print("bench-gui-layout: no test window: {}\n", h.error().text());
      return 1;
    }
    Window* w = find_open_window(cx.app(), h->window_id());
    auto start = std::chrono::steady_clock::now();
    w->draw();
    first_frames += seconds_since(start);
    for (int k = 0; k < 3; ++k) {
      labels->update(cx.app(), [&](Labels& l, Context<Labels>&) {
        l.changed = (r * 977 + k * 131) % 4700;
        ++l.round;
      });
      start = std::chrono::steady_clock::now();
      w->draw();
      change_frames += seconds_since(start) / 3;
    }
    w->remove();
    cx.drain_until_idle();
  }
  first_frames /= kFrames;
  change_frames /= kFrames;
  fmt::print("  frame from scratch:           {:9.1f} us\n", first_frames * 1e6);
  fmt::print("  frame after one leaf change:  {:9.1f} us\n", change_frames * 1e6);
  fmt::print("  ratio (change / scratch): {:.4f}\n", change_frames / first_frames);

  // Node computations per node of a first layout: a bounded number at every depth.
  for (int depth : {4, 8, 12, 16}) {
    Tree chain;
    build_chain(chain, depth);
    chain.engine.compute(chain.root, width, height, 16);
    const auto per_node = double(chain.engine.computations()) / double(chain.engine.node_count());
    fmt::print("  nested {:2} deep: {:4} computations for {:2} nodes, {:.2f} per node\n", depth,
               chain.engine.computations(), chain.engine.node_count(), per_node);
  }
  return 0;
}
