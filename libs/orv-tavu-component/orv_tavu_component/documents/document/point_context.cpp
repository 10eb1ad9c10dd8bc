/*
 * Tells what lies at one byte by reading the text two ways: as syntax nodes whose spans hold the
 * byte, and as display blocks built for the one top-level block around it. Pictures and links are
 * sought in the display blocks first, with the syntax nodes as the fallback. The flag link_found
 * carries the outcome from step to step: once a display block has settled the question, the later
 * lookups are skipped, even if it settled on no link.
 */
#include <orv_tavu_component/documents/document/point_context.hpp>

#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/tree/context.hpp>

namespace orv_tavu_component::documents::document {

namespace {

using tree::DisplayBlock;
using tree::Node;
using tree::NodeKind;
namespace d = tree::display;

// Lists each block ahead of the blocks it holds. The pointers reach into blocks, so that tree must
// stay alive and unchanged while out is in use.
void flatten(const tree::Blocks& blocks, std::vector<const DisplayBlock*>& out) {
  for (const DisplayBlock& b : blocks) {
    out.push_back(&b);
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, d::Quote> || std::is_same_v<T, d::Alert> || std::is_same_v<T, d::Footnote>) {
            flatten(v.blocks, out);
          } else if constexpr (std::is_same_v<T, d::List>) {
            for (const tree::ListItem& item : v.items) flatten(item.blocks, out);
          } else if constexpr (std::is_same_v<T, d::Table>) {
            for (const tree::Blocks& cell : v.head) flatten(cell, out);
            for (const auto& row : v.rows)
              for (const tree::Blocks& cell : row) flatten(cell, out);
          }
        },
        b.value);
  }
}

// Where two definitions share an identifier, the first in the order of nodes wins.
std::optional<std::string> definition_url(const std::vector<const Node*>& nodes, const std::string& identifier) {
  for (const Node* n : nodes) {
    if (n->kind == NodeKind::Definition && n->identifier() == identifier) return n->url();
  }
  return std::nullopt;
}

const tree::RichText* rich_of(const DisplayBlock& b) {
  if (const auto* p = std::get_if<d::Paragraph>(&b.value)) return &p->text;
  if (const auto* h = std::get_if<d::Heading>(&b.value)) return &h->text;
  return nullptr;
}

}  // namespace

PointContext read_point_context(std::string_view text, size_t offset) {
  PointContext out;
  out.offset = offset;
  Node root = markdown::parse_markdown(text, markdown::markdown_parse_options());
  std::vector<const Node*> nodes;
  markdown::walk_syntax_tree(root, nodes);
  tree::Blocks display;
  for (const Node& child : root.children) {
    auto [s, e] = markdown::node_span(child);
    // Both ends count here, so offset 5 still belongs to a block spanning 0 to 5, and the first
    // block that fits is taken.
    if (s > offset || offset > e) continue;
    auto [kind, level] = block_kind(child, text);
    out.block_kind = static_cast<uint8_t>(kind);
    out.level = level;
    // A definition still reports its kind but leaves display empty, so the lookups below fall to
    // the syntax nodes.
    if (child.kind != NodeKind::Definition) {
      tree::DisplayContext cx = tree::build_display_context(text, root, true);
      tree::build_top_block(cx, child, display);
    }
    break;
  }
  std::vector<const DisplayBlock*> flat;
  flatten(display, flat);
  std::vector<const Node*> listed;
  for (const Node* n : nodes) {
    auto [s, e] = markdown::node_span(*n);
    // Here the end is left out, unlike above: offset 5 is not in a node spanning 0 to 5.
    if (s <= offset && offset < e) listed.push_back(n);
  }
  bool link_found = false;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    const Node* n = *it;
    if (n->kind != NodeKind::Image && n->kind != NodeKind::ImageReference) continue;
    size_t start = markdown::node_span(*n).first;
    for (const DisplayBlock* b : flat) {
      const auto* image = std::get_if<d::Image>(&b->value);
      // The start byte is what ties a syntax node to its display picture, as the two trees share
      // no pointers.
      if (image && image->offset == start) {
        out.image = image->url;
        out.link = image->link;
        // Set even if the picture carries no link, which keeps the later steps from finding one
        // elsewhere.
        link_found = true;
        break;
      }
    }
    if (!link_found) {
      // A reference without a matching definition leaves the image empty.
      out.image = n->kind == NodeKind::Image ? std::optional<std::string>(n->url()) : definition_url(nodes, n->identifier());
    }
    break;
  }
  if (!link_found) {
    for (const DisplayBlock* b : flat) {
      const tree::RichText* rich = rich_of(*b);
      if (!rich) continue;
      const tree::SourcePiece* piece = nullptr;
      for (const tree::SourcePiece& p : rich->pieces) {
        if (p.source_start <= offset && offset < p.source_end) {
          piece = &p;
          break;
        }
      }
      if (!piece) continue;
      // Verbatim text maps byte for byte; other pieces map to where they start in the text.
      size_t position = piece->text_position;
      // With a piece that starts at source byte 10 and text position 4, offset 12 gives position
      // 6.
      if (piece->kind == tree::PieceKind::Verbatim) position += offset - piece->source_start;
      if (position > rich->text.size()) break;
      for (const tree::LinkSpan& l : rich->links) {
        if (l.start <= position && position < l.end) {
          out.link = l.url;
          break;
        }
      }
      // A piece that holds the byte is the final word: no link span there means no link, and the
      // syntax nodes are not asked.
      link_found = true;
      break;
    }
  }
  if (!link_found) {
    // Goes on past a reference whose definition is missing and stops at the first node that yields
    // a url.
    for (auto it = listed.rbegin(); it != listed.rend() && !out.link; ++it) {
      if ((*it)->kind == NodeKind::Link) out.link = (*it)->url();
      else if ((*it)->kind == NodeKind::LinkReference) out.link = definition_url(nodes, (*it)->identifier());
    }
  }
  for (const Node* n : listed) {
    if (n->kind == NodeKind::Code && !out.code) out.code = n->value;
    if (n->kind == NodeKind::Table) out.in_table = true;
  }
  return out;
}

}  // namespace orv_tavu_component::documents::document
