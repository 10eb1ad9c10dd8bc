/*
 * Reads document commands from text, names them for logs, and runs one by handing it to the block,
 * table, format or image code. A command keeps its value as a bare number, so family must be
 * looked at first to know which enum to cast it to. The reading and writing forms differ:
 * parse_command takes "table RowAbove", while command_name gives "table edit RowAbove", so a name
 * cannot simply be read back.
 */
#include <orv_tavu_component/documents/document/jobs.hpp>

#include <orv_tavu_component/documents/document/formats.hpp>
#include <orv_tavu_component/documents/document/tables.hpp>
#include <orv_tavu_component/documents/document/toolkit.hpp>

#include <fmt/core.h>

#include <charconv>

namespace orv_tavu_component::documents::document {

namespace {

// A carriage return is dropped at the end only, so a line cut from CRLF text still matches.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Compares against the name of each value from 0 to count - 1, so the enum must start at 0 and
// have no gaps; the first match wins.
template <typename E, typename F>
std::optional<E> by_name(std::string_view name, uint8_t count, F name_of) {
  for (uint8_t i = 0; i < count; ++i) {
    if (name_of(static_cast<E>(i)) == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

std::optional<uint64_t> job_number(std::string_view s) {
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character that is no digit, so the pointer test is what refuses
  // "12x". An empty string, a sign or an overflow shows up in ec.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string command_name(const DocumentCommand& c) {
  switch (c.family) {
    case CommandFamily::Block:
      return "block " + block_command_name(BlockCommand{static_cast<BlockCommandKind>(c.value), c.level});
    case CommandFamily::Table: return fmt::format("table edit {}", table_command_name(static_cast<TableCommand>(c.value)));
    case CommandFamily::Format: return fmt::format("format {}", inline_format_name(static_cast<InlineFormat>(c.value)));
    case CommandFamily::DeleteImage: break;
  }
  return "delete image";
}

std::optional<DocumentCommand> parse_command(std::string_view line) {
  line = trim(line);
  size_t space = line.find(' ');
  std::string_view word = line.substr(0, space);
  // Without the test, npos + 1 would wrap to 0 and make the whole line its own argument.
  std::string_view arg = space == std::string_view::npos ? std::string_view() : trim(line.substr(space + 1));
  if (word == "block") {
    if (arg.starts_with("Heading(") && arg.ends_with(")")) {
      // "Heading(" has 8 characters and the bracket one more: "Heading(2)" has 10, which leaves 1,
      // the "2". "Heading()" leaves nothing, and job_number refuses that.
      auto level = job_number(arg.substr(8, arg.size() - 9));
      if (!level || *level < 1 || *level > 6) return std::nullopt;
      return DocumentCommand::block(BlockCommand{BlockCommandKind::Heading, static_cast<uint8_t>(*level)});
    }
    auto kind = by_name<BlockCommandKind>(arg, kBlockCommandCount,
                                          [](BlockCommandKind k) { return block_command_name(BlockCommand{k, 0}); });
    // A Heading found by name carries no level, so it is refused.
    if (!kind || *kind == BlockCommandKind::Heading) return std::nullopt;
    return DocumentCommand::block(BlockCommand{*kind, 0});
  }
  if (word == "table") {
    auto c = by_name<TableCommand>(arg, kTableCommandCount, table_command_name);
    if (!c) return std::nullopt;
    return DocumentCommand::table(*c);
  }
  if (word == "format") {
    auto f = by_name<InlineFormat>(arg, kInlineFormatCount, inline_format_name);
    if (!f) return std::nullopt;
    return DocumentCommand::format(*f);
  }
  if (word == "delete-image") {
    auto at = job_number(arg);
    if (!at) return std::nullopt;
    return DocumentCommand::delete_image(*at);
  }
  return std::nullopt;
}

Planned run_command_job(const CommandText& t, const DocumentCommand& c) {
  size_t s = static_cast<size_t>(t.selection_start);
  size_t e = static_cast<size_t>(t.selection_end);
  switch (c.family) {
    case CommandFamily::Block: return run_block_command(t.text, s, e, c.value, c.level);
    case CommandFamily::Table:
      // Delete has a function of its own and must be caught before the general table call.
      if (static_cast<TableCommand>(c.value) == TableCommand::Delete) return delete_table(t.text, s);
      return apply_table_command(t.text, s, static_cast<TableCommand>(c.value));
    case CommandFamily::Format: return run_format_command(t.text, s, e, static_cast<InlineFormat>(c.value));
    case CommandFamily::DeleteImage: break;
  }
  return find_image_to_delete(t.text, static_cast<size_t>(c.position));
}

Planned find_image_to_delete(std::string_view text, size_t position) {
  Node root = markdown::parse_markdown(text, markdown::markdown_parse_options());
  std::vector<const Node*> nodes;
  markdown::walk_syntax_tree(root, nodes);
  for (const Node* n : nodes) {
    if (n->kind != NodeKind::Image && n->kind != NodeKind::ImageReference) continue;
    auto [s, e] = markdown::node_span(*n);
    // The end is exclusive: a picture from 4 to 10 is hit by positions 4 to 9. The first hit in
    // walk order wins, and the caret goes where the picture began.
    if (s <= position && position < e) return plan_edits({BlockEdit{s, e, ""}}, s);
  }
  return tl::unexpected(Refusal::NoImage);
}

}  // namespace orv_tavu_component::documents::document
