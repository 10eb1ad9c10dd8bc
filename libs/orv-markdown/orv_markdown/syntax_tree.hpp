// The syntax tree of a Markdown text: node kinds, fields and byte positions.
#pragma once

#include <orv_markdown/tree_memory.hpp>

#include <cstddef>
#include <cstdint>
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

struct Node;
// How many levels lie below root: 0 for a node without children, else one more than its deepest
// child has. The parser nests without bound (100,000 quotes parse), so a reader that must bound
// its own nesting asks this first and names the figure. Walks without recursion.
size_t tree_depth(const Node& root);

// A place in the parsed text: line and column from 1 (the column counts bytes), offset from 0.
// Texts are shorter than 4 GiB, so each fits 32 bits.
struct Point {
  uint32_t line = 1;
  uint32_t column = 1;
  uint32_t offset = 0;
};

// From start up to, not including, end.
struct Position {
  Point start;
  Point end;
};

// A node's position, or none: an optional that keeps "none" in the start line (lines count from
// 1), so that it costs no more than the position itself.
class NodePosition {
 public:
  NodePosition() { reset(); }
  NodePosition(std::nullopt_t) { reset(); }
  NodePosition(const Position& p) : pos_(p) {}
  NodePosition(const std::optional<Position>& p) {
    if (p) pos_ = *p;
    else reset();
  }
  NodePosition& operator=(const Position& p) {
    pos_ = p;
    return *this;
  }
  NodePosition& operator=(std::nullopt_t) {
    reset();
    return *this;
  }

  bool has_value() const { return pos_.start.line != 0; }
  explicit operator bool() const { return has_value(); }
  Position& operator*() { return pos_; }
  const Position& operator*() const { return pos_; }
  Position* operator->() { return &pos_; }
  const Position* operator->() const { return &pos_; }
  Position& value();
  const Position& value() const;
  void reset() {
    pos_ = Position{};
    pos_.start.line = 0;
  }
  operator std::optional<Position>() const {
    return has_value() ? std::optional<Position>(pos_) : std::nullopt;
  }
  bool operator==(std::nullopt_t) const { return !has_value(); }

 private:
  Position pos_;
};

// The start number of an ordered list, or none: an optional in 32 bits (start numbers have at
// most nine digits).
class ListStart {
 public:
  ListStart() = default;
  ListStart(std::nullopt_t) {}
  ListStart(uint32_t v) : v_(v) {}
  ListStart(const std::optional<uint32_t>& v) : v_(v ? *v : kNone) {}
  ListStart& operator=(uint32_t v) {
    v_ = v;
    return *this;
  }
  ListStart& operator=(std::nullopt_t) {
    v_ = kNone;
    return *this;
  }

  bool has_value() const { return v_ != kNone; }
  explicit operator bool() const { return has_value(); }
  uint32_t operator*() const { return v_; }
  uint32_t value() const;
  uint32_t value_or(uint32_t fallback) const { return has_value() ? v_ : fallback; }
  void reset() { v_ = kNone; }
  operator std::optional<uint32_t>() const { return has_value() ? std::optional<uint32_t>(v_) : std::nullopt; }
  bool operator==(const ListStart& o) const { return v_ == o.v_; }
  bool operator==(std::nullopt_t) const { return !has_value(); }
  bool operator==(uint32_t v) const { return has_value() && v_ == v; }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  uint32_t v_ = kNone;
};

enum class ReferenceKind : uint8_t { Shortcut, Collapsed, Full };
enum class Align : uint8_t { None, Left, Right, Center };

namespace detail {
struct Fields;
struct NodeAccess;
}  // namespace detail

struct Node;
// A node's children, in one array: in a parsed tree the arrays and fields of all nodes come
// from the parse's own blocks of memory (see tree_memory.hpp).
using Children = std::vector<Node, TreeAllocator<Node>>;

// One node of the tree, in 96 bytes: documents of megabytes hold millions. A node owns its
// children and fields wherever it is moved (a subtree taken from its tree outlives the tree).
struct Node {
  // Text, code, formulas, HTML and front matter: the content.
  std::string value;
  Children children;
  NodePosition position;
  // Lists: the start number of an ordered list.
  ListStart start;
  NodeKind kind = NodeKind::Root;
  // Heading depth 1 to 6.
  uint8_t depth : 4 = 0;
  // Lists: ordered; lists and items: spread (loose).
  bool ordered : 1 = false;
  bool spread : 1 = false;
  // List items: none for a plain item, false for "[ ]", true for "[x]".
  std::optional<bool> checked;

  Node() = default;
  explicit Node(NodeKind k) : kind(k) {}
  Node(Node&& o) noexcept;
  Node& operator=(Node&& o) noexcept;
  ~Node();

  // The fields of links, images, references, definitions, footnotes, code blocks and tables;
  // empty where the node has none.
  const std::string& url() const;
  const std::optional<std::string>& title() const;
  const std::string& alt() const;
  const std::string& identifier() const;  // the label normalised: white space collapsed, case folded
  const std::string& label() const;       // the label as written
  ReferenceKind reference_kind() const;
  const std::optional<std::string>& lang() const;
  const std::optional<std::string>& meta() const;
  const std::vector<Align>& align() const;

 private:
  friend struct detail::NodeAccess;
  // Most nodes have no fields: those that do keep them apart, made for their kind.
  detail::Fields* fields_ = nullptr;
};

}  // namespace orv_markdown
