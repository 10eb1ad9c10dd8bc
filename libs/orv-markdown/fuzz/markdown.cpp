// Parses any bytes; checks that every span lies inside the text and inside its parent's span.
#include <orv_markdown/dump.hpp>
#include <orv_markdown/parse.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool full : {true, false}) {
    orv_markdown::ParseOptions options = full ? orv_markdown::full_options() : orv_markdown::ParseOptions{};
    auto root = orv_markdown::parse(text, options);
    if (!root) std::abort();
    std::vector<const orv_markdown::Node*> stack{&*root};
    while (!stack.empty()) {
      const orv_markdown::Node* n = stack.back();
      stack.pop_back();
      if (!n->position) std::abort();
      const auto& p = *n->position;
      if (p.start.offset > p.end.offset || p.end.offset > size) std::abort();
      for (const auto& c : n->children) {
        if (!c.position || c.position->start.offset < p.start.offset || c.position->end.offset > p.end.offset)
          std::abort();
        stack.push_back(&c);
      }
    }
  }
  return 0;
}
