/*
 * Turns Markdown text into a syntax tree and gives readers its spans and node order.
 * parse_markdown rewrites TeX delimiters to dollar formulas, parses that text and then repairs the
 * tree, so that its offsets fit the caller's text. Both TeX steps share one swap record, which has
 * to live until the repair is done.
 */
#include <orv_tavu_component/documents/markdown.hpp>

#include <orv_tavu_component/documents/markdown/tex.hpp>

#include <orv_markdown/parse.hpp>

#include <orv/stop.hpp>

namespace orv_tavu_component::documents::markdown {

ParseOptions markdown_parse_options() {
  ParseOptions o;
  orv_markdown::Constructs& c = o.constructs;
  c.attention = c.autolink = c.block_quote = c.character_escape = c.character_reference = true;
  c.code_indented = c.code_fenced = c.code_text = c.definition = true;
  c.heading_atx = c.heading_setext = c.html_flow = c.html_text = true;
  c.label_start_image = c.label_start_link = c.label_end = c.list_item = c.thematic_break = true;
  c.hard_break_escape = c.hard_break_trailing = true;
  c.gfm_autolink_literal = c.gfm_footnote_definition = c.gfm_label_start_footnote = true;
  c.gfm_strikethrough = c.gfm_table = c.gfm_task_list_item = true;
  c.frontmatter = true;
  c.math_flow = c.math_text = true;
  c.mdx_esm = c.mdx_expression_flow = c.mdx_expression_text = c.mdx_jsx_flow = c.mdx_jsx_text = false;
  o.gfm_strikethrough_single_tilde = true;
  // The TeX swap writes each delimiter as a single dollar, so its formulas are read as such only
  // with this on.
  o.math_text_single_dollar = true;
  return o;
}

Node parse_markdown(std::string_view text, const ParseOptions& options) {
  tex::TexSwap swap = tex::swap_tex_delimiters(text, options);
  auto root = orv_markdown::parse(swap.text, options);
  if (!root) orv::stop("markdown without MDX always parses");
  tex::restore_tex_delimiters(*root, swap);
  return std::move(*root);
}

std::pair<size_t, size_t> node_span(const Node& node) {
  if (!node.position) orv::stop("a parsed node has its position");
  return {node.position->start.offset, node.position->end.offset};
}

void walk_syntax_tree(const Node& node, std::vector<const Node*>& list) {
  // Iterative, so that deeply nested quotes cannot exhaust the stack.
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    list.push_back(n);
    if (!orv_markdown::kind_has_children(n->kind)) continue;
    // Pushed last to first, so that the first child is popped next: for children A and B, A and
    // its whole subtree are listed before B.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
}

}  // namespace orv_tavu_component::documents::markdown
