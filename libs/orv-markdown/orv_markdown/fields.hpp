// How a node's fields are kept: by kind, each kind with only the fields it has.
#pragma once

#include <orv_markdown/syntax_tree.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orv_markdown::detail {

// Everything the parser gathers for a node's fields, before they are stored for the node's kind.
struct FieldValues {
  std::string url;
  std::optional<std::string> title;
  std::string alt;
  std::string identifier;
  std::string label;
  ReferenceKind reference_kind = ReferenceKind::Shortcut;
  std::optional<std::string> lang;
  std::optional<std::string> meta;
  std::vector<Align> align;
};

enum class FieldsKind : uint8_t { Link, Image, Label, LabelPair, ImageLabel, Definition, Code, Table };

// An optional text that takes one pointer while it is absent, as titles and meta texts mostly are.
class RareText {
 public:
  RareText() = default;
  RareText(const RareText&) = delete;
  RareText& operator=(const RareText&) = delete;
  ~RareText();
  void set(std::optional<std::string>&& text);
  const std::optional<std::string>& get() const;

 private:
  std::optional<std::string>* box_ = nullptr;
};

// The tag says which of the structs below the fields are, whatever becomes of the node's kind.
struct Fields {
  FieldsKind kind;
};
struct LinkFields : Fields {
  std::string url;
  RareText title;
};
struct ImageFields : LinkFields {
  std::string alt;
};
// A label written as its identifier reads (most are) is kept once.
struct LabelFields : Fields {
  ReferenceKind reference_kind = ReferenceKind::Shortcut;
  std::string identifier;
};
struct LabelPairFields : LabelFields {
  std::string label;
};
struct ImageLabelFields : LabelPairFields {
  std::string alt;
};
struct DefinitionFields : Fields {
  std::string url;
  RareText title;
  std::string identifier;
  std::string label;
};
struct CodeFields : Fields {
  std::optional<std::string> lang;
  RareText meta;
};
struct TableFields : Fields {
  std::vector<Align> align;
};

struct NodeAccess {
  static Fields*& fields(Node& n) { return n.fields_; }
  static const Fields* fields(const Node& n) { return n.fields_; }
};

// Keeps of values what n's kind has as fields, replacing n's fields.
void set_fields(Node& n, FieldValues&& values);
void destroy_fields(Fields* f) noexcept;

}  // namespace orv_markdown::detail
