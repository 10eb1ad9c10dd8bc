// The switches of the parser: one per construct, plus the two single-character variants.
#pragma once

namespace orv_markdown {

// A default set reads plain CommonMark: every CommonMark construct on, every extension off.
struct Constructs {
  bool attention = true;  // emphasis and strong
  bool autolink = true;   // autolinks in angle brackets
  bool block_quote = true;
  bool character_escape = true;
  bool character_reference = true;
  bool code_indented = true;
  bool code_fenced = true;
  bool code_text = true;
  bool definition = true;
  bool frontmatter = false;
  bool gfm_autolink_literal = false;
  bool gfm_footnote_definition = false;
  bool gfm_label_start_footnote = false;
  bool gfm_strikethrough = false;
  bool gfm_table = false;
  bool gfm_task_list_item = false;
  bool hard_break_escape = true;
  bool hard_break_trailing = true;
  bool heading_atx = true;
  bool heading_setext = true;
  bool html_flow = true;
  bool html_text = true;
  bool label_start_image = true;
  bool label_start_link = true;
  bool label_end = true;
  bool list_item = true;
  bool math_flow = false;
  bool math_text = false;
  bool mdx_esm = false;
  bool mdx_expression_flow = false;
  bool mdx_expression_text = false;
  bool mdx_jsx_flow = false;
  bool mdx_jsx_text = false;
  bool thematic_break = true;
};

struct ParseOptions {
  Constructs constructs;
  // "~a~" strikes as well as "~~a~~".
  bool gfm_strikethrough_single_tilde = false;
  // "$a$" is a formula as well as "$$a$$".
  bool math_text_single_dollar = false;
};

}  // namespace orv_markdown
