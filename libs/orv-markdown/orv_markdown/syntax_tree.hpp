// The syntax tree of a Markdown text: node kinds, fields and byte positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_markdown {

enum class NodeKind : uint8_t {
  Root,
  Blockquote,
  FootnoteDefinition,
  List,
  Yaml,
  Toml,
  Break,
  InlineCode,
  InlineMath,
  Delete,
  Emphasis,
  FootnoteReference,
  Html,
  Image,
  ImageReference,
  Link,
  LinkReference,
  Strong,
  Text,
  Code,
  Math,
  Heading,
  Table,
  ThematicBreak,
  TableRow,
  TableCell,
  ListItem,
  Definition,
  Paragraph,
};

// The kind's name as written in tree dumps and fixtures ("root", "listItem", "inlineMath" ...).
std::string_view kind_name(NodeKind kind);
std::optional<NodeKind> kind_from_name(std::string_view name);
// Whether nodes of the kind hold children.
bool kind_has_children(NodeKind kind);

// A place in the parsed text: line and column from 1 (the column counts bytes), offset from 0.
struct Point {
  uint32_t line = 1;
  uint32_t column = 1;
  size_t offset = 0;
};

// From start up to, not including, end.
struct Position {
  Point start;
  Point end;
};

enum class ReferenceKind : uint8_t { Shortcut, Collapsed, Full };
enum class Align : uint8_t { None, Left, Right, Center };

// The fields of links, images, references, definitions, code blocks and tables; most nodes have
// none, so they live apart from the node.
struct NodeFields {
  std::string url;
  std::optional<std::string> title;
  std::string alt;
  std::string identifier;  // the label normalised: white space collapsed, case folded
  std::string label;       // the label as written
  ReferenceKind reference_kind = ReferenceKind::Shortcut;
  std::optional<std::string> lang;
  std::optional<std::string> meta;
  std::vector<Align> align;
};

struct Node {
  NodeKind kind = NodeKind::Root;
  std::optional<Position> position;
  // Text, code, formulas, HTML and front matter: the content.
  std::string value;
  std::vector<Node> children;
  // Heading depth 1 to 6.
  uint8_t depth = 0;
  // Lists: ordered, the start number of an ordered list; lists and items: spread (loose).
  bool ordered = false;
  bool spread = false;
  std::optional<uint32_t> start;
  // List items: none for a plain item, false for "[ ]", true for "[x]".
  std::optional<bool> checked;
  std::unique_ptr<NodeFields> fields;

  Node() = default;
  explicit Node(NodeKind k) : kind(k) {}
  Node(Node&&) noexcept = default;
  Node& operator=(Node&&) noexcept = default;
  ~Node();

  // The fields, made on first use.
  NodeFields& edit_fields();
  // Read access; empty texts where the node has no fields.
  const std::string& url() const;
  const std::optional<std::string>& title() const;
  const std::string& alt() const;
  const std::string& identifier() const;
  const std::string& label() const;
  ReferenceKind reference_kind() const;
  const std::optional<std::string>& lang() const;
  const std::optional<std::string>& meta() const;
  const std::vector<Align>& align() const;
};

}  // namespace orv_markdown
