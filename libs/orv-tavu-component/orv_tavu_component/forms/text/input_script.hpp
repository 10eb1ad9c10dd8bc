// A driver for one text field in the framework's test mode: a script of keys, typed text,
// pastes, input-method steps, pointer presses and clock steps is played into a field in a test
// window on the virtual clock, and the transcript holds what a reader checks: the text with its
// caret and selection marks, the events the field emitted and the log lines of the field.
//
// Script lines (one step each; "#" starts a comment; TEXT takes the rest of the line, with the
// escapes \n \r \t \\ \s (a space) and \u{hex}):
//   field single | field multi MIN MAX     the field's kind (before the first step that draws)
//   width PX                                the window's width (default 400)
//   max-length N | filter digits|ascii|none | masked on|off | disabled on|off | placeholder TEXT
//   set TEXT            set_text                 select A B        select_range (bytes)
//   type TEXT           each character typed     key KEYS          keystrokes ("ctrl-left")
//   paste TEXT          the clipboard holds TEXT, then "secondary-v"
//   ime-mark TEXT [S E] | ime-commit TEXT | ime-cancel             the platform's input-method events
//   ime-replace S E TEXT | ime-compose S E TEXT                    the handler's UTF-16 operations
//   text-for S E        the handler's text_for_range and the range it reports
//   click X Y [COUNT] [shift] | right-click X Y                    at a point of the text area
//   advance MS          the virtual clock         focus | blur     the field's focus
//   show | state | display | utf16 | clipboard | caret            print what they name
//
// Transcript lines: "text: a[bc|]d" (selection in [], the head as |, a caret alone as |, marked
// text in {}, line breaks as \n), "event: Change", "log: INFO text input: submitted", and the
// answers of the printing steps. A step that cannot run ends the script with an error.
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <optional>
#include <utility>

#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::forms::text {

struct ScriptOptions {
  // The field's log level ("info" or "debug"; debug adds the input-method lines).
  std::string log_level = "info";
  // Each step is echoed as "> step" before its output.
  bool echo = false;
};

orv::Result<std::vector<std::string>> run_input_script(std::string_view script, const ScriptOptions& options = {});

// The marks of `show`: the text with the selection, head and marked range drawn in.
std::string marked_text(std::string_view text, std::uint64_t start, std::uint64_t end, bool reversed,
                        std::optional<std::pair<std::uint64_t, std::uint64_t>> marked);

}  // namespace orv_tavu_component::forms::text
