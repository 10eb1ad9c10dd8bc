/*
 * Turns markdown into plain text: the text is parsed, a display context is built from the tree,
 * and one writer visits the top-level nodes in order, appending finished strings to a shared list
 * of parts. Alerts and contents markers are recognised at the top level only; everything else goes
 * through block and nested_block, which call each other for nested content. Lists, footnotes and
 * tables gather their pieces in a local list and join it with their own separator, so the blank
 * line between parts is added once, at the end. A single depth counter tracks the open containers
 * and must be back at its old value after each one.
 */
#include <orv_zivu/output/plain.hpp>

#include <orv_zivu/output/html.hpp>
#include <orv_zivu/output_parse.hpp>

#include <orv_tavu_component/documents/tree/context.hpp>
#include <orv_tavu_component/documents/tree/display.hpp>

#include <orv/text.hpp>

#include <variant>
#include <vector>

namespace orv_zivu::output {
namespace {

namespace tree = orv_tavu_component::documents::tree;
using tree::Node;
using tree::NodeKind;
using Parts = std::vector<std::string>;

// The separator goes before each part but the first, so no parts give an empty string and an empty
// part still keeps its place: "a", "", "b" with a tab give two tabs in a row.
std::string joined(const Parts& parts, std::string_view between) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += between;
    out += parts[i];
  }
  return out;
}

std::vector<const Node*> child_list(const Node& node) {
  std::vector<const Node*> out;
  for (const Node& c : node.children) out.push_back(&c);
  return out;
}

class PlainWriter {
 public:
  explicit PlainWriter(const tree::DisplayContext& cx) : cx_(cx) {}

  void top(const Node& node, Parts& parts) {
    if (node.kind == NodeKind::Blockquote) {
      if (auto alert = tree::split_alert(node)) {
        parts.emplace_back(alert_title(static_cast<std::uint8_t>(alert->kind)));
        if (alert->has_lead) {
          std::vector<const Node*> lead;
          // The pointer reaches into `alert`, which lives until the return below, so it outlasts
          // its use in `lead`.
          if (alert->lead_text) lead.push_back(&*alert->lead_text);
          lead.insert(lead.end(), alert->lead_inlines.begin(), alert->lead_inlines.end());
          parts.push_back(tree::inline_rich_text(cx_, lead).text);
        }
        // The quote itself does not pass through block here, so its level is counted by hand;
        // otherwise its contents could nest one level deeper than those of an ordinary quote.
        ++depth_;
        for (const Node* c : alert->blocks) block(*c, parts);
        --depth_;
        return;
      }
    }
    if (tree::is_toc_marker(node, cx_.source)) {
      // A marker without entries adds no part, so it leaves no extra blank line behind.
      if (cx_.toc.empty()) return;
      Parts titles;
      for (const tree::TocEntry& e : cx_.toc) titles.push_back(e.title);
      parts.push_back(joined(titles, "\n"));
      return;
    }
    block(node, parts);
  }

 private:
  std::string run_text(const Node& node) { return tree::inline_rich_text(cx_, child_list(node)).text; }

  void block(const Node& node, Parts& parts) {
    const bool container = node.kind == NodeKind::Blockquote || node.kind == NodeKind::List ||
                           node.kind == NodeKind::FootnoteDefinition;
    // As the editor shows it: a container nested past the display's depth is its source text.
    if (container && depth_ >= tree::kDisplayDepth) {
      parts.emplace_back(tree::shown_source(cx_.source, node));
      return;
    }
    // The depth was compared before this count: with a limit of N, a container inside N others is
    // written as source, one inside N - 1 is still opened.
    if (container) ++depth_;
    nested_block(node, parts);
    if (container) --depth_;
  }

  void nested_block(const Node& node, Parts& parts) {
    switch (node.kind) {
      case NodeKind::Blockquote:
        // A quote has no separator of its own: its blocks join the caller's list, so two
        // paragraphs are parted by a blank line at the top level but by one line feed inside a
        // list item.
        for (const Node& c : node.children) block(c, parts);
        return;
      case NodeKind::FootnoteDefinition: {
        Parts inner;
        for (const Node& c : node.children) block(c, inner);
        std::string part = "[" + tree::footnote_label(cx_, node) + "] " + joined(inner, "\n\n");
        // The part begins with "[", so trimming both ends only trims its end.
        parts.emplace_back(orv::trim_white_space(part));
        return;
      }
      // Items and the blocks inside them are both joined by one line feed, without bullet or
      // number: an item "a" holding a list of "b" and "c" gives three lines.
      case NodeKind::List: {
        Parts items;
        for (const Node& item : node.children) {
          Parts inner;
          for (const Node& c : item.children) block(c, inner);
          items.push_back(joined(inner, "\n"));
        }
        parts.push_back(joined(items, "\n"));
        return;
      }
      case NodeKind::Html: {
        tree::Blocks blocks;
        tree::build_block_display(cx_, node, blocks);
        // One HTML node may add several parts or none, as display blocks other than paragraphs are
        // passed over.
        for (const tree::DisplayBlock& b : blocks)
          if (const auto* p = std::get_if<tree::display::Paragraph>(&b.value)) parts.push_back(p->text.text);
        return;
      }
      case NodeKind::Code:
      case NodeKind::Math: parts.push_back(node.value); return;
      case NodeKind::Heading: parts.push_back(run_text(node)); return;
      // One line for each row with tabs between cells, so a table of two by two becomes
      // "a\tb\nc\td".
      case NodeKind::Table: {
        Parts rows;
        for (const Node& row : node.children) {
          Parts cells;
          for (const Node& cell : row.children) cells.push_back(run_text(cell));
          rows.push_back(joined(cells, "\t"));
        }
        parts.push_back(joined(rows, "\n"));
        return;
      }
      case NodeKind::Paragraph: {
        tree::Blocks blocks;
        tree::build_block_display(cx_, node, blocks);
        // Only a paragraph displayed as exactly one formula block gives the formula's text; a
        // formula among words stays with run_text. The pointer is into `blocks`, so it must be
        // used before this case ends.
        const auto* math = blocks.size() == 1 ? std::get_if<tree::display::Math>(&blocks.front().value) : nullptr;
        parts.push_back(math ? math->text : run_text(node));
        return;
      }
      default: return;  // rules, link definitions and front matter leave no trace
    }
  }

  // Held by reference: the context must outlive the writer, which is why export_plain creates it
  // first.
  const tree::DisplayContext& cx_;
  size_t depth_ = 0;  // the containers around the block being written
};

}  // namespace

std::string export_plain(std::string_view text) {
  const tree::Node root = parse_markdown_for_output(text);
  const tree::DisplayContext cx = tree::build_display_context(text, root);
  PlainWriter writer(cx);
  Parts parts;
  for (const Node& node : root.children) writer.top(node, parts);
  std::string out = joined(parts, "\n\n");
  out += '\n';
  return out;
}

}  // namespace orv_zivu::output
