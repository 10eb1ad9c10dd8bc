// The per-cursor edit list that puts one and the same text in place of every cursor's selection.
#pragma once

#include <orv_tavu_component/editor/selection.hpp>

#include <span>
#include <string_view>
#include <vector>

namespace orv_tavu_component::editor {

// One edit per cursor, in the order of the list: the range from the smaller to the larger of
// anchor and head, and a copy of `text` of its own. Nothing is sorted, merged or checked here;
// the edit step does that.
std::vector<TextEdit> selection_edits(std::span<const Selection> cursors, std::string_view text);

}  // namespace orv_tavu_component::editor
