// Finding a query in a document's text: literally or as a regular expression, as whole words or
// anywhere, with or without case, every match as a byte range.
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace orv_tavu_component::documents::document {

struct FindChoice {
  bool match_case = false;
  bool whole_word = false;
  bool regex = false;
};

struct FoundRange {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const FoundRange&) const = default;
};

// Every match that does not overlap the one before, from the start of the text; ^ and $ match at
// each line's start and end (CR, LF and CR LF end lines). An empty query finds nothing; a pattern
// that does not compile, or a match that gives up, answers the pattern library's own sentence.
// The source line of a byte: the line feeds before it.
uint64_t line_of(std::string_view text, size_t byte);

orv::Result<std::vector<FoundRange>> find_matches(std::string_view text, std::string_view query, FindChoice choice);

}  // namespace orv_tavu_component::documents::document
