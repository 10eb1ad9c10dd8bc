// Scripts over a text and its selection, for the driver tool and the tests: texts with caret marks,
// commands run and applied the way the document applies them, undo and redo of whole commands.
#pragma once

#include <orv_tavu_component/documents/document/commands.hpp>
#include <orv_tavu_component/documents/document/jobs.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::documents::document {

// "‸" marks a caret; "⟨" and "⟩" the two ends of a selection.
inline constexpr std::string_view kCaretMark = "‸";
inline constexpr std::string_view kSelectionOpen = "⟨";
inline constexpr std::string_view kSelectionClose = "⟩";

struct MarkedText {
  std::string text;
  size_t start = 0;
  size_t end = 0;
};
// A text without marks has its caret at the end.
MarkedText parse_marked(std::string_view marked);
std::string render_marked(const MarkedText& t);

struct Outcome {
  uint8_t code = kDone;
  bool operator==(const Outcome&) const = default;
};

// A text edited only by commands, with the undo history of a source editor: each applied plan is
// one step.
class CommandDriver {
 public:
  explicit CommandDriver(MarkedText start) : now_(std::move(start)) {}

  // Runs the command's job on the text and applies the plan; answers the outcome code.
  uint8_t run(const DocumentCommand& c);
  bool undo();
  bool redo();
  // One line of a script: a command, "caret N", "select A B", "undo", "redo" or "print"; answers
  // the line to print.
  std::string step(std::string_view line);

  const MarkedText& now() const { return now_; }

 private:
  struct Step {
    std::vector<BlockEdit> forward;
    std::vector<BlockEdit> backward;
    MarkedText before;
    MarkedText after;
  };
  MarkedText now_;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
};

// Runs each line of a script through step and joins the lines it answers, each with a line feed.
std::string run_script(std::string_view script, const std::function<std::string(std::string_view)>& step);

// The text limit of a command: longer texts are refused as TooLong.
inline constexpr size_t kCommandTextLimit = 2'097'152;

}  // namespace orv_tavu_component::documents::document
