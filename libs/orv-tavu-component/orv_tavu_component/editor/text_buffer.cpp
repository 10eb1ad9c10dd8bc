/*
 * Keeps a UTF-8 text together with what is derived from it: line starts, UTF-16 and character
 * counts, a version and a journal of edits. `replace` updates these in step and `assign` rebuilds
 * them, and both record the edit under the old version before taking a new one, so a cache can ask
 * `edits_since` for what it missed. Shifts of later line starts are only noted in `pending_` and
 * settled when needed, so readers must go through `starts()`, not `line_starts_`. Movement, search
 * and bracket scanning build on these lookups and work in byte offsets on character boundaries.
 */
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <orv_tavu_component/editor/long_lines.hpp>
#include <orv_tavu_component/forms/code.hpp>

#include <orv/stop.hpp>
#include <orv/utf8.hpp>

#include <fmt/core.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace orv_tavu_component::editor {
namespace {

// One counter serves all buffers, so a version handed out once is not handed out again to another
// text.
std::atomic<std::uint64_t> version_counter{1};

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
bool is_continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// The length of the sequence a lead byte opens; the text is valid UTF-8.
std::uint64_t sequence_length(char lead) {
  // A continuation byte would pass for a two-byte lead here, so callers must stand on a character
  // boundary.
  auto b = static_cast<unsigned char>(lead);
  if (b < 0x80) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  return 4;
}

// The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. For C3
// A9 that is 3, then 3 << 6 | 0x29 = 0xE9.
char32_t decode(std::string_view s, std::uint64_t at) {
  auto b = static_cast<unsigned char>(s[at]);
  std::uint64_t n = sequence_length(s[at]);
  if (n == 1) return b;
  char32_t cp = b & (0xFF >> (n + 1));
  for (std::uint64_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
  return cp;
}

// memchr finds each line feed; with the vector's storage reused, the scan costs little more
// than reading the text once.
void fill_line_starts(std::string_view text, std::vector<std::uint64_t>& starts) {
  starts.clear();
  // The first line exists even in an empty text, so the line count is at least 1. "a\nb\n" gives
  // 0, 2, 4: a final line feed opens an empty last line.
  starts.push_back(0);
  const char* base = text.data();
  const char* end = base + text.size();
  for (const char* p = base; p < end;) {
    const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!hit) break;
    p = static_cast<const char*>(hit) + 1;
    starts.push_back(static_cast<std::uint64_t>(p - base));
  }
}

}  // namespace

std::uint64_t next_buffer_version() { return version_counter.fetch_add(1, std::memory_order_seq_cst); }

// ASCII is decided without a Unicode lookup, and its only word characters are letters, digits and
// the underscore. Beyond it, alphabetic characters and all three kinds of number count as word
// characters.
CharClass char_class(char32_t c) {
  if (c < 0x80) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') return CharClass::Word;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return CharClass::Blank;
    return CharClass::Other;
  }
  auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return CharClass::Word;
  switch (u_charType(cp)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return CharClass::Word;
    default:
      break;
  }
  if (u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE)) return CharClass::Blank;
  return CharClass::Other;
}

std::pair<std::uint64_t, std::uint64_t> common_ends(std::string_view was, std::string_view now) {
  std::uint64_t head = std::mismatch(was.begin(), was.end(), now.begin(), now.end()).first - was.begin();
  // The tail may use only what the head left over in the shorter text. From "aaa" to "aa" the head
  // is 2 and the room 0; otherwise the same bytes would count at both ends.
  const std::uint64_t room = std::min(was.size(), now.size()) - head;
  std::uint64_t tail = std::mismatch(was.rbegin(), was.rbegin() + static_cast<std::ptrdiff_t>(room), now.rbegin()).first - was.rbegin();
  // Both ends of the changed stretch on character boundaries: the bytes around them are shared.
  while (head > 0 && head < was.size() && is_continuation(was[head])) --head;
  while (tail > 0 && is_continuation(was[was.size() - tail])) --tail;
  return {head, tail};
}

TextBuffer::TextBuffer() : TextBuffer(std::string()) {}

TextBuffer::TextBuffer(std::string text) : text_(std::move(text)) {
  ORV_ASSERT(orv::is_valid_utf8(text_), "a text buffer holds valid UTF-8");
  rebuild_line_starts();
  version_ = next_buffer_version();
}

std::vector<std::uint64_t> TextBuffer::line_starts_of(std::string_view text) {
  std::vector<std::uint64_t> starts;
  fill_line_starts(text, starts);
  return starts;
}

void TextBuffer::rebuild_line_starts() {
  // The old vector's storage is reused; its contents are rebuilt from the whole text.
  fill_line_starts(text_, line_starts_);
}

// `text` must not view this buffer's own bytes: it is read again for its line feeds after `text_`
// has changed.
void TextBuffer::replace(std::uint64_t start, std::uint64_t end, std::string_view text) {
  if (start > end || end > len() || !is_char_boundary(start) || !is_char_boundary(end)) {
    orv::stop(fmt::format("an edit covers whole characters inside the text: {}..{} of {}", start, end, len()));
  }
  ORV_ASSERT(orv::is_valid_utf8(text), "an edit inserts valid UTF-8");
  // Has to run before the next line, since it is given the text as it was before the edit.
  utf16_.replacing(text_, start, end, text);
  text_.replace(start, end - start, text);
  // The line starts the update works on tell the journal the line and the line feeds, without a
  // settling of the shifts a batch leaves noted.
  const BufferEdit e = update_line_starts(start, end, text);
  note_edit(e);
  // Comes last because the journal entry carries the version before the edit.
  version_ = next_buffer_version();
}

void TextBuffer::note_edit(const BufferEdit& e) {
  // A long journal is cut by half: a cache that far behind rebuilds from the text.
  constexpr std::size_t keep = 8192;
  // Drops the oldest 4096 entries; a version from among them then finds no match in `edits_since`.
  if (journal_.size() >= keep) journal_.erase(journal_.begin(), journal_.begin() + keep / 2);
  journal_.push_back(e);
}

// Records the whole exchange as one edit of the stretch that differs, so caches can keep the lines
// around it. An identical text still gets an entry and a new version.
void TextBuffer::assign(std::string text) {
  ORV_ASSERT(orv::is_valid_utf8(text), "a text buffer holds valid UTF-8");
  const std::string_view was = text_, now = text;
  const auto [head, tail] = common_ends(was, now);
  const std::uint64_t end = was.size() - tail;
  const auto breaks = [](std::string_view s) { return static_cast<std::uint64_t>(std::count(s.begin(), s.end(), '\n')); };
  const std::string_view put = now.substr(head, now.size() - tail - head);
  // Must precede the move of the text: the line lookup and both views still read the old and new
  // strings in place.
  note_edit({version_, head, end, put.size(), line_of_offset(head), breaks(was.substr(head, end - head)), breaks(put)});
  text_ = std::move(text);
  utf16_.reset();
  // The starts are rebuilt exact, so shifts noted for the old ones would corrupt them.
  pending_.clear();
  rebuild_line_starts();
  version_ = next_buffer_version();
}

// An empty span means nothing changed, an absent result means the caller must rebuild. The span
// points into the journal and holds only until the next edit.
std::optional<std::span<const BufferEdit>> TextBuffer::edits_since(std::uint64_t version) const {
  if (version == version_) return std::span<const BufferEdit>{};
  // Versions rise along the journal.
  auto it = std::lower_bound(journal_.begin(), journal_.end(), version,
                             [](const BufferEdit& e, std::uint64_t v) { return e.version_before < v; });
  // Only an exact match will do: the entries from there to the end lead from that version to the
  // present one without a gap.
  if (it == journal_.end() || it->version_before != version) return std::nullopt;
  return std::span<const BufferEdit>(&*it, static_cast<std::size_t>(journal_.end() - it));
}

BufferEdit TextBuffer::update_line_starts(std::uint64_t start, std::uint64_t end, std::string_view inserted) {
  // The starts after a line feed inside start..end go; those of the inserted line feeds come in;
  // the starts after the range move by the change in length. That last shift is only noted, so
  // that a batch applied from its last edit to its first shifts the tail once, when the starts are
  // next read. Entries before the first noted shift are exact.
  const auto exact_end = line_starts_.begin() + static_cast<std::ptrdiff_t>(pending_.empty() ? line_starts_.size() : pending_.back().first);
  auto first = std::upper_bound(line_starts_.begin(), exact_end, start);
  auto last = std::upper_bound(first, exact_end, end);
  // The range reaches the entries whose shift is still outstanding, so comparing them with `end`
  // would be wrong. After settling, the iterators are looked up afresh.
  if (last == exact_end && exact_end != line_starts_.end()) {
    settle();
    first = std::upper_bound(line_starts_.begin(), line_starts_.end(), start);
    last = std::upper_bound(first, line_starts_.end(), end);
  }
  std::vector<std::uint64_t> fresh;
  for (std::size_t at = inserted.find('\n'); at != std::string_view::npos; at = inserted.find('\n', at + 1)) {
    fresh.push_back(start + at + 1);
  }
  const auto removed = last - first;
  const auto added = static_cast<std::ptrdiff_t>(fresh.size());
  // Kept as an index because inserting into the vector can invalidate `first`.
  const auto at = static_cast<std::size_t>(first - line_starts_.begin());
  // Only the difference in count is inserted or erased, so the tail moves once at most; the copy
  // then overwrites the slots with the new starts.
  if (added > removed) {
    line_starts_.insert(last, static_cast<std::size_t>(added - removed), 0);
  } else if (added < removed) {
    line_starts_.erase(first + added, last);
  }
  std::copy(fresh.begin(), fresh.end(), line_starts_.begin() + static_cast<std::ptrdiff_t>(at));
  // The noted entries all lie after the changed ones, so their indices move with the number of
  // lines.
  for (auto& p : pending_) p.first = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p.first) + added - removed);
  const std::uint64_t grown = inserted.size() - (end - start);  // wraps for a shrink; adding it wraps back
  const std::size_t tail = at + static_cast<std::size_t>(added);
  if (grown != 0 && tail < line_starts_.size()) pending_.emplace_back(tail, grown);
  // The loop above visits every note on every edit, so their number is kept bounded.
  if (pending_.size() > 4096) settle();
  // The first start after `start` follows the line that holds it.
  return {version_, start, end, inserted.size(), at - 1, static_cast<std::uint64_t>(removed), fresh.size()};
}

// With starts 0, 6, 9 and the notes +1 from index 2 and -2 from index 1, entry 1 becomes 4 and
// entry 2 becomes 9 - 2 + 1 = 8. Although const, it rewrites `line_starts_` and `pending_`.
void TextBuffer::settle() const {
  // Entries at or after each noted index take that shift: one pass with the sum growing as the
  // indices rise.
  std::vector<std::pair<std::size_t, std::uint64_t>> steps(pending_.rbegin(), pending_.rend());
  std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    // Negative shifts are stored wrapped around; unsigned addition brings the starts back to their
    // true values.
    sum += steps[k].second;
    const std::size_t end_at = k + 1 < steps.size() ? steps[k + 1].first : line_starts_.size();
    for (std::size_t i = steps[k].first; i < end_at; ++i) line_starts_[i] += sum;
  }
  pending_.clear();
}

void TextBuffer::check_line(std::uint64_t line) const {
  if (line >= line_count()) orv::stop(fmt::format("a line lies inside the text: line {} of {}", line, line_count()));
}

void TextBuffer::check_offset(std::uint64_t offset) const {
  if (offset > len() || !is_char_boundary(offset)) {
    orv::stop(fmt::format("an offset lies on a character boundary inside the text: {} of {}", offset, len()));
  }
}

bool TextBuffer::is_char_boundary(std::uint64_t offset) const {
  // The end of the text is a boundary and anything past it is not, so the byte below is read only
  // inside the text.
  if (offset >= len()) return offset == len();
  return !is_continuation(text_[offset]);
}

std::uint64_t TextBuffer::line_start(std::uint64_t line) const {
  check_line(line);
  return starts()[line];
}

std::uint64_t TextBuffer::line_end(std::uint64_t line) const {
  check_line(line);
  return line + 1 < line_count() ? starts()[line + 1] - 1 : len();
}

// The view points into the buffer and is good only until the next edit.
std::string_view TextBuffer::line_text(std::uint64_t line) const {
  std::uint64_t s = line_start(line);
  return std::string_view(text_).substr(s, line_end(line) - s);
}

std::uint64_t TextBuffer::line_of_offset(std::uint64_t offset) const {
  if (offset > len()) orv::stop(fmt::format("an offset lies inside the text: {} of {}", offset, len()));
  // The last start not after the offset; the first start is 0, so there always is one.
  auto it = std::upper_bound(starts().begin(), starts().end(), offset);
  return static_cast<std::uint64_t>(it - starts().begin()) - 1;
}

std::uint64_t TextBuffer::line_start_at(std::uint64_t offset) const { return starts()[line_of_offset(offset)]; }

// Past this many bytes a line's columns come from the block counts, not from a walk of the line.
constexpr std::uint64_t long_walk = 65536;

// The column counts characters, not bytes or UTF-16 units. Both ways of counting give the same
// number; the distance only decides which is cheaper.
Point TextBuffer::offset_to_point(std::uint64_t offset) const {
  check_offset(offset);
  std::uint64_t line = line_of_offset(offset);
  const std::uint64_t start = starts()[line];
  if (offset - start > long_walk) return {line, utf16_.chars_before(text_, offset) - utf16_.chars_before(text_, start)};
  std::uint64_t column = 0;
  for (std::uint64_t i = start; i < offset; ++i) {
    if (!is_continuation(text_[i])) ++column;
  }
  return {line, column};
}

// Positions outside the text are pulled in instead of stopping the program: a line past the end
// becomes the last line, a column past the line's end its end.
std::uint64_t TextBuffer::point_to_offset(std::uint64_t line, std::uint64_t column) const {
  line = std::min(line, line_count() - 1);
  std::uint64_t at = starts()[line];
  std::uint64_t end = line_end(line);
  // If either number is small the walk below is short, since it stops at the column or at the
  // line's end, whichever comes first.
  if (column > long_walk && end - at > long_walk) {
    return std::min(end, utf16_.offset_of_char(text_, utf16_.chars_before(text_, at) + column));
  }
  for (std::uint64_t n = 0; n < column && at < end; ++n) at += sequence_length(text_[at]);
  return at;
}

// Counts bytes, one for a tab as for a space; it is not a display width.
std::uint64_t TextBuffer::line_indent(std::uint64_t line) const {
  std::string_view t = line_text(line);
  std::uint64_t n = 0;
  while (n < t.size() && (t[n] == ' ' || t[n] == '\t')) ++n;
  return n;
}

// An empty line is blank, and so is one made of Unicode white space, which `line_indent` does not
// count.
bool TextBuffer::is_blank_line(std::uint64_t line) const {
  std::uint64_t end = line_end(line);
  for (std::uint64_t at = line_start(line); at < end; at = next_boundary(at)) {
    if (char_class(char_at(at)) != CharClass::Blank) return false;
  }
  return true;
}

// At the end of the text it returns the offset unchanged, so a loop has to test for the end
// itself.
std::uint64_t TextBuffer::next_boundary(std::uint64_t offset) const {
  check_offset(offset);
  if (offset == len()) return offset;
  return offset + sequence_length(text_[offset]);
}

std::uint64_t TextBuffer::prev_boundary(std::uint64_t offset) const {
  check_offset(offset);
  if (offset == 0) return 0;
  std::uint64_t at = offset - 1;
  while (at > 0 && is_continuation(text_[at])) --at;
  return at;
}

std::uint64_t TextBuffer::utf16_before(std::uint64_t offset) const {
  check_offset(offset);
  return utf16_.units_before(text_, offset);
}

std::uint64_t TextBuffer::offset_of_utf16(std::uint64_t units) const { return utf16_.offset_of(text_, units); }

char32_t TextBuffer::char_at(std::uint64_t offset) const {
  check_offset(offset);
  ORV_ASSERT(offset < len(), "a character starts before the end of the text");
  return decode(text_, offset);
}

char32_t TextBuffer::char_before(std::uint64_t offset) const {
  ORV_ASSERT(offset > 0, "a character ends after the start of the text");
  return decode(text_, prev_boundary(offset));
}

// Skips blanks to the left, then one run of equal class: from 5 in "foo  bar" it passes the spaces
// to 3 and stops at 0. It does not leave the line except from the line's start, where it steps
// over the line feed.
std::uint64_t TextBuffer::word_start(std::uint64_t offset) const {
  check_offset(offset);
  std::uint64_t start = line_start_at(offset);
  if (offset == start) return prev_boundary(offset);
  std::uint64_t at = offset;
  while (at > start && char_class(char_before(at)) == CharClass::Blank) at = prev_boundary(at);
  if (at == start) return start;
  CharClass run = char_class(char_before(at));
  while (at > start && char_class(char_before(at)) == run) at = prev_boundary(at);
  return at;
}

// The mirror of `word_start`: from 3 in "foo  bar" it skips the spaces and ends at 8. At the
// line's end it moves to the next line's start.
std::uint64_t TextBuffer::word_end(std::uint64_t offset) const {
  check_offset(offset);
  std::uint64_t end = line_end(line_of_offset(offset));
  if (offset == end) return next_boundary(offset);
  std::uint64_t at = offset;
  while (at < end && char_class(char_at(at)) == CharClass::Blank) at = next_boundary(at);
  if (at == end) return end;
  CharClass run = char_class(char_at(at));
  while (at < end && char_class(char_at(at)) == run) at = next_boundary(at);
  return at;
}

// Takes the run of one class on both sides of the offset, blanks included: in "ab  cd" offset 2
// gives 2..4, and offset 6, the line's end, gives 4..6. An empty line gives an empty range.
ByteRange TextBuffer::word_range_at(std::uint64_t offset) const {
  check_offset(offset);
  std::uint64_t line = line_of_offset(offset);
  std::uint64_t start = starts()[line];
  std::uint64_t end = line_end(line);
  if (start == end) return {offset, offset};
  // The character after the offset decides, except at the line's end.
  CharClass ref = offset == end ? char_class(char_before(offset)) : char_class(char_at(offset));
  std::uint64_t s = offset;
  while (s > start && char_class(char_before(s)) == ref) s = prev_boundary(s);
  std::uint64_t e = offset;
  while (e < end && char_class(char_at(e)) == ref) e = next_boundary(e);
  return {s, e};
}

std::vector<ByteRange> TextBuffer::find_occurrences(std::string_view needle, std::uint64_t first_line,
                                                    std::uint64_t end_line) const {
  std::vector<ByteRange> found;
  // The search goes line by line, so a needle with a line feed could not match.
  if (needle.empty() || needle.find('\n') != std::string_view::npos) return found;
  // A needle made only of word characters matches whole words only: "cat" in "concat cat" is
  // refused at 3..6 and found at 7..10. Any other needle matches anywhere.
  bool word_needle = true;
  for (std::uint64_t at = 0; at < needle.size(); at += sequence_length(needle[at])) {
    if (char_class(decode(needle, at)) != CharClass::Word) {
      word_needle = false;
      break;
    }
  }
  end_line = std::min(end_line, line_count());
  for (std::uint64_t line = first_line; line < end_line; ++line) {
    std::uint64_t base = starts()[line];
    const std::string_view whole = line_text(line);
    // A long line is searched in its shown part only (long_lines.hpp).
    const std::string_view t = whole.substr(0, shown_part_length(whole));
    for (std::size_t from = 0;;) {
      std::size_t m = t.find(needle, from);
      if (m == std::string_view::npos) break;
      std::size_t m_end = m + needle.size();
      from = m_end;  // a rejected match still consumes its bytes
      if (word_needle) {
        if (m > 0 && char_class(char_before(base + m)) == CharClass::Word) continue;
        // Tests against the whole line, so a word cut off by the end of the shown part is still
        // seen to go on.
        if (m_end < whole.size() && char_class(char_at(base + m_end)) == CharClass::Word) continue;
      }
      found.push_back({base + m, base + m_end});
    }
  }
  return found;
}

std::vector<BracketMark> TextBuffer::scan_brackets() const {
  std::vector<BracketMark> out;
  scan_brackets_into(out);
  return out;
}

// Clears and refills the caller's vector, which lets its storage be reused. Marks come out in text
// order; an opener is added without a partner and gets one when its closer turns up.
void TextBuffer::scan_brackets_into(std::vector<BracketMark>& out) const {
  out.clear();
  // (result index, opening character); it lives across lines, so pairs may span them.
  std::vector<std::pair<std::size_t, char>> open;
  for (std::uint64_t line = 0; line < line_count(); ++line) {
    const std::uint64_t base = line_start(line);
    const std::string_view text = line_text(line);
    for_each_bracket(text.substr(0, shown_part_length(text)), [&](char c, std::uint64_t at) {
      at += base;
      if (c == '(' || c == '[' || c == '{') {
        // The depth is taken before the push here and after the pop below, so both brackets of a
        // pair carry the same one.
        out.push_back({std::nullopt, at, open.size()});
        open.emplace_back(out.size() - 1, c);
      } else if (!open.empty() && open.back().second == opener_of(c)) {
        const std::size_t index = open.back().first;
        open.pop_back();
        out[index].partner = at;
        out.push_back({out[index].offset, at, open.size()});
      } else {
        // A closer that does not fit the innermost opener stays alone and leaves the stack as it
        // is. In "([)]" the ")" is unmatched, the "]" still pairs with "[", and "(" never gets a
        // partner.
        out.push_back({std::nullopt, at, open.size()});
      }
    });
  }
}

// The zero for other characters equals no opener, so it cannot match an entry of the stack.
char opener_of(char closer) { return closer == ')' ? '(' : closer == ']' ? '[' : closer == '}' ? '{' : '\0'; }

// Calls `fn` in rising order with offsets relative to `text`. Each call looks at its text alone:
// no open quote or comment carries over from the line before.
void for_each_bracket(std::string_view text, const std::function<void(char, std::uint64_t)>& fn) {
  // 1 for a bracket, 2 for a quote; a byte test per character of the line.
  static constexpr auto kinds = [] {
    std::array<std::uint8_t, 256> k{};
    for (unsigned char c : std::string_view("()[]{}")) k[c] = 1;
    for (unsigned char c : std::string_view("\"'`")) k[c] = 2;
    return k;
  }();
  bool has_bracket = false, has_quote = false;
  for (unsigned char c : text) {
    has_bracket = has_bracket || kinds[c] == 1;
    has_quote = has_quote || kinds[c] == 2;
  }
  // Lines without a bracket leave here, before the language lookup and the lexer.
  if (!has_bracket) return;
  const forms::LanguageDefinition& lang = forms::builtin_language();
  // Without quotes or a comment marker every bracket is a token of its own: no lexing needed.
  if (!has_quote && text.find(lang.line_comment) == std::string_view::npos) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (kinds[static_cast<unsigned char>(text[i])] == 1) fn(text[i], i);
    }
    return;
  }
  for (const forms::Token& t : forms::tokenize_line(text, lang)) {
    // Brackets inside a token of another kind, or in punctuation longer than one byte, are passed
    // over.
    if (t.kind != forms::TokenKind::Punct || t.end - t.start != 1) continue;
    const char c = text[t.start];
    if (kinds[static_cast<unsigned char>(c)] == 1) fn(c, t.start);
  }
}

}  // namespace orv_tavu_component::editor
