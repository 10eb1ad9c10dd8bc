#include <orv_markdown/syntax_tree.hpp>

#include <array>

namespace orv_markdown {
namespace {

constexpr std::array<std::string_view, 29> kNames = {
    "root",       "blockquote", "footnoteDefinition", "list",          "yaml",           "toml",
    "break",      "inlineCode", "inlineMath",         "delete",        "emphasis",       "footnoteReference",
    "html",       "image",      "imageReference",     "link",          "linkReference",  "strong",
    "text",       "code",       "math",               "heading",       "table",          "thematicBreak",
    "tableRow",   "tableCell",  "listItem",           "definition",    "paragraph",
};

const NodeFields& no_fields() {
  static const NodeFields empty;
  return empty;
}

}  // namespace

std::string_view kind_name(NodeKind kind) { return kNames[static_cast<size_t>(kind)]; }

std::optional<NodeKind> kind_from_name(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<NodeKind>(i);
  return std::nullopt;
}

bool kind_has_children(NodeKind kind) {
  switch (kind) {
    case NodeKind::Root:
    case NodeKind::Blockquote:
    case NodeKind::FootnoteDefinition:
    case NodeKind::List:
    case NodeKind::Delete:
    case NodeKind::Emphasis:
    case NodeKind::Link:
    case NodeKind::LinkReference:
    case NodeKind::Strong:
    case NodeKind::Heading:
    case NodeKind::Table:
    case NodeKind::TableRow:
    case NodeKind::TableCell:
    case NodeKind::ListItem:
    case NodeKind::Paragraph:
      return true;
    default:
      return false;
  }
}

Node::~Node() {
  // Deep trees (thousands of nested quotes) are taken apart without deep recursion: the children
  // lists of the subtree are moved out onto a stack, so every node dies childless.
  bool deep = false;
  for (const Node& c : children)
    if (!c.children.empty()) {
      deep = true;
      break;
    }
  if (!deep) return;
  std::vector<std::vector<Node>> pending;
  pending.push_back(std::move(children));
  while (!pending.empty()) {
    std::vector<Node> level = std::move(pending.back());
    pending.pop_back();
    for (Node& c : level)
      if (!c.children.empty()) pending.push_back(std::move(c.children));
  }
}

NodeFields& Node::edit_fields() {
  if (!fields) fields = std::make_unique<NodeFields>();
  return *fields;
}

const std::string& Node::url() const { return (fields ? *fields : no_fields()).url; }
const std::optional<std::string>& Node::title() const { return (fields ? *fields : no_fields()).title; }
const std::string& Node::alt() const { return (fields ? *fields : no_fields()).alt; }
const std::string& Node::identifier() const { return (fields ? *fields : no_fields()).identifier; }
const std::string& Node::label() const { return (fields ? *fields : no_fields()).label; }
ReferenceKind Node::reference_kind() const { return (fields ? *fields : no_fields()).reference_kind; }
const std::optional<std::string>& Node::lang() const { return (fields ? *fields : no_fields()).lang; }
const std::optional<std::string>& Node::meta() const { return (fields ? *fields : no_fields()).meta; }
const std::vector<Align>& Node::align() const { return (fields ? *fields : no_fields()).align; }

}  // namespace orv_markdown
