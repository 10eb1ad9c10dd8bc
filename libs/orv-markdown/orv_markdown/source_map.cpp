// What blocks and inlines both use: the source offsets of a content buffer, points (line, column,
// offset) of source offsets, and the replacement of NUL bytes.
#include <orv_markdown/internal.hpp>

#include <algorithm>

namespace orv_markdown::detail {

void replace_nul(std::string& text) {
  size_t at = text.find('\0');
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\0') out += "\xEF\xBF\xBD";
    else out += c;
  }
  text = std::move(out);
}

void replace_nul(FieldValues& f) {
  for (std::string* t : {&f.url, &f.alt, &f.identifier, &f.label}) replace_nul(*t);
  for (std::optional<std::string>* t : {&f.title, &f.lang, &f.meta})
    if (*t) replace_nul(**t);
}

size_t MapView::start_of(size_t b) const {
  if (count == 0) return 0;
  const Piece* end = pieces + count;
  const Piece* it = std::upper_bound(pieces, end, b, [](size_t x, const Piece& p) { return x < p.buf; });
  if (it != pieces) --it;
  return it->virtual_bytes ? it->src : it->src + (b - it->buf);
}

size_t MapView::end_of(size_t b) const {
  if (b == 0) return start_of(0);
  return start_of(b - 1) + 1;
}

Positions::Positions(std::string_view text) {
  line_starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      line_starts_.push_back(uint32_t(i + 1));
  }
}

Point Positions::point(size_t offset) const {
  // The line index (from 0) holding offset: the last one, one of the next two, or a search.
  size_t n = line_starts_.size();
  auto holds = [&](size_t l) { return line_starts_[l] <= offset && (l + 1 == n || offset < line_starts_[l + 1]); };
  size_t l = last_line_;
  if (!holds(l)) {
    if (l + 1 < n && holds(l + 1)) {
      l += 1;
    } else if (l + 2 < n && holds(l + 2)) {
      l += 2;
    } else {
      auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
      l = size_t(it - line_starts_.begin()) - 1;
    }
  }
  last_line_ = l;
  return Point{uint32_t(l + 1), uint32_t(offset - line_starts_[l] + 1), uint32_t(offset)};
}

}  // namespace orv_markdown::detail
