// Code blocks, fenced and indented, and math blocks, which are fenced as code is.
#include <orv_markdown/block_parser.hpp>
#include <orv_markdown/scan.hpp>

namespace orv_markdown::detail {

using namespace scan;

bool BlockParser::open_fence(int container, bool math) {
  char fc = peek(first_nonspace_);
  size_t i = first_nonspace_;
  while (i < line_end_ && text_[i] == fc) ++i;
  size_t run = i - first_nonspace_;
  if (run < (math ? 2u : 3u)) return false;
  std::string_view rest = text_.substr(i, line_end_ - i);
  if ((fc == '`' || math) && rest.find(fc) != std::string_view::npos) return false;
  close_unmatched();
  int f = add_block(math ? BlockKind::Math : BlockKind::CodeFenced, container, first_nonspace_);
  Block& b = block(f);
  b.fence_char = fc;
  b.leaf().fence_len = int(run);
  b.leaf().fence_indent = indent_;
  size_t s = 0, e = rest.size();
  while (s < e && is_space_or_tab(rest[s])) ++s;
  while (e > s && is_space_or_tab(rest[e - 1])) --e;
  b.info() = std::string(rest.substr(s, e - s));
  b.end = i + (e == s ? 0 : e);
  if (e > s) b.end = i + e;
  return true;
}

void BlockParser::open_indented_code(int& container) {
  close_unmatched();
  // The indentation belongs to the code block's span.
  size_t code_start = offset_;
  advance(4, true);
  container = add_block(BlockKind::CodeIndented, container, code_start);
}

// Trailing blank lines are not part of the code.
void BlockParser::close_indented_code(Block& b) {
  std::string& t = b.content().text;
  size_t n = t.size();
  size_t last_content = 0;
  for (size_t k = 0; k < n; ++k)
    if (!is_ascii_whitespace(t[k])) last_content = k + 1;
  size_t cut = last_content;
  while (cut < n && t[cut] != '\n' && t[cut] != '\r') ++cut;
  if (cut < n && t[cut] == '\r') ++cut;
  if (cut < n && t[cut] == '\n') ++cut;
  t.resize(cut);
}

}  // namespace orv_markdown::detail
