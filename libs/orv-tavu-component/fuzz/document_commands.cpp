// Runs one document command over any text at any caret or selection. The first four bytes choose
// the command and the two selection ends; the rest, made valid UTF-8, is the text. A command must
// refuse or return a plan that lies in order inside the text, whose inverse gives the text back,
// and headings and tidy tables must keep what the text says. The same input also presses Enter
// in a list at the caret, shifts the selected lines in and out again, and finds a piece of the
// text in it, whose matches must lie in order on character boundaries.
#include <orv_tavu_component/documents/document/find.hpp>
#include <orv_tavu_component/documents/document/jobs.hpp>
#include <orv_tavu_component/documents/document/lists.hpp>
#include <orv_tavu_component/documents/document/toolkit.hpp>
#include <orv_tavu_component/documents/tree/context.hpp>

#include <orv/utf8.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace orv_tavu_component::documents;
using namespace orv_tavu_component::documents::document;

size_t boundary(std::string_view text, size_t at) {
  at = std::min(at, text.size());
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

DocumentCommand pick(uint8_t b) {
  uint8_t n = b % (kBlockCommandCount + kTableCommandCount + kInlineFormatCount);
  if (n < kBlockCommandCount) {
    auto kind = static_cast<BlockCommandKind>(n);
    return DocumentCommand::block(BlockCommand{kind, static_cast<uint8_t>(kind == BlockCommandKind::Heading ? 1 + b % 6 : 0)});
  }
  n -= kBlockCommandCount;
  if (n < kTableCommandCount) return DocumentCommand::table(static_cast<TableCommand>(n));
  return DocumentCommand::format(static_cast<InlineFormat>(n - kTableCommandCount));
}

bool on_boundary(std::string_view text, size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

void check_lists(const std::string& text, size_t s, size_t e) {
  if (auto edit = continue_list(text, s, document_line_break(text))) {
    if (edit->start > edit->end || edit->end > text.size() || !on_boundary(text, edit->start) || !on_boundary(text, edit->end)) {
      std::abort();
    }
  }
  // Four spaces in and the same four out again give the text and the selection back.
  ShiftedLines in = shift_lines(text, s, e, Shift::Indent);
  if (in.start > in.end || in.end > in.text.size()) std::abort();
  ShiftedLines out = shift_lines(in.text, in.start, in.end, Shift::Outdent);
  if (out.text != text || out.start != s || out.end != e) std::abort();
}

void check_find(const std::string& text, size_t s, size_t e, uint8_t choice) {
  std::string query = text.substr(s, std::min<size_t>(e - s, 16));
  while (!query.empty() && !on_boundary(text, s + query.size())) query.pop_back();
  FindChoice options{(choice & 1) != 0, (choice & 2) != 0, (choice & 4) != 0};
  auto found = find_matches(text, query, options);
  if (!found) return;
  size_t last = 0;
  for (const FoundRange& r : *found) {
    if (r.start < last || r.end < r.start || r.end > text.size() || !on_boundary(text, r.start) || !on_boundary(text, r.end)) {
      std::abort();
    }
    if (options.match_case && !options.regex && text.compare(r.start, r.end - r.start, query) != 0) std::abort();
    last = r.end;
  }
  // A literal query that is there is found.
  if (!options.regex && !options.whole_word && !query.empty() && found->empty()) std::abort();
}

Signature signature_of(const std::string& text) {
  tree::Node root = markdown::parse_markdown(text, markdown::markdown_parse_options());
  return document_signature(tree::build_display_context(text, root, true), root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::string text = orv::lossy_utf8(std::string_view(reinterpret_cast<const char*>(data) + 4, size - 4));
  size_t span = text.size() + 1;
  size_t a = boundary(text, (static_cast<size_t>(data[1]) << 8 | data[2]) % span);
  size_t b = data[3] & 1 ? a : boundary(text, a + data[3] / 2);
  auto [s, e] = normalise_caret(text, std::min(a, b), std::max(a, b));
  check_lists(text, s, e);
  check_find(text, s, e, data[0] >> 5);
  DocumentCommand c = pick(data[0]);
  Planned plan = run_command_job(CommandText{text, 0, s, e}, c);
  if (!plan) return 0;
  size_t last = 0;
  for (const BlockEdit& edit : plan->edits) {
    if (edit.start < last || edit.end < edit.start || edit.end > text.size()) std::abort();
    last = edit.end;
  }
  std::string after = apply_plan(text, *plan);
  if (plan->caret_start > plan->caret_end || plan->caret_end > after.size()) std::abort();
  if (apply_plan(after, EditPlan{inverse_edits(text, plan->edits), 0, 0}) != text) std::abort();
  bool structure_only = (c.family == CommandFamily::Block && c.value <= static_cast<uint8_t>(BlockCommandKind::Demote)) ||
                        (c.family == CommandFamily::Table && c.value == static_cast<uint8_t>(TableCommand::Tidy));
  if (structure_only && c.family == CommandFamily::Block) {
    // In HTML, formulas and tables a heading command opens a paragraph after the block instead,
    // which an unclosed block takes in.
    tree::Node root = markdown::parse_markdown(text, markdown::markdown_parse_options());
    tree::NodeKind last = node_chain(text, root, s).back()->kind;
    structure_only = last != tree::NodeKind::Html && last != tree::NodeKind::Math && last != tree::NodeKind::Table;
  }
  if (structure_only && signature_of(text) != signature_of(after)) std::abort();
  return 0;
}
