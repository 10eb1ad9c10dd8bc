// Lines too long to show whole. The row list never scrolls sideways, so only the start of a line
// can be in sight: a row shapes, measures, paints and hit-tests a long line's first part alone,
// and the bracket index and the occurrence search look only there, so that a line of megabytes
// costs a frame or an edit no more than a line of a few thousand bytes. Shorter lines are whole.
#pragma once

#include <orv_tavu_component/editor/display_rows.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv_tavu_component::editor {

// A line longer than this many bytes is long.
inline constexpr std::uint64_t long_line_bytes = 4096;

// The length of the first part of a line's text: all of it when it is not long, else up to the
// first grapheme boundary at or past long_line_bytes (a character boundary when a cluster runs
// on far beyond it).
std::uint64_t shown_part_length(std::string_view line);

// The bytes of a line that its row shows: its shown range, cut to its first part when long.
ByteRange line_shown_part(const TextBuffer& buffer, std::uint64_t line, const std::optional<GhostText>& ghost);

}  // namespace orv_tavu_component::editor
