// Blocks made into nodes: closed blocks of the document at once, the rest at the end, and the
// inline content parsed at once or queued until every definition is known.
#include <orv_markdown/block_parser.hpp>
#include <orv_markdown/scan.hpp>

#include <orv/stop.hpp>

namespace orv_markdown::detail {

using namespace scan;

// Blocks of the document that are closed change no more: they are made into nodes at once and
// their slots freed, so that the blocks of a long document do not all live at the same time.
void BlockParser::convert_closed_top() {
  auto& top = block(0).children;
  size_t k = 0;
  while (k < top.size() && !block(top[k]).open) ++k;
  if (k == 0) return;
  for (size_t j = 0; j < k; ++j) convert_top(top[j]);
  top.erase(top.begin(), top.begin() + std::ptrdiff_t(k));
  // The tip may have been a closed block of those (a paragraph ended by a break): every block
  // above it was closed too, so the document stands in for it.
  if (tip_ != 0 && block(tip_).parent < 0) tip_ = 0;
}

void BlockParser::convert_top(int id) {
  if (block(id).dropped) {
    blocks_.free(id);
    return;
  }
  Children& top = root_->children;
  if (top.size() == top.capacity()) orv::stop("the document's blocks fit its lines");
  convert_subtree(id, top.emplace_back());
}

// Makes block id and its descendants into node n and frees their slots; inline content waits
// in the queue.
void BlockParser::convert_subtree(int id, Node& top) {
  struct Frame {
    int block;
    Node* node;
    size_t next_child;
  };
  fill(block(id), top);
  release(block(id));
  if (block(id).children.empty()) {
    finish_position(block(id), top);
    blocks_.free(id);
    return;
  }
  std::vector<Frame> stack;
  stack.push_back({id, &top, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    Block& b = block(f.block);
    if (f.next_child < b.children.size()) {
      int cid = b.children[f.next_child++];
      Block& c = block(cid);
      if (c.dropped) {
        blocks_.free(cid);
        continue;
      }
      Node& parent = *f.node;
      if (parent.children.empty()) parent.children.reserve(live_children(b));
      parent.children.emplace_back();
      Node& n = parent.children.back();
      fill(c, n);
      release(c);
      if (!c.children.empty()) {
        stack.push_back({cid, &n, 0});
      } else {
        finish_position(c, n);
        blocks_.free(cid);
      }
      continue;
    }
    finish_position(b, *f.node);
    int done = f.block;
    stack.pop_back();
    blocks_.free(done);
  }
}

size_t BlockParser::live_children(const Block& b) {
  size_t n = 0;
  for (int c : b.children) n += block(c).dropped ? 0 : 1;
  return n;
}

void BlockParser::finish(Node& root) {
  InlineContext ctx{opt_, facts_, positions_};
  inlines_.drain([&](Node& n, const ContentView& c) { parse_inlines(ctx, c, n); });
  root.kind = NodeKind::Root;

  root.position = positions_.span(0, text_.size());
}

// A converted block's texts are not needed again: the tree grows while the blocks shrink.
void BlockParser::release(Block& b) { b.text.reset(); }

void BlockParser::finish_position(const Block& b, Node& n) {
  size_t start = b.start, end = std::max(b.end, b.start);
  if (!n.children.empty() && n.children.back().position)
    end = std::max(end, size_t(n.children.back().position->end.offset));
  if (b.kind == BlockKind::List && !n.children.empty() && n.children.front().position)
    start = size_t(n.children.front().position->start.offset);
  n.position = positions_.span(start, end);
}

void BlockParser::fill(Block& b, Node& n) {
  switch (b.kind) {
    case BlockKind::Quote:
      n.kind = NodeKind::Blockquote;
      break;
    case BlockKind::List:
      n.kind = NodeKind::List;
      n.ordered = b.ordered;
      if (b.ordered) n.start = b.number;
      n.spread = b.spread;
      break;
    case BlockKind::Item:
      n.kind = NodeKind::ListItem;
      n.spread = b.spread;
      n.checked = b.checked;
      break;
    case BlockKind::Footnote:
      n.kind = NodeKind::FootnoteDefinition;
      break;
    case BlockKind::Paragraph:
      n.kind = NodeKind::Paragraph;
      queue_inlines(b.content(), n);
      break;
    case BlockKind::Heading:
      n.kind = NodeKind::Heading;
      n.depth = uint8_t(b.depth);
      queue_inlines(b.content(), n);
      break;
    case BlockKind::Thematic:
      n.kind = NodeKind::ThematicBreak;
      break;
    case BlockKind::CodeFenced:
    case BlockKind::Math: {
      n.kind = b.kind == BlockKind::Math ? NodeKind::Math : NodeKind::Code;
      n.value = take_without_last_eol(b.content().text);
      std::string_view info = b.info();
      if (b.kind == BlockKind::CodeFenced && !info.empty()) {
        size_t sp = 0;
        while (sp < info.size() && !is_space_or_tab(info[sp])) ++sp;
        b.edit_fields().lang = unescape(info.substr(0, sp));
        size_t m = sp;
        while (m < info.size() && is_space_or_tab(info[m])) ++m;
        if (m < info.size()) b.edit_fields().meta = unescape(info.substr(m));
      } else if (b.kind == BlockKind::Math && !info.empty()) {
        b.edit_fields().meta = unescape(info);
      }
      break;
    }
    case BlockKind::CodeIndented:
      n.kind = NodeKind::Code;
      n.value = take_without_last_eol(b.content().text);
      break;
    case BlockKind::Html:
      n.kind = NodeKind::Html;
      n.value = take_without_last_eol(b.content().text);
      break;
    case BlockKind::Table:
      n.kind = NodeKind::Table;
      n.children = std::move(b.rows());
      break;
    case BlockKind::Row:
    case BlockKind::Cell:
      break;
    case BlockKind::Definition: {
      n.kind = NodeKind::Definition;
      break;
    }
    case BlockKind::FrontMatter:
      n.kind = b.node_kind;
      n.value = std::move(b.info());
      break;
    case BlockKind::Document:
      break;
  }
  replace_nul(n.value);
  if (b.fields) {
    replace_nul(*b.fields);
    set_fields(n, std::move(*b.fields));
    b.fields.reset();
  }
}

// Inline content that holds no "]" closes no link, reference or footnote call, so it needs no
// definitions: it is parsed at once rather than kept until the end.
void BlockParser::queue_inlines(const Content& c, Node& n) {
  if (c.text.empty()) return;
  if (c.text.find(']') == std::string::npos) {
    InlineContext ctx{opt_, facts_, positions_};
    parse_inlines(ctx, ContentView{c.text, c.map.view()}, n);
    return;
  }
  inlines_.push(&n, c);
}

std::string BlockParser::take_without_last_eol(std::string& t) {
  size_t n = t.size();
  if (n > 0 && t[n - 1] == '\n') --n;
  if (n > 0 && t[n - 1] == '\r') --n;
  t.resize(n);
  return std::move(t);
}

}  // namespace orv_markdown::detail
