/*
 * Gives the block commands their common ground: a context over the parsed tree, line and column
 * arithmetic, the handling of container prefixes, and checks that an edit reads back as meant.
 * run_block_command parses the text, builds a BlockContext and hands it to the command for the
 * kind asked for. The context holds a view of the text and pointers into the tree, so both must
 * outlive it. Containers are passed around outermost first, the order in which their marks stand
 * on a line. Signatures reduce a document to its characters and styles, by which reread_check
 * compares it before and after an edit.
 */
#include <orv_tavu_component/documents/document/toolkit.hpp>

#include <orv_tavu_component/documents/document/headings.hpp>
#include <orv_tavu_component/documents/document/insertion.hpp>
#include <orv_tavu_component/documents/document/quotes_lists.hpp>
#include <orv_tavu_component/documents/tree/chars.hpp>
#include <orv_tavu_component/documents/tree/context.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>
#include <array>

namespace orv_tavu_component::documents::document {

namespace {

constexpr std::string_view kCheckTarget = "orv_tavu_component::documents::document::block::check";

bool has_break(std::string_view text, size_t from, size_t to) {
  for (size_t i = from; i < to && i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') return true;
  }
  return false;
}

// Column reached after advancing over text[from, to) from column col.
size_t advance_columns(std::string_view text, size_t from, size_t to, size_t col) {
  for (size_t i = from; i < to;) {
    if (text[i] == '\t') {
      // A tab runs to the next multiple of 4: column 1 goes to 4, and column 4 to 8.
      col = (col / 4 + 1) * 4;
      ++i;
    } else {
      // Steps by whole characters, so one of several bytes counts as one column.
      i += tree::chars::decode_at(text, i).second;
      ++col;
    }
  }
  return col;
}

// An empty rest counts as blank.
bool rest_blank(std::string_view text, size_t p, size_t le) {
  for (size_t i = p; i < le; ++i) {
    if (!is_blank(text[i])) return false;
  }
  return true;
}

// After up to three spaces, a ">" and one space or tab after it: the position past them, or none.
std::optional<size_t> skip_quote_marker(std::string_view text, size_t p, size_t le) {
  size_t spaces = 0;
  // With a fourth space the next character is not ">" and the result is none, as such a line is
  // indented too far for a quote.
  while (p < le && text[p] == ' ' && spaces < 3) {
    ++p;
    ++spaces;
  }
  if (p >= le || text[p] != '>') return std::nullopt;
  ++p;
  if (p < le && is_blank(text[p])) ++p;
  return p;
}

// Fills nodes in document order, parents before children, and records each parent. An explicit
// stack takes the place of recursion, so deep nesting does not use up the call stack.
void collect(const Node& n, const Node* parent, BlockContext& cx) {
  std::vector<std::pair<const Node*, const Node*>> stack{{&n, parent}};
  while (!stack.empty()) {
    auto [node, up] = stack.back();
    stack.pop_back();
    cx.nodes.push_back(node);
    if (up) cx.parents.emplace(node, up);
    if (!orv_markdown::kind_has_children(node->kind)) continue;
    // Pushed in reverse so that the first child is popped first.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.emplace_back(&*it, node);
  }
}

bool inline_container(NodeKind k) {
  return k == NodeKind::Emphasis || k == NodeKind::Strong || k == NodeKind::Delete || k == NodeKind::Link ||
         k == NodeKind::LinkReference;
}

// The tag shares the field that holds the style mask in text_signature; it keeps equal bytes of
// code, math and HTML apart.
void append_bytes(Signature& sig, std::string_view bytes, uint32_t tag) {
  for (char c : bytes) sig.push_back(SignatureItem{static_cast<unsigned char>(c), tag});
}

}  // namespace

// Null for the root, which has no entry in parents.
const Node* BlockContext::parent_of(const Node* n) const {
  auto it = parents.find(n);
  return it == parents.end() ? nullptr : it->second;
}

// The chain follows caret_start alone; selection_blocks works out the one for caret_end when it
// needs it.
BlockContext make_block_context(std::string_view text, const Node& root, size_t caret_start, size_t caret_end) {
  BlockContext cx;
  cx.text = text;
  cx.root = &root;
  cx.caret_start = caret_start;
  cx.caret_end = caret_end;
  collect(root, nullptr, cx);
  cx.chain = node_chain(text, root, caret_start);
  return cx;
}

size_t node_start(const Node& n) { return markdown::node_span(n).first; }
size_t node_end(const Node& n) { return markdown::node_span(n).second; }

// Tables are not in this set, so node_chain stops at a table and does not enter its rows.
bool is_container(NodeKind k) {
  return k == NodeKind::Root || k == NodeKind::Blockquote || k == NodeKind::FootnoteDefinition ||
         k == NodeKind::List || k == NodeKind::ListItem;
}

// Root and List are left out because they write no marks of their own on a line; a list's marks
// belong to its items.
bool is_prefix_container(NodeKind k) {
  return k == NodeKind::Blockquote || k == NodeKind::FootnoteDefinition || k == NodeKind::ListItem;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Descends from the root to the innermost block at p, and ends at a container when none of its
// children fits, as on a blank line between blocks.
std::vector<const Node*> node_chain(std::string_view text, const Node& root, size_t p) {
  std::vector<const Node*> chain{&root};
  // The caret's line end, found once: a deep nesting asks at each level whether a child is on it.
  size_t le = line_end(text, p);
  while (is_container(chain.back()->kind)) {
    const Node* pick = nullptr;
    for (const Node& c : chain.back()->children) {
      auto [s, e] = markdown::node_span(c);
      // A block's end counts as inside it, and the first match wins: where one block ends at p and
      // the next starts there, the earlier is taken.
      if ((s <= p && p < e) || e == p) {
        pick = &c;
        break;
      }
    }
    // No child holds p, so the next one starting on the same line is taken, as with a caret in the
    // indent before a block. Children stand in source order, so the first that starts after p
    // settles it.
    if (!pick) {
      for (const Node& c : chain.back()->children) {
        size_t s = node_start(c);
        if (s > p) {
          if (s <= le) pick = &c;
          break;
        }
      }
    }
    if (!pick) break;
    chain.push_back(pick);
  }
  return chain;
}

// Keeps the chain's order, outermost first. skip_last leaves out the chain's last node, even if it
// is a container itself.
std::vector<const Node*> chain_containers(const std::vector<const Node*>& chain, bool skip_last) {
  std::vector<const Node*> out;
  size_t n = chain.size() - (skip_last && !chain.empty() ? 1 : 0);
  for (size_t i = 0; i < n; ++i) {
    if (is_prefix_container(chain[i]->kind)) out.push_back(chain[i]);
  }
  return out;
}

std::vector<const Node*> containers_of(const BlockContext& cx, const Node* node) {
  std::vector<const Node*> out;
  for (const Node* up = cx.parent_of(node); up; up = cx.parent_of(up)) {
    if (is_prefix_container(up->kind)) out.push_back(up);
  }
  // Walking up yields the innermost first, while the prefix functions strip from the outside in.
  // The node itself is not in the result.
  std::reverse(out.begin(), out.end());
  return out;
}

size_t line_start(std::string_view text, size_t p) {
  p = std::min(p, text.size());
  while (p > 0 && text[p - 1] != '\r' && text[p - 1] != '\n') --p;
  return p;
}

size_t line_end(std::string_view text, size_t p) {
  p = std::min(p, text.size());
  while (p < text.size() && text[p] != '\r' && text[p] != '\n') ++p;
  return p;
}

// None if no break follows. A text that ends in a break still has an empty last line: for "a" and
// a line feed, the result is 2, the text's size.
std::optional<size_t> next_line_start(std::string_view text, size_t p) {
  size_t e = line_end(text, p);
  if (e >= text.size()) return std::nullopt;
  if (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') return e + 2;
  return e + 1;
}

// ls must be a line start, since the byte before it is taken for the break. A carriage return and
// line feed are stepped over as one.
std::optional<size_t> previous_line_start(std::string_view text, size_t ls) {
  if (ls == 0) return std::nullopt;
  size_t p = ls - 1;
  if (text[p] == '\n' && p > 0 && text[p - 1] == '\r') --p;
  return line_start(text, p);
}

size_t column_of(std::string_view text, size_t p) {
  size_t ls = line_start(text, p);
  return advance_columns(text, ls, p, 0);
}

namespace {

bool within_line(std::string_view text, size_t i) { return i < text.size() && text[i] != '\r' && text[i] != '\n'; }

// Columns of positions asked for in increasing order, each read on from the last one on its line:
// a deep nesting written on one line is read once, not once for each of its containers.
class ColumnWalk {
 public:
  explicit ColumnWalk(std::string_view text) : text_(text) {}

  size_t at(size_t p) {
    // Starts afresh when the position lies behind the last one or on another line; otherwise just
    // the stretch between the two is read.
    if (!begun_ || p < pos_ || has_break(text_, pos_, p)) {
      line_ = line_start(text_, p);
      pos_ = line_;
      col_ = 0;
      begun_ = true;
    }
    col_ = advance_columns(text_, pos_, p, col_);
    pos_ = p;
    return col_;
  }

  // The start of the line of the last position asked for.
  size_t line() const { return line_; }

 private:
  std::string_view text_;
  bool begun_ = false;
  size_t line_ = 0;
  size_t pos_ = 0;
  size_t col_ = 0;
};

// An item's content column, from the column its marker starts at.
size_t content_column_from(std::string_view text, const Node& item, size_t start_col) {
  size_t s = node_start(item);
  // A footnote's content column is a fixed 4 past its start, whatever its label's length.
  if (item.kind == NodeKind::FootnoteDefinition) return start_col + 4;
  auto [m, blank] = item_marker(text, item);
  size_t me = s + m;
  size_t c0 = advance_columns(text, s, me, start_col);
  size_t c1 = advance_columns(text, me, me + blank, c0);
  bool text_follows = within_line(text, me + blank);
  // Up to 4 columns of blanks belong to the marker: "- a" starts at 0 and has its content at
  // column 2. With 5 or more the rest is indented code and just one column counts, as it does for
  // an item with no text after its marker.
  if (text_follows && c1 - c0 >= 1 && c1 - c0 <= 4) return c1;
  return c0 + 1;
}

// Where an item's content starts, from the column its marker starts at.
size_t content_start_from(std::string_view text, const Node& item, size_t start_col) {
  size_t s = node_start(item);
  auto [m, blank] = item_marker(text, item);
  size_t me = s + m;
  if (blank == 0) return me;
  size_t c0 = advance_columns(text, s, me, start_col);
  size_t c1 = advance_columns(text, me, me + blank, c0);
  if (c1 - c0 >= 1 && c1 - c0 <= 4) return me + blank;
  return me + 1;
}

// The prefixes of a line's containers, stripped one after the other.
class LinePrefixes {
 public:
  LinePrefixes(std::string_view text, size_t ls) : text_(text), ls_(ls), le_(line_end(text, ls)), p_(ls) {}

  // Strips the next container's prefix; the position is none once the line does not carry one.
  void strip(const Node& c) {
    // Once a prefix is lacking, the position stays none for the containers that follow.
    if (!p_) return;
    // A line with nothing but blanks left passes for any container, since blank lines inside an
    // item need no indent.
    if (rest_blank(text_, *p_, le_)) {
      p_ = le_;
      return;
    }
    if (c.kind == NodeKind::Blockquote) {
      p_ = skip_quote_marker(text_, *p_, le_);
      return;
    }
    size_t s = node_start(c);
    // The container starts on this line, so its marker is what has to be passed, not an indent.
    if (s >= ls_ && s <= le_) {
      p_ = content_start_from(text_, c, here_.at(s));
      return;
    }
    // On a later line the item's prefix is an indent up to its content column. Text before that
    // column means the line does not belong to the item.
    size_t want = content_column_from(text_, c, starts_.at(s));
    size_t p = *p_;
    // The column is carried along the blanks: reading it afresh at each would square the run.
    size_t col = here_.at(p);
    while (p < le_ && col < want) {
      if (!is_blank(text_[p])) {
        p_.reset();
        return;
      }
      // A tab may carry the column past want and is then taken whole: with want = 2, a leading tab
      // ends at column 4 and the position is 1.
      col = advance_columns(text_, p, p + 1, col);
      ++p;
    }
    p_ = p;
  }

  std::optional<size_t> position() const { return p_; }
  size_t line() const { return ls_; }
  // The column reached, or the line's start where the line does not carry the prefixes.
  size_t column() { return p_ ? here_.at(*p_) : 0; }

 private:
  std::string_view text_;
  size_t ls_;
  size_t le_;
  std::optional<size_t> p_;
  // Two walks, because containers may start on earlier lines: asking one walk for both would throw
  // away its place on this line each time.
  ColumnWalk here_{text_};
  ColumnWalk starts_{text_};
};

}  // namespace

// Returns the marker's length and that of the blanks after it, both in bytes: "12. a" gives 3 and
// 1, and "[^a]: x" gives 5 and 1.
std::pair<size_t, size_t> item_marker(std::string_view text, const Node& item) {
  size_t s = node_start(item);
  // Read up to the marker's end, not the line's: a deep nesting on one line asks this of each item.
  size_t m = 0;
  if (item.kind == NodeKind::FootnoteDefinition) {
    size_t i = s;
    while (within_line(text, i) && !(text[i] == ']' && within_line(text, i + 1) && text[i + 1] == ':')) ++i;
    m = within_line(text, i) ? i + 2 - s : i - s;
  } else if (within_line(text, s) && (text[s] == '-' || text[s] == '*' || text[s] == '+')) {
    m = 1;
  } else {
    size_t i = s;
    while (within_line(text, i) && text[i] >= '0' && text[i] <= '9') ++i;
    // Digits count as a marker only with "." or ")" after them; failing that, the whole rest of
    // the line is taken and no blanks remain.
    if (i > s && within_line(text, i) && (text[i] == '.' || text[i] == ')')) m = i + 1 - s;
    else m = line_end(text, s) - s;
  }
  // Only blanks after the marker: the run is the rest of the line.
  size_t i = s + m;
  while (within_line(text, i) && is_blank(text[i])) ++i;
  return {m, i - s - m};
}

size_t item_content_start(std::string_view text, const Node& item) {
  return content_start_from(text, item, column_of(text, node_start(item)));
}

size_t item_content_column(std::string_view text, const Node& item) {
  return content_column_from(text, item, column_of(text, node_start(item)));
}

// containers must be outermost first. None means that the line lacks one of the prefixes, as a
// lazy paragraph line does.
std::optional<size_t> strip_container_prefixes(std::string_view text, size_t ls,
                                               const std::vector<const Node*>& containers) {
  LinePrefixes line(text, ls);
  for (const Node* c : containers) {
    line.strip(*c);
    if (!line.position()) return std::nullopt;
  }
  return line.position();
}

// Falls back to the line's start where the prefixes are lacking, then passes the blanks, so on a
// blank line the result is the line's end.
size_t content_start_of_line(std::string_view text, size_t ls, const std::vector<const Node*>& containers) {
  size_t p = strip_container_prefixes(text, ls, containers).value_or(ls);
  size_t le = line_end(text, ls);
  while (p < le && is_blank(text[p])) ++p;
  return p;
}

// outer holds the containers around the quote, without the quote itself. In "> > a" with the first
// quote as outer, the span is 2 to 4. It takes in the spaces before the marker and one blank after
// it.
std::optional<std::pair<size_t, size_t>> quote_marker_span(std::string_view text, size_t ls,
                                                           const std::vector<const Node*>& outer) {
  auto after = strip_container_prefixes(text, ls, outer);
  if (!after) return std::nullopt;
  size_t le = line_end(text, ls);
  auto end = skip_quote_marker(text, *after, le);
  if (!end) return std::nullopt;
  return std::pair{*after, *end};
}

// Builds what a new line needs to stay in the containers: a quote repeats its mark, and an item or
// footnote becomes spaces. For "> - a" the quote gives "> " and the item, with its content at
// column 4 and column 2 reached, adds two spaces.
std::string continuation_prefix(std::string_view text, const std::vector<const Node*>& containers) {
  std::string out;
  // The outer prefixes of items that start on one line are stripped once and carried from item to
  // item: stripping them afresh for each would cost the cube of a deep nesting written on one line.
  ColumnWalk starts(text);
  std::optional<LinePrefixes> line;
  size_t stripped = 0;
  for (size_t i = 0; i < containers.size(); ++i) {
    const Node* c = containers[i];
    if (c->kind == NodeKind::Blockquote) {
      out += "> ";
      continue;
    }
    // Must come before starts.line() is read, which tells the line of the position last asked for.
    size_t start_col = starts.at(node_start(*c));
    if (!line || line->line() != starts.line()) {
      line.emplace(text, starts.line());
      stripped = 0;
    }
    // Containers outside this one are stripped from the line it starts on; stripped remembers how
    // many are done while the items share that line.
    for (; stripped < i; ++stripped) line->strip(*containers[stripped]);
    size_t reached = line->column();
    size_t want = content_column_from(text, *c, start_col);
    // Just the distance from the outer prefixes to the content is added, as the outer part is
    // already in out.
    if (want > reached) out.append(want - reached, ' ');
  }
  return out;
}

// For lines without content, which should not end in blanks: "> " becomes ">", and a prefix of
// spaces becomes empty.
std::string trim_prefix(std::string_view prefix) {
  size_t n = prefix.size();
  while (n > 0 && is_blank(prefix[n - 1])) --n;
  return std::string(prefix.substr(0, n));
}

// Blank means blank after the prefixes, so a line holding just "> " inside a quote counts. A line
// that lacks its containers' prefixes does not.
bool blank_caret_line(const BlockContext& cx) {
  size_t ls = line_start(cx.text, cx.caret_start);
  auto containers = chain_containers(cx.chain, false);
  auto after = strip_container_prefixes(cx.text, ls, containers);
  if (!after) return false;
  return rest_blank(cx.text, *after, line_end(cx.text, ls));
}

// The whole line is replaced by a fresh prefix and what, so text standing on it would be lost.
EditPlan start_blank_line(const BlockContext& cx, std::string_view what) {
  size_t ls = line_start(cx.text, cx.caret_start);
  std::string written = continuation_prefix(cx.text, chain_containers(cx.chain, false));
  written += what;
  // Computed before written is moved into the edit.
  size_t caret = ls + written.size();
  return plan_edits({BlockEdit{ls, line_end(cx.text, ls), std::move(written)}}, caret);
}

// Finds the deepest node that the chains of both selection ends share. If it is a container, its
// children touched by the selection are the blocks; if not, the selection lies within that one
// block. index is the parent's place in cx.chain.
std::optional<SelectionBlocks> selection_blocks(const BlockContext& cx) {
  auto end_chain = node_chain(cx.text, *cx.root, cx.caret_end);
  size_t d = 0;
  while (d + 1 < cx.chain.size() && d + 1 < end_chain.size() && cx.chain[d + 1] == end_chain[d + 1]) ++d;
  const Node* node = cx.chain[d];
  SelectionBlocks out;
  if (is_container(node->kind)) {
    out.index = d;
    out.parent = node;
    for (const Node& c : node->children) {
      // Touching is enough: a block that ends exactly at the selection's start, or starts at its
      // end, is included.
      if (node_start(c) <= cx.caret_end && node_end(c) >= cx.caret_start) out.blocks.push_back(&c);
    }
    if (out.blocks.empty()) return std::nullopt;
    return out;
  }
  // d is at least 1 here, because chain[0] is the root and the root is a container.
  out.index = d - 1;
  out.parent = cx.chain[d - 1];
  out.blocks.push_back(node);
  return out;
}

// Tells whether something that can interrupt a paragraph starts on the line. Nodes in excluded are
// passed over, and so are the items of an excluded list.
bool interrupter_starts(const BlockContext& cx, size_t ls, const std::vector<const Node*>& excluded) {
  size_t le = line_end(cx.text, ls);
  auto is_excluded = [&](const Node* n) { return std::find(excluded.begin(), excluded.end(), n) != excluded.end(); };
  for (const Node* n : cx.nodes) {
    size_t s = node_start(*n);
    if (s < ls || s > le || is_excluded(n)) continue;
    if (n->kind == NodeKind::Blockquote) return true;
    if (n->kind == NodeKind::ListItem) {
      const Node* list = cx.parent_of(n);
      if (!list || is_excluded(list)) continue;
      // An ordered list can interrupt a paragraph only if it starts at 1: "1. a" counts, "3. a"
      // does not.
      if (!list->ordered || list->start.value_or(1) == 1) return true;
    }
  }
  return false;
}

// True if a paragraph's last line is the one directly above and nothing on this line would break
// it off, so that plain text here would run on from it.
bool follows_paragraph(const BlockContext& cx, size_t ls, const std::vector<const Node*>& excluded) {
  auto prev = previous_line_start(cx.text, ls);
  if (!prev) return false;
  bool ends_there = false;
  for (const Node* n : cx.nodes) {
    if (n->kind != NodeKind::Paragraph) continue;
    if (line_start(cx.text, node_end(*n)) == *prev && node_start(*n) < ls) {
      ends_there = true;
      break;
    }
  }
  // Asked last, and just when a paragraph does end there, since it goes over all nodes once more.
  return ends_there && !interrupter_starts(cx, ls, excluded);
}

bool next_line_joins(const BlockContext& cx, size_t /*start*/, size_t end) {
  auto next = next_line_start(cx.text, end);
  if (!next) return false;
  size_t le = line_end(cx.text, *next);
  bool joins = false;
  for (const Node* n : cx.nodes) {
    size_t s = node_start(*n);
    if (s < *next || s > le) continue;
    // A line of dashes counts as well: under paragraph text, "---" would turn that text into a
    // heading. A break made of other characters stays a break.
    if (n->kind == NodeKind::Paragraph || (n->kind == NodeKind::ThematicBreak && cx.text[s] == '-')) {
      joins = true;
      break;
    }
  }
  return joins && !interrupter_starts(cx, *next, {});
}

// One carriage return with line feed settles it for the whole text, even where breaks are mixed; a
// text without breaks gets a line feed.
std::string document_line_break(std::string_view text) {
  if (text.find("\r\n") != std::string_view::npos) return "\r\n";
  if (text.find('\r') != std::string_view::npos) return "\r";
  return "\n";
}

Refusal refusal_for_kind(NodeKind k) {
  switch (k) {
    case NodeKind::Yaml:
    case NodeKind::Toml: return Refusal::FrontMatter;
    case NodeKind::Html: return Refusal::Html;
    case NodeKind::Code: return Refusal::Code;
    case NodeKind::Math: return Refusal::Math;
    case NodeKind::Table: return Refusal::Table;
    default: return Refusal::Outside;
  }
}

// The reason goes to the log alone; callers get the same Misread whatever it was.
Refusal refuse_misread(std::string_view reason) {
  orv::log_warn(kCheckTarget, "block command: {}", reason);
  return Refusal::Misread;
}

// Tests by parsing how the line would read on its own. If it would start another block, one
// backslash is tried before its first punctuation mark: "# a" gives index 0 and "1. a" gives index
// 1, before the dot.
KeepParagraph keep_paragraph(std::string_view line) {
  auto reads_as_paragraph = [](std::string_view t) {
    Node root = markdown::parse_markdown(t, markdown::markdown_parse_options());
    return !root.children.empty() && root.children.front().kind == NodeKind::Paragraph;
  };
  if (reads_as_paragraph(line)) return KeepAsIs{};
  for (size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    // These ranges are the ASCII punctuation characters, the ones a backslash can escape in
    // Markdown.
    bool punct = (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
    if (!punct) continue;
    std::string escaped(line.substr(0, i));
    escaped += '\\';
    escaped.append(line.substr(i));
    if (reads_as_paragraph(escaped)) return KeepWithBackslash{i};
    // Just the first mark is tried. If escaping it does not help, or the line has none, the result
    // is a refusal.
    break;
  }
  return refuse_misread("a line stays a block");
}

// Lists the block's displayed characters, each with a mask of the styles over it. It is built from
// the rendered text, so changes to marks that leave the display alone do not alter it.
Signature text_signature(const tree::DisplayContext& cx, const Node& block) {
  std::vector<const Node*> children;
  for (const Node& c : block.children) children.push_back(&c);
  tree::RichText rich = tree::inline_rich_text(cx, children);
  // Each character's styles come from a sweep over the spans' starts and ends: asking every span at
  // every character takes their product, which a paragraph of many short emphases makes large.
  struct Edge {
    size_t at;
    unsigned style;
    bool opens;
  };
  std::vector<Edge> edges;
  for (const tree::StyleSpan& s : rich.styles) {
    // An empty span has both edges at one position, and the sort does not order equal positions:
    // its closing edge could come first and take the unsigned count below zero.
    if (s.start >= s.end) continue;
    edges.push_back(Edge{s.start, static_cast<unsigned>(s.style), true});
    edges.push_back(Edge{s.end, static_cast<unsigned>(s.style), false});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
  // Counts the open spans of each style, as spans of one style may overlap or meet. With 0 to 3
  // and 3 to 5, the count at 3 ends at 1 in whichever order the two edges come.
  std::array<size_t, 32> open{};
  size_t next = 0;
  uint32_t mask = 0;
  Signature sig;
  for (size_t i = 0; i < rich.text.size();) {
    auto [ch, len] = tree::chars::decode_at(rich.text, i);
    // Edges at i are applied before the character at i is recorded, so a span covers its start but
    // not its end.
    for (; next < edges.size() && edges[next].at <= i; ++next) {
      size_t& n = open[edges[next].style];
      n = edges[next].opens ? n + 1 : n - 1;
      if (n > 0) mask |= 1u << edges[next].style;
      else mask &= ~(1u << edges[next].style);
    }
    // Whitespace is recorded under style bits 3 and 5 and dropped elsewhere, so moved line breaks
    // or blanks in running text do not count as a change.
    bool literal = (mask & ((1u << 3) | (1u << 5))) != 0;
    if (literal || !tree::chars::is_unicode_space(ch)) sig.push_back(SignatureItem{ch, mask});
    i += len;
  }
  return sig;
}

// Joins the signatures of the text blocks in document order. The kind of a text block is not
// recorded, so a heading turned into a paragraph with the same text compares equal.
Signature document_signature(const tree::DisplayContext& cx, const Node& root) {
  Signature sig;
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    switch (n->kind) {
      case NodeKind::Paragraph:
      case NodeKind::Heading:
      case NodeKind::TableCell: {
        Signature s = text_signature(cx, *n);
        sig.insert(sig.end(), s.begin(), s.end());
        continue;
      }
      case NodeKind::Code: append_bytes(sig, n->value, 512); continue;
      case NodeKind::Math: append_bytes(sig, n->value, 1024); continue;
      case NodeKind::Html: append_bytes(sig, n->value, 2048); continue;
      default: break;
    }
    bool walks = is_container(n->kind) || n->kind == NodeKind::Table || n->kind == NodeKind::TableRow ||
                 inline_container(n->kind);
    // Other kinds add nothing, so a change to them goes unnoticed by the comparison.
    if (!walks) continue;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return sig;
}

// Applies the plan to a copy of the text, parses the result and accepts it if the block at the new
// caret has the expected level and the whole document's signature is unchanged. Level 0 stands for
// a paragraph.
bool reread_check(const BlockContext& cx, const EditPlan& plan, uint8_t expected_level, const Node* old_block) {
  std::string edited = apply_plan(cx.text, plan);
  Node fresh = markdown::parse_markdown(edited, markdown::markdown_parse_options());
  tree::DisplayContext old_cx = tree::build_display_context(cx.text, *cx.root, true);
  tree::DisplayContext new_cx = tree::build_display_context(edited, fresh, true);
  std::vector<const Node*> all;
  markdown::walk_syntax_tree(fresh, all);
  const Node* found = nullptr;
  for (const Node* n : all) {
    if (n->kind != NodeKind::Paragraph && n->kind != NodeKind::Heading) continue;
    if (node_start(*n) <= plan.caret_start && plan.caret_start <= node_end(*n)) {
      found = n;
      break;
    }
  }
  bool level_holds;
  if (found) {
    uint8_t level = found->kind == NodeKind::Heading ? static_cast<uint8_t>(found->depth) : 0;
    level_holds = level == expected_level;
  } else {
    // With no paragraph or heading at the caret, the edit holds only if a paragraph was wanted and
    // the old block had no text: an empty heading without its marks leaves just a blank line.
    level_holds = expected_level == 0 && old_block && text_signature(old_cx, *old_block).empty();
  }
  // The whole document is compared because an edit to one block can change how the lines after it
  // read.
  if (!level_holds || document_signature(old_cx, *cx.root) != document_signature(new_cx, fresh)) {
    // Called for its log entry; the refusal it returns is not used.
    refuse_misread("a heading change would reread otherwise");
    return false;
  }
  return true;
}

Planned run_block_command(std::string_view text, size_t caret_start, size_t caret_end, uint8_t command,
                          uint8_t level) {
  Node root = markdown::parse_markdown(text, markdown::markdown_parse_options());
  BlockContext cx = make_block_context(text, root, caret_start, caret_end);
  // Checked before the cast, so the switch does not get a number outside the known kinds.
  if (command >= kBlockCommandCount) orv::stop("a block command is 0 to 17");
  auto kind = static_cast<BlockCommandKind>(command);
  switch (kind) {
    case BlockCommandKind::Heading:
    case BlockCommandKind::Paragraph:
    case BlockCommandKind::Promote:
    // level matters to this group alone; the other commands are not given it.
    case BlockCommandKind::Demote: return heading_command(cx, kind, level);
    case BlockCommandKind::Quote: return quote_command(cx);
    case BlockCommandKind::OrderedList:
    case BlockCommandKind::BulletList:
    case BlockCommandKind::TaskList: return list_command(cx, kind);
    case BlockCommandKind::FrontMatter: return front_matter_command(cx);
    case BlockCommandKind::ParagraphBefore: return paragraph_beside_command(cx, true);
    case BlockCommandKind::ParagraphAfter: return paragraph_beside_command(cx, false);
    case BlockCommandKind::Delete: return delete_block_command(cx);
    // The kinds not named above are all insertions, so a newly added kind would end up here unless
    // it gets a case of its own.
    default: return insert_block_command(cx, kind);
  }
}

}  // namespace orv_tavu_component::documents::document
