// Layer answers read as JSON by the tests.
#pragma once

#include "support.hpp"

#include <nlohmann/json.hpp>

namespace pdf_test {

using Json = nlohmann::json;

inline Json json_of(const Bytes& bytes) { return Json::parse(bytes.begin(), bytes.end()); }

}  // namespace pdf_test
