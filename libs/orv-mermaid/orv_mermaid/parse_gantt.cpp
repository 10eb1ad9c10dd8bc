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

// Reads a Gantt chart in two passes. The first walks the lines, fills the chart's settings and
// sections, and keeps each task's date texts unread in a RawTask, because a task may refer to one
// written further down. The second works out start and end once the ids, the excluded days and the
// date format are settled. A RawTask finds its task by section and position rather than by
// pointer, since both vectors grow while lines are read. The finished chart is moved into the
// diagram only when both passes succeed.
struct RawTask {
  std::size_t section, index;
  int line;
  std::vector<std::string> parts;  // after the tags
};

// Takes a day number, that is seconds divided by 86400, not a time. The binary search needs
// excluded_days in ascending order, which excludes() restores after each statement.
bool excluded(const GanttChart& g, std::int64_t day) {
  if (g.excluded_weekdays & (1 << dates::weekday(day))) return true;
  return std::binary_search(g.excluded_days.begin(), g.excluded_days.end(), day);
}

// The end of a task that runs `seconds` of working time from `start`, skipping excluded days.
std::int64_t add_working(const GanttChart& g, std::int64_t start, double seconds) {
  if (g.excluded_weekdays == 0 && g.excluded_days.empty()) return start + static_cast<std::int64_t>(std::llround(seconds));
  std::int64_t end = start + static_cast<std::int64_t>(std::llround(seconds));
  // Excluding Saturday and Sunday, three days from Friday 00:00 first end on Monday 00:00.
  // Saturday and Sunday each push the end one day on, Monday and Tuesday pass, and the result is
  // Wednesday 00:00, so the work falls on Friday, Monday and Tuesday.
  std::int64_t day = start / 86400, last = end / 86400;
  int guard = 0;
  // With all seven weekdays excluded, last would move on as fast as day and the loop would not
  // end; the guard stops it after 100000 days. last must grow with end so that the added days are
  // tested too.
  for (; day < last && guard < 100000; ++day, ++guard)
    if (excluded(g, day)) {
      end += 86400;
      ++last;
    }
  return end;
}

// The statements of one chart read line by line, then its tasks' dates worked out.
class GanttParser {
 public:
  GanttParser(const std::vector<syntax::Line>& lines, Diagram& out) : lines_(lines), out_(out) {}

  orv::Result<void> parse() {
    for (std::size_t i = 1; i < lines_.size(); ++i) {
      if (syntax::common_statement(lines_, i, out_)) continue;
      ORV_TRY(statement(lines_[i].text, lines_[i].number));
    }
    // "weekend" may stand before or after "excludes weekends".
    if (weekends_) g_.excluded_weekdays |= (1 << weekend_first_) | (1 << ((weekend_first_ + 1) % 7));
    ORV_TRY(work_out_tasks());
    out_.kind = DiagramKind::Gantt;
    out_.body = std::move(g_);
    return {};
  }

 private:
  const std::vector<syntax::Line>& lines_;
  Diagram& out_;
  GanttChart g_;
  // In the order written, across all sections. The position k here is the task number used by
  // by_id_, task() and the dependency search, and k - 1 is the task written just before.
  std::vector<RawTask> raw_;
  // Moves only ends written as dates; durations and "until" are untouched.
  bool inclusive_ = false;
  bool weekends_ = false;
  int weekend_first_ = 6;  // Saturday; "weekend friday" moves it
  // Task id to its position in raw_; filled by work_out_tasks(), so it is empty while lines are
  // being read.
  std::map<std::string, std::size_t> by_id_;

  orv::Result<void> statement(std::string_view l, int number) {
    if (keyword(l, "dateFormat")) {
      g_.date_format = std::string(syntax::after_keyword(l, "dateFormat"));
      return {};
    }
    if (keyword(l, "axisFormat")) {
      g_.axis_format = std::string(syntax::after_keyword(l, "axisFormat"));
      return {};
    }
    if (keyword(l, "tickInterval")) {
      g_.tick_interval = std::string(syntax::after_keyword(l, "tickInterval"));
      return {};
    }
    if (keyword(l, "excludes")) return excludes(l, number);
    // A line with a colon, such as "weekend trip : 2d", is left to fall through to task_line().
    if (keyword(l, "weekend") && l.find(':') == std::string_view::npos) return weekend(l, number);
    if (keyword(l, "displayMode")) {
      g_.compact = iequals(syntax::after_keyword(l, "displayMode"), "compact");
      return {};
    }
    // Accepted so that they are not taken for tasks, but they leave nothing in the chart.
    if (keyword(l, "includes") || keyword(l, "todayMarker") || keyword(l, "weekday")) return {};
    if (iequals(l, "inclusiveEndDates")) {
      inclusive_ = true;
      return {};
    }
    if (iequals(l, "topAxis")) {
      g_.top_axis = true;
      return {};
    }
    if (keyword(l, "section")) {
      g_.sections.push_back({clean_label(syntax::after_keyword(l, "section")), {}});
      return {};
    }
    if (keyword(l, "click")) return click(l, number);
    return task_line(l, number);
  }

  // Statements add up: each one extends the mask and the list. Dates are read with the dateFormat
  // in force at this line, whereas task dates are read after the last line and so use the final
  // one.
  orv::Result<void> excludes(std::string_view l, int number) {
    for (const std::string& w : syntax::split(syntax::after_keyword(l, "excludes"), ',')) {
      static constexpr std::string_view kDays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
      if (w.empty()) continue;
      if (iequals(w, "weekends")) {
        // Only noted here, since a later "weekend" line can still change which two days are meant.
        weekends_ = true;
        continue;
      }
      bool day = false;
      for (int k = 0; k < 7; ++k)
        if (iequals(w, kDays[k])) {
          g_.excluded_weekdays |= 1 << k;
          day = true;
        }
      if (day) continue;
      auto when = dates::parse_date(w, g_.date_format);
      if (!when) when = dates::parse_date(w, "YYYY-MM-DD");
      if (!when) return syntax::syntax_error(number, "excludes takes weekends, weekdays or dates, not \"" + w.substr(0, 20) + "\"");
      g_.excluded_days.push_back(*when / 86400);
    }
    // The whole list is sorted again, as dates from an earlier statement may lie after the new
    // ones. Duplicates do no harm to the search.
    std::sort(g_.excluded_days.begin(), g_.excluded_days.end());
    return {};
  }

  orv::Result<void> weekend(std::string_view l, int number) {
    std::string_view day = syntax::after_keyword(l, "weekend");
    if (iequals(day, "friday")) weekend_first_ = 5;
    else if (iequals(day, "saturday")) weekend_first_ = 6;
    else return syntax::syntax_error(number, "the weekend starts on friday or saturday, not \"" + std::string(day.substr(0, 20)) + "\"");
    return {};
  }

  orv::Result<void> click(std::string_view l, int number) {
    std::string_view r = syntax::after_keyword(l, "click");
    std::size_t sp = r.find_first_of(" \t");
    if (sp == std::string_view::npos) return syntax::syntax_error(number, "click needs a task id and an action");
    std::string id(r.substr(0, sp));
    std::string_view args = trim(r.substr(sp));
    if (keyword(args, "href")) {
      std::string url = syntax::safe_link(syntax::after_keyword(args, "href"));
      // Looks through the tasks read so far and gives the link to each one with this id.
      for (GanttSection& s : g_.sections)
        for (GanttTask& t : s.tasks)
          if (t.id == id) t.link = url;
    }
    return {};
  }

  // "name : tags, id, start, end": the dates are kept as written until every task is known.
  orv::Result<void> task_line(std::string_view l, int number) {
    // The first colon ends the name, so a time such as 12:30 in the dates stays intact.
    std::size_t colon = l.find(':');
    if (colon == std::string_view::npos) return syntax::syntax_error(number, "a task is written \"name : start, duration\"");
    if (g_.sections.empty()) g_.sections.push_back({"", {}});
    GanttTask t;
    t.name = clean_label(l.substr(0, colon));
    std::vector<std::string> parts = syntax::split(l.substr(colon + 1), ',');
    std::size_t p = 0;
    // Tags count only at the front and in lower case; the first other word ends them. From "crit,
    // done, b1, after a1, 2d" p stops at 2, leaving the id b1, the start "after a1" and the end
    // "2d".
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
    // Only three parts include an id. Two are a start and an end, and one is an end alone, so at
    // most two remain for needs() and compute().
    if (parts.size() == 3) {
      t.id = parts[0];
      parts.erase(parts.begin());
    }
    g_.sections.back().tasks.push_back(t);
    raw_.push_back({g_.sections.size() - 1, g_.sections.back().tasks.size() - 1, number, std::move(parts)});
    return {};
  }

  GanttTask& task(std::size_t k) { return g_.sections[raw_[k].section].tasks[raw_[k].index]; }

  // Tasks may name tasks further down: each task is worked out after the tasks it needs, depth
  // first with an explicit stack, so long chains cost no recursion and loops are found.
  orv::Result<void> work_out_tasks() {
    for (std::size_t k = 0; k < raw_.size(); ++k) {
      const GanttTask& t = task(k);
      // All ids are entered before any date is worked out, which lets references point forward. If
      // an id is repeated, the last task with it wins.
      if (!t.id.empty()) by_id_[t.id] = k;
    }
    // kTodo is not reached yet, kOpen is on the stack waiting for its needs, and kDone has its
    // start and end set.
    enum : char { kTodo, kOpen, kDone };
    std::vector<char> state(raw_.size(), kTodo);
    std::vector<std::size_t> deps;
    for (std::size_t root = 0; root < raw_.size(); ++root) {
      if (state[root] == kDone) continue;
      std::vector<std::size_t> stack{root};
      state[root] = kOpen;
      while (!stack.empty()) {
        std::size_t k = stack.back();
        ORV_TRY(needs(k, deps));
        bool waiting = false;
        for (std::size_t d : deps) {
          if (state[d] == kDone) continue;
          // Open tasks are exactly those on the stack, so meeting one means the chain has come
          // back on itself: with a1 "after b1" and b1 "after a1", b1 finds a1 still open. A task
          // naming itself is caught the same way.
          if (state[d] == kOpen) return syntax::syntax_error(raw_[k].line, "the task's start or end refers to itself in a loop");
          state[d] = kOpen;
          stack.push_back(d);
          waiting = true;
          // One need is pushed at a time, which keeps the stack a single chain. Pushing several
          // together would mark siblings open and report loops that do not exist.
          break;
        }
        if (waiting) continue;
        ORV_TRY(compute(k));
        state[k] = kDone;
        stack.pop_back();
      }
    }
    return {};
  }

  // The tasks named after `word` ("after" or "until") in text, appended to out.
  orv::Result<void> named_tasks(const RawTask& r, std::string_view text, std::string_view word, std::vector<std::size_t>& out) {
    for (const std::string& id : syntax::split(syntax::after_keyword(text, word), ' ')) {
      if (id.empty()) continue;
      auto it = by_id_.find(id);
      if (it == by_id_.end()) return syntax::syntax_error(r.line, "no task has the id " + id.substr(0, 30));
      out.push_back(it->second);
    }
    return {};
  }

  // The tasks a task's start and end need, or an error.
  orv::Result<void> needs(std::size_t k, std::vector<std::size_t>& out) {
    const RawTask& r = raw_[k];
    out.clear();
    if (r.parts.empty() || r.parts.back().empty()) return syntax::syntax_error(r.line, "a task needs a duration or an end");
    if (r.parts.size() == 1) {
      if (k == 0) return syntax::syntax_error(r.line, "the first task needs a start date");
      out.push_back(k - 1);
    } else if (r.parts[0].empty()) {
      return syntax::syntax_error(r.line, "the task's start is empty");
    } else if (keyword(r.parts[0], "after")) {
      ORV_TRY(named_tasks(r, r.parts[0], "after", out));
      if (out.empty()) return syntax::syntax_error(r.line, "\"after\" needs a task id");
    }
    if (keyword(r.parts.back(), "until")) {
      // out may already hold the tasks of the start, so only growth shows that "until" named
      // something.
      std::size_t before = out.size();
      ORV_TRY(named_tasks(r, r.parts.back(), "until", out));
      if (out.size() == before) return syntax::syntax_error(r.line, "\"until\" needs a task id");
    }
    return {};
  }

  // A task's start and end, once the tasks it needs have theirs.
  orv::Result<void> compute(std::size_t k) {
    const RawTask& r = raw_[k];
    GanttTask& t = task(k);
    std::string_view start_text = r.parts.size() == 2 ? std::string_view(r.parts[0]) : std::string_view();
    std::string_view end_text = r.parts.back();
    std::int64_t start = ORV_TRY(task_start(k, start_text));
    std::int64_t end = ORV_TRY(task_end(k, start, end_text));
    t.start = start;
    // An end before the start, as when the "until" task begins earlier, gives a task of zero
    // length.
    t.end = std::max(end, start);
    return {};
  }

  orv::Result<std::int64_t> task_start(std::size_t k, std::string_view start_text) {
    if (start_text.empty()) return task(k - 1).end;
    if (keyword(start_text, "after")) {
      std::int64_t start = 0;
      bool first = true;
      for (const std::string& id : syntax::split(syntax::after_keyword(start_text, "after"), ' ')) {
        if (id.empty()) continue;
        std::int64_t e = task(by_id_.at(id)).end;
        // The latest end counts: after tasks ending on days 3 and 5, the start is day 5. The
        // lookup by at() finds each id because needs() has already checked them.
        start = first ? e : std::max(start, e);
        first = false;
      }
      return start;
    }
    auto when = dates::parse_date(start_text, g_.date_format);
    if (!when) return syntax::syntax_error(raw_[k].line, "\"" + std::string(start_text.substr(0, 30)) + "\" is not a date of the form " + g_.date_format);
    return *when;
  }

  orv::Result<std::int64_t> task_end(std::size_t k, std::int64_t start, std::string_view end_text) {
    if (keyword(end_text, "until")) {
      // Until the first of the named tasks starts.
      bool first = true;
      std::int64_t end = 0;
      for (const std::string& id : syntax::split(syntax::after_keyword(end_text, "until"), ' ')) {
        if (id.empty()) continue;
        std::int64_t s = task(by_id_.at(id)).start;
        // The first flag keeps the initial 0 out of the comparison; otherwise the minimum would
        // stay 0 for any later time.
        end = first ? s : std::min(end, s);
        first = false;
      }
      return end;
    }
    // A duration is tried before a date, and it alone skips excluded days.
    if (auto dur = dates::parse_duration(end_text)) return add_working(g_, start, *dur);
    // With inclusive ends, 2024-01-10 becomes 2024-01-11 00:00, so the named day belongs to the
    // task.
    if (auto when = dates::parse_date(end_text, g_.date_format)) return *when + (inclusive_ ? 86400 : 0);
    return syntax::syntax_error(raw_[k].line, "\"" + std::string(end_text.substr(0, 30)) + "\" is neither a duration nor a date");
  }
};

}  // namespace

orv::Result<void> parse_gantt(const std::vector<syntax::Line>& lines, Diagram& out) {
  return GanttParser(lines, out).parse();
}

}  // namespace orv_mermaid::kinds
