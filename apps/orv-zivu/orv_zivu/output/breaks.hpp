// Break chances for the PDF layout: it breaks lines only at spaces and a few characters, so a
// word wider than the page runs off its edge (and costs time by the square of its length). The
// page it lays out gets zero-width spaces inside runs of text long enough to be such a word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv_zivu::output {

// A run of more characters than this without a break chance takes zero-width spaces...
inline constexpr std::size_t kLongRun = 40;
// ...one before every this many characters of it.
inline constexpr std::size_t kRunPiece = 24;

// The body HTML of the writer's own tags with the break chances in its long runs of text; tags,
// their attributes, entities and inline SVG pictures are kept whole.
std::string break_long_runs(std::string_view html);

}  // namespace orv_zivu::output
