// orv-md-tree FILE: prints the syntax tree of a Markdown file in pre-order, one node a line: the
// depth as a number, the kind, start and end byte, and the value where the kind has one.
#include <orv_markdown/dump.hpp>
#include <orv_markdown/parse.hpp>

#include <fmt/core.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: orv-md-tree FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fmt::print(stderr, "orv-md-tree: {}: cannot read the file\n", argv[1]);
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto root = orv_markdown::parse(text, orv_markdown::full_options());
  if (!root) {
    fmt::print(stderr, "orv-md-tree: {}\n", root.error().message());
    return 1;
  }
  orv_markdown::dump_tree_by_depth(*root, [](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stdout); });
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
