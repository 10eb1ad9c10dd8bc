/*
 * Matches a query against labels as a subsequence, ignoring case, and ranks what is left. The
 * query is reduced to lower-case characters once per group, then `match_chars` finds the letters
 * in each label, scores them and gives their byte ranges for marking. Items are sorted inside
 * their group, and groups by their best item. A low or negative score never drops an item; only a
 * missing letter does.
 */
#include <orv_tavu_component/navigation/palette/match.hpp>

#include <orv_tavu_component/lists/lower.hpp>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace orv_tavu_component::navigation::palette {

namespace {

// One decoded character with its byte place in the source text, so a match found by character can
// be reported as bytes.
struct Scalar {
  char32_t c;
  std::uint64_t offset;
  std::uint32_t length;
};

std::vector<Scalar> decode(std::string_view text) {
  std::vector<Scalar> out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    // Malformed bytes become U+FFFD, but offset and length still describe the source bytes, so
    // later ranges stay aligned with the label.
    if (c < 0) c = 0xFFFD;
    out.push_back({static_cast<char32_t>(c), static_cast<std::uint64_t>(start), static_cast<std::uint32_t>(i - start)});
  }
  return out;
}

bool alphanumeric(char32_t c) {
  auto u = static_cast<UChar32>(c);
  return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0;
}

// A word starts at the front, after a character that is neither letter nor number, or where lower
// case meets upper case: the "b" of "foo_bar" and the "B" of "fooBar" both count.
bool word_start(const std::vector<Scalar>& label, std::size_t p) {
  if (p == 0) return true;
  auto prev = static_cast<UChar32>(label[p - 1].c);
  if (!alphanumeric(label[p - 1].c)) return true;
  return u_hasBinaryProperty(prev, UCHAR_LOWERCASE) &&
         u_hasBinaryProperty(static_cast<UChar32>(label[p].c), UCHAR_UPPERCASE);
}

std::optional<PaletteMatch> match_chars(const std::vector<char32_t>& q, std::string_view label_text) {
  const std::size_t n = q.size();
  // An empty query matches every label with no ranges, and it must return here because the code
  // below reads `q[j]` and `positions[0]`.
  if (n == 0) return PaletteMatch{};
  if (label_text.empty()) return std::nullopt;
  std::vector<Scalar> label = decode(label_text);
  std::vector<char32_t> lower(label.size());
  // One lower-case character per label character keeps `lower` and `label` on the same indices.
  for (std::size_t i = 0; i < label.size(); ++i) lower[i] = lists::lower_first(label[i].c);

  // The forward pass finds the earliest place where the whole query has been seen in order.
  std::size_t j = 0;
  std::optional<std::size_t> end;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (lower[i] == q[j] && ++j == n) {
      end = i;
      break;
    }
  }
  if (!end) return std::nullopt;

  std::vector<std::size_t> positions;
  positions.reserve(n);
  std::size_t k = n;
  // Walking back from that end picks the latest letters and so a tighter match: "ab" in "aab" ends
  // at 2 and takes 1 and 2, not 0 and 2. The forward pass proved that all letters lie in this
  // stretch, so `k` reaches 0.
  for (std::size_t i = *end + 1; i-- > 0 && k > 0;) {
    if (lower[i] == q[k - 1]) {
      positions.push_back(i);
      --k;
    }
  }
  std::reverse(positions.begin(), positions.end());

  PaletteMatch m;
  // Example: "fb" in "foo_bar" gives 32 for the "f" at the front; the "b" gets 16 + 8 for a word
  // start and loses 3 + 2 for the gap of three, making 51.
  m.score = word_start(label, positions[0]) ? 32 : 16;
  for (std::size_t x = 1; x < positions.size(); ++x) {
    std::int32_t s = 16;
    if (word_start(label, positions[x])) s += 8;
    std::size_t gap = positions[x] - positions[x - 1] - 1;
    s += gap == 0 ? 4 : -static_cast<std::int32_t>(gap + 2);
    m.score += s;
  }
  for (std::size_t p : positions) {
    ByteRange r{label[p].offset, label[p].offset + label[p].length};
    // Neighbouring letters join into one range, so "ab" in "aab" gives the bytes 1 to 3, end
    // excluded.
    if (!m.ranges.empty() && m.ranges.back().end == r.start)
      m.ranges.back().end = r.end;
    else
      m.ranges.push_back(r);
  }
  return m;
}

// Stable sort by score descending, then by label bytes ascending.
template <typename T, typename Score, typename Length>
void rank(std::vector<T>& v, Score score, Length length) {
  std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) {
    if (score(a) != score(b)) return score(a) > score(b);
    return length(a) < length(b);
  });
}

}  // namespace

std::vector<char32_t> palette_query_chars(std::string_view query) {
  std::vector<char32_t> out;
  for (const Scalar& s : decode(query)) {
    // White space is dropped everywhere, not just at the ends, so "Go To" searches for "goto".
    if (u_hasBinaryProperty(static_cast<UChar32>(s.c), UCHAR_WHITE_SPACE)) continue;
    out.push_back(lists::lower_first(s.c));
  }
  return out;
}

std::optional<PaletteMatch> palette_match(std::string_view query, std::string_view label) {
  return match_chars(palette_query_chars(query), label);
}

std::vector<std::pair<PaletteItem, PaletteMatch>> palette_filter_group(std::string_view query,
                                                                       const PaletteGroup& group) {
  std::vector<char32_t> q = palette_query_chars(query);
  std::vector<std::pair<PaletteItem, PaletteMatch>> out;
  for (const PaletteItem& item : group.items)
    if (auto m = match_chars(q, item.label)) out.emplace_back(item, std::move(*m));
  return out;
}

std::optional<PaletteSection> palette_rank_group(std::string_view query, const PaletteGroup& group) {
  auto kept = palette_filter_group(query, group);
  if (kept.empty()) return std::nullopt;
  using Pair = std::pair<PaletteItem, PaletteMatch>;
  // On equal scores the label with fewer bytes comes first, and equal lengths keep the group's
  // order.
  rank(kept, [](const Pair& p) { return p.second.score; }, [](const Pair& p) { return p.first.label.size(); });
  PaletteSection section;
  section.title = group.title;
  // Valid only after ranking, which puts the highest score in front.
  section.best = kept.front().second.score;
  for (auto& [item, m] : kept)
    section.rows.push_back(PaletteRow{item.id, item.label, std::move(m.ranges), item.hint, item.icon});
  return section;
}

std::vector<PaletteSection> palette_rank_groups(std::string_view query, const std::vector<PaletteGroup>& groups) {
  std::vector<PaletteSection> out;
  for (const PaletteGroup& g : groups)
    if (auto s = palette_rank_group(query, g)) out.push_back(std::move(*s));
  // Stable, so groups with equal best scores stay in the order given.
  std::stable_sort(out.begin(), out.end(), [](const PaletteSection& a, const PaletteSection& b) { return a.best > b.best; });
  return out;
}

}  // namespace orv_tavu_component::navigation::palette
