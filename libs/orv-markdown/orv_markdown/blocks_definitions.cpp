// Footnote definitions, and the link reference definitions a paragraph starts with.
#include <orv_markdown/block_parser.hpp>
#include <orv_markdown/scan.hpp>

#include <algorithm>

namespace orv_markdown::detail {

using namespace scan;

// All checks run before close_unmatched, so a refusal leaves the open blocks as they were. On
// success the footnote is the new tip_, which open_blocks takes as the container for the rest of
// the line.
bool BlockParser::footnote_start(int container) {
  std::string_view s = text_.substr(first_nonspace_, line_end_ - first_nonspace_);
  if (s.size() < 4 || s[1] != '^') return false;
  size_t len = link_label(s);
  if (len < 4 || len >= s.size() || s[len] != ':') return false;
  // The label's length counts both brackets: for "[^ab]:" it is 5, and substr(2, 2) gives "ab".
  std::string_view label = s.substr(2, len - 3);
  for (char ch : label)
    if (is_ascii_whitespace(ch)) return false;
  close_unmatched();
  size_t start = first_nonspace_;
  advance(size_t(first_nonspace_ + len + 1 - offset_), false);
  int f = add_block(BlockKind::Footnote, container, start);
  Block& b = block(f);
  FieldValues& fields = b.edit_fields();
  fields.label = std::string(label);
  fields.identifier = normalize_label(label);
  b.end = offset_;
  facts_.footnotes.insert(fields.identifier);
  // Blanks after the colon are skipped here; otherwise four or more of them would make the text
  // after them look like indented code.
  find_first_nonspace();
  if (!blank_) advance_to_first_nonspace();
  return true;
}

// Runs while the paragraph closes, before its end is trimmed. Definitions are taken from the front
// only, up to the first text that is not one, and become closed siblings placed before the
// paragraph.
void BlockParser::extract_definitions(int p) {
  Block& b = block(p);
  if (!c_.definition) return;
  std::string_view s = b.content().text;
  size_t consumed = 0;
  std::vector<Block> defs;
  while (consumed < s.size() && s[consumed] == '[') {
    size_t end = 0;
    Block d;
    if (!definition_at(s, consumed, &end, d)) break;
    d.end = past_blanks(b.content().map.end_of(end));
    d.kind = BlockKind::Definition;
    d.open = false;
    d.parent = b.parent;
    d.start = b.content().map.start_of(consumed);
    defs.push_back(std::move(d));
    size_t next = end;
    while (next < s.size() && is_space_or_tab(s[next])) ++next;
    // One line ending is consumed, be it "\r", "\n" or "\r\n". For "[a]: /u\nText" end is 7 and
    // consumed becomes 8, so the line start 8 is rebased to 0.
    if (next < s.size() && s[next] == '\r') ++next;
    if (next < s.size() && s[next] == '\n') ++next;
    consumed = next;
  }
  if (defs.empty()) return;
  Content rest = slice(b.content(), consumed, b.content().text.size());
  std::vector<size_t> starts;
  for (size_t ls : b.line_starts())
    if (ls >= consumed) starts.push_back(ls - consumed);
  int parent = b.parent;
  auto& siblings = block(parent).children;
  // The paragraph is nearly always the last child: search from the back.
  auto rpos = std::find(siblings.rbegin(), siblings.rend(), p);
  // An index, not an iterator, is kept, and the blocks are looked up again after blocks_.add, so
  // no reference taken earlier is relied on. With siblings 4, 7 and p 7, pos is 1 and the
  // definitions go between them.
  auto pos = siblings.rend() - rpos - 1;
  std::vector<int> ids;
  for (Block& d : defs) ids.push_back(blocks_.add(std::move(d)));
  auto& sib = block(parent).children;
  sib.insert(sib.begin() + pos, ids.data(), ids.data() + ids.size());
  Block& again = block(p);
  again.content() = std::move(rest);
  again.line_starts() = std::move(starts);
  // With no text left the old start stays, and close_paragraph drops the block.
  if (!again.content().text.empty()) again.start = again.content().map.start_of(0);
}

// A link reference definition at s[at]; fills d's url, title, label and end.
bool BlockParser::definition_at(std::string_view s, size_t at, size_t* end, Block& d) {
  size_t len = link_label(s.substr(at));
  if (len == 0 || at + len >= s.size() || s[at + len] != ':') return false;
  std::string_view label = s.substr(at + 1, len - 2);
  size_t i = at + len + 1;
  // Passes at most one line ending, so a blank line cannot lie between the parts of a definition.
  auto skip_ws_one_eol = [&](size_t k) {
    bool eol = false;
    while (k < s.size()) {
      if (is_space_or_tab(s[k])) {
        ++k;
      } else if (is_eol(s[k]) && !eol) {
        eol = true;
        if (s[k] == '\r' && k + 1 < s.size() && s[k + 1] == '\n') ++k;
        ++k;
      } else {
        break;
      }
    }
    return k;
  };
  i = skip_ws_one_eol(i);
  auto dest = link_destination(s.substr(i));
  // An empty destination counts only in its pointed form, "<>".
  if (!dest || dest->length == 0) return false;
  size_t dest_end = i + dest->length;
  size_t j = skip_ws_one_eol(dest_end);
  std::optional<std::string> title;
  size_t title_end = 0;
  // A title needs whitespace between it and the destination.
  if (j > dest_end && j < s.size()) {
    if (auto t = link_title(s.substr(j))) {
      size_t k = j + t->length;
      while (k < s.size() && is_space_or_tab(s[k])) ++k;
      // Text after a title rules the title out, not always the definition: in "[a]: /u" followed
      // by a line "\"t\" x", the definition ends after /u and the second line stays in the
      // paragraph. On the same line as /u, it fails the whole definition below.
      if (k >= s.size() || is_eol(s[k])) {
        title = unescape(t->raw);
        title_end = j + t->length;
      }
    }
  }
  size_t stop;
  if (title) {
    stop = title_end;
  } else {
    size_t k = dest_end;
    while (k < s.size() && is_space_or_tab(s[k])) ++k;
    if (k < s.size() && !is_eol(s[k])) return false;
    stop = dest_end;
  }
  std::string id = normalize_label(label);
  if (id.empty()) return false;
  FieldValues& fields = d.edit_fields();
  fields.label = std::string(label);
  fields.url = unescape(dest->raw);
  fields.title = std::move(title);
  *end = stop;
  // Inserted before id is moved from. A repeated label still yields a Definition block of its own.
  facts_.definitions.insert(id);
  fields.identifier = std::move(id);
  return true;
}

}  // namespace orv_markdown::detail
