/*
 * Searches text with PCRE2, for plain queries and regular expressions alike: a plain query is
 * escaped into a pattern, so both take the same path. find_matches compiles the pattern, then
 * walks the text from match to match and collects byte ranges, with special steps to move on after
 * an empty match. A failure to compile or match comes back as an error instead of a partial list.
 */
#include <orv_tavu_component/documents/document/find.hpp>

// Must stand before the include: pcre2.h uses it to map the unsuffixed names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/core.h>

#include <algorithm>
#include <memory>
#include <string>

namespace orv_tavu_component::documents::document {

namespace {

std::string pattern_error(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return fmt::format("pattern error {}", code);
  return std::string(reinterpret_cast<const char*>(buffer));
}

// Every ASCII character that is not a letter, digit or "_" gets a backslash, which makes it
// stand for itself; letters must not get one ("\d" is a class).
std::string literal_pattern(std::string_view query) {
  std::string out;
  for (char c : query) {
    auto u = static_cast<unsigned char>(c);
    bool word = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters, which a backslash in between would
    // break.
    if (u < 0x80 && !word) out += '\\';
    out += c;
  }
  return out;
}

size_t next_character(std::string_view text, size_t at) {
  // CR LF counts as one step, so the search does not resume between the two.
  if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') return at + 2;
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// These deleters let the early returns in find_matches release the PCRE2 objects.
struct CodeFree {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct DataFree {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct ContextFree {
  void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};

}  // namespace

uint64_t line_of(std::string_view text, size_t byte) {
  text = text.substr(0, std::min(byte, text.size()));
  return static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

orv::Result<std::vector<FoundRange>> find_matches(std::string_view text, std::string_view query, FindChoice choice) {
  std::vector<FoundRange> out;
  if (query.empty()) return out;
  std::string pattern = choice.regex ? std::string(query) : literal_pattern(query);
  // The group keeps alternatives together: without it, "a|b" would get a word boundary only before
  // a and after b.
  if (choice.whole_word) pattern = fmt::format("\\b(?:{})\\b", pattern);
  // Letters beyond ASCII count as word characters and fold their case too.
  uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE;
  if (!choice.match_case) flags |= PCRE2_CASELESS;
  std::unique_ptr<pcre2_compile_context, ContextFree> context(pcre2_compile_context_create(nullptr));
  if (!context) return orv::fail(orv::ErrorKind::Other, "no memory for a pattern");
  // Makes ^ and $ recognise CR, LF and CR LF as line ends.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  int code = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, CodeFree> re(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                                         flags, &code, &offset, context.get()));
  if (!re) return orv::fail(orv::ErrorKind::InvalidInput, "{}", pattern_error(code));
  std::unique_ptr<pcre2_match_data, DataFree> data(pcre2_match_data_create_from_pattern(re.get(), nullptr));
  if (!data) return orv::fail(orv::ErrorKind::Other, "no memory for a pattern");
  auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  size_t at = 0;
  uint32_t options = 0;
  // The position may equal the size, since a pattern such as "$" can match empty at the very end.
  while (at <= text.size()) {
    int rc = pcre2_match(re.get(), subject, text.size(), at, options, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) {
      // A failed ordinary search means no match is left. A failed retry only means that nothing
      // non-empty starts at this spot, so the search goes on unless the text has ended.
      if (options == 0 || at >= text.size()) break;
      // No other match starts where an empty one did: look again one character on.
      at = next_character(text, at);
      options = 0;
      continue;
    }
    // Covers invalid UTF-8 in the text as well as PCRE2's match limits; ranges found so far are
    // dropped.
    if (rc < 0) return orv::fail(orv::ErrorKind::InvalidInput, "{}", pattern_error(rc));
    const PCRE2_SIZE* ends = pcre2_get_ovector_pointer(data.get());
    // "\K" in a lookahead can set the start after the end: no range.
    if (ends[0] > ends[1]) return orv::fail(orv::ErrorKind::InvalidInput, "a match ends before it starts");
    out.push_back(FoundRange{ends[0], ends[1]});
    at = ends[1];
    // After an empty match, the next try must be non-empty and start at the same place. For "x*"
    // on "ax" this yields [0, 0), [1, 2) and [2, 2).
    options = ends[0] == ends[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
  return out;
}

}  // namespace orv_tavu_component::documents::document
