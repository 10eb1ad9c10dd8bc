/*
 * Walks the whole tree once to number footnotes by first reference and to gather link definitions
 * and headings. Heading titles are built in a second pass, because a title may itself hold a
 * footnote or a reference to a definition that stands further down.
 */
#include <orv_tavu_component/documents/tree/context.hpp>

namespace orv_tavu_component::documents::tree {

DisplayContext build_display_context(std::string_view source, const Node& node, bool keep_line_breaks) {
  std::vector<const Node*> all;
  markdown::walk_syntax_tree(node, all);
  DisplayContext cx;
  cx.source = std::string(source);
  std::vector<const Node*> headings;
  uint64_t numbered = 0;
  for (const Node* n : all) {
    if (n->kind == NodeKind::FootnoteReference) {
      // A repeated reference fails to insert and keeps its first number, so numbers run from 1
      // without gaps.
      if (cx.note_numbers.emplace(n->identifier(), numbered + 1).second) ++numbered;
    } else if (n->kind == NodeKind::Definition) {
      cx.definitions.emplace(n->identifier(), n->url());
    } else if (n->kind == NodeKind::Heading) {
      headings.push_back(n);
    }
  }
  // Titles are made once the maps are complete, with line breaks read as spaces.
  cx.keep_line_breaks = false;
  std::vector<TocEntry> toc;
  for (const Node* h : headings) {
    std::vector<const Node*> children;
    for (const Node& c : h->children) children.push_back(&c);
    toc.push_back(TocEntry{inline_rich_text(cx, children).text, markdown::node_span(*h).first,
                           static_cast<uint8_t>(h->depth)});
  }
  cx.toc = std::move(toc);
  // The caller's choice is set only now, after the titles were built with spaces.
  cx.keep_line_breaks = keep_line_breaks;
  return cx;
}

DisplayContext build_display_context(std::string_view source, const Node& node) {
  return build_display_context(source, node, false);
}

}  // namespace orv_tavu_component::documents::tree
