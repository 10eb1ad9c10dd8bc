// Front matter: a YAML ("---") or TOML ("+++") block fenced at the very start of the text.
#include <orv_markdown/block_parser.hpp>
#include <orv_markdown/scan.hpp>

namespace orv_markdown::detail {

using namespace scan;

size_t BlockParser::front_matter() {
  if (!c_.frontmatter || text_.size() < 3) return 0;
  char f = text_[0];
  if ((f != '-' && f != '+') || text_.substr(0, 3) != std::string_view(f == '-' ? "---" : "+++")) return 0;
  auto fence_line_end = [&](size_t at) -> size_t {  // the line's end if it is a fence, else npos
    if (text_.substr(at, 3) != text_.substr(0, 3)) return std::string_view::npos;
    size_t i = at + 3;
    while (i < text_.size() && is_space_or_tab(text_[i])) ++i;
    if (i < text_.size() && !is_eol(text_[i])) return std::string_view::npos;
    return i;
  };
  auto next_line = [&](size_t i) {
    if (i < text_.size() && text_[i] == '\r') {
      ++i;
      if (i < text_.size() && text_[i] == '\n') ++i;
    } else if (i < text_.size() && text_[i] == '\n') {
      ++i;
    }
    return i;
  };
  size_t open_end = fence_line_end(0);
  if (open_end == std::string_view::npos || open_end >= text_.size()) return 0;
  size_t content_start = next_line(open_end);
  size_t line = content_start;
  while (line < text_.size()) {
    size_t e = fence_line_end(line);
    size_t le = line;
    while (le < text_.size() && !is_eol(text_[le])) ++le;
    if (e != std::string_view::npos) {
      size_t value_end = line;
      if (value_end > content_start) {
        --value_end;
        if (text_[value_end] == '\n' && value_end > content_start && text_[value_end - 1] == '\r') --value_end;
      }
      Block b;
      b.kind = BlockKind::FrontMatter;
      b.parent = 0;
      b.open = false;
      b.start = 0;
      b.end = e;
      b.node_kind = f == '-' ? NodeKind::Yaml : NodeKind::Toml;
      b.info() = std::string(text_.substr(content_start, value_end - content_start));
      int id = blocks_.add(std::move(b));
      block(0).children.push_back(id);
      // The rest of the closing fence's line is part of the front matter.
      return next_line(e);
    }
    line = next_line(le);
  }
  return 0;
}

}  // namespace orv_markdown::detail
