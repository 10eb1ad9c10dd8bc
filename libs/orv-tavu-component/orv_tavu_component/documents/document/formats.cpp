/*
 * Turns a selection and a format into text edits on the Markdown source, or into a refusal. The
 * text is parsed afresh for each command and its nodes are laid out in one flat list, which the
 * helpers share through a job object and scan by byte range. Control runs from refusal to
 * clearing, then to unwrapping a span that already holds the selection, and last to wrapping; the
 * first step that has an answer ends the command. Ranges are half-open byte offsets into the
 * source as it was before the edit, while the carets in a plan count in the text after it.
 */
#include <orv_tavu_component/documents/document/formats.hpp>

#include <orv_tavu_component/documents/document/toolkit.hpp>
#include <orv_tavu_component/documents/tree/chars.hpp>

#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::documents::document {

namespace {

using tree::chars::decode_at;
using tree::chars::previous_start;

// Underline falls to the default and matches no node, because it exists only as a pair of HTML
// tags. It is therefore found by unwrap_underline, and wrap_range drops no inner marks for it.
bool same_kind(InlineFormat f, NodeKind k) {
  switch (f) {
    case InlineFormat::Strong: return k == NodeKind::Strong;
    case InlineFormat::Emphasis: return k == NodeKind::Emphasis;
    case InlineFormat::Code: return k == NodeKind::InlineCode;
    case InlineFormat::Strike: return k == NodeKind::Delete;
    case InlineFormat::Link: return k == NodeKind::Link || k == NodeKind::LinkReference;
    case InlineFormat::Image: return k == NodeKind::Image || k == NodeKind::ImageReference;
    default: return false;
  }
}

// For these formats a wrap that overlaps an existing span grows to cover both. Code, links and
// images do not grow, so a partial overlap with one of their own kind is refused by
// crossing_check.
bool merges_with_itself(InlineFormat f) {
  return f == InlineFormat::Strong || f == InlineFormat::Emphasis || f == InlineFormat::Strike;
}

bool is_container_node(NodeKind k) {
  return k == NodeKind::Heading || k == NodeKind::Paragraph || k == NodeKind::TableCell;
}

bool is_line_space(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// The marks of a code-like span whose fences are runs of fence: the runs and, when the content is
// padded on both sides and not all padding, one padding character each side.
std::optional<NodeMarks> fenced_marks(std::string_view text, size_t s, size_t e, char fence) {
  // The closing run is taken to be as long as the opening one. In "`` a` ``" n is 2 and the
  // content 2..6 is padded on both sides, so the marks become 0..3 and 5..8 and leave "a`".
  size_t n = 0;
  while (s + n < e && text[s + n] == fence) ++n;
  // A span too short for two runs has no marks: "```" gives n = 3, and 3 is less than 6. The test
  // also keeps e - n below from passing cs.
  if (n == 0 || e - s < 2 * n) return std::nullopt;
  size_t cs = s + n;
  size_t ce = e - n;
  bool padded = cs < ce && is_line_space(text[cs]) && is_line_space(text[ce - 1]);
  bool all_space = true;
  for (size_t i = cs; i < ce; ++i) all_space = all_space && is_line_space(text[i]);
  if (padded && !all_space) {
    // A CR LF pair counts as one padding character, so it goes as a whole and no lone CR or LF
    // stays behind.
    cs += (text[cs] == '\r' && cs + 1 < ce && text[cs + 1] == '\n') ? 2 : 1;
    ce -= (text[ce - 1] == '\n' && ce - 1 > cs && text[ce - 2] == '\r') ? 2 : 1;
  }
  return NodeMarks{{s, cs}, {ce, e}};
}

// Standing exactly at either edge is not inside, so a selection may begin or end right against a
// mark.
bool strictly_inside(size_t x, ByteRange r) { return r.start < x && x < r.end; }

// The pointers in nodes lead into root, so a job must stay where it was built: a copy would still
// point into the first one's tree. The helpers take it by const reference.
struct FormatJob {
  std::string_view text;
  Node root;
  std::vector<const Node*> nodes;
  InlineFormat format;
};

ByteRange span_of(const Node& n) { return {node_start(n), node_end(n)}; }

// A table cell loses its bounding pipes, while a heading or paragraph shrinks to its children,
// which leaves "#" marks and underlines out. One without children keeps its whole span. Blanks
// after the end are counted in, so that a caret behind trailing spaces still belongs to the block.
ByteRange container_content(std::string_view text, const Node& n) {
  ByteRange r = span_of(n);
  if (n.kind == NodeKind::TableCell) {
    if (r.end > r.start && text[r.start] == '|') ++r.start;
    if (r.end > r.start && text[r.end - 1] == '|') --r.end;
  } else if (!n.children.empty()) {
    r = {node_start(n.children.front()), node_end(n.children.back())};
  }
  while (r.end < text.size() && is_blank(text[r.end])) ++r.end;
  return r;
}

// Refuses a selection that would split another node's marks or take in just one of them. In
// "**ab** c" the range 3..8 holds the closing mark 4..6 but not the opening one, so emphasis there
// answers Across. Strong is excused, because wrap_range then grows the range to the whole span.
// Nodes reaching beyond outer are not looked at.
std::optional<Refusal> crossing_check(const FormatJob& job, ByteRange outer, size_t a, size_t b) {
  for (const Node* n : job.nodes) {
    if (n->kind == NodeKind::Text) continue;
    ByteRange span = span_of(*n);
    if (span.start < outer.start || span.end > outer.end) continue;
    std::vector<ByteRange> pieces;
    // These nodes count as one solid piece: an end of the selection may lie beside them but not
    // within them.
    if (n->kind == NodeKind::Break || n->kind == NodeKind::InlineMath || n->kind == NodeKind::FootnoteReference ||
        n->kind == NodeKind::Html) {
      pieces.push_back(span);
    } else if (auto m = node_marks(job.text, *n)) {
      pieces = {m->opening, m->closing};
    } else {
      continue;
    }
    bool whole_inside = a <= span.start && span.end <= b;
    bool excused = whole_inside || (same_kind(job.format, n->kind) && merges_with_itself(job.format));
    for (ByteRange p : pieces) {
      if (strictly_inside(a, p) || strictly_inside(b, p)) return Refusal::Across;
      if (p.start < b && a < p.end && !excused) return Refusal::Across;
    }
  }
  return std::nullopt;
}

// The caret lands between the two marks: strong at byte 5 inserts "****" and leaves the caret at
// 7.
Planned empty_marks_at(const FormatJob& job, size_t a) {
  auto [open, close] = format_marks(job.format, "");
  return plan_edits({BlockEdit{a, a, open + close}}, a + open.size());
}

// Wraps a..b and takes out marks of the same format inside it, so they do not nest. Strong over
// all of "a **b** c" drops 2..4 and 5..7, writes "**a b c**" and selects 2..7.
Planned wrap_range(const FormatJob& job, ByteRange outer, size_t a, size_t b) {
  if (auto r = crossing_check(job, outer, a, b)) return tl::unexpected(*r);
  if (merges_with_itself(job.format)) {
    for (const Node* n : job.nodes) {
      if (!same_kind(job.format, n->kind)) continue;
      ByteRange s = span_of(*n);
      // Both comparisons are strict, so a span that merely touches the selection's edge is not
      // merged.
      if (s.start < b && a < s.end && s.start >= outer.start && s.end <= outer.end) {
        a = std::min(a, s.start);
        b = std::max(b, s.end);
      }
    }
    // The grown range has new ends, which may now fall inside the marks of other nodes, so the
    // check has to run again.
    if (auto r = crossing_check(job, outer, a, b)) return tl::unexpected(*r);
  }
  std::vector<ByteRange> drops;
  for (const Node* n : job.nodes) {
    if (!same_kind(job.format, n->kind)) continue;
    ByteRange s = span_of(*n);
    if (s.start < a || s.end > b) continue;
    if (auto m = node_marks(job.text, *n)) {
      // A mark can be empty, as the closing one of a childless node is, and then there is nothing
      // to drop.
      if (m->opening.end > m->opening.start) drops.push_back(m->opening);
      if (m->closing.end > m->closing.start) drops.push_back(m->closing);
    }
  }
  std::sort(drops.begin(), drops.end(), [](ByteRange x, ByteRange y) { return x.start < y.start; });
  std::string content;
  size_t at = a;
  for (ByteRange d : drops) {
    // The drops are sorted by start; one that begins inside a range already skipped is passed
    // over, which keeps the length d.start - at from wrapping below zero.
    if (d.start < at) continue;
    content.append(job.text.substr(at, d.start - at));
    at = d.end;
  }
  content.append(job.text.substr(at, b - at));
  // The marks are chosen only after the drops, because the length of a code fence depends on the
  // backticks left in the content.
  auto [open, close] = format_marks(job.format, content);
  EditPlan plan;
  plan.edits.push_back(BlockEdit{a, b, open + content + close});
  if (job.format == InlineFormat::Link || job.format == InlineFormat::Image) {
    // The caret goes between the empty parentheses, ready for the address: "abc" at byte 0 becomes
    // "[abc]()" with the caret at 1 + 3 + 2 = 6.
    plan.caret_start = plan.caret_end = a + open.size() + content.size() + 2;
  } else {
    plan.caret_start = a + open.size();
    plan.caret_end = plan.caret_start + content.size();
  }
  return plan;
}

// Counts the bytes of m that lie before x. For m = 2..4, x = 1 gives 0, x = 3 gives 1 and x = 9
// gives 2, so a position inside a deleted range moves to that range's start.
size_t minus_before(size_t x, ByteRange m) {
  if (x <= m.start) return 0;
  return std::min(x, m.end) - m.start;
}

// The span written again without its two marks; each caret end loses the mark bytes before it.
Planned unwrap_marks(const FormatJob& job, ByteRange s, NodeMarks m, size_t a, size_t b) {
  std::string out(job.text.substr(s.start, m.opening.start - s.start));
  out.append(job.text.substr(m.opening.end, m.closing.start - m.opening.end));
  out.append(job.text.substr(m.closing.end, s.end - m.closing.end));
  // Both marks are measured against the old text. For "**ab**" with 2..4 selected the ends map to
  // 0 and 2, which selects "ab" in the result.
  auto map = [&](size_t x) { return x - minus_before(x, m.opening) - minus_before(x, m.closing); };
  EditPlan plan;
  plan.edits.push_back(BlockEdit{s.start, s.end, std::move(out)});
  plan.caret_start = map(a);
  plan.caret_end = map(b);
  return plan;
}

// The start moves past each boundary character that ends at or before a, and the end is the first
// boundary from a on. In "foo bar" with a = 5 this gives 4..7. The walk goes forward from lo by
// whole characters, so lo must be the start of one. The range is empty when boundaries meet at a.
ByteRange word_at(std::string_view text, size_t lo, size_t hi, size_t a) {
  size_t start = lo;
  for (size_t i = lo; i < a;) {
    auto [c, len] = decode_at(text, i);
    if (i + len <= a && is_boundary(c)) start = i + len;
    i += len;
  }
  size_t end = hi;
  for (size_t i = a; i < hi;) {
    auto [c, len] = decode_at(text, i);
    if (is_boundary(c)) {
      end = i;
      break;
    }
    i += len;
  }
  return {start, end};
}

// The ASCII punctuation that a backslash can escape in Markdown; before anything else a backslash
// is plain text.
bool is_ascii_punct(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Clears whole blocks, not just the selected part: each heading, paragraph or cell that the
// selection meets loses its inline marks from end to end. Marks are gathered over the whole tree
// first, then given to their block, and each changed block is rewritten by one edit.
Planned clear_formats(const FormatJob& job, size_t ss, size_t se) {
  struct Touched {
    const Node* node;
    ByteRange content;
    std::vector<ByteRange> ranges;
  };
  std::vector<Touched> touched;
  std::vector<std::pair<const Node*, ByteRange>> containers;
  for (const Node* n : job.nodes) {
    if (!is_container_node(n->kind)) continue;
    ByteRange c = container_content(job.text, *n);
    containers.emplace_back(n, c);
    // The comparisons include the edges, so a bare caret at the start or end of a block clears it
    // too.
    if (c.start <= se && c.end >= ss) touched.push_back(Touched{n, c, {}});
  }
  if (touched.empty()) return tl::unexpected(Refusal::Outside);
  std::vector<ByteRange> autolinks;
  for (const Node* n : job.nodes) {
    // A link whose source does not open with "[" is an autolink. Backslashes inside it are part of
    // the address and must not be removed as escapes.
    if (n->kind == NodeKind::Link && job.text[node_start(*n)] != '[') autolinks.push_back(span_of(*n));
  }
  auto in_autolink = [&](size_t p) {
    return std::any_of(autolinks.begin(), autolinks.end(), [&](ByteRange r) { return r.start <= p && p < r.end; });
  };
  std::vector<ByteRange> found;
  for (const Node* n : job.nodes) {
    ByteRange s = span_of(*n);
    switch (n->kind) {
      case NodeKind::InlineMath:
        if (job.text[s.start] == '$') {
          if (auto m = fenced_marks(job.text, s.start, s.end, '$')) {
            found.push_back(m->opening);
            found.push_back(m->closing);
          }
        } else if (s.end - s.start >= 4) {
          // Math not fenced by dollars has two-byte marks on each side; under four bytes they
          // would overlap, so such a span is left alone.
          found.push_back({s.start, s.start + 2});
          found.push_back({s.end - 2, s.end});
        }
        break;
      case NodeKind::FootnoteReference:
        // Takes off the two opening bytes and the final bracket, so "[^1]" leaves "1".
        found.push_back({s.start, s.start + 2});
        found.push_back({s.end - 1, s.end});
        break;
      case NodeKind::Html: found.push_back(s); break;
      case NodeKind::Text:
        for (size_t i = s.start; i + 1 < s.end; ++i) {
          if (job.text[i] == '\\' && is_ascii_punct(job.text[i + 1]) && !in_autolink(i)) {
            found.push_back({i, i + 1});
            // Steps over the escaped character, so of two backslashes in a row the first goes and
            // the second stays as text.
            ++i;
          }
        }
        break;
      default:
        if (auto m = node_marks(job.text, *n)) {
          found.push_back(m->opening);
          found.push_back(m->closing);
        }
    }
  }
  for (ByteRange r : found) {
    if (r.end <= r.start) continue;
    const std::pair<const Node*, ByteRange>* home = nullptr;
    for (const auto& c : containers) {
      // The last container starting at or before the range wins, which relies on the list being in
      // document order. Block HTML behind a paragraph finds that paragraph here, but ends beyond
      // it and is dropped by the next test.
      if (c.second.start <= r.start) home = &c;
    }
    if (!home || home->second.end < r.end) continue;
    for (Touched& t : touched) {
      if (t.node == home->first) t.ranges.push_back(r);
    }
  }
  std::vector<BlockEdit> edits;
  std::vector<ByteRange> deleted;
  for (Touched& t : touched) {
    if (t.ranges.empty()) continue;
    std::sort(t.ranges.begin(), t.ranges.end(), [](ByteRange x, ByteRange y) { return x.start < y.start; });
    std::string out;
    size_t at = t.content.start;
    for (ByteRange r : t.ranges) {
      // Clipping to what is already written keeps the deleted ranges apart, so that reduce below
      // counts each removed byte once.
      if (r.start < at) r.start = at;
      if (r.end <= r.start) continue;
      out.append(job.text.substr(at, r.start - at));
      deleted.push_back(r);
      at = r.end;
    }
    out.append(job.text.substr(at, t.content.end - at));
    edits.push_back(BlockEdit{t.content.start, t.content.end, std::move(out)});
  }
  auto reduce = [&](size_t x) {
    size_t minus = 0;
    for (ByteRange r : deleted) minus += minus_before(x, r);
    return x - minus;
  };
  EditPlan plan = plan_edits(std::move(edits), 0);
  plan.caret_start = reduce(ss);
  plan.caret_end = reduce(se);
  return plan;
}

// Sets len to the character's byte length whatever the answer, so callers can step by it.
bool is_white(std::string_view text, size_t i, size_t& len) {
  auto [c, l] = decode_at(text, i);
  len = l;
  return tree::chars::is_unicode_space(c);
}

}  // namespace

// Decides where a word ends for a caret. Beyond ASCII only Unicode spaces are boundaries; "$", "="
// and "|" are not in the set and count as part of a word. The test against 128 comes first because
// the cast to char would fold larger code points onto ASCII.
bool is_boundary(char32_t c) {
  if (tree::chars::is_unicode_space(c)) return true;
  static constexpr std::string_view kAscii = "()[]^&_-+*#@!~`\\/{}':;<>,.?%\"";
  return c < 128 && kAscii.find(static_cast<char>(c)) != std::string_view::npos;
}

// For nodes with children the marks are whatever lies outside the children, so a link's closing
// mark includes its address: "[ab](u)" has marks 0..1 and 3..7. Without children the opening mark
// is the entire span and the closing one is empty, so removing both removes the node.
std::optional<NodeMarks> node_marks(std::string_view text, const Node& n) {
  ByteRange s = span_of(n);
  switch (n.kind) {
    case NodeKind::InlineCode: return fenced_marks(text, s.start, s.end, '`');
    case NodeKind::Strong:
    case NodeKind::Emphasis:
    case NodeKind::Delete:
    case NodeKind::Link:
    case NodeKind::LinkReference:
      if (n.children.empty()) return NodeMarks{s, {s.end, s.end}};
      return NodeMarks{{s.start, node_start(n.children.front())}, {node_end(n.children.back()), s.end}};
    case NodeKind::Image:
    case NodeKind::ImageReference: {
      size_t close = text.substr(s.start, s.end - s.start).find(']');
      if (close == std::string_view::npos || s.end - s.start < 2) return std::nullopt;
      return NodeMarks{{s.start, s.start + 2}, {s.start + close, s.end}};
    }
    default: return std::nullopt;
  }
}

std::pair<std::string, std::string> format_marks(InlineFormat format, std::string_view content) {
  switch (format) {
    case InlineFormat::Strong: return {"**", "**"};
    case InlineFormat::Emphasis: return {"*", "*"};
    case InlineFormat::Strike: return {"~~", "~~"};
    case InlineFormat::Underline: return {"<u>", "</u>"};
    case InlineFormat::Link: return {"[", "]()"};
    case InlineFormat::Image: return {"![", "]()"};
    case InlineFormat::Code: {
      // The fence must be longer than the longest run of backticks inside, or the content would
      // close it early: "a``b" needs three.
      size_t longest = 0;
      for (size_t i = 0; i < content.size();) {
        size_t j = i;
        while (j < content.size() && content[j] == '`') ++j;
        longest = std::max(longest, j - i);
        i = j == i ? i + 1 : j;
      }
      std::string run(longest + 1, '`');
      // A backtick at either edge would join the fence, so a space goes between. Markdown strips
      // one space from each side when reading, so the content stays the same.
      bool pad = !content.empty() && (content.front() == '`' || content.back() == '`');
      if (pad) return {run + " ", " " + run};
      return {run, run};
    }
    case InlineFormat::Clear: break;
  }
  // Clear writes no marks, so run_format_command must branch off to clear_formats before this can
  // be called with it.
  orv::stop("internal error: entered unreachable code: clear writes no marks");
}

namespace {

// What the selection may not touch (front matter, code and math blocks, block HTML) or cut
// through (inline code, inline math, inline HTML); clearing cuts through anything.
std::optional<Refusal> refusal_by_kind(const FormatJob& job, size_t ss, size_t se) {
  // Sorted by start, these spans tell inline HTML, which lies within a heading, paragraph or cell,
  // from block HTML.
  std::vector<ByteRange> block_spans;
  for (const Node* n : job.nodes) {
    if (is_container_node(n->kind)) block_spans.push_back(span_of(*n));
  }
  std::sort(block_spans.begin(), block_spans.end(), [](ByteRange x, ByteRange y) { return x.start < y.start; });

  const bool clear = job.format == InlineFormat::Clear;
  // Touching includes the edges, so a caret right before or after a block already counts; cutting
  // needs an end strictly inside.
  auto touches = [&](ByteRange s) { return (s.start <= ss && ss <= s.end) || (s.start <= se && se <= s.end); };
  auto cuts = [&](ByteRange s) { return !clear && (strictly_inside(ss, s) || strictly_inside(se, s)); };
  for (const Node* n : job.nodes) {
    ByteRange s = span_of(*n);
    switch (n->kind) {
      case NodeKind::Yaml:
      case NodeKind::Toml:
        if (touches(s)) return Refusal::FrontMatter;
        break;
      case NodeKind::InlineCode:
        // The code format passes here because unwrap_enclosing may take the span's own marks off.
        if (job.format != InlineFormat::Code && cuts(s)) return Refusal::Code;
        break;
      case NodeKind::InlineMath:
        if (cuts(s)) return Refusal::Math;
        break;
      case NodeKind::Html: {
        // Finds the first block that starts after the HTML; the one before it is the only
        // candidate to hold it, and does so if it reaches at least as far.
        auto it = std::upper_bound(block_spans.begin(), block_spans.end(), s.start,
                                   [](size_t v, ByteRange r) { return v < r.start; });
        bool inline_html = it != block_spans.begin() && std::prev(it)->end >= s.end;
        if (inline_html ? cuts(s) : touches(s)) return Refusal::Html;
        break;
      }
      case NodeKind::Code:
        if (touches(s)) return Refusal::Code;
        break;
      case NodeKind::Math:
        if (touches(s)) return Refusal::Math;
        break;
      default: break;
    }
  }
  return std::nullopt;
}

// The selection without the white space at its ends; one of white space only becomes a caret at
// its start.
ByteRange trimmed_selection(std::string_view text, size_t ss, size_t se) {
  size_t a = ss;
  size_t len = 0;
  while (a < se && is_white(text, a, len)) a += len;
  size_t b = se;
  // Steps back by whole characters, so a space of several bytes, such as U+3000, is dropped
  // entire.
  while (b > a) {
    size_t p = previous_start(text, b);
    if (!is_white(text, p, len)) break;
    b = p;
  }
  if (a == se && ss < se) b = a;
  return {a, b};
}

// The innermost span of the format that holds the selection, marks and all: its marks come off.
std::optional<Planned> unwrap_enclosing(const FormatJob& job, size_t a, size_t b) {
  const Node* best = nullptr;
  NodeMarks best_marks;
  for (const Node* n : job.nodes) {
    if (!same_kind(job.format, n->kind)) continue;
    ByteRange s = span_of(*n);
    // A caret must be strictly inside, since one at the edge is outside the format. A range may
    // equal the whole span, marks and all.
    bool holds = a == b ? (s.start < a && a < s.end) : (s.start <= a && b <= s.end);
    if (!holds) continue;
    auto m = node_marks(job.text, *n);
    if (!m) continue;
    if (strictly_inside(a, m->opening) || strictly_inside(b, m->opening) || strictly_inside(a, m->closing) ||
        strictly_inside(b, m->closing)) {
      continue;
    }
    if (!best || s.end - s.start < node_end(*best) - node_start(*best)) {
      best = n;
      best_marks = *m;
    }
  }
  // No value means that nothing holds the selection and the command goes on to wrap; a value, even
  // one carrying a refusal, ends the command.
  if (!best) return std::nullopt;
  if (auto r = crossing_check(job, span_of(*best), a, b)) return tl::unexpected(*r);
  // The format leaves the whole span, even when only part of it is selected: with "ab" selected in
  // "**ab cd**" the result is "ab cd".
  return unwrap_marks(job, span_of(*best), best_marks, a, b);
}

// The content of the innermost heading, paragraph or table cell that holds the selection;
// `overlaps` says whether the selection meets any.
std::optional<ByteRange> enclosing_container(const FormatJob& job, size_t a, size_t b, bool& overlaps) {
  std::optional<ByteRange> outer;
  overlaps = false;
  for (const Node* n : job.nodes) {
    if (!is_container_node(n->kind)) continue;
    ByteRange c = container_content(job.text, *n);
    if (c.start <= b && c.end >= a) overlaps = true;
    if (c.start <= a && b <= c.end) {
      if (!outer || (c.end - c.start < outer->end - outer->start)) outer = c;
    }
  }
  return outer;
}

// Outside every container only a caret on a blank line takes the marks.
Planned marks_outside_containers(const FormatJob& job, size_t a, size_t b, bool overlaps) {
  // A range that meets some block but fits in none runs across its border; one that meets none is
  // simply outside.
  if (a != b) return tl::unexpected(overlaps ? Refusal::Across : Refusal::Outside);
  size_t len = 0;
  for (size_t i = line_start(job.text, a), le = line_end(job.text, a); i < le; i += len) {
    if (!is_white(job.text, i, len)) return tl::unexpected(Refusal::Outside);
  }
  return empty_marks_at(job, a);
}

// Only t is lowered, so want must be given in lower case. The sizes must agree, so a "<u>" tag
// with attributes does not match.
bool equals_lower(std::string_view t, std::string_view want) {
  if (t.size() != want.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

// Underline is a pair of <u> and </u> tags: the innermost pair in the container around the
// selection comes off.
std::optional<Planned> unwrap_underline(const FormatJob& job, ByteRange outer, size_t a, size_t b) {
  std::vector<ByteRange> tags;
  for (const Node* n : job.nodes) {
    ByteRange s = span_of(*n);
    if (n->kind == NodeKind::Html && s.start >= outer.start && s.end <= outer.end) tags.push_back(s);
  }
  std::sort(tags.begin(), tags.end(), [](ByteRange x, ByteRange y) { return x.start < y.start; });
  // Opening tags wait on a stack and each closing tag takes the latest. Inner pairs therefore
  // close first, and the first pair found around the selection is the innermost.
  std::vector<ByteRange> stack;
  for (ByteRange t : tags) {
    std::string_view src = tree::trim_white(job.text.substr(t.start, t.end - t.start));
    if (equals_lower(src, "<u>")) {
      stack.push_back(t);
    } else if (equals_lower(src, "</u>") && !stack.empty()) {
      ByteRange open = stack.back();
      stack.pop_back();
      // The selection must lie between the tags: in "<u>ab</u>" the range 3..5 passes and becomes
      // 0..2 once the tags are gone.
      if (t.start >= b && open.end <= a) {
        ByteRange pair{open.start, t.end};
        if (auto r = crossing_check(job, pair, a, b)) return tl::unexpected(*r);
        return unwrap_marks(job, pair, NodeMarks{open, t}, a, b);
      }
    }
  }
  return std::nullopt;
}

// A caret inside a word formats the word; elsewhere it gets empty marks to type into.
Planned format_at_caret(const FormatJob& job, ByteRange outer, size_t a) {
  const std::string_view text = job.text;
  // The edge test comes first, so that nothing is decoded outside the container.
  bool before_ok = a == outer.start || is_boundary(decode_at(text, previous_start(text, a)).first);
  bool after_ok = a == outer.end || is_boundary(decode_at(text, a).first);
  // Only a caret with a boundary on both sides gets empty marks. At the edge of a word one side
  // fails, so in "foo bar" a caret at 3 still formats "foo".
  if (!(before_ok && after_ok)) {
    for (const Node* n : job.nodes) {
      if (n->kind != NodeKind::Text) continue;
      ByteRange s = span_of(*n);
      if (s.start <= a && a <= s.end) {
        // The word is sought within one text node, so it stops at the marks of neighbouring nodes
        // even without a boundary character there.
        ByteRange w = word_at(text, s.start, s.end, a);
        if (w.end > w.start) return wrap_range(job, outer, w.start, w.end);
        break;
      }
    }
  }
  if (auto r = crossing_check(job, outer, a, a)) return tl::unexpected(*r);
  return empty_marks_at(job, a);
}

}  // namespace

// Refused where the selection touches what takes no format; a clear clears; a format already
// around the selection comes off; otherwise the selection, or the word at the caret, is wrapped
// inside its container.
Planned run_format_command(std::string_view text, size_t ss, size_t se, InlineFormat format) {
  FormatJob job{text, markdown::parse_markdown(text, markdown::markdown_parse_options()), {}, format};
  // Runs only once root is in its final place, since the list stores addresses of its nodes.
  markdown::walk_syntax_tree(job.root, job.nodes);
  if (auto refused = refusal_by_kind(job, ss, se)) return tl::unexpected(*refused);
  if (format == InlineFormat::Clear) return clear_formats(job, ss, se);

  const auto [a, b] = trimmed_selection(text, ss, se);
  // Underline waits until the container is known, because its tags are paired only within that
  // container.
  if (format != InlineFormat::Underline)
    if (auto unwrapped = unwrap_enclosing(job, a, b)) return std::move(*unwrapped);
  bool overlaps = false;
  const std::optional<ByteRange> outer = enclosing_container(job, a, b, overlaps);
  if (!outer) return marks_outside_containers(job, a, b, overlaps);
  if (format == InlineFormat::Underline)
    if (auto unwrapped = unwrap_underline(job, *outer, a, b)) return std::move(*unwrapped);
  if (a != b) return wrap_range(job, *outer, a, b);
  return format_at_caret(job, *outer, a);
}

}  // namespace orv_tavu_component::documents::document
