#include <orv_tavu_component/git/line_diff.hpp>

#include <dtl/dtl.hpp>

#include <algorithm>

namespace orv_tavu_component::git {

std::vector<std::string_view> cut_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\n' && c != '\r') continue;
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
    auto [it, fresh] = ids_.try_emplace(line, static_cast<std::uint32_t>(ids_.size()));
    out.push_back(it->second);
  }
  return out;
}

namespace {

using Ids = std::vector<std::uint32_t>;

// The lines of `from` [begin, end) whose number also stands somewhere in `other` [begin, end),
// with where each stood. A line the other side lacks can never be matched, so leaving such lines
// out keeps the longest common subsequence, and a text rewritten from top to bottom costs no
// more than one pass.
struct Kept {
  Ids ids;
  std::vector<std::size_t> at;
};

Kept kept_lines(const Ids& from, std::size_t begin, std::size_t end, const std::vector<bool>& in_other) {
  Kept k;
  for (std::size_t i = begin; i < end; ++i) {
    if (!in_other[from[i]]) continue;
    k.ids.push_back(from[i]);
    k.at.push_back(i);
  }
  return k;
}

}  // namespace

std::vector<LineHunk> diff_lines(const Ids& base, const Ids& other) {
  // The common head and tail cost nothing to find and often hold nearly all of a document.
  std::size_t head = 0;
  while (head < base.size() && head < other.size() && base[head] == other[head]) ++head;
  std::size_t tail = 0;
  while (tail < base.size() - head && tail < other.size() - head &&
         base[base.size() - 1 - tail] == other[other.size() - 1 - tail])
    ++tail;
  const std::size_t base_end = base.size() - tail, other_end = other.size() - tail;

  // The matched pairs of lines between head and tail, in order.
  std::vector<std::pair<std::size_t, std::size_t>> matched;
  if (head < base_end && head < other_end) {
    std::uint32_t top = 0;
    for (std::size_t i = head; i < base_end; ++i) top = std::max(top, base[i]);
    for (std::size_t j = head; j < other_end; ++j) top = std::max(top, other[j]);
    std::vector<bool> in_base(top + 1, false), in_other(top + 1, false);
    for (std::size_t i = head; i < base_end; ++i) in_base[base[i]] = true;
    for (std::size_t j = head; j < other_end; ++j) in_other[other[j]] = true;
    Kept a = kept_lines(base, head, base_end, in_other);
    Kept b = kept_lines(other, head, other_end, in_base);
    // Without the lines only one side has, scattered edits often leave two equal sequences:
    // only what still differs between their common ends goes to the difference algorithm.
    std::size_t same_head = 0, same_tail = 0;
    const std::size_t na = a.ids.size(), nb = b.ids.size();
    while (same_head < na && same_head < nb && a.ids[same_head] == b.ids[same_head]) ++same_head;
    while (same_tail < na - same_head && same_tail < nb - same_head && a.ids[na - 1 - same_tail] == b.ids[nb - 1 - same_tail])
      ++same_tail;
    for (std::size_t k = 0; k < same_head; ++k) matched.emplace_back(a.at[k], b.at[k]);
    if (same_head < na - same_tail && same_head < nb - same_tail) {
      Ids mid_a(a.ids.begin() + static_cast<std::ptrdiff_t>(same_head), a.ids.end() - static_cast<std::ptrdiff_t>(same_tail));
      Ids mid_b(b.ids.begin() + static_cast<std::ptrdiff_t>(same_head), b.ids.end() - static_cast<std::ptrdiff_t>(same_tail));
      dtl::Diff<std::uint32_t> diff(mid_a, mid_b);
      diff.compose();
      std::size_t i = same_head, j = same_head;
      for (const auto& [line, info] : diff.getSes().getSequence()) {
        (void)line;
        if (info.type == dtl::SES_COMMON) matched.emplace_back(a.at[i++], b.at[j++]);
        else if (info.type == dtl::SES_DELETE) ++i;
        else ++j;
      }
    }
    for (std::size_t k = same_tail; k > 0; --k) matched.emplace_back(a.at[na - k], b.at[nb - k]);
  }
  matched.emplace_back(base_end, other_end);

  // Every gap between matched pairs is one hunk.
  std::vector<LineHunk> hunks;
  std::size_t i = head, j = head;
  for (const auto& [mi, mj] : matched) {
    if (mi > i || mj > j) hunks.push_back({i, mi, j, mj});
    i = mi + 1, j = mj + 1;
  }
  return hunks;
}

std::vector<LineHunk> diff_lines(const std::vector<std::string_view>& base, const std::vector<std::string_view>& other) {
  LineNumbering numbering;
  std::vector<std::uint32_t> a = numbering.number(base);
  std::vector<std::uint32_t> b = numbering.number(other);
  return diff_lines(a, b);
}

}  // namespace orv_tavu_component::git
