// Gantt charts: one row per task under its section, bars on a time axis with grid lines,
// milestones as diamonds, the state tags as colours.
#include <orv_mermaid/canvas.hpp>
#include <orv_mermaid/dates.hpp>

#include <fmt/format.h>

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

}  // namespace

orv::Result<Drawing> draw_gantt(const Diagram& d, Canvas& c) {
  const GanttChart& g = std::get<GanttChart>(d.body);
  const Theme& th = c.theme;
  Svg& svg = c.svg;
  std::int64_t lo = INT64_MAX, hi = INT64_MIN;
  std::size_t rows = 0, tasks = 0;
  bool markers = false;
  // The row of each task within its section (markers have none), and each section's rows: one
  // a task, or in compact mode the first row free at the task's start.
  std::vector<std::vector<std::size_t>> row_of(g.sections.size());
  std::vector<std::size_t> section_rows(g.sections.size(), 0);
  for (std::size_t si = 0; si < g.sections.size(); ++si) {
    std::vector<std::int64_t> row_end;
    for (const GanttTask& t : g.sections[si].tasks) {
      lo = std::min(lo, t.start);
      hi = std::max(hi, t.end);
      ++tasks;
      if (t.vert) markers = true;
      std::size_t r = row_end.size();
      if (g.compact && !t.vert)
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
      row_of[si].push_back(r);
    }
    section_rows[si] = row_end.size();
    rows += row_end.size();
  }
  if (tasks == 0) {
    lo = 0;
    hi = 86400;
  }
  if (hi <= lo) hi = lo + 86400;
  double section_w = 0;
  for (const GanttSection& s : g.sections) section_w = std::max(section_w, c.size(s.name).width);
  section_w = section_w > 0 ? section_w + 24 : 0;
  double title_h = d.title.empty() ? 0 : c.size(d.title, 1.3, true).height + 14;
  double axis_h = c.measure.line_height(c.font_size * 0.85) + 10;
  // Marker names stand in a line of their own above the rows.
  double marker_h = markers ? c.measure.line_height(c.font_size * 0.85) + 4 : 0;
  double top = title_h + (g.top_axis ? axis_h : 0) + marker_h;
  // Axis ticks and which of them carry a label: every so many, so that labels keep a gap
  // between them however unevenly the ticks fall (months differ in length).
  std::string format = g.axis_format;
  if (format.empty()) format = hi - lo < 2 * 86400 ? "%H:%M" : "%Y-%m-%d";
  auto along = [&](std::int64_t t) { return (static_cast<double>(t - lo) / static_cast<double>(hi - lo)) * kChartW; };
  std::vector<std::int64_t> tick_times = ticks(lo, hi, pick_tick(hi - lo, g.tick_interval));
  std::vector<std::string> tick_texts;
  std::vector<double> tick_widths;
  double widest = 0;
  for (std::int64_t t : tick_times) {
    tick_texts.push_back(dates::format_date(t, format));
    tick_widths.push_back(c.size(tick_texts.back(), 0.85).width);
    widest = std::max(widest, tick_widths.back());
  }
  constexpr double kLabelGap = 12;
  std::size_t stride = 1;
  if (tick_times.size() > 1) {
    double spacing = kChartW;
    for (std::size_t k = 1; k < tick_times.size(); ++k) spacing = std::min(spacing, along(tick_times[k]) - along(tick_times[k - 1]));
    if (spacing > 0) stride = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil((widest + kLabelGap) / spacing)));
  }
  // Each label stands centred under its tick; the chart moves right and the drawing widens
  // so that the first and last fit.
  double x0 = section_w + 10;
  for (std::size_t k = 0; k < tick_times.size(); k += stride) x0 = std::max(x0, tick_widths[k] / 2 - along(tick_times[k]));
  auto xof = [&](std::int64_t t) { return x0 + along(t); };
  double chart_h = static_cast<double>(rows) * kRow;
  double right = x0 + kChartW;
  // Section bands.
  double y = top;
  for (std::size_t si = 0; si < g.sections.size(); ++si) {
    const GanttSection& s = g.sections[si];
    double h = static_cast<double>(section_rows[si]) * kRow;
    if (h > 0)
      svg.add(fmt::format("<rect x=\"0\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\"/>\n", num(y), num(x0 + kChartW), num(h),
                          escape(si % 2 ? th.section_alt_fill : th.section_fill)));
    if (h > 0 && !s.name.empty()) c.label(8, y + h / 2 - c.measure.line_height(c.font_size) / 2, s.name, {}, 1.0, true, "start");
    y += h;
  }
  // Excluded days as shaded columns, while days are wide enough to see.
  if ((g.excluded_weekdays || !g.excluded_days.empty()) && hi - lo <= 400LL * 86400) {
    for (std::int64_t day = lo / 86400; day * 86400 < hi; ++day) {
      bool off = (g.excluded_weekdays & (1 << dates::weekday(day))) ||
                 std::binary_search(g.excluded_days.begin(), g.excluded_days.end(), day);
      if (!off) continue;
      double a = xof(std::max(lo, day * 86400)), b = xof(std::min(hi, (day + 1) * 86400));
      svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.6\"/>\n", num(a), num(top),
                          num(b - a), num(chart_h), escape(th.grid)));
    }
  }
  // Grid and axis: under the rows, and above them too with topAxis.
  double axis_y = top + chart_h + 6;
  for (std::size_t k = 0; k < tick_times.size(); ++k) {
    double x = xof(tick_times[k]);
    svg.add(fmt::format("<path d=\"M{},{} V{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(x), num(top), num(top + chart_h), escape(th.grid)));
    if (k % stride != 0) continue;
    c.label(x, axis_y, tick_texts[k], {}, 0.85);
    if (g.top_axis) c.label(x, title_h + 2, tick_texts[k], {}, 0.85);
    right = std::max(right, x + tick_widths[k] / 2);
  }
  // Tasks.
  // Markers lie under the bars, so no bar's text is crossed out.
  for (const GanttSection& s : g.sections)
    for (const GanttTask& t : s.tasks) {
      if (!t.vert) continue;
      double x = xof(t.start);
      svg.add(fmt::format("<path d=\"M{},{} V{}\" stroke=\"{}\" stroke-width=\"2\"/>\n", num(x), num(top - 2), num(top + chart_h),
                          escape(th.crit_border)));
      double w = c.size(t.name, 0.85).width;
      double cx = std::clamp(x, w / 2, std::max(w / 2, x0 + kChartW - w / 2));
      c.label(cx, top - marker_h, t.name, {}, 0.85);
    }
  double section_top = top;
  for (std::size_t si = 0; si < g.sections.size(); ++si) {
    const GanttSection& s = g.sections[si];
    for (std::size_t ti = 0; ti < s.tasks.size(); ++ti) {
      const GanttTask& t = s.tasks[ti];
      if (t.vert) continue;
      double y = section_top + static_cast<double>(row_of[si][ti]) * kRow;
      double bar_y = y + (kRow - kBar) / 2;
      std::string fill = th.task_fill, stroke = th.task_border;
      // Done and active tell the fill; critical tells the border (and the fill when nothing else does).
      if (t.crit) {
        fill = th.crit_fill;
        stroke = th.crit_border;
      }
      if (t.active) fill = th.active_fill;
      if (t.done) {
        fill = th.done_fill;
        if (!t.crit) stroke = th.done_border;
      }
      if (!t.link.empty()) svg.add(fmt::format("<a href=\"{}\">\n", escape(t.link)));
      Box box;
      TextSize ts = c.size(t.name);
      double text_top = y + kRow / 2 - ts.height / 2;
      if (t.milestone) {
        double cx = xof(t.start), cy = y + kRow / 2, r = kBar / 2;
        svg.add(fmt::format("<polygon points=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n",
                            points({{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}}), escape(fill), escape(stroke)));
        c.label(cx + r + 6, text_top, t.name, {}, 1.0, false, "start");
        right = std::max(right, cx + r + 6 + ts.width);
        box = Box{cx - r, cy - r, 2 * r, 2 * r};
      } else {
        double a = xof(t.start), b = std::max(xof(t.end), a + 2);
        svg.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"3\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(a),
                            num(bar_y), num(b - a), num(kBar), escape(fill), escape(stroke)));
        if (ts.width + 10 <= b - a) {
          c.label((a + b) / 2, text_top, t.name);
        } else {
          c.label(b + 6, text_top, t.name, {}, 1.0, false, "start");
          right = std::max(right, b + 6 + ts.width);
        }
        box = Box{a, bar_y, b - a, kBar};
      }
      if (!t.link.empty()) svg.add("</a>\n");
      c.skeleton.nodes.push_back({t.id.empty() ? t.name : t.id, t.name, box});
    }
    section_top += static_cast<double>(section_rows[si]) * kRow;
  }
  double width = right + 10;
  if (title_h > 0) {
    width = std::max(width, c.size(d.title, 1.3, true).width);
    c.label(width / 2, 0, d.title, {}, 1.3, true);
  }
  Drawing out;
  out.svg = std::move(svg.out);
  out.width = width;
  out.height = top + chart_h + axis_h + 6;
  out.skeleton = std::move(c.skeleton);
  return out;
}

}  // namespace orv_mermaid
