/*
 * Maps node kinds to and from their names, and keeps the fields that only certain kinds need in a
 * separate record behind one pointer in the node. set_fields picks the record type from the node's
 * kind and stamps a FieldsKind tag on it. From then on the accessors and destroy_fields go by that
 * tag, not by the node's kind. Records and boxed texts come from tree_allocate and go back through
 * tree_deallocate with the same size. Moving a node hands its record over, so one node owns it at
 * a time. Walks over whole subtrees use an explicit stack instead of recursion.
 */
#include <orv_markdown/syntax_tree.hpp>

#include <orv_markdown/fields.hpp>

#include <algorithm>
#include <array>
#include <new>

namespace orv_markdown {
namespace {

// Indexed by the numeric value of NodeKind, so the order must match the enum: "break" is entry 6,
// as Break is. A name left out would still compile, shifting the later ones and leaving an empty
// last entry.
constexpr std::array<std::string_view, 29> kNames = {
    "root",       "blockquote", "footnoteDefinition", "list",          "yaml",           "toml",
    "break",      "inlineCode", "inlineMath",         "delete",        "emphasis",       "footnoteReference",
    "html",       "image",      "imageReference",     "link",          "linkReference",  "strong",
    "text",       "code",       "math",               "heading",       "table",          "thematicBreak",
    "tableRow",   "tableCell",  "listItem",           "definition",    "paragraph",
};

}  // namespace

std::string_view kind_name(NodeKind kind) { return kNames[static_cast<size_t>(kind)]; }

// A linear, case-sensitive search whose index is the kind: "listItem" is found at 26, which is
// NodeKind::ListItem. An unknown name gives nullopt.
std::optional<NodeKind> kind_from_name(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<NodeKind>(i);
  return std::nullopt;
}

// A kind not listed here counts as a leaf, so a new container kind has to be added by hand. Image
// and ImageReference are leaves: their text is kept in alt.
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

namespace detail {
namespace {

// The tag must be the one destroy_fields maps back to F, as nothing else records the concrete
// type.
template <typename F>
F* make_fields(FieldsKind kind) {
  F* f = new (tree_allocate(sizeof(F))) F{};
  f->kind = kind;
  return f;
}

// F must be the type the record was made as: both the destructor run and the size given back
// depend on it.
template <typename F>
void drop(Fields* f) noexcept {
  F* concrete = static_cast<F*>(f);
  concrete->~F();
  tree_deallocate(concrete, sizeof(F));
}

}  // namespace

// Accepts null, for nodes without a record. The tag decides rather than Node::kind, which is
// public and may have changed since the record was made.
void destroy_fields(Fields* f) noexcept {
  if (!f) return;
  switch (f->kind) {
    case FieldsKind::Link: return drop<LinkFields>(f);
    case FieldsKind::Image: return drop<ImageFields>(f);
    case FieldsKind::Label: return drop<LabelFields>(f);
    case FieldsKind::LabelPair: return drop<LabelPairFields>(f);
    case FieldsKind::ImageLabel: return drop<ImageLabelFields>(f);
    case FieldsKind::Definition: return drop<DefinitionFields>(f);
    case FieldsKind::Code: return drop<CodeFields>(f);
    case FieldsKind::Table: return drop<TableFields>(f);
  }
}

// Builds the record for the node's current kind, so kind must be set before the call. Values that
// the kind has no place for are ignored.
void set_fields(Node& n, FieldValues&& v) {
  Fields* made = nullptr;
  switch (n.kind) {
    case NodeKind::Link: {
      auto* f = make_fields<LinkFields>(FieldsKind::Link);
      f->url = std::move(v.url);
      f->title.set(std::move(v.title));
      made = f;
      break;
    }
    case NodeKind::Image: {
      auto* f = make_fields<ImageFields>(FieldsKind::Image);
      f->url = std::move(v.url);
      f->title.set(std::move(v.title));
      f->alt = std::move(v.alt);
      made = f;
      break;
    }
    case NodeKind::LinkReference:
    case NodeKind::FootnoteReference:
    case NodeKind::FootnoteDefinition: {
      LabelFields* f;
      // A label equal to its identifier is stored once, and label() then returns the identifier.
      // "foo" needs only LabelFields, while "Foo" with identifier "foo" needs the pair. The
      // comparison has to come before either string is moved from.
      if (v.label == v.identifier) {
        f = make_fields<LabelFields>(FieldsKind::Label);
      } else {
        auto* pair = make_fields<LabelPairFields>(FieldsKind::LabelPair);
        pair->label = std::move(v.label);
        f = pair;
      }
      f->identifier = std::move(v.identifier);
      f->reference_kind = v.reference_kind;
      made = f;
      break;
    }
    case NodeKind::ImageReference: {
      auto* f = make_fields<ImageLabelFields>(FieldsKind::ImageLabel);
      f->identifier = std::move(v.identifier);
      f->label = std::move(v.label);
      f->reference_kind = v.reference_kind;
      f->alt = std::move(v.alt);
      made = f;
      break;
    }
    case NodeKind::Definition: {
      auto* f = make_fields<DefinitionFields>(FieldsKind::Definition);
      f->url = std::move(v.url);
      f->title.set(std::move(v.title));
      f->identifier = std::move(v.identifier);
      f->label = std::move(v.label);
      made = f;
      break;
    }
    case NodeKind::Code:
    case NodeKind::Math: {
      // Without a language or meta there is no record at all; lang() and meta() then report none.
      if (!v.lang && !v.meta) break;
      auto* f = make_fields<CodeFields>(FieldsKind::Code);
      f->lang = std::move(v.lang);
      f->meta.set(std::move(v.meta));
      made = f;
      break;
    }
    case NodeKind::Table: {
      auto* f = make_fields<TableFields>(FieldsKind::Table);
      f->align = std::move(v.align);
      made = f;
      break;
    }
    default:
      break;
  }
  // The old record is freed only once the new one is complete. Kinds without fields arrive here
  // with null, which clears whatever record the node had.
  Fields*& slot = NodeAccess::fields(n);
  destroy_fields(slot);
  slot = made;
}

RareText::~RareText() {
  if (!box_) return;
  box_->~optional();
  tree_deallocate(box_, sizeof(*box_));
}

// A box is made only for a text that is present, so an absent one costs just the pointer. Once
// made, the box is reused, and setting none empties it without freeing it.
void RareText::set(std::optional<std::string>&& text) {
  if (box_) {
    *box_ = std::move(text);
  } else if (text) {
    box_ = new (tree_allocate(sizeof(*box_))) std::optional<std::string>(std::move(text));
  }
}

const std::optional<std::string>& RareText::get() const {
  static const std::optional<std::string> none;
  return box_ ? *box_ : none;
}

}  // namespace detail

namespace {

// The accessors return references, so the "nothing there" result needs an object that outlives the
// call.
const std::string& empty_text() {
  static const std::string empty;
  return empty;
}
const std::optional<std::string>& no_text() {
  static const std::optional<std::string> none;
  return none;
}

using detail::Fields;
using detail::FieldsKind;

}  // namespace

Node::Node(Node&& o) noexcept
    : value(std::move(o.value)),
      children(std::move(o.children)),
      position(o.position),
      start(o.start),
      kind(o.kind),
      depth(o.depth),
      ordered(o.ordered),
      spread(o.spread),
      checked(o.checked),
      fields_(o.fields_) {
  // Without this both nodes would destroy the same record.
  o.fields_ = nullptr;
}

// Self-assignment must return early: the steps below would free the node's own record and then
// lose it.
Node& Node::operator=(Node&& o) noexcept {
  if (this == &o) return *this;
  value = std::move(o.value);
  children = std::move(o.children);
  position = o.position;
  start = o.start;
  kind = o.kind;
  depth = o.depth;
  ordered = o.ordered;
  spread = o.spread;
  checked = o.checked;
  detail::destroy_fields(fields_);
  fields_ = o.fields_;
  o.fields_ = nullptr;
  return *this;
}

Node::~Node() {
  detail::destroy_fields(fields_);
  // Deep trees (thousands of nested quotes) are taken apart without deep recursion: the children
  // lists of the subtree are moved out onto a stack, so every node dies childless.
  bool deep = false;
  // If no child has children of its own, the ordinary vector destructor goes just one level down
  // and no stack is needed.
  for (const Node& c : children)
    if (!c.children.empty()) {
      deep = true;
      break;
    }
  if (!deep) return;
  std::vector<Children> pending;
  pending.push_back(std::move(children));
  // Each list is moved out of pending before the loop pushes more, since a push may reallocate the
  // stack. When level goes out of scope its nodes have already given up their children, so their
  // destructors stop at the check above.
  while (!pending.empty()) {
    Children level = std::move(pending.back());
    pending.pop_back();
    for (Node& c : level)
      if (!c.children.empty()) pending.push_back(std::move(c.children));
  }
}

// Each stack entry carries its node's depth; leaves are counted at once without being pushed. For
// root, list, item, paragraph, text, the paragraph is popped at 3 and its leaf makes the result 4.
size_t tree_depth(const Node& root) {
  size_t deepest = 0;
  std::vector<std::pair<const Node*, size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    for (const Node& c : n->children)
      if (!c.children.empty()) stack.push_back({&c, depth + 1});
      else deepest = std::max(deepest, depth + 1);
  }
  return deepest;
}

// The checked access: operator* returns the stored position even when its start line is 0, which
// means none.
Position& NodePosition::value() {
  if (!has_value()) throw std::bad_optional_access();
  return pos_;
}
const Position& NodePosition::value() const {
  if (!has_value()) throw std::bad_optional_access();
  return pos_;
}

// A list may start at 0, so 0 passes here; only the reserved 0xFFFFFFFF throws.
uint32_t ListStart::value() const {
  if (!has_value()) throw std::bad_optional_access();
  return v_;
}

// An image record extends the link record, so one cast serves both. Definitions keep a url of
// their own in an unrelated type and need a separate cast.
const std::string& Node::url() const {
  if (!fields_) return empty_text();
  switch (fields_->kind) {
    case FieldsKind::Link:
    case FieldsKind::Image: return static_cast<const detail::LinkFields*>(fields_)->url;
    case FieldsKind::Definition: return static_cast<const detail::DefinitionFields*>(fields_)->url;
    default: return empty_text();
  }
}

const std::optional<std::string>& Node::title() const {
  if (!fields_) return no_text();
  switch (fields_->kind) {
    case FieldsKind::Link:
    case FieldsKind::Image: return static_cast<const detail::LinkFields*>(fields_)->title.get();
    case FieldsKind::Definition: return static_cast<const detail::DefinitionFields*>(fields_)->title.get();
    default: return no_text();
  }
}

const std::string& Node::alt() const {
  if (!fields_) return empty_text();
  switch (fields_->kind) {
    case FieldsKind::Image: return static_cast<const detail::ImageFields*>(fields_)->alt;
    case FieldsKind::ImageLabel: return static_cast<const detail::ImageLabelFields*>(fields_)->alt;
    default: return empty_text();
  }
}

// The three label records share the LabelFields base, which holds the identifier.
const std::string& Node::identifier() const {
  if (!fields_) return empty_text();
  switch (fields_->kind) {
    case FieldsKind::Label:
    case FieldsKind::LabelPair:
    case FieldsKind::ImageLabel: return static_cast<const detail::LabelFields*>(fields_)->identifier;
    case FieldsKind::Definition: return static_cast<const detail::DefinitionFields*>(fields_)->identifier;
    default: return empty_text();
  }
}

// The plain Label tag means that label and identifier were equal when set, so the identifier
// stands for both.
const std::string& Node::label() const {
  if (!fields_) return empty_text();
  switch (fields_->kind) {
    case FieldsKind::Label: return static_cast<const detail::LabelFields*>(fields_)->identifier;
    case FieldsKind::LabelPair:
    case FieldsKind::ImageLabel: return static_cast<const detail::LabelPairFields*>(fields_)->label;
    case FieldsKind::Definition: return static_cast<const detail::DefinitionFields*>(fields_)->label;
    default: return empty_text();
  }
}

// Nodes without a label record also answer Shortcut, so this value alone doesn't show that a node
// is a reference.
ReferenceKind Node::reference_kind() const {
  if (fields_ && (fields_->kind == FieldsKind::Label || fields_->kind == FieldsKind::LabelPair ||
                  fields_->kind == FieldsKind::ImageLabel))
    return static_cast<const detail::LabelFields*>(fields_)->reference_kind;
  return ReferenceKind::Shortcut;
}

// Math nodes answer here too, as set_fields gives them the same record as code.
const std::optional<std::string>& Node::lang() const {
  if (fields_ && fields_->kind == FieldsKind::Code) return static_cast<const detail::CodeFields*>(fields_)->lang;
  return no_text();
}

const std::optional<std::string>& Node::meta() const {
  if (fields_ && fields_->kind == FieldsKind::Code) return static_cast<const detail::CodeFields*>(fields_)->meta.get();
  return no_text();
}

const std::vector<Align>& Node::align() const {
  static const std::vector<Align> none;
  if (fields_ && fields_->kind == FieldsKind::Table) return static_cast<const detail::TableFields*>(fields_)->align;
  return none;
}

}  // namespace orv_markdown

// A new member that pushes Node past this size stops the build; data for a few kinds fits in a
// fields record instead.
static_assert(sizeof(orv_markdown::Node) <= 96, "a node stays within 96 bytes: trees hold millions");
