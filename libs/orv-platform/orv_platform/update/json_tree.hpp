// A strict JSON reader for the update records: one value with white space around it, objects
// kept as member lists (so a repeated key can be told), every value with its line and column.
#pragma once

#include <orv/result.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_platform::update::json {

enum class Kind { Null, Bool, Number, String, Array, Object };

struct Value {
  Kind kind = Kind::Null;
  std::size_t line = 1;
  std::size_t column = 1;
  std::string text;                                   // a string's decoded text, a number's digits
  std::vector<Value> items;                           // array elements
  std::vector<std::pair<std::string, Value>> members; // object members, in their order
};

std::string_view kind_name(Kind kind);

// The errors name the place: "... at line {} column {}".
orv::Result<Value> parse(std::string_view text);

// "{what} at line {} column {}" for a value.
orv::Error error_at(const Value& v, std::string what);

}  // namespace orv_platform::update::json
