/*
 * Cuts texts into lines, gives equal lines equal numbers, and finds the ranges where two number
 * sequences differ. Both sides must go through the same LineNumbering, because numbers from two
 * separate ones cannot be compared. The hunks are half-open ranges of line indices in ascending
 * order, and equal inputs give no hunks.
 */
#include <orv_zivu/line_diff.hpp>

#include <dtl/dtl.hpp>

#include <algorithm>

namespace orv_zivu {

std::vector<std::string_view> cut_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\n' && c != '\r') continue;
    // CR LF ends one line, not two: "a\r\nb" gives "a\r\n" and "b". The ending stays in the line,
    // so a changed ending makes the line differ.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(text.substr(start, i + 1 - start));
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::uint32_t> LineNumbering::number(const std::vector<std::string_view>& lines) {
  std::vector<std::uint32_t> out;
  out.reserve(lines.size());
  if (ids_.empty()) ids_.reserve(lines.size());
  for (std::string_view line : lines) {
    // A new line gets the count of distinct lines so far, a repeat its first number: x, y, x gives
    // 0, 1, 0 in a fresh numbering.
    auto [it, fresh] = ids_.try_emplace(line, static_cast<std::uint32_t>(ids_.size()));
    out.push_back(it->second);
  }
  return out;
}

std::vector<LineHunk> diff_lines(const std::vector<std::uint32_t>& base, const std::vector<std::uint32_t>& other) {
  // The common head and tail cost nothing to find and often hold nearly all of a document.
  std::size_t head = 0;
  while (head < base.size() && head < other.size() && base[head] == other[head]) ++head;
  std::size_t tail = 0;
  while (tail < base.size() - head && tail < other.size() - head &&
         base[base.size() - 1 - tail] == other[other.size() - 1 - tail])
    ++tail;
  std::size_t base_end = base.size() - tail, other_end = other.size() - tail;

  std::vector<LineHunk> hunks;
  if (head == base_end && head == other_end) return hunks;
  // With one side used up, the rest is a pure insertion or deletion and needs no diff.
  if (head == base_end || head == other_end) {
    hunks.push_back({head, base_end, head, other_end});
    return hunks;
  }

  std::vector<std::uint32_t> a(base.begin() + static_cast<std::ptrdiff_t>(head), base.begin() + static_cast<std::ptrdiff_t>(base_end));
  std::vector<std::uint32_t> b(other.begin() + static_cast<std::ptrdiff_t>(head), other.begin() + static_cast<std::ptrdiff_t>(other_end));
  dtl::Diff<std::uint32_t> diff(a, b);
  diff.compose();

  // Both positions start at the head, because the diff saw only the middle parts.
  std::size_t i = head, j = head;
  bool open = false;
  LineHunk h;
  for (const auto& [line, info] : diff.getSes().getSequence()) {
    (void)line;
    if (info.type == dtl::SES_COMMON) {
      if (open) {
        h.base_end = i, h.other_end = j;
        hunks.push_back(h);
        open = false;
      }
      ++i, ++j;
      continue;
    }
    if (!open) {
      h = {i, i, j, j};
      open = true;
    }
    if (info.type == dtl::SES_DELETE) ++i;
    else ++j;
  }
  // The middles end in different lines, so the script ends inside a hunk, which is closed here.
  if (open) {
    h.base_end = i, h.other_end = j;
    hunks.push_back(h);
  }
  return hunks;
}

std::vector<LineHunk> diff_lines(const std::vector<std::string_view>& base, const std::vector<std::string_view>& other) {
  LineNumbering numbering;
  std::vector<std::uint32_t> a = numbering.number(base);
  std::vector<std::uint32_t> b = numbering.number(other);
  return diff_lines(a, b);
}

}  // namespace orv_zivu
