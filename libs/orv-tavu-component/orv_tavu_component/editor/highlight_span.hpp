// What a host's highlighter returns for one line of the code editor: styled byte ranges of the
// text it was given. The document display's Markdown colouring and the text input speak it too.
#pragma once

#include <orv_tavu_component/theme/color.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace orv_gui {
class App;
}

namespace orv_tavu_component::editor {

struct HighlightSpan {
  std::uint64_t start = 0;  // byte offsets within the text the highlighter was given
  std::uint64_t end = 0;
  std::optional<theme::Hsla> background;
  std::optional<float> weight;
  theme::Hsla color;
  bool italic = false;
  bool strikethrough = false;
  friend bool operator==(const HighlightSpan&, const HighlightSpan&) = default;
};

// The name the Markdown colouring knows the record by.
using StyledSpan = HighlightSpan;

using Highlighter = std::function<std::vector<HighlightSpan>(std::string_view line, orv_gui::App& cx)>;

}  // namespace orv_tavu_component::editor
