// bench-gui-list: each scroll step lays out the list in a 600 px viewport and paints the rows in
// view into a scene, for a 100,000-row list and a 100-row list, uniform and variable heights. The
// ratio (long / short) stays near 1 when only what is visible costs.
#include <orv_gui/elements.hpp>
#include <orv_gui/scene.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace orv_gui;
using Clock = std::chrono::steady_clock;

constexpr int kSteps = 20000;
constexpr float kViewport = 600;
constexpr float kStep = 37;

void paint_row(Scene& scene, const Bounds& b, size_t i) {
  scene.insert(Quad{b, Hsla{0, 0, (i % 2) ? 0.97f : 1.0f, 1}, Edges<float>{0, 0, 1, 0}, Hsla{0, 0, 0.8f, 1}, {}});
}

double uniform_us(size_t rows) {
  UniformListScrollHandle h;
  Scene scene;
  size_t painted = 0;
  auto start = Clock::now();
  for (int s = 0; s < kSteps; ++s) {
    float next = h.offset() - kStep;
    if (-next > float(rows) * 20 - kViewport) next = 0;  // wrap to the top at the end
    h.set_offset(next);
    auto l = layout_uniform_list(h, rows, 20, kViewport);
    for (size_t i = l.first; i < l.last; ++i) paint_row(scene, l.row_bounds(i, {0, 0}, 800), i);
    painted += scene.size();
    scene.clear();
  }
  double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kSteps;
  if (painted == 0) std::fputs("nothing painted\n", stderr);
  return us;
}

double variable_us(size_t rows) {
  ListState list(rows, 640, 24);
  Scene scene;
  auto measure = [](size_t i, float) { return float(18 + (i * 7919) % 5 * 6); };
  Bounds viewport{{0, 0}, {800, kViewport}};
  list.layout(viewport, measure);
  size_t painted = 0;
  auto start = Clock::now();
  for (int s = 0; s < kSteps; ++s) {
    ListOffset before = list.logical_scroll_top();
    list.scroll_by(kStep);
    if (list.logical_scroll_top() == before) list.scroll_to({0, 0});  // at the end: back to the top
    for (const auto& p : list.layout(viewport, measure)) paint_row(scene, p.bounds, p.index);
    painted += scene.size();
    scene.clear();
  }
  double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kSteps;
  if (painted == 0) std::fputs("nothing painted\n", stderr);
  return us;
}

}  // namespace

int main() {
  // Warm up both paths once.
  uniform_us(100);
  variable_us(100);
  double u_long = uniform_us(100000), u_short = uniform_us(100);
  double v_long = variable_us(100000), v_short = variable_us(100);
  fmt::print("bench-gui-list: {} scroll steps of {} px in a {} px viewport, rows laid out and painted\n", kSteps, kStep,
             kViewport);
  fmt::print("uniform list:  100,000 rows {:.2f} us/step, 100 rows {:.2f} us/step, ratio {:.2f}\n", u_long, u_short,
             u_long / u_short);
  fmt::print("variable list: 100,000 rows {:.2f} us/step, 100 rows {:.2f} us/step, ratio {:.2f}\n", v_long, v_short,
             v_long / v_short);
  return 0;
}
