// What a host lays over the code editor's text: tinted ranges, diagnostics, inlay hints and the
// gutter's change marks. Offsets are bytes of the buffer, kept in step with edits by the editor.
#pragma once

#include <orv_tavu_component/theme/color.hpp>

#include <cstdint>
#include <string>

namespace orv_tavu_component::editor {

struct Background {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive
  theme::Hsla color;
  friend bool operator==(const Background&, const Background&) = default;
};

// Severity 0 to 3: information, hint, warning, error.
struct Diagnostic {
  std::string message;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint8_t severity = 0;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// A value shown inside a line at a byte offset, written out as text.
struct InlayHint {
  std::uint64_t offset = 0;
  std::string value;
  friend bool operator==(const InlayHint&, const InlayHint&) = default;
};

// A gutter mark of the lines first_line..first_line + count: 0 added, 1 modified, 2 removed.
struct LineMark {
  std::uint64_t first_line = 0;
  std::uint64_t count = 0;
  std::uint8_t kind = 0;
  friend bool operator==(const LineMark&, const LineMark&) = default;
};

}  // namespace orv_tavu_component::editor
