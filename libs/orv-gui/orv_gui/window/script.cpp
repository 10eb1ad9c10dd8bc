/*
 * Turns script text into ScriptCommand values and plays them against a ScriptTarget. Parsing
 * checks the commands, word counts, numbers and keystrokes of the whole script first, so a
 * malformed line is refused before any command runs. Running then maps each command's kind to
 * calls on the target and stops at the first failure. Errors gain context on their way out: the
 * script line, and the variable's name when the script came from the environment. Commands own
 * their strings, so the text need not outlive parsing.
 */
#include <orv_gui/window/script.hpp>

#include <orv_gui/input/keystroke.hpp>

#include <orv/env.hpp>

#include <fmt/core.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace orv_gui {

namespace {

// Splits at spaces only: a run of them is one separator, and a tab stays part of its word. The
// views point into the text behind `s`, which must outlive them.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    // Trailing spaces leave j equal to i, and no empty word is added for them.
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// True only when the whole of `s` is the number: "8" passes, "8x" stops at the x and fails, and an
// empty word fails. On false `out` may already have changed, as "8x" stores 8, so callers drop the
// command.
template <typename N>
bool number(std::string_view s, N& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

orv::Result<ScriptCommand> parse_line(std::string_view line) {
  using K = ScriptCommand::Kind;
  // Just one space is cut between the command and `rest`, so "type" followed by two spaces and "a"
  // types " a". A bare command has an empty `rest`.
  size_t sp = line.find(' ');
  std::string_view cmd = line.substr(0, sp);
  std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
  auto w = words(rest);
  // Quit is a placeholder here; each accepted command sets its own kind.
  ScriptCommand c{K::Quit};
  // Both bounds are inclusive. Branches check the count before they index `w`, which may be empty.
  auto need = [&](size_t lo, size_t hi) -> orv::Result<void> {
    if (w.size() < lo || w.size() > hi) return orv::fail(orv::ErrorKind::InvalidInput, "{} takes {} to {} words", cmd, lo, hi);
    return {};
  };
  if (cmd == "key") {
    c.kind = K::Key;
    if (rest.empty()) return orv::fail(orv::ErrorKind::InvalidInput, "key needs keystrokes");
    // The parsed sequence serves only to refuse a bad one now; the command keeps the text, and
    // run_command splits it again into single keystrokes.
    auto seq = parse_keystrokes(rest);
    if (!seq) return orv::fail(orv::Error(seq.error()).context(fmt::format("bad keystroke {}", rest)));
    c.arg = std::string(rest);
  } else if (cmd == "key-down" || cmd == "key-up") {
    c.kind = cmd == "key-down" ? K::KeyDown : K::KeyUp;
    ORV_TRY(need(1, 1));
    auto k = Keystroke::parse(w[0]);
    if (!k) return orv::fail(orv::Error(k.error()).context(fmt::format("bad keystroke {}", w[0])));
    c.arg = std::string(w[0]);
  } else if (cmd == "clipboard-html") {
    c.kind = K::ClipboardHtml;
    c.arg = std::string(rest);
  } else if (cmd == "type" || cmd == "ime-mark" || cmd == "ime-commit" || cmd == "paste") {
    c.kind = cmd == "type" ? K::Type : cmd == "ime-mark" ? K::ImeMark : cmd == "ime-commit" ? K::ImeCommit : K::Paste;
    c.arg = std::string(rest);  // the text as written, spaces kept
  } else if (cmd == "click") {
    c.kind = K::Click;
    ORV_TRY(need(1, 2));
    c.arg = std::string(w[0]);
    if (w.size() == 2 && !number(w[1], c.count)) return orv::fail(orv::ErrorKind::InvalidInput, "bad click count {}", w[1]);
  } else if (cmd == "scroll-to") {
    c.kind = K::ScrollTo;
    ORV_TRY(need(2, 2));
    c.arg = std::string(w[0]);
    c.arg2 = std::string(w[1]);
  } else if (cmd == "right-click") {
    c.kind = K::RightClick;
    ORV_TRY(need(1, 1));
    c.arg = std::string(w[0]);
  } else if (cmd == "drag") {
    c.kind = K::Drag;
    ORV_TRY(need(2, 3));
    c.arg = std::string(w[0]);
    c.arg2 = std::string(w[1]);
    // Replaces the field's default of 1, which suits a click count; a third word overrides it.
    c.count = 8;
    if (w.size() == 3 && !number(w[2], c.count)) return orv::fail(orv::ErrorKind::InvalidInput, "bad step count {}", w[2]);
  } else if (cmd == "scroll") {
    c.kind = K::Scroll;
    ORV_TRY(need(3, 4));
    c.arg = std::string(w[0]);
    if (!number(w[1], c.dx) || !number(w[2], c.dy))
      return orv::fail(orv::ErrorKind::InvalidInput, "bad scroll delta {} {}", w[1], w[2]);
    // Without a unit `lines` keeps its default of true, so "scroll list 0 -3" scrolls by lines.
    if (w.size() == 4) {
      if (w[3] != "lines" && w[3] != "pixels") return orv::fail(orv::ErrorKind::InvalidInput, "bad scroll unit {}", w[3]);
      c.lines = w[3] == "lines";
    }
  } else if (cmd == "ime-cancel" || cmd == "quit" || cmd == "close" || cmd == "wait-shown") {
    c.kind = cmd == "ime-cancel" ? K::ImeCancel : cmd == "close" ? K::Close : cmd == "quit" ? K::Quit : K::WaitShown;
    ORV_TRY(need(0, 0));
  } else if (cmd == "wait-parked") {
    c.kind = K::WaitParked;
    ORV_TRY(need(0, 1));
    uint32_t seconds = 0;
    // Leaving the seconds out keeps ms at 0, which stands for the default limit, so a written 0 is
    // refused instead of being taken for it.
    if (w.size() == 1 && (!number(w[0], seconds) || seconds == 0))
      return orv::fail(orv::ErrorKind::InvalidInput, "bad seconds {}", w[0]);
    c.ms = seconds * 1000;
  } else if (cmd == "wait-for" || cmd == "wait-gone") {
    c.kind = cmd == "wait-for" ? K::WaitFor : K::WaitGone;
    ORV_TRY(need(1, 1));
    c.arg = std::string(w[0]);
  } else if (cmd == "wait-text") {
    c.kind = K::WaitText;
    if (w.size() < 2) return orv::fail(orv::ErrorKind::InvalidInput, "wait-text takes an id and a text");
    c.arg = std::string(w[0]);
    // The text as written after the id, inner spaces kept.
    std::string_view text = rest.substr(rest.find(w[0]) + w[0].size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // Only the spaces between the id and the text are dropped: "wait-text a b  c" awaits "b  c"
    // with both inner spaces. Two words were required above, so the text is never empty, which
    // has_element would take as no text condition.
    c.arg2 = std::string(text);
  } else if (cmd == "drop-files") {
    c.kind = K::DropFiles;
    if (w.size() < 2) return orv::fail(orv::ErrorKind::InvalidInput, "drop-files takes an id and at least one path");
    c.arg = std::string(w[0]);
    // Each word after the id is one path, and quotes have no special meaning.
    for (size_t i = 1; i < w.size(); ++i) c.paths.emplace_back(w[i]);
  } else if (cmd == "drop-files-at") {
    c.kind = K::DropFilesAt;
    if (w.size() < 4) return orv::fail(orv::ErrorKind::InvalidInput, "drop-files-at takes an id, a place and at least one path");
    c.arg = std::string(w[0]);
    // The drop place shares dx and dy with the scroll deltas; the kind tells which is meant.
    if (!number(w[1], c.dx) || !number(w[2], c.dy))
      return orv::fail(orv::ErrorKind::InvalidInput, "bad drop place {} {}", w[1], w[2]);
    for (size_t i = 3; i < w.size(); ++i) c.paths.emplace_back(w[i]);
  } else if (cmd == "action" || cmd == "focus" || cmd == "dump" || cmd == "shot" || cmd == "hover") {
    c.kind = cmd == "action"  ? K::Action
             : cmd == "focus" ? K::Focus
             : cmd == "dump"  ? K::Dump
             : cmd == "shot"  ? K::Shot
                              : K::Hover;
    ORV_TRY(need(1, 1));
    c.arg = std::string(w[0]);
  } else if (cmd == "advance") {
    c.kind = K::Advance;
    ORV_TRY(need(1, 1));
    if (!number(w[0], c.ms)) return orv::fail(orv::ErrorKind::InvalidInput, "bad milliseconds {}", w[0]);
  } else {
    return orv::fail(orv::ErrorKind::InvalidInput, "unknown command {}", cmd);
  }
  return c;
}

}  // namespace

// Kinds other than WaitGone and WaitText get the wording of wait-for.
orv::Error script_wait_failure(const ScriptCommand& c) {
  using K = ScriptCommand::Kind;
  if (c.kind == K::WaitGone) return orv::Error(orv::ErrorKind::TimedOut, fmt::format("the element {} stays", c.arg));
  if (c.kind == K::WaitText)
    return orv::Error(orv::ErrorKind::TimedOut, fmt::format("no element with id {} holds {}", c.arg, c.arg2));
  return orv::Error(orv::ErrorKind::TimedOut, fmt::format("no element with id {}", c.arg));
}

orv::Result<std::vector<ScriptCommand>> parse_script(std::string_view text) {
  std::vector<ScriptCommand> out;
  uint32_t n = 0;
  size_t pos = 0;
  // The `<=` gives text that ends in a newline one last pass over an empty line, with pos equal to
  // the size; finding no further newline then ends the loop.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    ++n;
    // Files with CRLF line ends would otherwise carry the \r into the last argument. Trailing
    // spaces stay, since they may belong to typed text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!line.empty() && line.front() != '#') {
      auto c = parse_line(line);
      if (!c) return orv::fail(std::move(c).error().context(fmt::format("script line {}", n)));
      c->line = n;
      out.push_back(std::move(*c));
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

orv::Result<void> run_command(const ScriptCommand& c, ScriptTarget& t) {
  using K = ScriptCommand::Kind;
  orv::Result<void> r;
  switch (c.kind) {
    case K::Key: {
      // One press per keystroke of a sequence.
      for (auto w : words(c.arg)) {
        // The inner break leaves only the loop; the failure stays in `r` and the remaining
        // keystrokes are not sent.
        r = t.key(w);
        if (!r) break;
      }
      break;
    }
    case K::KeyDown: r = t.key_down(c.arg); break;
    case K::KeyUp: r = t.key_up(c.arg); break;
    case K::Type: r = t.type_text(c.arg); break;
    case K::Click: r = t.click(c.arg, c.count); break;
    case K::RightClick: r = t.right_click(c.arg); break;
    case K::ScrollTo: r = t.scroll_to(c.arg, c.arg2); break;
    case K::Hover: r = t.hover(c.arg); break;
    case K::Drag: r = t.drag(c.arg, c.arg2, c.count); break;
    case K::Scroll: r = t.scroll(c.arg, c.dx, c.dy, c.lines); break;
    case K::DropFiles: r = t.drop_files(c.arg, c.paths); break;
    case K::DropFilesAt: r = t.drop_files_at(c.arg, c.dx, c.dy, c.paths); break;
    case K::Paste: r = t.paste(c.arg); break;
    case K::ClipboardHtml: r = t.clipboard_html(c.arg); break;
    case K::ImeMark: r = t.ime_mark(c.arg); break;
    case K::ImeCommit: r = t.ime_commit(c.arg); break;
    case K::ImeCancel: r = t.ime_cancel(); break;
    case K::Action: r = t.action(c.arg); break;
    case K::Focus: r = t.focus(c.arg); break;
    case K::Advance: r = t.advance(c.ms); break;
    case K::WaitParked: r = t.wait_parked(); break;
    case K::WaitShown: r = t.wait_shown(); break;
    case K::Dump: r = t.dump(c.arg); break;
    case K::Shot: r = t.shot(c.arg); break;
    case K::Quit: r = t.quit(); break;
    case K::Close: r = t.close(); break;
    case K::WaitFor:
    case K::WaitGone:
    case K::WaitText: {
      // Outside a loop there is nothing to wait for: the frame holds the element now or never.
      auto seen = t.has_element(c.arg, c.arg2);
      // A target that cannot look is a failure of its own, even for wait-gone, not a sign of
      // absence. Otherwise wait-for and wait-text need true and wait-gone needs false: an element
      // still present gives true != false, and wait-gone fails.
      if (!seen) r = orv::fail(std::move(seen).error());
      else if (*seen != (c.kind != K::WaitGone)) r = orv::fail(script_wait_failure(c));
      break;
    }
  }
  // The one place where a running command gets its line, so run_script passes the error on
  // unchanged.
  if (!r) return orv::fail(std::move(r).error().context(fmt::format("script line {}", c.line)));
  return {};
}

orv::Result<void> run_script(const std::vector<ScriptCommand>& commands, ScriptTarget& t) {
  for (const auto& c : commands) ORV_TRY(run_command(c, t));
  return {};
}

// An empty optional means no script was asked for; an empty file gives a present list with no
// commands. A named file that cannot be opened is an error, not a missing script.
orv::Result<std::optional<std::vector<ScriptCommand>>> script_from_env() {
  auto path = orv::env_var_text("ORV_GUI_SCRIPT");
  if (!path || path->empty()) return std::optional<std::vector<ScriptCommand>>();
  std::ifstream in(*path, std::ios::binary);
  if (!in) return orv::fail(orv::Error(orv::ErrorKind::NotFound, fmt::format("cannot read {}", *path)).context("ORV_GUI_SCRIPT"));
  std::stringstream ss;
  ss << in.rdbuf();
  // The temporary string lives until the call returns, which is long enough because the commands
  // copy what they keep.
  auto cmds = parse_script(ss.str());
  if (!cmds) return orv::fail(std::move(cmds).error().context("ORV_GUI_SCRIPT"));
  return std::optional<std::vector<ScriptCommand>>(std::move(*cmds));
}

}  // namespace orv_gui
