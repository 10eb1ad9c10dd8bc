// The Markdown text the document benchmarks type into and lay out: a writer's note of every common
// construct, section after section, until it holds a given size.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace orv_bench {

// `head` first (a title or front matter); a thematic break after every `rule_every` sections
// when it is not 0.
inline std::string sections_document(size_t bytes, std::string_view head, size_t rule_every = 0) {
  std::string out(head);
  out.reserve(bytes + 1024);
  for (size_t n = 0; out.size() < bytes; ++n) {
    out += fmt::format("## Section {}\n\n", n);
    out += fmt::format("Paragraph {} with **strong**, *emphasis*, `code`, a [link](https://example.org/{}) and\n"
                       "a second line that runs on for a while so that it wraps in a narrow column of text.\n\n",
                       n, n);
    out += "- first item\n- second item with `code`\n  - nested item\n- [x] done task\n\n";
    out += "> A quote that says something\n> over two lines.\n\n";
    out += "| Name | Size | Note |\n|:-----|-----:|:----:|\n| alpha | 12 | ok |\n| beta | 345 | fine |\n\n";
    out += "```python\ndef f(x):\n    return x * 2  # double\n```\n\n";
    if (rule_every != 0 && n % rule_every == 0) out += "---\n\n";
  }
  return out;
}

}  // namespace orv_bench
