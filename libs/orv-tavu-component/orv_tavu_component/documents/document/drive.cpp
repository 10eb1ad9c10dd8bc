/*
 * Runs text scripts against a small in-memory editor. run_script feeds lines to a step function,
 * and CommandDriver::step moves the selection, walks the history, or parses a document command and
 * passes it to run. run asks run_command_job for a plan, applies it and records a step holding
 * both directions of the edit; undo and redo move that step between two stacks. The text changes
 * only in those three methods, so stored byte offsets still fit the text they are applied to.
 */
#include <orv_tavu_component/documents/document/drive.hpp>

#include <fmt/core.h>

#include <charconv>

namespace orv_tavu_component::documents::document {

namespace {

// Accepts only a whole word of decimal digits: an empty string, "-1", "12x" and a number too large
// for size_t all give nullopt.
std::optional<size_t> number(std::string_view s) {
  size_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// A carriage return counts as a gap, so lines of a script with CRLF endings split into the same
// words.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

MarkedText parse_marked(std::string_view marked) {
  MarkedText out;
  // Offsets are taken from the output length, so the marks take no room: "a⟨bc⟩d" gives "abcd"
  // with the range 1 to 3. A repeated mark overrides the earlier one.
  std::optional<size_t> caret, open, close;
  for (size_t i = 0; i < marked.size();) {
    std::string_view rest = marked.substr(i);
    if (rest.starts_with(kCaretMark)) {
      caret = out.text.size();
      i += kCaretMark.size();
    } else if (rest.starts_with(kSelectionOpen)) {
      open = out.text.size();
      i += kSelectionOpen.size();
    } else if (rest.starts_with(kSelectionClose)) {
      close = out.text.size();
      i += kSelectionClose.size();
    } else {
      out.text += marked[i++];
    }
  }
  // A lone open or close mark is dropped from the text and sets no selection; the caret mark, or
  // else the end of the text, then decides.
  if (open && close) {
    out.start = std::min(*open, *close);
    out.end = std::max(*open, *close);
  } else {
    out.start = out.end = caret.value_or(out.text.size());
  }
  return out;
}

std::string render_marked(const MarkedText& t) {
  std::string out;
  // Runs one past the last byte so that a mark at the end of the text is written too.
  for (size_t i = 0; i <= t.text.size(); ++i) {
    if (t.start == t.end && i == t.start) out += kCaretMark;
    if (t.start != t.end && i == t.start) out += kSelectionOpen;
    if (t.start != t.end && i == t.end) out += kSelectionClose;
    if (i < t.text.size()) out += t.text[i];
  }
  return out;
}

std::string run_script(std::string_view script, const std::function<std::string(std::string_view)>& step) {
  std::string out;
  while (!script.empty()) {
    size_t nl = script.find('\n');
    std::string line = step(script.substr(0, nl));
    if (!line.empty()) out += line + "\n";
    // A final line feed leaves an empty script and ends the loop, so it causes no extra step.
    script = nl == std::string_view::npos ? std::string_view() : script.substr(nl + 1);
  }
  return out;
}

uint8_t CommandDriver::run(const DocumentCommand& c) {
  // The caret and select lines store offsets without looking at line endings, so the range is
  // adjusted here before a job sees it.
  auto [s, e] = normalise_caret(now_.text, std::min(now_.start, now_.end), std::max(now_.start, now_.end));
  if (now_.text.size() > kCommandTextLimit) return static_cast<uint8_t>(Refusal::TooLong);
  CommandText input{now_.text, 0, s, e};
  Planned planned = run_command_job(input, c);
  // A refusal returns before anything is changed, so text, selection and history stay as they
  // were.
  if (!planned) return static_cast<uint8_t>(planned.error());
  // An empty plan makes no edit and only moves the selection.
  MarkedText after{apply_plan(now_.text, *planned), planned->caret_start, planned->caret_end};
  if (planned->edits.empty()) {
    now_ = std::move(after);
    return kDone;
  }
  // Built while now_ still holds the unedited text, from which inverse_edits copies the replaced
  // bytes.
  Step step{planned->edits, inverse_edits(now_.text, planned->edits), now_, after};
  now_ = std::move(after);
  undo_.push_back(std::move(step));
  // Undone steps hold offsets into a text that this edit has replaced, so they can no longer be
  // applied.
  redo_.clear();
  return kDone;
}

bool CommandDriver::undo() {
  if (undo_.empty()) return false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  // The selection comes from the stored step, so one set by caret or select since then is not
  // kept.
  EditPlan back{step.backward, step.before.start, step.before.end};
  now_ = MarkedText{apply_plan(now_.text, back), step.before.start, step.before.end};
  redo_.push_back(std::move(step));
  return true;
}

bool CommandDriver::redo() {
  if (redo_.empty()) return false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  EditPlan forth{step.forward, step.after.start, step.after.end};
  now_ = MarkedText{apply_plan(now_.text, forth), step.after.start, step.after.end};
  // The step goes back unchanged, so it can be undone and redone repeatedly.
  undo_.push_back(std::move(step));
  return true;
}

std::string CommandDriver::step(std::string_view line) {
  std::vector<std::string_view> w = words(line);
  if (w.empty() || w.front().starts_with("#")) return {};
  if (w.front() == "print") return render_marked(now_);
  if (w.front() == "undo") return undo() ? "undo" : "undo: nothing to undo";
  if (w.front() == "redo") return redo() ? "redo" : "redo: nothing to redo";
  // With a wrong number of arguments the line falls through to parse_command.
  if (w.front() == "caret" && w.size() == 2) {
    auto at = number(w[1]);
    if (!at || *at > now_.text.size()) return fmt::format("caret: {} is no byte of the text", w[1]);
    now_.start = now_.end = *at;
    return {};
  }
  if (w.front() == "select" && w.size() == 3) {
    auto a = number(w[1]);
    auto b = number(w[2]);
    if (!a || !b || *a > now_.text.size() || *b > now_.text.size()) return "select: the range lies outside the text";
    now_.start = std::min(*a, *b);
    now_.end = std::max(*a, *b);
    return {};
  }
  auto c = parse_command(line);
  if (!c) return fmt::format("unknown line: {}", line);
  uint8_t code = run(*c);
  if (code == kDone) return fmt::format("{}: {} done", command_name(*c), code);
  return fmt::format("{}: {} {}", command_name(*c), code, refusal_name(static_cast<Refusal>(code)));
}

}  // namespace orv_tavu_component::documents::document
