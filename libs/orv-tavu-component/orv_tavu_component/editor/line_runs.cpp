/*
 * Turns the separate sources of a line's styling into one list of non-overlapping runs, and works
 * out where its indent guides stand. Syntax runs come from tokenize_line_default or
 * runs_from_spans; line_runs appends the other sources in order of precedence, using clip_to_line
 * to turn buffer offsets into line offsets, and flatten_runs resolves the overlaps. Because
 * precedence is just list order, moving a step in line_runs changes which style wins. The
 * functions keep no state, but several rely on their input being sorted.
 */
#include <orv_tavu_component/editor/line_runs.hpp>

#include <orv_tavu_component/forms/code.hpp>
#include <orv_tavu_component/typography/code_line.hpp>

#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::editor {
namespace {

// Fields the later style sets replace the earlier ones; a text colour is laid over the earlier.
void merge_into(RunStyle& into, const RunStyle& later) {
  // With no earlier colour, a see-through one is stored as it is, alpha included.
  if (later.color) {
    // An opaque colour covers what was there; only a see-through one is laid over it.
    into.color = into.color && later.color->a < 1 ? theme::composite_over(*later.color, *into.color) : *later.color;
  }
  if (later.weight) into.weight = later.weight;
  if (later.italic) into.italic = later.italic;
  if (later.background) into.background = later.background;
  if (later.underline) into.underline = later.underline;
  if (later.strikethrough) into.strikethrough = later.strikethrough;
}

// Scales the alpha already there rather than setting it: 0.8 at a factor of 0.45 becomes 0.36.
theme::Hsla with_opacity(theme::Hsla c, float f) {
  c.a *= f;
  return c;
}

}  // namespace

// Cuts the line at each distinct run boundary, so no run begins or ends inside a piece. Runs [0,
// 5) and [3, 8) give cuts 0, 3, 5, 8 and the pieces [0, 3) with the first style, [3, 5) with both
// merged and [5, 8) with the second. Each piece scans the whole list, so the cost grows with the
// square of the run count.
std::vector<ColorRun> flatten_runs(std::span<const ColorRun> runs) {
  std::vector<std::uint64_t> cuts;
  cuts.reserve(runs.size() * 2);
  for (const ColorRun& r : runs) {
    cuts.push_back(r.start);
    cuts.push_back(r.end);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<ColorRun> out;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::uint64_t c = cuts[i], d = cuts[i + 1];
    std::optional<RunStyle> style;
    for (const ColorRun& r : runs) {
      // A run covers the piece wholly or not at all. An empty run covers none, though its offset
      // still splits the piece around it.
      if (r.start > c || r.end < d) continue;
      if (!style) style = r.style;
      else merge_into(*style, r.style);
    }
    // Stretches that no run covers are left out, so the result can have gaps.
    if (style) out.push_back({c, d, *style});
  }
  return out;
}

std::vector<ColorRun> tokenize_line_default(std::string_view text, const theme::Syntax& syntax) {
  const std::vector<forms::CodeSpan> spans = typography::code_line_runs(text, syntax);
  std::vector<ColorRun> out;
  out.reserve(spans.size());
  for (const forms::CodeSpan& s : spans) out.push_back({s.start, s.end, RunStyle{.color = s.color}});
  return out;
}

std::vector<ColorRun> runs_from_spans(std::span<const HighlightSpan> spans) {
  std::vector<ColorRun> out;
  out.reserve(spans.size());
  for (const HighlightSpan& s : spans) {
    RunStyle style{.color = s.color, .weight = s.weight, .background = s.background};
    // Set only when true: an explicit false would switch off italics from an earlier run when the
    // two are merged.
    if (s.italic) style.italic = true;
    if (s.strikethrough) style.strikethrough = s.color;
    out.push_back({s.start, s.end, style});
  }
  return out;
}

// Offsets in the result count from shown.start: [5, 12) against shown [10, 20) gives {0, 2}. On an
// empty line at 10, a range [8, 15) passes the test but clips to {0, 0}, which flatten_runs gives
// no piece.
std::optional<std::pair<std::uint64_t, std::uint64_t>> clip_to_line(std::uint64_t start, std::uint64_t end, ByteRange shown) {
  if (!(start < std::max(shown.end, shown.start + 1) && end > shown.start)) return std::nullopt;
  return std::pair{std::max(start, shown.start) - shown.start, std::min(end, shown.end) - shown.start};
}

std::vector<ColorRun> line_runs(std::vector<ColorRun> runs, const LineRunSource& src, const theme::ThemeColors& colors) {
  const ByteRange shown = src.shown;
  const bool current = src.caches_current;
  // These offsets belong to the buffer version they were built from; used on newer text they would
  // mark the wrong bytes. Backgrounds and diagnostics are applied either way.
  if (current) {
    // The binary search needs the brackets sorted by offset.
    auto first = std::lower_bound(src.brackets.begin(), src.brackets.end(), shown.start,
                                  [](const BracketMark& m, std::uint64_t at) { return m.offset < at; });
    for (auto it = first; it != src.brackets.end() && it->offset < shown.end; ++it) {
      const std::uint64_t at = it->offset - shown.start;
      // The bracket's own punctuation run gives way to its bracket run.
      std::erase_if(runs, [&](const ColorRun& r) { return r.start == at && r.end == at + 1; });
      // Colours repeat every three nesting levels, so depth 4 takes the same one as depth 1.
      const theme::Hsla c = src.rainbow_brackets ? colors.chart[it->depth % 3] : colors.syntax.punctuation;
      runs.push_back({at, at + 1, RunStyle{.color = c}});
    }
    // Occurrences never overlap, so their ends rise with their starts.
    auto from = std::upper_bound(src.occurrences.begin(), src.occurrences.end(), shown.start,
                                 [](std::uint64_t at, const ByteRange& o) { return at < o.end; });
    // The bound is loose, as an occurrence may start right at shown.end; clip_to_line makes the
    // final decision.
    for (auto it = from; it != src.occurrences.end() && it->start <= shown.end; ++it) {
      const ByteRange& o = *it;
      if (auto c = clip_to_line(o.start, o.end, shown)) {
        runs.push_back({c->first, c->second, RunStyle{.background = with_opacity(colors.palette.selection, 0.45f)}});
      }
    }
  }
  for (const Background& b : src.backgrounds) {
    if (auto c = clip_to_line(b.start, b.end, shown)) runs.push_back({c->first, c->second, RunStyle{.background = b.color}});
  }
  // Where diagnostics overlap, the later one in the list gives the underline, whatever the
  // severities.
  for (const Diagnostic& d : src.diagnostics) {
    auto c = clip_to_line(d.start, d.end, shown);
    if (!c) continue;
    const theme::Palette& p = colors.palette;
    const theme::Hsla tone = d.severity == 0 ? p.info : d.severity == 1 ? p.success : d.severity == 2 ? p.warning : p.danger;
    runs.push_back({c->first, c->second, RunStyle{.underline = RunUnderline{tone, 1, true}}});
  }
  // Appended last, so its background replaces that of an occurrence or a host range on the same
  // byte.
  if (current && src.bracket_pair) {
    for (std::uint64_t at : {src.bracket_pair->first, src.bracket_pair->second}) {
      if (at >= shown.start && at < shown.end) {
        runs.push_back({at - shown.start, at - shown.start + 1, RunStyle{.weight = 700.0f, .background = colors.palette.active}});
      }
    }
  }
  return flatten_runs(runs);
}

std::vector<std::uint64_t> indent_guide_columns(const TextBuffer& buffer, std::uint64_t line, std::uint64_t indent_width) {
  // A zero width would keep the column loop below from advancing.
  if (indent_width == 0) orv::stop("assertion failed: step != 0");
  std::uint64_t indent = 0;
  // A blank line borrows the indentation of the text below it, so guides run through gaps; with
  // only blank lines left, indent stays 0 and there are no guides.
  for (std::uint64_t l = line; l < buffer.line_count(); ++l) {
    if (!buffer.is_blank_line(l)) {
      indent = buffer.line_indent(l);
      break;
    }
  }
  std::vector<std::uint64_t> columns;
  // The indentation itself gets no guide: 8 with a width of 4 gives 0 and 4.
  for (std::uint64_t c = 0; c < indent; c += indent_width) columns.push_back(c);
  return columns;
}

std::optional<std::uint64_t> active_guide_column(const TextBuffer& buffer, std::span<const FoldRegion> regions,
                                                 std::uint64_t cursor_line) {
  // The innermost region is the last in start order that holds the line: walk back from the last
  // one starting above it.
  auto it = std::lower_bound(regions.begin(), regions.end(), cursor_line,
                             [](const FoldRegion& r, std::uint64_t line) { return r.start < line; });
  while (it != regions.begin()) {
    --it;
    if (cursor_line <= it->end) return buffer.line_indent(it->start);
  }
  return std::nullopt;
}

}  // namespace orv_tavu_component::editor
