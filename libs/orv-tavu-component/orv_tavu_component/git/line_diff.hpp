// Lines of a text and the line difference between two texts, as hunks in base order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv_tavu_component::git {

// A text's lines, each with its break (LF, CR LF or a lone CR); the last may have none.
// An empty text has no lines; joining the lines gives the text back.
std::vector<std::string_view> cut_lines(std::string_view text);

// Base lines [base_begin, base_end) are replaced by the other side's [other_begin, other_end).
struct LineHunk {
  std::size_t base_begin = 0, base_end = 0;
  std::size_t other_begin = 0, other_end = 0;
  bool operator==(const LineHunk&) const = default;
};

// Numbers the distinct lines of several texts, so that a difference compares numbers. The
// lines must outlive the numbering.
class LineNumbering {
 public:
  std::vector<std::uint32_t> number(const std::vector<std::string_view>& lines);

 private:
  std::unordered_map<std::string_view, std::uint32_t> ids_;
};

// The hunks that turn `base` into `other`, in base order, with no context lines.
std::vector<LineHunk> diff_lines(const std::vector<std::uint32_t>& base, const std::vector<std::uint32_t>& other);

// Both steps at once for two texts' lines.
std::vector<LineHunk> diff_lines(const std::vector<std::string_view>& base, const std::vector<std::string_view>& other);

}  // namespace orv_tavu_component::git
