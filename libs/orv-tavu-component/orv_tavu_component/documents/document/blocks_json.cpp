/*
 * Builds nlohmann values recursively from display blocks and serialises them at the very end.
 * blocks_value turns a list into an array through block_value, and block_value calls blocks_value
 * again for containers such as quotes, list items and table cells, so nesting in the JSON follows
 * nesting in the tree. document_blocks_json wraps those arrays with each block's kind, level and
 * range, while display_blocks_json writes a bare array. Styles, alignments, tasks and alert kinds
 * go out as numbers, so renumbering those enums changes the output.
 */
#include <orv_tavu_component/documents/document/blocks_json.hpp>

#include <nlohmann/json.hpp>

namespace orv_tavu_component::documents::document {
namespace {

using nlohmann::json;
namespace d = tree::display;

// Declared early because block_value and blocks_value call each other.
json blocks_value(const tree::Blocks& blocks);

// Ranges become compact arrays read by position, not by key: a style is [start, end, style number]
// and a link [start, end, url], so reordering the elements changes the format without any error.
json rich_value(const tree::RichText& r) {
  json styles = json::array(), links = json::array(), pieces = json::array();
  for (const auto& s : r.styles) styles.push_back({s.start, s.end, static_cast<int>(s.style)});
  for (const auto& l : r.links) links.push_back({l.start, l.end, l.url});
  for (const auto& p : r.pieces)
    pieces.push_back({p.source_start, p.source_end, p.text_position, static_cast<int>(p.kind)});
  return {{"text", r.text}, {"styles", styles}, {"links", links}, {"pieces", pieces}};
}

json block_value(const tree::DisplayBlock& block) {
  // Indexed by the variant's alternative index, so the order must match the alternatives of
  // DisplayBlock::value. A new alternative needs its name at the same position here, and without a
  // branch below only its type is written.
  static constexpr const char* kNames[] = {"Paragraph", "Heading", "Quote", "Code",     "List",  "Table",      "Rule",
                                           "Math",      "Image",   "Footnote", "Alert", "Toc", "FrontMatter"};
  json j = {{"type", kNames[block.value.index()]}};
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, d::Paragraph>) {
          j["text"] = rich_value(b.text);
        } else if constexpr (std::is_same_v<T, d::Heading>) {
          j["text"] = rich_value(b.text);
          j["level"] = b.level;
        } else if constexpr (std::is_same_v<T, d::Quote>) {
          j["blocks"] = blocks_value(b.blocks);
        } else if constexpr (std::is_same_v<T, d::Code>) {
          j["text"] = b.text;
          // A missing language becomes null, which keeps it apart from one that is present but
          // empty.
          j["language"] = b.language ? json(*b.language) : json(nullptr);
          j["content_start"] = b.content_start;
        } else if constexpr (std::is_same_v<T, d::List>) {
          j["ordered"] = b.ordered;
          j["start"] = b.start;
          json items = json::array();
          for (const auto& i : b.items) items.push_back({{"task", static_cast<int>(i.task)}, {"blocks", blocks_value(i.blocks)}});
          j["items"] = items;
        } else if constexpr (std::is_same_v<T, d::Table>) {
          json al = json::array(), head = json::array(), rows = json::array();
          for (auto a : b.alignments) al.push_back(static_cast<int>(a));
          // Each cell is itself a list of blocks, so head is an array of arrays and rows nests one
          // level deeper: row, cell, block.
          for (const auto& c : b.head) head.push_back(blocks_value(c));
          for (const auto& r : b.rows) {
            json row = json::array();
            for (const auto& c : r) row.push_back(blocks_value(c));
            rows.push_back(row);
          }
          j["alignments"] = al;
          j["head"] = head;
          j["rows"] = rows;
        } else if constexpr (std::is_same_v<T, d::Math>) {
          j["text"] = b.text;
        } else if constexpr (std::is_same_v<T, d::Image>) {
          j["alt"] = b.alt;
          j["url"] = b.url;
          j["link"] = b.link ? json(*b.link) : json(nullptr);
          j["offset"] = b.offset;
        } else if constexpr (std::is_same_v<T, d::Footnote>) {
          j["label"] = b.label;
          j["blocks"] = blocks_value(b.blocks);
        } else if constexpr (std::is_same_v<T, d::Alert>) {
          j["kind"] = static_cast<int>(b.kind);
          j["blocks"] = blocks_value(b.blocks);
        } else if constexpr (std::is_same_v<T, d::Toc>) {
          json e = json::array();
          for (const auto& t : b.entries) e.push_back({t.title, t.offset, t.level});
          j["entries"] = e;
        } else if constexpr (std::is_same_v<T, d::FrontMatter>) {
          j["text"] = b.text;
          j["content_start"] = b.content_start;
        }
      },
      block.value);
  return j;
}

json blocks_value(const tree::Blocks& blocks) {
  // Starts as an explicit array so that an empty list is written as [], since a default json value
  // would be null.
  json a = json::array();
  for (const auto& b : blocks) a.push_back(block_value(b));
  return a;
}

}  // namespace

std::string display_blocks_json(const tree::Blocks& blocks) {
  // An indent of -1 puts everything on one line. The replace handler writes U+FFFD for invalid
  // UTF-8, where the default handler would throw.
  return blocks_value(blocks).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string document_blocks_json(const DocumentBlocks& doc) {
  json list = json::array();
  for (const Block& b : doc.blocks) {
    // A null display says the block has none, while [] says it has one with no blocks in it.
    list.push_back({{"kind", block_kind_name(b.kind)},
                    {"level", b.level},
                    {"start", b.start},
                    {"end", b.end},
                    {"display", b.display ? blocks_value(*b.display) : json(nullptr)}});
  }
  return json{{"blocks", list}}.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace orv_tavu_component::documents::document
