// Gantt chart statements: dateFormat, axisFormat, tickInterval, excludes, sections and tasks
// with tags, ids, start dates, "after" and "until" references, end dates and durations.
#include <orv_mermaid/dates.hpp>
#include <orv_mermaid/parse_kinds.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace orv_mermaid::kinds {
namespace {

using syntax::clean_label;
using syntax::iequals;
using syntax::keyword;
using syntax::trim;

struct RawTask {
  std::size_t section, index;
  int line;
  std::vector<std::string> parts;  // after the tags
};

bool excluded(const GanttChart& g, std::int64_t day) {
  if (g.excluded_weekdays & (1 << dates::weekday(day))) return true;
  return std::binary_search(g.excluded_days.begin(), g.excluded_days.end(), day);
}

// The end of a task that runs `seconds` of working time from `start`, skipping excluded days.
std::int64_t add_working(const GanttChart& g, std::int64_t start, double seconds) {
  if (g.excluded_weekdays == 0 && g.excluded_days.empty()) return start + static_cast<std::int64_t>(std::llround(seconds));
  std::int64_t end = start + static_cast<std::int64_t>(std::llround(seconds));
  std::int64_t day = start / 86400, last = end / 86400;
  int guard = 0;
  for (; day < last && guard < 100000; ++day, ++guard)
    if (excluded(g, day)) {
      end += 86400;
      ++last;
    }
  return end;
}

}  // namespace

orv::Result<void> parse_gantt(const std::vector<syntax::Line>& lines, Diagram& out) {
  GanttChart g;
  std::vector<RawTask> raw;
  bool inclusive = false;
  bool weekends = false;
  int weekend_first = 6;  // Saturday; "weekend friday" moves it
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view l = lines[i].text;
    int number = lines[i].number;
    if (syntax::common_statement(lines, i, out)) continue;
    if (keyword(l, "dateFormat")) {
      g.date_format = std::string(syntax::after_keyword(l, "dateFormat"));
      continue;
    }
    if (keyword(l, "axisFormat")) {
      g.axis_format = std::string(syntax::after_keyword(l, "axisFormat"));
      continue;
    }
    if (keyword(l, "tickInterval")) {
      g.tick_interval = std::string(syntax::after_keyword(l, "tickInterval"));
      continue;
    }
    if (keyword(l, "excludes")) {
      for (const std::string& w : syntax::split(syntax::after_keyword(l, "excludes"), ',')) {
        static constexpr std::string_view kDays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
        if (w.empty()) continue;
        if (iequals(w, "weekends")) {
          weekends = true;
          continue;
        }
        bool day = false;
        for (int k = 0; k < 7; ++k)
          if (iequals(w, kDays[k])) {
            g.excluded_weekdays |= 1 << k;
            day = true;
          }
        if (day) continue;
        auto when = dates::parse_date(w, g.date_format);
        if (!when) when = dates::parse_date(w, "YYYY-MM-DD");
        if (!when) return syntax::syntax_error(number, "excludes takes weekends, weekdays or dates, not \"" + w.substr(0, 20) + "\"");
        g.excluded_days.push_back(*when / 86400);
      }
      std::sort(g.excluded_days.begin(), g.excluded_days.end());
      continue;
    }
    if (keyword(l, "weekend") && l.find(':') == std::string_view::npos) {
      std::string_view day = syntax::after_keyword(l, "weekend");
      if (iequals(day, "friday")) weekend_first = 5;
      else if (iequals(day, "saturday")) weekend_first = 6;
      else return syntax::syntax_error(number, "the weekend starts on friday or saturday, not \"" + std::string(day.substr(0, 20)) + "\"");
      continue;
    }
    if (keyword(l, "includes") || keyword(l, "todayMarker") || keyword(l, "weekday") || keyword(l, "displayMode")) continue;
    if (iequals(l, "inclusiveEndDates")) {
      inclusive = true;
      continue;
    }
    if (iequals(l, "topAxis")) {
      g.top_axis = true;
      continue;
    }
    if (keyword(l, "section")) {
      g.sections.push_back({clean_label(syntax::after_keyword(l, "section")), {}});
      continue;
    }
    if (keyword(l, "click")) {
      std::string_view r = syntax::after_keyword(l, "click");
      std::size_t sp = r.find_first_of(" \t");
      if (sp == std::string_view::npos) return syntax::syntax_error(number, "click needs a task id and an action");
      std::string id(r.substr(0, sp));
      std::string_view args = trim(r.substr(sp));
      if (keyword(args, "href")) {
        std::string url = syntax::safe_link(syntax::after_keyword(args, "href"));
        for (GanttSection& s : g.sections)
          for (GanttTask& t : s.tasks)
            if (t.id == id) t.link = url;
      }
      continue;
    }
    std::size_t colon = l.find(':');
    if (colon == std::string_view::npos) return syntax::syntax_error(number, "a task is written \"name : start, duration\"");
    if (g.sections.empty()) g.sections.push_back({"", {}});
    GanttTask t;
    t.name = clean_label(l.substr(0, colon));
    std::vector<std::string> parts = syntax::split(l.substr(colon + 1), ',');
    std::size_t p = 0;
    for (; p < parts.size(); ++p) {
      const std::string& w = parts[p];
      if (w == "done") t.done = true;
      else if (w == "active") t.active = true;
      else if (w == "crit") t.crit = true;
      else if (w == "milestone") t.milestone = true;
      else if (w == "vert") t.vert = true;
      else break;
    }
    parts.erase(parts.begin(), parts.begin() + static_cast<long>(p));
    if (parts.size() > 3) return syntax::syntax_error(number, "a task has at most an id, a start and an end after its tags");
    if (parts.size() == 3) {
      t.id = parts[0];
      parts.erase(parts.begin());
    }
    g.sections.back().tasks.push_back(t);
    raw.push_back({g.sections.size() - 1, g.sections.back().tasks.size() - 1, number, std::move(parts)});
  }
  // "weekend" may stand before or after "excludes weekends".
  if (weekends) g.excluded_weekdays |= (1 << weekend_first) | (1 << ((weekend_first + 1) % 7));
  // Tasks may name tasks further down: each task is worked out after the tasks it needs, depth
  // first with an explicit stack, so long chains cost no recursion and loops are found.
  std::map<std::string, std::size_t> by_id;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    const GanttTask& t = g.sections[raw[k].section].tasks[raw[k].index];
    if (!t.id.empty()) by_id[t.id] = k;
  }
  auto task = [&](std::size_t k) -> GanttTask& { return g.sections[raw[k].section].tasks[raw[k].index]; };
  // The tasks a task's start and end need, or an error.
  auto needs = [&](std::size_t k, std::vector<std::size_t>& out) -> orv::Result<void> {
    const RawTask& r = raw[k];
    out.clear();
    if (r.parts.empty() || r.parts.back().empty()) return syntax::syntax_error(r.line, "a task needs a duration or an end");
    if (r.parts.size() == 1) {
      if (k == 0) return syntax::syntax_error(r.line, "the first task needs a start date");
      out.push_back(k - 1);
    } else if (r.parts[0].empty()) {
      return syntax::syntax_error(r.line, "the task's start is empty");
    } else if (keyword(r.parts[0], "after")) {
      for (const std::string& id : syntax::split(syntax::after_keyword(r.parts[0], "after"), ' ')) {
        if (id.empty()) continue;
        auto it = by_id.find(id);
        if (it == by_id.end()) return syntax::syntax_error(r.line, "no task has the id " + id.substr(0, 30));
        out.push_back(it->second);
      }
      if (out.empty()) return syntax::syntax_error(r.line, "\"after\" needs a task id");
    }
    if (keyword(r.parts.back(), "until")) {
      std::size_t before = out.size();
      for (const std::string& id : syntax::split(syntax::after_keyword(r.parts.back(), "until"), ' ')) {
        if (id.empty()) continue;
        auto it = by_id.find(id);
        if (it == by_id.end()) return syntax::syntax_error(r.line, "no task has the id " + id.substr(0, 30));
        out.push_back(it->second);
      }
      if (out.size() == before) return syntax::syntax_error(r.line, "\"until\" needs a task id");
    }
    return {};
  };
  auto compute = [&](std::size_t k) -> orv::Result<void> {
    const RawTask& r = raw[k];
    GanttTask& t = task(k);
    std::int64_t start = 0;
    std::string_view start_text = r.parts.size() == 2 ? std::string_view(r.parts[0]) : std::string_view();
    std::string_view end_text = r.parts.back();
    if (start_text.empty()) {
      start = task(k - 1).end;
    } else if (keyword(start_text, "after")) {
      bool first = true;
      for (const std::string& id : syntax::split(syntax::after_keyword(start_text, "after"), ' ')) {
        if (id.empty()) continue;
        std::int64_t e = task(by_id.at(id)).end;
        start = first ? e : std::max(start, e);
        first = false;
      }
    } else {
      auto when = dates::parse_date(start_text, g.date_format);
      if (!when) return syntax::syntax_error(r.line, "\"" + std::string(start_text.substr(0, 30)) + "\" is not a date of the form " + g.date_format);
      start = *when;
    }
    std::int64_t end;
    if (keyword(end_text, "until")) {
      // Until the first of the named tasks starts.
      bool first = true;
      end = 0;
      for (const std::string& id : syntax::split(syntax::after_keyword(end_text, "until"), ' ')) {
        if (id.empty()) continue;
        std::int64_t s = task(by_id.at(id)).start;
        end = first ? s : std::min(end, s);
        first = false;
      }
    } else if (auto dur = dates::parse_duration(end_text)) {
      end = add_working(g, start, *dur);
    } else if (auto when = dates::parse_date(end_text, g.date_format)) {
      end = *when + (inclusive ? 86400 : 0);
    } else {
      return syntax::syntax_error(r.line, "\"" + std::string(end_text.substr(0, 30)) + "\" is neither a duration nor a date");
    }
    t.start = start;
    t.end = std::max(end, start);
    return {};
  };
  enum : char { kTodo, kOpen, kDone };
  std::vector<char> state(raw.size(), kTodo);
  std::vector<std::size_t> deps;
  for (std::size_t root = 0; root < raw.size(); ++root) {
    if (state[root] == kDone) continue;
    std::vector<std::size_t> stack{root};
    state[root] = kOpen;
    while (!stack.empty()) {
      std::size_t k = stack.back();
      ORV_TRY(needs(k, deps));
      bool waiting = false;
      for (std::size_t d : deps) {
        if (state[d] == kDone) continue;
        if (state[d] == kOpen) return syntax::syntax_error(raw[k].line, "the task's start or end refers to itself in a loop");
        state[d] = kOpen;
        stack.push_back(d);
        waiting = true;
        break;
      }
      if (waiting) continue;
      ORV_TRY(compute(k));
      state[k] = kDone;
      stack.pop_back();
    }
  }
  out.kind = DiagramKind::Gantt;
  out.body = std::move(g);
  return {};
}

}  // namespace orv_mermaid::kinds
