// Gantt charts: one row per task under its section, bars on a time axis with grid lines,
// milestones as diamonds, the state tags as colours.
#include <orv_mermaid/canvas.hpp>
#include <orv_mermaid/dates.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace orv_mermaid {
namespace {

constexpr double kRow = 28, kBar = 20, kChartW = 720;

struct Tick {
  std::int64_t step = 86400;  // seconds, or months when `months` is set
  int months = 0;
};

Tick pick_tick(std::int64_t span, const std::string& interval) {
  if (!interval.empty()) {
    std::size_t i = 0;
    while (i < interval.size() && std::isdigit(static_cast<unsigned char>(interval[i]))) ++i;
    int n = i > 0 && i < 6 ? std::stoi(interval.substr(0, i)) : 1;
    std::string unit = interval.substr(i);
    if (n < 1) n = 1;
    if (unit == "month") return {0, n};
    if (unit == "week") return {n * 7 * 86400LL, 0};
    if (unit == "day") return {n * 86400LL, 0};
    if (unit == "hour") return {n * 3600LL, 0};
    if (unit == "minute") return {n * 60LL, 0};
    if (unit == "second") return {n * 1LL, 0};
  }
  static constexpr std::int64_t kSteps[] = {60, 300, 900, 3600, 3 * 3600, 6 * 3600, 12 * 3600, 86400, 2 * 86400, 7 * 86400, 14 * 86400};
  for (std::int64_t s : kSteps)
    if (span / s <= 12) return {s, 0};
  for (int m : {1, 2, 3, 6, 12, 24, 60, 120})
    if (span / (m * 30 * 86400LL) <= 12) return {0, m};
  return {0, 240};
}

std::vector<std::int64_t> ticks(std::int64_t lo, std::int64_t hi, Tick t) {
  std::vector<std::int64_t> out;
  if (t.months > 0) {
    std::int64_t y;
    unsigned m, d;
    dates::civil_from_days(lo / 86400, y, m, d);
    std::int64_t mi = y * 12 + (m - 1);
    if (d > 1 || lo % 86400) ++mi;
    for (int guard = 0; guard < 200; ++guard, mi += t.months) {
      std::int64_t s = dates::days_from_civil(mi / 12, static_cast<unsigned>(mi % 12 + 1), 1) * 86400;
      if (s > hi) break;
      out.push_back(s);
    }
    return out;
  }
  std::int64_t first = (lo + t.step - 1) / t.step * t.step;
  if (t.step % 7 == 0 && t.step >= 7 * 86400) {
    // Weeks begin on Sundays.
    std::int64_t day = lo / 86400 + (lo % 86400 ? 1 : 0);
    while (dates::weekday(day) != 0) ++day;
    first = day * 86400;
  }
  for (std::int64_t s = first; s <= hi && out.size() < 400; s += t.step) out.push_back(s);
  return out;
}

// One drawing of a Gantt chart: the tasks placed in rows and the time span found, the margins
// and the axis's ticks measured, then drawn from the back: section bands, excluded days, grid
// and axis, markers, bars.
class GanttDrawing {
 public:
  GanttDrawing(const Diagram& d, Canvas& c) : d_(d), g_(std::get<GanttChart>(d.body)), c_(c), th_(c.theme) {}

  orv::Result<Drawing> run() {
    place_rows();
    measure_margins();
    make_axis();
    draw_sections();
    draw_excluded_days();
    draw_grid_and_axis();
    draw_markers();
    draw_tasks();
    return finish();
  }

 private:
  const Diagram& d_;
  const GanttChart& g_;
  Canvas& c_;
  const Theme& th_;
  std::int64_t lo_ = INT64_MAX, hi_ = INT64_MIN;
  std::size_t rows_ = 0;
  bool markers_ = false;
  std::vector<std::vector<std::size_t>> row_of_;  // each task's row within its section
  std::vector<std::size_t> section_rows_;
  double section_w_ = 0, title_h_ = 0, axis_h_ = 0, marker_h_ = 0, top_ = 0;
  std::vector<std::int64_t> tick_times_;
  std::vector<std::string> tick_texts_;
  std::vector<double> tick_widths_;
  std::size_t stride_ = 1;  // every so many ticks carry a label
  double x0_ = 0, chart_h_ = 0, right_ = 0;

  double along(std::int64_t t) const { return (static_cast<double>(t - lo_) / static_cast<double>(hi_ - lo_)) * kChartW; }
  double xof(std::int64_t t) const { return x0_ + along(t); }

  // The row of each task within its section (markers have none), and each section's rows: one
  // a task, or in compact mode the first row free at the task's start. The time span runs from
  // the first start to the last end.
  void place_rows() {
    row_of_.resize(g_.sections.size());
    section_rows_.assign(g_.sections.size(), 0);
    std::size_t tasks = 0;
    for (std::size_t si = 0; si < g_.sections.size(); ++si) {
      std::vector<std::int64_t> row_end;
      for (const GanttTask& t : g_.sections[si].tasks) {
        lo_ = std::min(lo_, t.start);
        hi_ = std::max(hi_, t.end);
        ++tasks;
        if (t.vert) markers_ = true;
        std::size_t r = row_end.size();
        if (g_.compact && !t.vert)
          for (std::size_t k = 0; k < row_end.size(); ++k)
            if (row_end[k] <= t.start) {
              r = k;
              break;
            }
        if (!t.vert) {
          if (r == row_end.size()) row_end.push_back(t.end);
          else row_end[r] = std::max(t.end, t.start + 1);
          if (t.milestone) row_end[r] = std::max(row_end[r], t.start + 1);
        }
        row_of_[si].push_back(r);
      }
      section_rows_[si] = row_end.size();
      rows_ += row_end.size();
    }
    if (tasks == 0) {
      lo_ = 0;
      hi_ = 86400;
    }
    if (hi_ <= lo_) hi_ = lo_ + 86400;
  }

  // The section names' column, the title's and the axis's heights and the top of the rows.
  void measure_margins() {
    for (const GanttSection& s : g_.sections) section_w_ = std::max(section_w_, c_.size(s.name).width);
    section_w_ = section_w_ > 0 ? section_w_ + 24 : 0;
    title_h_ = d_.title.empty() ? 0 : c_.size(d_.title, 1.3, true).height + 14;
    axis_h_ = c_.measure.line_height(c_.font_size * 0.85) + 10;
    // Marker names stand in a line of their own above the rows.
    marker_h_ = markers_ ? c_.measure.line_height(c_.font_size * 0.85) + 4 : 0;
    top_ = title_h_ + (g_.top_axis ? axis_h_ : 0) + marker_h_;
    chart_h_ = static_cast<double>(rows_) * kRow;
  }

  // Axis ticks and which of them carry a label: every so many, so that labels keep a gap
  // between them however unevenly the ticks fall (months differ in length).
  void make_axis() {
    std::string format = g_.axis_format;
    if (format.empty()) format = hi_ - lo_ < 2 * 86400 ? "%H:%M" : "%Y-%m-%d";
    tick_times_ = ticks(lo_, hi_, pick_tick(hi_ - lo_, g_.tick_interval));
    double widest = 0;
    for (std::int64_t t : tick_times_) {
      tick_texts_.push_back(dates::format_date(t, format));
      tick_widths_.push_back(c_.size(tick_texts_.back(), 0.85).width);
      widest = std::max(widest, tick_widths_.back());
    }
    constexpr double kLabelGap = 12;
    if (tick_times_.size() > 1) {
      double spacing = kChartW;
      for (std::size_t k = 1; k < tick_times_.size(); ++k) spacing = std::min(spacing, along(tick_times_[k]) - along(tick_times_[k - 1]));
      if (spacing > 0) stride_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil((widest + kLabelGap) / spacing)));
    }
    // Each label stands centred under its tick; the chart moves right and the drawing widens
    // so that the first and last fit.
    x0_ = section_w_ + 10;
    for (std::size_t k = 0; k < tick_times_.size(); k += stride_) x0_ = std::max(x0_, tick_widths_[k] / 2 - along(tick_times_[k]));
    right_ = x0_ + kChartW;
  }

  // Section bands, their names at the left.
  void draw_sections() {
    double y = top_;
    for (std::size_t si = 0; si < g_.sections.size(); ++si) {
      const GanttSection& s = g_.sections[si];
      double h = static_cast<double>(section_rows_[si]) * kRow;
      if (h > 0)
        c_.svg.add(fmt::format("<rect x=\"0\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\"/>\n", num(y), num(x0_ + kChartW), num(h),
                               escape(si % 2 ? th_.section_alt_fill : th_.section_fill)));
      if (h > 0 && !s.name.empty()) c_.label(8, y + h / 2 - c_.measure.line_height(c_.font_size) / 2, s.name, {}, 1.0, true, "start");
      y += h;
    }
  }

  // Excluded days as shaded columns, while days are wide enough to see.
  void draw_excluded_days() {
    if ((!g_.excluded_weekdays && g_.excluded_days.empty()) || hi_ - lo_ > 400LL * 86400) return;
    for (std::int64_t day = lo_ / 86400; day * 86400 < hi_; ++day) {
      bool off = (g_.excluded_weekdays & (1 << dates::weekday(day))) ||
                 std::binary_search(g_.excluded_days.begin(), g_.excluded_days.end(), day);
      if (!off) continue;
      double a = xof(std::max(lo_, day * 86400)), b = xof(std::min(hi_, (day + 1) * 86400));
      c_.svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.6\"/>\n", num(a), num(top_),
                             num(b - a), num(chart_h_), escape(th_.grid)));
    }
  }

  // Grid and axis: under the rows, and above them too with topAxis.
  void draw_grid_and_axis() {
    double axis_y = top_ + chart_h_ + 6;
    for (std::size_t k = 0; k < tick_times_.size(); ++k) {
      double x = xof(tick_times_[k]);
      c_.svg.add(fmt::format("<path d=\"M{},{} V{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(x), num(top_), num(top_ + chart_h_),
                             escape(th_.grid)));
      if (k % stride_ != 0) continue;
      c_.label(x, axis_y, tick_texts_[k], {}, 0.85);
      if (g_.top_axis) c_.label(x, title_h_ + 2, tick_texts_[k], {}, 0.85);
      right_ = std::max(right_, x + tick_widths_[k] / 2);
    }
  }

  // Markers lie under the bars, so no bar's text is crossed out.
  void draw_markers() {
    for (const GanttSection& s : g_.sections)
      for (const GanttTask& t : s.tasks) {
        if (!t.vert) continue;
        double x = xof(t.start);
        c_.svg.add(fmt::format("<path d=\"M{},{} V{}\" stroke=\"{}\" stroke-width=\"2\"/>\n", num(x), num(top_ - 2), num(top_ + chart_h_),
                               escape(th_.crit_border)));
        double w = c_.size(t.name, 0.85).width;
        double cx = std::clamp(x, w / 2, std::max(w / 2, x0_ + kChartW - w / 2));
        c_.label(cx, top_ - marker_h_, t.name, {}, 0.85);
      }
  }

  // Each task in its row: a bar from its start to its end, or a milestone's diamond.
  void draw_tasks() {
    double section_top = top_;
    for (std::size_t si = 0; si < g_.sections.size(); ++si) {
      const GanttSection& s = g_.sections[si];
      for (std::size_t ti = 0; ti < s.tasks.size(); ++ti)
        if (!s.tasks[ti].vert) draw_task(s.tasks[ti], section_top + static_cast<double>(row_of_[si][ti]) * kRow);
      section_top += static_cast<double>(section_rows_[si]) * kRow;
    }
  }

  void draw_task(const GanttTask& t, double y) {
    Svg& svg = c_.svg;
    double bar_y = y + (kRow - kBar) / 2;
    std::string fill = th_.task_fill, stroke = th_.task_border;
    // Done and active tell the fill; critical tells the border (and the fill when nothing else does).
    if (t.crit) {
      fill = th_.crit_fill;
      stroke = th_.crit_border;
    }
    if (t.active) fill = th_.active_fill;
    if (t.done) {
      fill = th_.done_fill;
      if (!t.crit) stroke = th_.done_border;
    }
    if (!t.link.empty()) svg.add(fmt::format("<a href=\"{}\">\n", escape(t.link)));
    Box box;
    TextSize ts = c_.size(t.name);
    double text_top = y + kRow / 2 - ts.height / 2;
    if (t.milestone) {
      double cx = xof(t.start), cy = y + kRow / 2, r = kBar / 2;
      svg.add(fmt::format("<polygon points=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n",
                          points({{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}}), escape(fill), escape(stroke)));
      c_.label(cx + r + 6, text_top, t.name, {}, 1.0, false, "start");
      right_ = std::max(right_, cx + r + 6 + ts.width);
      box = Box{cx - r, cy - r, 2 * r, 2 * r};
    } else {
      double a = xof(t.start), b = std::max(xof(t.end), a + 2);
      svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"3\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(a),
                          num(bar_y), num(b - a), num(kBar), escape(fill), escape(stroke)));
      if (ts.width + 10 <= b - a) {
        c_.label((a + b) / 2, text_top, t.name);
      } else {
        c_.label(b + 6, text_top, t.name, {}, 1.0, false, "start");
        right_ = std::max(right_, b + 6 + ts.width);
      }
      box = Box{a, bar_y, b - a, kBar};
    }
    if (!t.link.empty()) svg.add("</a>\n");
    c_.skeleton.nodes.push_back({t.id.empty() ? t.name : t.id, t.name, box});
  }

  // The title over the middle of the whole width, and the drawing's size.
  Drawing finish() {
    double width = right_ + 10;
    if (title_h_ > 0) {
      width = std::max(width, c_.size(d_.title, 1.3, true).width);
      c_.label(width / 2, 0, d_.title, {}, 1.3, true);
    }
    return c_.finish(width, top_ + chart_h_ + axis_h_ + 6);
  }
};

}  // namespace

orv::Result<Drawing> draw_gantt(const Diagram& d, Canvas& c) { return GanttDrawing(d, c).run(); }

}  // namespace orv_mermaid
