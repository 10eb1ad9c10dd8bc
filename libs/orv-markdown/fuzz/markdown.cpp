// Parses any bytes; checks that every span lies inside the text and inside its parent's span, and
// that tree_depth names the depth of the deepest node.
#include <orv_markdown/dump.hpp>
#include <orv_markdown/parse.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool full : {true, false}) {
    orv_markdown::ParseOptions options = full ? orv_markdown::full_options() : orv_markdown::ParseOptions{};
    auto root = orv_markdown::parse(text, options);
    if (!root) std::abort();
    std::vector<std::pair<const orv_markdown::Node*, size_t>> stack{{&*root, 0}};
    size_t deepest = 0;
    while (!stack.empty()) {
      auto [n, depth] = stack.back();
      stack.pop_back();
      deepest = std::max(deepest, depth);
      if (!n->position) std::abort();
      const auto& p = *n->position;
      if (p.start.offset > p.end.offset || p.end.offset > size) std::abort();
      for (const auto& c : n->children) {
        if (!c.position || c.position->start.offset < p.start.offset || c.position->end.offset > p.end.offset)
          std::abort();
        stack.push_back({&c, depth + 1});
      }
    }
    if (orv_markdown::tree_depth(*root) != deepest) std::abort();
  }
  return 0;
}
