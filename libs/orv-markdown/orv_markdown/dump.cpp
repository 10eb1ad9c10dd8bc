/*
 * Prints a syntax tree as text lines and builds parse options with the extensions switched on.
 * Both dumps share one pre-order walk and one line builder, differing only in how they show depth
 * and where lines go. Values, URLs and identifiers go through the JSON quoting, so line breaks
 * inside them cannot split a node's line.
 */
#include <orv_markdown/dump.hpp>

#include <fmt/core.h>

#include <vector>

namespace orv_markdown {

ParseOptions full_options() {
  ParseOptions o;
  Constructs& c = o.constructs;
  c.frontmatter = c.gfm_autolink_literal = c.gfm_footnote_definition = c.gfm_label_start_footnote = true;
  c.gfm_strikethrough = c.gfm_table = c.gfm_task_list_item = c.math_flow = c.math_text = true;
  o.gfm_strikethrough_single_tilde = true;
  o.math_text_single_dollar = true;
  return o;
}

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the
    // control-character test below.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) out += fmt::format("\\u{:04x}", c);
        else out += ch;
    }
  }
  out += '"';
  return out;
}

namespace {

// A kind listed here prints its value even when empty, as "".
bool has_value(NodeKind k) {
  switch (k) {
    case NodeKind::Text:
    case NodeKind::InlineCode:
    case NodeKind::InlineMath:
    case NodeKind::Code:
    case NodeKind::Math:
    case NodeKind::Html:
    case NodeKind::Yaml:
    case NodeKind::Toml:
      return true;
    default:
      return false;
  }
}

// One node's line without indent or line break.
void append_node(std::string& out, const Node& n) {
  out += kind_name(n.kind);
  if (n.position) out += fmt::format(" {} {}", n.position->start.offset, n.position->end.offset);
  if (has_value(n.kind)) out += " " + json_quote(n.value);
  if (!n.url().empty()) out += " url=" + json_quote(n.url());
  if (!n.identifier().empty()) out += " id=" + json_quote(n.identifier());
}

// Calls visit(node, depth) in pre-order without recursion.
template <typename F>
void walk(const Node& root, F&& visit) {
  std::vector<std::pair<const Node*, size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    visit(*n, depth);
    // Pushed last to first so the first child is popped next, its whole subtree before its
    // siblings.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back({&*it, depth + 1});
  }
}

}  // namespace

std::string dump_tree(const Node& root) {
  std::string out;
  walk(root, [&](const Node& n, size_t depth) {
    // Indents add up quadratically on deep nesting: a chain of 1,000 nodes takes 999,000 spaces.
    out.append(depth * 2, ' ');
    append_node(out, n);
    out += '\n';
  });
  return out;
}

void dump_tree_by_depth(const Node& root, const std::function<void(std::string_view)>& sink) {
  std::string line;
  walk(root, [&](const Node& n, size_t depth) {
    line = fmt::format("{} ", depth);
    append_node(line, n);
    line += '\n';
    // The view points into the reused line, so a sink that keeps the text must copy it.
    sink(line);
  });
}

}  // namespace orv_markdown
