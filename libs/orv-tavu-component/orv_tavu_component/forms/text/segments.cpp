/*
 * Finds grapheme and word boundaries in UTF-8 text with ICU's break iterators, taking and giving
 * byte offsets. Each query points a per-thread iterator at its text through a short-lived wrapper
 * and reads the boundaries from it. Nothing but the iterators is kept between calls, so a query's
 * cost grows with the text it has to scan.
 */
#include <orv_tavu_component/forms/text/segments.hpp>

#include <orv/stop.hpp>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace orv_tavu_component::forms::text {
namespace {

// Iterators are costly to make and the field asks on every key: one of each kind per thread.
icu::BreakIterator& iterator(bool words) {
  thread_local std::unique_ptr<icu::BreakIterator> chars, word;
  auto& slot = words ? word : chars;
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
                     : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Nothing in the field works without the rules, so failure ends the program instead of being
    // reported.
    if (U_FAILURE(status) || !slot) orv::stop("the text segmentation rules load");
  }
  return *slot;
}

// The iterator over `text`, its positions UTF-8 byte offsets; the UText lives as long as this.
class Over {
 public:
  // The bytes are read in place, not copied, so `text` must outlive this object. The iterator is
  // shared within the thread: a second Over of the same kind would redirect the first.
  Over(std::string_view text, bool words) : it_(iterator(words)) {
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&ut_, text.data(), static_cast<int64_t>(text.size()), &status);
    it_.setText(&ut_, status);
    if (U_FAILURE(status)) orv::stop("the text segmentation takes the text");
  }
  ~Over() { utext_close(&ut_); }
  Over(const Over&) = delete;
  Over& operator=(const Over&) = delete;
  icu::BreakIterator* operator->() { return &it_; }

 private:
  icu::BreakIterator& it_;
  UText ut_ = UTEXT_INITIALIZER;
};

}  // namespace

// For "e" followed by U+0301 (3 bytes, one cluster), 3 gives 0, never 1. An offset past the end
// counts as the end.
std::uint64_t previous_grapheme_boundary(std::string_view text, std::uint64_t at) {
  if (at == 0 || text.empty()) return 0;
  if (at > text.size()) at = text.size();
  Over it(text, false);
  int32_t p = it->preceding(static_cast<int32_t>(at));
  return p == icu::BreakIterator::DONE ? 0 : static_cast<std::uint64_t>(p);
}

std::uint64_t next_grapheme_boundary(std::string_view text, std::uint64_t at) {
  if (at >= text.size()) return text.size();
  Over it(text, false);
  int32_t p = it->following(static_cast<int32_t>(at));
  return p == icu::BreakIterator::DONE ? text.size() : static_cast<std::uint64_t>(p);
}

std::uint64_t grapheme_count(std::string_view text, std::uint64_t upto) {
  if (text.empty()) return 0;
  Over it(text, false);
  std::uint64_t n = 0;
  // The end of the text is also a boundary but starts no cluster, so the loop stops before it.
  for (int32_t p = it->first(); p != icu::BreakIterator::DONE && static_cast<std::uint64_t>(p) < text.size(); p = it->next()) {
    // A cluster that `upto` falls inside has already been counted by its start.
    if (static_cast<std::uint64_t>(p) >= upto) break;
    ++n;
  }
  return n;
}

// The inverse of grapheme_count() at cluster starts: in "ab", n = 1 passes boundary 0 and returns
// 1.
std::uint64_t grapheme_offset(std::string_view text, std::uint64_t n) {
  if (text.empty() || n == 0) return 0;
  Over it(text, false);
  std::uint64_t seen = 0;
  for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) {
    if (seen == n) return static_cast<std::uint64_t>(p);
    ++seen;
  }
  return text.size();
}

std::vector<Segment> word_segments(std::string_view text) {
  std::vector<Segment> out;
  if (text.empty()) return out;
  Over it(text, true);
  int32_t start = it->first();
  // Each end is the next start, so the segments cover the text without gaps: "hi, x" gives "hi",
  // ",", " " and "x".
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
    out.push_back({static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end)});
  return out;
}

bool is_blank(std::string_view s) {
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    // Broken UTF-8 reads as a negative value and counts as not blank; an empty slice is blank.
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

}  // namespace orv_tavu_component::forms::text
