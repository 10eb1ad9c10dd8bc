/*
 * Fixes the markdown constructs used for output by setting every option explicitly, then hands
 * them to the shared parser, so callers of parse_markdown_for_output cannot differ in what they
 * recognise.
 */
#include <orv_zivu/output_parse.hpp>

#include <orv_tavu_component/documents/markdown.hpp>

namespace orv_zivu {

orv_markdown::ParseOptions output_parse_options() {
  orv_markdown::ParseOptions o;
  orv_markdown::Constructs& c = o.constructs;
  c.attention = true;
  c.autolink = true;
  c.block_quote = true;
  c.character_escape = true;
  c.character_reference = true;
  c.code_indented = true;
  c.code_fenced = true;
  c.code_text = true;
  c.definition = true;
  c.frontmatter = true;
  c.gfm_autolink_literal = true;
  c.gfm_footnote_definition = true;
  c.gfm_label_start_footnote = true;
  c.gfm_strikethrough = true;
  c.gfm_table = true;
  c.gfm_task_list_item = true;
  c.hard_break_escape = true;
  c.hard_break_trailing = true;
  c.heading_atx = true;
  c.heading_setext = true;
  c.html_flow = true;
  c.html_text = true;
  c.label_start_image = true;
  c.label_start_link = true;
  c.label_end = true;
  c.list_item = true;
  c.math_flow = true;
  c.math_text = true;
  // With the MDX constructs off, braces stay ordinary text and tags are left to the HTML
  // constructs above.
  c.mdx_esm = false;
  c.mdx_expression_flow = false;
  c.mdx_expression_text = false;
  c.mdx_jsx_flow = false;
  c.mdx_jsx_text = false;
  c.thematic_break = true;
  // Lets ~a~ strike through as ~~a~~ does.
  o.gfm_strikethrough_single_tilde = true;
  // Lets $x$ be a formula, which also means that two prices in one line, as in "$5 or $6", can
  // pair their dollar signs.
  o.math_text_single_dollar = true;
  return o;
}

orv_markdown::Node parse_markdown_for_output(std::string_view text) {
  return orv_tavu_component::documents::markdown::parse_markdown(text, output_parse_options());
}

}  // namespace orv_zivu
