// One document command as a value, its name in log lines, and the job that works it out on a copy
// of the command text: a pure function that any thread may run.
#pragma once

#include <orv_tavu_component/documents/document/commands.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::documents::document {

enum class CommandFamily : uint8_t { Block, Table, Format, DeleteImage };

struct DocumentCommand {
  CommandFamily family = CommandFamily::Block;
  uint8_t value = 0;     // BlockCommandKind, TableCommand or InlineFormat
  uint8_t level = 0;     // Heading only
  uint64_t position = 0;  // DeleteImage only

  static DocumentCommand block(BlockCommand c) { return {CommandFamily::Block, static_cast<uint8_t>(c.kind), c.level, 0}; }
  static DocumentCommand table(TableCommand c) { return {CommandFamily::Table, static_cast<uint8_t>(c), 0, 0}; }
  static DocumentCommand format(InlineFormat f) { return {CommandFamily::Format, static_cast<uint8_t>(f), 0, 0}; }
  static DocumentCommand delete_image(uint64_t at) { return {CommandFamily::DeleteImage, 0, 0, at}; }
};

// "block Heading(2)", "table edit RowAbove", "format Strong", "delete image".
std::string command_name(const DocumentCommand& c);
// Reads "block Heading(2)", "table RowAbove", "format Strong" or "delete-image 12".
std::optional<DocumentCommand> parse_command(std::string_view line);

Planned run_command_job(const CommandText& text, const DocumentCommand& c);

// The plan that removes the picture whose source holds position, or NoImage.
Planned find_image_to_delete(std::string_view text, size_t position);

}  // namespace orv_tavu_component::documents::document
