/*
 * Pairs each cursor's ordered range with its own copy of the text, ready to be handed to
 * apply_edits.
 */
#include <orv_tavu_component/editor/selection_edits.hpp>

namespace orv_tavu_component::editor {

std::vector<TextEdit> selection_edits(std::span<const Selection> cursors, std::string_view text) {
  std::vector<TextEdit> edits;
  edits.reserve(cursors.size());
  for (const Selection& s : cursors) edits.push_back(TextEdit{s.start(), s.end(), std::string(text)});
  return edits;
}

}  // namespace orv_tavu_component::editor
