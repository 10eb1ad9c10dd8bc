// What every block command stands on: the nodes under the caret, source lines, the prefixes that
// quotes, list items and footnote definitions put before their lines, the document's line break,
// and the two checks that keep a command from changing what the text says.
#pragma once

#include <orv_tavu_component/documents/document/commands.hpp>
#include <orv_tavu_component/documents/tree/display.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace orv_tavu_component::documents::document {

using tree::Node;
using tree::NodeKind;

struct BlockContext {
  std::vector<const Node*> chain;
  std::vector<const Node*> nodes;  // pre-order
  std::string_view text;
  const Node* root = nullptr;
  size_t caret_start = 0;
  size_t caret_end = 0;
  std::unordered_map<const Node*, const Node*> parents;

  const Node* parent_of(const Node* n) const;
};

// Parses nothing: the tree must outlive the context.
BlockContext make_block_context(std::string_view text, const Node& root, size_t caret_start, size_t caret_end);

size_t node_start(const Node& n);
size_t node_end(const Node& n);
// Root, block quote, footnote definition, list, list item.
bool is_container(NodeKind k);
// Block quote, footnote definition, list item: the containers that put a prefix before a line.
bool is_prefix_container(NodeKind k);

std::vector<const Node*> node_chain(std::string_view text, const Node& root, size_t p);
// The prefix containers of a chain, outermost first; with skip_last the chain's last node is left out.
std::vector<const Node*> chain_containers(const std::vector<const Node*>& chain, bool skip_last);
// The prefix containers among the ancestors of a node, outermost first.
std::vector<const Node*> containers_of(const BlockContext& cx, const Node* node);

size_t line_start(std::string_view text, size_t p);
size_t line_end(std::string_view text, size_t p);
std::optional<size_t> next_line_start(std::string_view text, size_t p);
std::optional<size_t> previous_line_start(std::string_view text, size_t line_start);
size_t column_of(std::string_view text, size_t p);
bool is_blank(char c);

// Marker length and the blank run after it, both in bytes.
std::pair<size_t, size_t> item_marker(std::string_view text, const Node& item);
size_t item_content_start(std::string_view text, const Node& item);
size_t item_content_column(std::string_view text, const Node& item);
std::optional<size_t> strip_container_prefixes(std::string_view text, size_t line_start,
                                               const std::vector<const Node*>& containers);
size_t content_start_of_line(std::string_view text, size_t line_start, const std::vector<const Node*>& containers);
std::optional<std::pair<size_t, size_t>> quote_marker_span(std::string_view text, size_t line_start,
                                                           const std::vector<const Node*>& outer);
std::string continuation_prefix(std::string_view text, const std::vector<const Node*>& containers);
// The prefix with its trailing white space removed: ">" for "> ".
std::string trim_prefix(std::string_view prefix);

bool blank_caret_line(const BlockContext& cx);
// Starts the blank caret line with what: the line's blanks give way to the containers' continuation
// prefix, which an empty line inside a list item lacks; the caret goes after what.
EditPlan start_blank_line(const BlockContext& cx, std::string_view what);

struct SelectionBlocks {
  size_t index = 0;  // of the common node in the chain
  const Node* parent = nullptr;
  std::vector<const Node*> blocks;
};
std::optional<SelectionBlocks> selection_blocks(const BlockContext& cx);

bool interrupter_starts(const BlockContext& cx, size_t line_start, const std::vector<const Node*>& excluded);
bool follows_paragraph(const BlockContext& cx, size_t line_start, const std::vector<const Node*>& excluded);
bool next_line_joins(const BlockContext& cx, size_t start, size_t end);

std::string document_line_break(std::string_view text);

struct KeepAsIs {};
struct KeepWithBackslash {
  size_t offset = 0;
};
using KeepParagraph = std::variant<KeepAsIs, KeepWithBackslash, Refusal>;
KeepParagraph keep_paragraph(std::string_view line);

// One character of a signature and the bit mask of the inline styles over it.
struct SignatureItem {
  char32_t ch = 0;
  uint32_t mask = 0;
  bool operator==(const SignatureItem&) const = default;
};
using Signature = std::vector<SignatureItem>;
Signature text_signature(const tree::DisplayContext& cx, const Node& block);
Signature document_signature(const tree::DisplayContext& cx, const Node& root);

// Whether the edited text keeps what the text says and puts a block of the expected level (0 for a
// paragraph) under the plan's caret; old_block is the command's target.
bool reread_check(const BlockContext& cx, const EditPlan& plan, uint8_t expected_level, const Node* old_block);

// The refusal of a command that does not work in a block of this kind.
Refusal refusal_for_kind(NodeKind k);

// The warning every refused block command writes, and its answer.
Refusal refuse_misread(std::string_view reason);

Planned run_block_command(std::string_view text, size_t caret_start, size_t caret_end, uint8_t command,
                          uint8_t level);

}  // namespace orv_tavu_component::documents::document
