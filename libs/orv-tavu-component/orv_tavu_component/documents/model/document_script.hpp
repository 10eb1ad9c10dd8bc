// Scripts over a live document, for the driver tool and the tests: open a block, type, move the
// caret, close it, run commands through the document's frame, and print the text with its marks.
#pragma once

#include <orv_tavu_component/documents/model/markdown_document.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace orv_tavu_component::documents::model {

// Lines: "open N [first|last|byte B]", "append", "type TEXT" (\n, \r and \t escapes), "move N"
// (the caret in the open input), "close", "discard", "caret N" and "select A B" (in the source),
// "mode Visual|Source|Split|Preview", "undo", "redo", "print", "# comment", and any command line of
// the text driver ("block Heading(2)", "table RowAbove", "format Strong", "delete-image N").
class DocumentScript {
 public:
  // settle runs the app until nothing is pending, so that jobs and readings land.
  DocumentScript(orv_gui::Entity<MarkdownDocument> doc, orv_gui::App& app, std::function<void()> settle)
      : doc_(std::move(doc)), app_(&app), settle_(std::move(settle)) {}

  // The line to print for a script line, empty when it prints nothing.
  std::string step(std::string_view line);

 private:
  orv_gui::Entity<MarkdownDocument> doc_;
  orv_gui::App* app_;
  std::function<void()> settle_;
};

// The text as a command would see it, with "‸" or "⟨" "⟩" marks.
std::string marked_document(const MarkdownDocument& doc, const orv_gui::App& app);

}  // namespace orv_tavu_component::documents::model
