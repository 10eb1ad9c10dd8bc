// The segments of the editor window's four selectors, translated now: the mode switch
// ("zivu-mode"), the side pane's pane switch ("zivu-pane") and search scope ("zivu-scope"), and the
// export panel's format ("zivu-export-format"). Their owners build the controls on every render
// and hand the chosen value to the listeners of choices.hpp.
#pragma once

#include <orv_tavu_component/buttons/segmented.hpp>

#include <orv_gui/runtime.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu::menus {

using Segments = std::vector<orv_tavu_component::buttons::segmented::Segment>;

inline constexpr std::string_view kModeSelector = "zivu-mode";
inline constexpr std::string_view kPaneSelector = "zivu-pane";
inline constexpr std::string_view kScopeSelector = "zivu-scope";
inline constexpr std::string_view kExportFormatSelector = "zivu-export-format";
inline constexpr std::string_view kOutline = "zivu-outline";

Segments mode_segments(const orv_gui::App& cx);
Segments pane_segments(const orv_gui::App& cx);
Segments scope_segments(const orv_gui::App& cx);
// Labels only: the formats have no icons.
Segments export_format_segments(const orv_gui::App& cx);

// The rename field's message: none for an acceptable name, the text of "zivu.rename.bad" for that
// complaint and the text of "zivu.rename.format" (with its formats filled in) for any other. Both
// texts are translated once, when the dialog opens.
class RenameMessages {
 public:
  explicit RenameMessages(const orv_gui::App& cx);
  std::optional<std::string> message(std::optional<std::string_view> complaint) const;

 private:
  std::string bad_;
  std::string format_;
};

}  // namespace orv_zivu::menus
