#include <orv_gui/text/text_layout.hpp>

#include <orv_gui/text/text_utf16.hpp>

#include <orv/stop.hpp>
#include <orv/utf8_append.hpp>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace orv_gui {

namespace {

// Widths compare with a little slack so that a line measured at exactly its own width fits.
constexpr float kFitSlack = 0.01f;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One line-break iterator for the thread: opening one costs far more than pointing it at a text.
UBreakIterator* line_iterator() {
  thread_local UBreakIterator* it = [] {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* b = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
    ORV_ASSERT(U_SUCCESS(status), "the line break rules did not load");
    return b;
  }();
  return it;
}

// The thread's line iterator pointed at a text, read as UTF-8 in place, until the scope ends.
class LineBreaksOf {
 public:
  explicit LineBreaksOf(std::string_view text) : it_(line_iterator()) {
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&ut_, text.data(), static_cast<int64_t>(text.size()), &status);
    ubrk_setUText(it_, &ut_, &status);
    ORV_ASSERT(U_SUCCESS(status), "the line break iterator refused the text");
  }
  ~LineBreaksOf() { utext_close(&ut_); }
  LineBreaksOf(const LineBreaksOf&) = delete;
  LineBreaksOf& operator=(const LineBreaksOf&) = delete;

  UBreakIterator* iterator() const { return it_; }
  // The opportunity the iterator stands at, as byte `at`.
  LineBreak at(int32_t at) const { return {static_cast<uint32_t>(at), ubrk_getRuleStatus(it_) >= UBRK_LINE_HARD}; }

 private:
  UText ut_ = UTEXT_INITIALIZER;
  UBreakIterator* it_;
};

// The opportunities of a text of plain words: Latin letters and digits, a word perhaps ending in
// an ellipsis, one space or more between words, none in front. The line rules break such a text
// after each run of spaces and at its end only; reading it here spares a label the loading of
// the rules, which the first frame's labels would otherwise pay. Anything else: none.
std::optional<std::vector<LineBreak>> plain_word_breaks(std::string_view text) {
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  auto word_char = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  std::vector<LineBreak> out;
  size_t i = 0;
  while (i < text.size()) {
    // A word, then its ellipsis if any.
    const size_t word = i;
    while (i < text.size() && word_char(text[i])) ++i;
    if (i == word) return std::nullopt;
    if (text.substr(i, kEllipsis.size()) == kEllipsis) i += kEllipsis.size();
    if (i == text.size()) break;
    if (text[i] != ' ') return std::nullopt;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size()) out.push_back({static_cast<uint32_t>(i), false});
  }
  out.push_back({static_cast<uint32_t>(text.size()), false});
  return out;
}

uint32_t trim_end(std::string_view text, uint32_t start, uint32_t end) {
  while (end > start && is_space(text[end - 1])) --end;
  return end;
}

}  // namespace

std::vector<LineBreak> rule_line_breaks(std::string_view s) {
  std::vector<LineBreak> out;
  if (s.empty()) return out;
  const LineBreaksOf text(s);
  UBreakIterator* it = text.iterator();
  for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) out.push_back(text.at(b));
  return out;
}

std::vector<LineBreak> line_breaks(const ShapedLine& s) {
  std::vector<LineBreak> out;
  if (s.text.empty()) return out;
  if (auto plain = plain_word_breaks(s.text)) out = std::move(*plain);
  else out = rule_line_breaks(s.text);
  // Placeholders break like a word on both sides and never inside.
  bool boxed = false;
  for (const BoxSpan& bx : s.boxes) {
    if (bx.kind != BoxKind::Placeholder) continue;
    boxed = true;
    std::erase_if(out, [&](const LineBreak& b) { return bx.start < b.byte && b.byte < bx.end; });
    if (bx.start > 0) out.push_back({bx.start, false});
    // Before a space the break comes after the space, as after a word.
    if (bx.end >= s.text.size() || !is_space(s.text[bx.end])) out.push_back({bx.end, false});
  }
  if (boxed) {
    std::sort(out.begin(), out.end(), [](const LineBreak& a, const LineBreak& b) {
      return a.byte < b.byte || (a.byte == b.byte && a.hard > b.hard);
    });
    out.erase(std::unique(out.begin(), out.end(), [](const LineBreak& a, const LineBreak& b) { return a.byte == b.byte; }),
              out.end());
  }
  if (out.empty() || out.back().byte != s.text.size()) out.push_back({static_cast<uint32_t>(s.text.size()), false});
  return out;
}

std::optional<TextChange> TextChange::between(std::string_view before, std::string_view after) {
  const size_t most = std::min(before.size(), after.size());
  size_t head = 0;
  while (head + 64 <= most && std::memcmp(before.data() + head, after.data() + head, 64) == 0) head += 64;
  while (head < most && before[head] == after[head]) ++head;
  if (head == most && before.size() == after.size()) return std::nullopt;
  // The change starts and ends on character boundaries of both texts.
  auto inside = [](std::string_view t, size_t i) { return i < t.size() && (static_cast<uint8_t>(t[i]) & 0xC0) == 0x80; };
  while (head > 0 && (inside(before, head) || inside(after, head))) --head;
  size_t tail = 0;
  const size_t room = most - head;
  while (tail + 64 <= room &&
         std::memcmp(before.data() + before.size() - tail - 64, after.data() + after.size() - tail - 64, 64) == 0)
    tail += 64;
  while (tail < room && before[before.size() - tail - 1] == after[after.size() - tail - 1]) ++tail;
  while (tail > 0 && (inside(before, before.size() - tail) || inside(after, after.size() - tail))) --tail;
  return TextChange{static_cast<uint32_t>(head), static_cast<uint32_t>(before.size() - tail),
                    static_cast<uint32_t>(after.size() - tail)};
}

std::vector<LineBreak> line_breaks_after(const ShapedLine& s, std::span<const LineBreak> before, const TextChange& c) {
  // Placeholders move opportunities about: such a text is read whole.
  const bool boxed = std::any_of(s.boxes.begin(), s.boxes.end(), [](const BoxSpan& b) { return b.kind == BoxKind::Placeholder; });
  if (boxed || before.empty() || s.text.empty()) return line_breaks(s);
  const int64_t shift = int64_t{c.new_end} - int64_t{c.old_end};
  // The rules read a little context on each side of an opportunity: the ones well before the
  // change are kept, and the text is read again from there until its opportunities meet the old
  // ones past the change, which then hold to the end.
  constexpr uint32_t kContext = 64;
  auto keep = std::partition_point(before.begin(), before.end(),
                                   [&](const LineBreak& b) { return b.byte + kContext <= c.at; });
  std::vector<LineBreak> out(before.begin(), keep);
  const uint32_t from = out.empty() ? 0 : out.back().byte;
  const LineBreaksOf text(s.text);
  UBreakIterator* it = text.iterator();
  auto old = before.begin();
  for (int32_t b = ubrk_following(it, static_cast<int32_t>(from)); b != UBRK_DONE; b = ubrk_next(it)) {
    const LineBreak here = text.at(b);
    out.push_back(here);
    if (here.byte < c.new_end + kContext) continue;
    const int64_t was = int64_t{here.byte} - shift;
    while (old != before.end() && int64_t{old->byte} < was) ++old;
    if (old != before.end() && int64_t{old->byte} == was && old->hard == here.hard) {
      for (auto rest = old + 1; rest != before.end(); ++rest)
        out.push_back({static_cast<uint32_t>(int64_t{rest->byte} + shift), rest->hard});
      break;
    }
  }
  if (out.empty() || out.back().byte != s.text.size()) out.push_back({static_cast<uint32_t>(s.text.size()), false});
  return out;
}

// ---- wrapped text

WrappedText::WrappedText(std::shared_ptr<const ShapedLine> shaped, std::vector<TextLine> lines, float line_height,
                         std::optional<float> wrap_width)
    : shaped_(std::move(shaped)), lines_(std::move(lines)), line_height_(line_height), wrap_width_(wrap_width) {}

float WrappedText::width() const {
  float w = 0;
  for (const TextLine& l : lines_) w = std::max(w, l.width);
  return w;
}

float WrappedText::left_edge() const {
  float x = lines_.empty() ? 0 : lines_.front().offset;
  for (const TextLine& l : lines_) x = std::min(x, l.offset);
  return x;
}

size_t WrappedText::line_of(uint32_t byte) const {
  ORV_ASSERT(byte <= shaped_->text.size(), "text position past the end of the text");
  auto it = std::upper_bound(lines_.begin(), lines_.end(), byte,
                             [](uint32_t b, const TextLine& l) { return b < l.start; });
  return it == lines_.begin() ? 0 : static_cast<size_t>(it - lines_.begin()) - 1;
}

float WrappedText::line_x(size_t line, uint32_t byte) const {
  const TextLine& l = lines_[line];
  return shaped_->x_of(byte) - l.x0 + l.offset;
}

Point WrappedText::position_of(uint32_t byte) const {
  size_t line = line_of(byte);
  return {line_x(line, byte), line_height_ * static_cast<float>(line)};
}

uint32_t WrappedText::index_on_line(size_t line, float x) const {
  ORV_ASSERT(line < lines_.size(), "line past the end of the text");
  const TextLine& l = lines_[line];
  // A wrapped line's end is the next line's start; the caret stays on this line before it.
  uint32_t to = (line + 1 == lines_.size() || l.end == l.start) ? l.end : l.end - 1;
  return shaped_->index_at(x - l.offset + l.x0, l.start, to);
}

uint32_t WrappedText::index_for_point(Point p) const {
  if (lines_.empty()) return 0;
  float row = line_height_ > 0 ? std::floor(p.y / line_height_) : 0;
  size_t line = row < 0 ? 0 : std::min(lines_.size() - 1, static_cast<size_t>(row));
  return index_on_line(line, p.x);
}

std::pair<size_t, size_t> WrappedText::lines_between(float top, float bottom) const {
  const auto n = static_cast<float>(lines_.size());
  if (line_height_ <= 0) return {0, lines_.size()};
  const float first = std::clamp(std::floor(top / line_height_) - 1, 0.0f, n);
  const float last = std::clamp(std::ceil(bottom / line_height_) + 1, first, n);
  return {static_cast<size_t>(first), static_cast<size_t>(last)};
}

std::vector<Bounds> WrappedText::range_rects(uint32_t start, uint32_t end) const {
  std::vector<Bounds> out;
  if (start >= end) return out;
  for (size_t i = line_of(start); i < lines_.size(); ++i) {
    const TextLine& l = lines_[i];
    if (l.start >= end) break;
    uint32_t lo = std::max(start, l.start), hi = std::min(end, l.end);
    if (lo >= hi) continue;
    float a = line_x(i, lo), b = line_x(i, hi);
    out.push_back({{std::min(a, b), line_height_ * static_cast<float>(i)}, {std::fabs(b - a), line_height_}});
  }
  return out;
}

std::vector<Bounds> WrappedText::box_rects() const {
  std::vector<Bounds> out;
  const ShapedLine& s = *shaped_;
  float baseline = (line_height_ - (s.ascent + s.descent)) / 2 + s.ascent;
  for (const BoxSpan& b : s.boxes) {
    if (b.kind != BoxKind::Placeholder) continue;
    size_t line = line_of(b.start);
    const TextLine& l = lines_[line];
    float top = line_height_ * static_cast<float>(line) + baseline - b.height;
    out.push_back({{b.x - l.x0 + l.offset, top}, {b.width, b.height}});
  }
  return out;
}

namespace {

// The greedy breaker of a shaped line: each line takes the most break opportunities that fit.
// The x of a byte is sought from the last stop found, onwards or back by doubling steps: the
// wrap asks at bytes that mostly rise, and a step back is a word or a line, never a search over a
// paragraph's million stops.
class LineWrapper {
 public:
  LineWrapper(const ShapedLine& s, const WrapOptions& o, std::span<const LineBreak> breaks)
      : s_(s), o_(o), breaks_(breaks), n_(static_cast<uint32_t>(s.text.size())) {}

  float x_at(uint32_t byte) {
    ORV_ASSERT(byte <= n_ && is_char_boundary(s_.text, byte), "text position not on a character boundary");
    const size_t at = seek(byte);
    if (at >= s_.stops.size()) return s_.stops.empty() ? 0.0f : s_.stops.back().x;
    return s_.stops[at].x;
  }

  // The index of the first stop at or after `byte`.
  size_t seek(uint32_t byte) {
    const std::vector<CaretStop>& st = s_.stops;
    const size_t size = st.size();
    hint_ = std::min(hint_, size);
    if (hint_ < size && st[hint_].byte < byte) {
      size_t lo = hint_ + 1, step = 1;
      while (lo + step - 1 < size && st[lo + step - 1].byte < byte) {
        lo += step;
        step *= 2;
      }
      hint_ = stop_in(lo, std::min(size, lo + step - 1), byte);
    } else if (hint_ > 0 && st[hint_ - 1].byte >= byte) {
      size_t hi = hint_ - 1, step = 1, lo = 0;
      for (;;) {
        if (hi < step) break;
        if (st[hi - step].byte < byte) {
          lo = hi - step + 1;
          break;
        }
        hi -= step;
        step *= 2;
      }
      hint_ = stop_in(lo, hi + 1, byte);
    }
    return hint_;
  }

  // The left edge and the width of a line [a, b) without its trailing white space. A line's start
  // is asked again at every end tried, so its x is kept apart.
  std::pair<float, float> span(uint32_t a, uint32_t b) {
    const uint32_t te = trim_end(s_.text, a, b);
    if (!start_x_ || start_x_->first != a) start_x_ = std::pair{a, x_at(a)};
    const float xa = start_x_->second, xe = x_at(te);
    return {std::min(xa, xe), std::fabs(xe - xa)};
  }

  bool fits(uint32_t a, uint32_t b) { return !o_.width || span(a, b).second <= *o_.width + kFitSlack; }

  TextLine line(uint32_t a, uint32_t b) {
    auto [x0, w] = span(a, b);
    return {a, b, x0, w, 0};
  }

  // The end of the line that starts at `pos`.
  uint32_t line_end(uint32_t pos) {
    const size_t bi = break_after(pos);
    std::optional<uint32_t> best;
    if (!o_.width) {
      // Unwrapped, a line runs to the next hard break: the soft ones between need no x.
      size_t k = bi;
      while (k + 1 < breaks_.size() && !breaks_[k].hard) ++k;
      best = breaks_[k].byte;
    }
    for (size_t k = bi; o_.width && k < breaks_.size(); ++k) {
      if (!fits(pos, breaks_[k].byte)) break;
      best = breaks_[k].byte;
      if (breaks_[k].hard) break;
    }
    if (!best) {
      // A word wider than the line: cut between clusters, at least one per line.
      const uint32_t limit = breaks_[bi].byte;
      size_t si = seek(pos + 1);
      uint32_t cut = s_.stops[si].byte;
      while (si + 1 < s_.stops.size() && s_.stops[si + 1].byte <= limit && fits(pos, s_.stops[si + 1].byte))
        cut = s_.stops[++si].byte;
      while (cut < limit && is_space(s_.text[cut])) ++cut;  // spaces hang past the edge
      best = cut;
    }
    return *best;
  }

  // Whether the line that starts at `pos` ends at `end`, as line_end would find, read from the two
  // opportunities that decide it: where x only rises, every one before a fitting one fits too.
  bool ends_at(uint32_t pos, uint32_t end) {
    if (end <= pos || end > n_) return false;
    size_t k = break_after(pos);
    // Not even one opportunity fits: the line is cut between clusters, found as the breaker does.
    if (o_.width && k < breaks_.size() && !fits(pos, breaks_[k].byte)) return line_end(pos) == end;
    for (; k < breaks_.size() && breaks_[k].byte < end; ++k)
      if (breaks_[k].hard) return false;
    if (k >= breaks_.size() || breaks_[k].byte != end) return false;
    const bool last = breaks_[k].hard || k + 1 == breaks_.size();
    if (!o_.width) return last;
    if (!fits(pos, end)) return false;
    return last || !fits(pos, breaks_[k + 1].byte);
  }

  uint32_t size() const { return n_; }

 private:
  size_t stop_in(size_t lo, size_t hi, uint32_t byte) const {
    auto it = std::lower_bound(s_.stops.begin() + static_cast<std::ptrdiff_t>(lo),
                               s_.stops.begin() + static_cast<std::ptrdiff_t>(hi), byte,
                               [](const CaretStop& c, uint32_t b) { return c.byte < b; });
    return static_cast<size_t>(it - s_.stops.begin());
  }

  // The first break opportunity past `pos`, walked to from the last one asked.
  size_t break_after(uint32_t pos) {
    if (bi_ > breaks_.size() || (bi_ > 0 && breaks_[bi_ - 1].byte > pos)) {
      bi_ = static_cast<size_t>(std::partition_point(breaks_.begin(), breaks_.end(),
                                                     [&](const LineBreak& b) { return b.byte <= pos; }) -
                                breaks_.begin());
    }
    while (bi_ < breaks_.size() && breaks_[bi_].byte <= pos) ++bi_;
    return bi_;
  }

  const ShapedLine& s_;
  const WrapOptions& o_;
  std::span<const LineBreak> breaks_;
  uint32_t n_;
  size_t hint_ = 0;
  size_t bi_ = 0;
  std::optional<std::pair<uint32_t, float>> start_x_;
};

WrappedText finish_wrap(std::shared_ptr<const ShapedLine> shaped, const WrapOptions& options, LineWrapper& w,
                        std::vector<TextLine> lines) {
  const ShapedLine& s = *shaped;
  const uint32_t n = w.size();
  if (lines.empty() || s.text.back() == '\n') lines.push_back(w.line(n, n));
  float line_height = options.line_height > 0 ? options.line_height : s.ascent + s.descent;
  if (options.align != TextAlign::Left) {
    float box = 0;
    if (options.width) box = *options.width;
    else
      for (const TextLine& l : lines) box = std::max(box, l.width);
    for (TextLine& l : lines)
      l.offset = options.align == TextAlign::Center ? (box - l.width) / 2 : box - l.width;
  }
  return WrappedText(std::move(shaped), std::move(lines), line_height, options.width);
}

}  // namespace

WrappedText wrap_shaped(std::shared_ptr<const ShapedLine> shaped, const WrapOptions& options) {
  const std::vector<LineBreak> breaks = line_breaks(*shaped);
  return wrap_shaped(std::move(shaped), options, breaks);
}

WrappedText wrap_shaped(std::shared_ptr<const ShapedLine> shaped, const WrapOptions& options,
                        std::span<const LineBreak> breaks) {
  LineWrapper w(*shaped, options, breaks);
  std::vector<TextLine> lines;
  for (uint32_t pos = 0; pos < w.size();) {
    const uint32_t end = w.line_end(pos);
    lines.push_back(w.line(pos, end));
    pos = end;
  }
  return finish_wrap(std::move(shaped), options, w, std::move(lines));
}

WrappedText wrap_after(std::shared_ptr<const ShapedLine> shaped, const WrapOptions& options,
                       std::span<const LineBreak> breaks, const WrappedText& before, std::span<const LineBreak>,
                       const TextChange& change) {
  // Right to left, x falls as well as rises: every line is found again.
  if (shaped->has_rtl || before.shaped().has_rtl) return wrap_shaped(std::move(shaped), options, breaks);
  const std::vector<TextLine>& old = before.lines();
  const int64_t shift = int64_t{change.new_end} - int64_t{change.old_end};
  // Where a byte of the new text stood in the old one, if the change left it there.
  auto to_old = [&](uint32_t b) -> std::optional<uint32_t> {
    if (b <= change.at) return b;
    if (b >= change.new_end) return static_cast<uint32_t>(b - shift);
    return std::nullopt;
  };
  auto to_new = [&](uint32_t b) -> std::optional<uint32_t> {
    if (b <= change.at) return b;
    if (b >= change.old_end) return static_cast<uint32_t>(b + shift);
    return std::nullopt;
  };
  LineWrapper w(*shaped, options, breaks);
  std::vector<TextLine> lines;
  lines.reserve(old.size() + 8);
  size_t j = 0;
  for (uint32_t pos = 0; pos < w.size();) {
    // An old line that started here is taken when it still ends where the breaker would end it.
    std::optional<uint32_t> end;
    if (std::optional<uint32_t> from = to_old(pos)) {
      while (j < old.size() && old[j].start < *from) ++j;
      if (j < old.size() && old[j].start == *from)
        if (std::optional<uint32_t> e = to_new(old[j].end); e && w.ends_at(pos, *e)) end = e;
    }
    if (!end) end = w.line_end(pos);
    lines.push_back(w.line(pos, *end));
    pos = *end;
  }
  return finish_wrap(std::move(shaped), options, w, std::move(lines));
}

float min_content_width(const ShapedLine& s) { return min_content_width(s, line_breaks(s)); }

float min_content_width(const ShapedLine& s, std::span<const LineBreak> breaks) {
  // The breaks rise, and so do the bytes asked: the stops are walked once, not searched for each.
  size_t at = 0;
  auto x_at = [&](uint32_t byte) {
    ORV_ASSERT(byte <= s.text.size() && is_char_boundary(s.text, byte), "text position not on a character boundary");
    while (at < s.stops.size() && s.stops[at].byte < byte) ++at;
    if (at >= s.stops.size()) return s.stops.empty() ? 0.0f : s.stops.back().x;
    return s.stops[at].x;
  };
  float widest = 0;
  uint32_t from = 0;
  float x_from = x_at(0);
  for (const LineBreak& b : breaks) {
    uint32_t te = trim_end(s.text, from, b.byte);
    widest = std::max(widest, std::fabs(x_at(te) - x_from));
    from = b.byte;
    x_from = x_at(from);
  }
  return widest;
}

std::optional<uint32_t> truncation_point(const ShapedLine& s, float max_width, float ellipsis_width) {
  if (s.width <= max_width + kFitSlack) return std::nullopt;
  float room = max_width - ellipsis_width + kFitSlack;
  float x0 = s.stops.empty() ? 0 : s.stops.front().x;
  uint32_t cut = 0;
  for (const CaretStop& st : s.stops) {
    if (std::fabs(st.x - x0) <= room) cut = std::max(cut, st.byte);
    else if (!s.has_rtl) break;
  }
  return trim_end(s.text, 0, cut);
}

// ---- cache

namespace {

template <typename T>
void put(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

std::string shape_key(std::string_view text, std::span<const TextRun> runs, const ShapeOptions& o) {
  std::string key;
  key.reserve(text.size() + 32 * runs.size() + 16);
  put(key, text.size());
  key.append(text);
  for (const TextRun& r : runs) {
    put(key, r.len);
    put(key, r.font.family.size());
    key.append(r.font.family);
    put(key, r.font.weight);
    put(key, r.font.italic);
    put(key, r.box.has_value());
    if (r.box) put(key, *r.box);
  }
  put(key, o.size);
  put(key, o.tab_width.value_or(-1.0f));
  return key;
}

}  // namespace

std::span<const LineBreak> TextLayouts::Shaped::line_breaks() {
  if (!breaks) breaks = std::make_shared<const std::vector<LineBreak>>(orv_gui::line_breaks(*line));
  return *breaks;
}

namespace {

// Texts up to this long are shaped whole; longer ones in pieces of at least kPieceLeast bytes,
// cut where a hash of the bytes before a space's end says so, or at the first space's end past
// kPieceMost. A word longer than kPieceMost is cut inside, between two characters that shape
// alone, where the hash says so or else kPieceMost bytes on: typing into it reshapes a piece.
constexpr size_t kPiecesAbove = 16 * 1024;
constexpr size_t kPieceLeast = 1024;
constexpr size_t kPieceMost = 8 * 1024;
constexpr size_t kPieceHashBytes = 16;
constexpr uint32_t kPieceOneIn = 64;

// Whether the text holds a character the bidi rules may put out of logical order: pieces are
// ordered each on its own, so such a text is shaped whole.
bool may_reorder_pieces(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    if (s[i] < 0xD6) {  // below U+0590 everything runs left to right
      ++i;
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    if (c < 0) continue;
    switch (u_charDirection(c)) {
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
      case U_ARABIC_NUMBER:
      case U_RIGHT_TO_LEFT_EMBEDDING:
      case U_RIGHT_TO_LEFT_OVERRIDE:
      case U_LEFT_TO_RIGHT_EMBEDDING:
      case U_LEFT_TO_RIGHT_OVERRIDE:
      case U_POP_DIRECTIONAL_FORMAT:
      case U_RIGHT_TO_LEFT_ISOLATE:
      case U_LEFT_TO_RIGHT_ISOLATE:
      case U_FIRST_STRONG_ISOLATE:
      case U_POP_DIRECTIONAL_ISOLATE:
        return true;
      default:
        break;
    }
  }
  return false;
}

// The code point that ends just before byte `i` (i > 0), or -1.
UChar32 code_point_before(std::string_view text, uint32_t i) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t at = static_cast<int32_t>(i);
  UChar32 c = 0;
  U8_PREV(s, 0, at, c);
  return c;
}

bool hangul_jamo(UChar32 c) { return (c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF); }
bool regional_indicator(UChar32 c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// A character that shapes with the one before it: a mark, a joiner or other format character, a
// variation selector, an emoji modifier or tag, a regional indicator, a Hangul jamo.
bool clings_to_previous(UChar32 c) {
  if (c < 0) return true;
  if (c < 0x300) return false;
  const int8_t type = u_charType(c);
  if (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR)
    return true;
  return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
         (c >= 0xE0020 && c <= 0xE007F) || regional_indicator(c) || hangul_jamo(c);
}

// A character that shapes with the one after it: a joiner or other format character, a virama
// (which joins consonants), a regional indicator, a Hangul jamo.
bool clings_to_next(UChar32 c) {
  if (c < 0) return true;
  if (c < 0x300) return false;
  return u_charType(c) == U_FORMAT_CHAR || u_getCombiningClass(c) == 9 || regional_indicator(c) || hangul_jamo(c);
}

// Whether a cut at byte `i`, inside a word, leaves each side shaping as it does in the whole.
bool shapes_apart_at(std::string_view text, uint32_t i) {
  if ((static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) return false;
  if (clings_to_next(code_point_before(text, i))) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t at = static_cast<int32_t>(i);
  UChar32 next = 0;
  U8_NEXT(s, at, static_cast<int32_t>(text.size()), next);
  return !clings_to_previous(next);
}

}  // namespace

std::vector<uint32_t> shaping_cuts(std::string_view text, std::span<const TextRun> runs) {
  std::vector<uint32_t> cuts;
  if (text.size() <= kPiecesAbove || may_reorder_pieces(text)) return cuts;
  // Placeholders stand for their bytes whole.
  std::vector<std::pair<uint32_t, uint32_t>> boxes;
  uint32_t at = 0;
  for (const TextRun& r : runs) {
    if (r.box) boxes.emplace_back(at, at + r.len);
    at += r.len;
  }
  size_t box = 0;
  uint32_t last = 0;
  // Where the word that runs at i began.
  uint32_t word = 0;
  for (uint32_t i = 1; i < text.size(); ++i) {
    const bool blank = text[i] == ' ' || text[i] == '\n' || text[i] == '\t';
    if (blank) continue;
    const bool after_space = text[i - 1] == ' ';
    if (text[i - 1] == '\n' || text[i - 1] == '\t') word = i;
    if (after_space) word = i;
    const uint32_t length = i - last;
    if (length < kPieceLeast) continue;
    const bool in_long_word = !after_space && i - std::max(word, last) >= kPieceMost;
    if (!after_space && !in_long_word) continue;
    while (box < boxes.size() && boxes[box].second <= i) ++box;
    if (box < boxes.size() && boxes[box].first < i) continue;
    if (in_long_word && !shapes_apart_at(text, i)) continue;
    uint32_t hash = 2166136261u;
    for (uint32_t k = i - kPieceHashBytes; k < i; ++k) hash = (hash ^ static_cast<uint8_t>(text[k])) * 16777619u;
    // Mixed so that every bit of the bytes reaches the low bits the cut reads.
    hash ^= hash >> 16;
    hash *= 0x85ebca6bu;
    hash ^= hash >> 13;
    hash *= 0xc2b2ae35u;
    hash ^= hash >> 16;
    if (after_space ? length < kPieceMost && hash % kPieceOneIn != 0
                    : i - std::max(word, last) < 2 * kPieceMost && hash % kPieceOneIn != 0)
      continue;
    if (text.size() - i < kPieceLeast) break;
    cuts.push_back(i);
    last = i;
  }
  return cuts;
}

orv::Result<std::optional<ShapedLine>> TextLayouts::shape_in_pieces(std::string_view text, std::span<const TextRun> runs,
                                                                    const ShapeOptions& options,
                                                                    std::vector<std::string>& piece_keys) {
  std::vector<uint32_t> cuts = shaping_cuts(text, runs);
  if (cuts.empty()) return std::nullopt;
  cuts.push_back(static_cast<uint32_t>(text.size()));
  ShapedLine out;
  out.text = std::string(text);
  out.size = options.size;
  uint32_t from = 0;
  size_t run = 0;
  uint32_t run_start = 0;
  std::vector<TextRun> piece_runs;
  for (uint32_t to : cuts) {
    // The runs over [from, to), cut at the piece's ends.
    piece_runs.clear();
    for (size_t r = run; r < runs.size(); ++r) {
      const uint32_t a = std::max(from, run_start), b = std::min(to, run_start + runs[r].len);
      if (a < b) piece_runs.push_back(TextRun{b - a, runs[r].font, runs[r].box});
      if (run_start + runs[r].len > to) break;
      run_start += runs[r].len;
      run = r + 1;
    }
    const std::string_view piece = text.substr(from, to - from);
    std::string key = shape_key(piece, piece_runs, options);
    Entry<Shaped>* e = ORV_TRY(shape_entry(piece, piece_runs, options, key, true));
    piece_keys.push_back(std::move(key));
    const ShapedLine& p = *e->value.line;
    const float dx = out.width;
    for (const GlyphRun& gr : p.runs) {
      GlyphRun moved = gr;
      for (Glyph& g : moved.glyphs) {
        g.x += dx;
        g.byte += from;
      }
      out.runs.push_back(std::move(moved));
    }
    for (const CaretStop& st : p.stops)
      if (out.stops.empty() || out.stops.back().byte != st.byte + from) out.stops.push_back({st.byte + from, st.x + dx});
    for (const BoxSpan& b : p.boxes) out.boxes.push_back({b.kind, b.start + from, b.end + from, b.x + dx, b.width, b.height});
    out.ascent = std::max(out.ascent, p.ascent);
    out.descent = std::max(out.descent, p.descent);
    out.has_rtl = out.has_rtl || p.has_rtl;
    out.width += p.width;
    from = to;
  }
  index_runs(out);
  return out;
}

orv::Result<TextLayouts::Entry<TextLayouts::Shaped>*> TextLayouts::shape_entry(std::string_view text,
                                                                               std::span<const TextRun> runs,
                                                                               const ShapeOptions& options,
                                                                               std::string key, bool whole) {
  if (auto it = shapes_.find(key); it != shapes_.end()) {
    it->second.used = frame_;
    for (const std::string& k : it->second.value.piece_keys)
      if (auto piece = shapes_.find(k); piece != shapes_.end()) piece->second.used = frame_;
    return &it->second;
  }
  std::vector<std::string> piece_keys;
  std::optional<ShapedLine> joined;
  if (!whole) joined = ORV_TRY(shape_in_pieces(text, runs, options, piece_keys));
  if (!joined) {
    joined = ORV_TRY(system_.shape_line(text, runs, options));
    ++shaped_count_;
  }
  auto ptr = std::make_shared<const ShapedLine>(std::move(*joined));
  auto it = shapes_.emplace(std::move(key), Entry<Shaped>{Shaped{ptr, nullptr, std::nullopt, std::move(piece_keys)}, frame_})
                .first;
  return &it->second;
}

orv::Result<std::shared_ptr<const ShapedLine>> TextLayouts::shape(std::string_view text, std::span<const TextRun> runs,
                                                                  const ShapeOptions& options) {
  Entry<Shaped>* e = ORV_TRY(shape_entry(text, runs, options, shape_key(text, runs, options)));
  return e->value.line;
}

namespace {

// Texts from this long are kept to wrap their next edit from; shorter ones wrap again in less
// time than the comparison takes.
constexpr size_t kRewrapAbove = 4096;
constexpr size_t kRecentWraps = 6;
// Frames a wrap is kept for without being asked for.
constexpr uint64_t kRecentFrames = 8;

}  // namespace

orv::Result<std::shared_ptr<const WrappedText>> TextLayouts::wrap(std::string_view text, std::span<const TextRun> runs,
                                                                  const ShapeOptions& options, const WrapOptions& w) {
  std::string skey = shape_key(text, runs, options);
  std::string key = skey;
  put(key, w.width.value_or(-1.0f));
  put(key, w.line_height);
  put(key, w.align);
  if (auto it = wraps_.find(key); it != wraps_.end()) {
    it->second.used = frame_;
    // The shaped line stays too, so a later width wraps it again without shaping.
    if (auto sh = shapes_.find(skey); sh != shapes_.end()) sh->second.used = frame_;
    for (Recent& r : recent_)
      if (r.wrapped == it->second.value) r.used = frame_;
    return it->second.value;
  }
  Entry<Shaped>* e = ORV_TRY(shape_entry(text, runs, options, std::move(skey)));
  Shaped& shaped = e->value;
  std::shared_ptr<const WrappedText> ptr;
  const std::optional<std::pair<size_t, TextChange>> recent = recent_before(text, options, w);
  if (recent) {
    // An edit of a text wrapped a little before: its opportunities and lines away from the edit hold.
    const Recent& was = recent_[recent->first];
    const TextChange& change = recent->second;
    if (!shaped.breaks)
      shaped.breaks = std::make_shared<const std::vector<LineBreak>>(line_breaks_after(*shaped.line, *was.breaks, change));
    ptr = std::make_shared<const WrappedText>(wrap_after(shaped.line, w, *shaped.breaks, *was.wrapped, *was.breaks, change));
    ++rewrapped_count_;
  } else {
    ptr = std::make_shared<const WrappedText>(wrap_shaped(shaped.line, w, shaped.line_breaks()));
  }
  (void)shaped.line_breaks();
  remember_recent(options, w, ptr, shaped.breaks, e, recent ? std::optional<size_t>(recent->first) : std::nullopt);
  wraps_.emplace(std::move(key), Entry<std::shared_ptr<const WrappedText>>{ptr, frame_});
  return ptr;
}


std::optional<std::pair<size_t, TextChange>> TextLayouts::recent_before(std::string_view text, const ShapeOptions& options,
                                                                        const WrapOptions& wrap) const {
  if (text.size() < kRewrapAbove) return std::nullopt;
  std::optional<std::pair<size_t, TextChange>> best;
  auto changed = [](const TextChange& c) { return std::max(c.old_end, c.new_end) - c.at; };
  for (size_t i = 0; i < recent_.size(); ++i) {
    const Recent& r = recent_[i];
    if (!(r.shape == options) || !(r.wrap == wrap)) continue;
    std::optional<TextChange> c = TextChange::between(r.wrapped->shaped().text, text);
    // An edit, not another text: most of both is kept.
    if (!c || changed(*c) > text.size() / 2) continue;
    if (!best || changed(*c) < changed(best->second)) best = std::pair{i, *c};
  }
  return best;
}

void TextLayouts::remember_recent(const ShapeOptions& options, const WrapOptions& wrap,
                                  std::shared_ptr<const WrappedText> wrapped,
                                  std::shared_ptr<const std::vector<LineBreak>> breaks, Entry<Shaped>* shaped,
                                  std::optional<size_t> replaces) {
  const ShapedLine& line = wrapped->shaped();
  // Placeholders move the opportunities about: their texts are wrapped whole.
  const bool boxed = std::any_of(line.boxes.begin(), line.boxes.end(), [](const BoxSpan& b) { return b.kind == BoxKind::Placeholder; });
  if (line.text.size() < kRewrapAbove || !breaks || boxed) return;
  // The shaped text and its pieces stay while the wrap does: an edit the next frame, or a few
  // frames on (a field that kept its rows asks for nothing meanwhile), finds them.
  std::vector<Entry<Shaped>*> entries{shaped};
  for (const std::string& k : shaped->value.piece_keys)
    if (auto piece = shapes_.find(k); piece != shapes_.end()) entries.push_back(&piece->second);
  Recent made{options, wrap, std::move(wrapped), std::move(breaks), std::move(entries), frame_};
  // The wrap an edit came from gives way to the edited one.
  if (replaces) {
    recent_[*replaces] = std::move(made);
    return;
  }
  if (recent_.size() >= kRecentWraps) {
    recent_.erase(std::min_element(recent_.begin(), recent_.end(),
                                   [](const Recent& a, const Recent& b) { return a.used < b.used; }));
  }
  recent_.push_back(std::move(made));
}

orv::Result<float> TextLayouts::min_content_width(std::string_view text, std::span<const TextRun> runs,
                                                  const ShapeOptions& options) {
  Entry<Shaped>* e = ORV_TRY(shape_entry(text, runs, options, shape_key(text, runs, options)));
  Shaped& s = e->value;
  if (!s.min_content) s.min_content = orv_gui::min_content_width(*s.line, s.line_breaks());
  return *s.min_content;
}

orv::Result<float> TextLayouts::char_advance(const FontSpec& font, float size, char32_t c) {
  std::string utf8;
  orv::append_utf8(utf8, c);
  TextRun run{static_cast<uint32_t>(utf8.size()), font, std::nullopt};
  std::shared_ptr<const ShapedLine> line = ORV_TRY(shape(utf8, std::span(&run, 1), ShapeOptions{size, std::nullopt}));
  return line->width;
}

orv::Result<std::shared_ptr<const ShapedLine>> TextLayouts::truncate(std::string_view text, std::span<const TextRun> runs,
                                                                     const ShapeOptions& options, float max_width) {
  std::shared_ptr<const ShapedLine> whole = ORV_TRY(shape(text, runs, options));
  if (whole->width <= max_width + kFitSlack) return whole;
  // The ellipsis takes the font of the character it follows; its width decides the cut, and the
  // cut the character, so the first run's font stands in when the cut is at the start.
  auto font_at = [&](uint32_t byte) -> const FontSpec& {
    uint32_t at = 0;
    for (const TextRun& r : runs) {
      if (byte < at + r.len) return r.font;
      at += r.len;
    }
    return runs.back().font;
  };
  const FontSpec* font = &font_at(0);
  float ell = ORV_TRY(char_advance(*font, options.size, U'\u2026'));
  uint32_t cut = *truncation_point(*whole, max_width, ell);
  if (cut > 0 && !(font_at(cut - 1) == *font)) {
    font = &font_at(cut - 1);
    ell = ORV_TRY(char_advance(*font, options.size, U'\u2026'));
    cut = *truncation_point(*whole, max_width, ell);
  }
  std::string shown(text.substr(0, cut));
  shown += "\u2026";
  std::vector<TextRun> kept;
  uint32_t at = 0;
  for (const TextRun& r : runs) {
    if (at >= cut) break;
    TextRun k = r;
    k.len = std::min(r.len, cut - at);
    at += r.len;
    if (k.len > 0) kept.push_back(std::move(k));
  }
  kept.push_back({3, *font, std::nullopt});
  return shape(shown, kept, options);
}

orv::Result<Size> TextLayouts::measure(std::string_view text, std::span<const TextRun> runs, const ShapeOptions& options,
                                        const WrapOptions& wrap_options, std::optional<float> known_width,
                                        std::optional<float> available_width) {
  WrapOptions w = wrap_options;
  if (known_width) w.width = known_width;
  else if (available_width && !w.width) w.width = available_width;
  std::shared_ptr<const WrappedText> wrapped = ORV_TRY(wrap(text, runs, options, w));
  return Size{wrapped->width(), wrapped->height()};
}

void TextLayouts::end_frame() {
  // The recent wraps first: the shaped entries they hold are kept through this end.
  std::erase_if(recent_, [&](const Recent& r) { return r.used + kRecentFrames < frame_; });
  for (const Recent& r : recent_)
    for (Entry<Shaped>* e : r.entries) e->used = frame_;
  std::erase_if(shapes_, [&](const auto& kv) { return kv.second.used < frame_; });
  std::erase_if(wraps_, [&](const auto& kv) { return kv.second.used < frame_; });
  ++frame_;
}

void TextLayouts::clear() {
  recent_.clear();
  shapes_.clear();
  wraps_.clear();
}

}  // namespace orv_gui
