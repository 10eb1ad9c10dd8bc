/*
 * Carries a press on a drawn block back to a byte of the text or to a table cell, and finds the
 * address of a pressed picture. press_target cuts the block's source out of the text, picks a way
 * back by the kind of place pressed, and adds the block's start to the offset it gets. Presses on
 * text go through source_of_text_index and presses on code through a line map. No state is kept
 * between calls.
 */
#include <orv_tavu_component/documents/model/press_target.hpp>

#include <algorithm>
#include <type_traits>

namespace orv_tavu_component::documents::model {

std::optional<size_t> source_of_text_index(const tree::RichText& text, std::string_view block_source, size_t index) {
  const auto& pieces = text.pieces;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const tree::SourcePiece& p = pieces[k];
    // A piece reaches to where the next one begins, and the last to the end of the text. Pieces at
    // 0 and 5 in a text of 9 bytes cover 0 to 5 and 5 to 9, and index 5 goes to the second.
    // Clamping keeps a position past the text from making substr throw.
    const size_t from = std::min(p.text_position, text.text.size());
    const size_t to = k + 1 < pieces.size() ? std::min(pieces[k + 1].text_position, text.text.size()) : text.text.size();
    if (index < from || index > to) continue;
    // A press at the very end of a stretch stands after its source, unless the next piece begins there.
    if (index == to) {
      if (k + 1 < pieces.size() && pieces[k + 1].text_position == to) continue;
      return p.source_end;
    }
    // Must come before the cuts below: a piece that does not fit block_source gives no answer
    // instead of a wrong slice.
    if (p.source_end > block_source.size() || p.source_start > p.source_end) return std::nullopt;
    std::string_view shown = std::string_view(text.text).substr(from, to - from);
    std::string_view written = block_source.substr(p.source_start, p.source_end - p.source_start);
    for (const tree::Anchor& a : tree::align_piece(shown, written, p.kind)) {
      // Anchors count from the start of the stretch and of the piece. With from 5 and source_start
      // 7, index 6 and an anchor of display 1, source 1 give byte 8. An index without an anchor of
      // its own gives none, not the nearest one.
      if (a.display == index - from) return p.source_start + a.source;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

namespace {

const tree::RichText* rich_of(const render::place::Text& t) { return t.text.get(); }

// Pictures stand in quotes, alerts, footnotes, list items and table cells as well as at the top.
const tree::display::Image* picture_at(const tree::Blocks& blocks, uint64_t offset) {
  namespace d = tree::display;
  for (const tree::DisplayBlock& b : blocks) {
    // Searches depth first in document order and stops at the first match. The offset is compared
    // unchanged at each depth, so nested pictures must count theirs from the same start as those
    // at the top.
    const d::Image* found = std::visit(
        [&](const auto& v) -> const d::Image* {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, d::Image>) {
            return v.offset == offset ? &v : nullptr;
          } else if constexpr (std::is_same_v<T, d::Quote> || std::is_same_v<T, d::Alert> || std::is_same_v<T, d::Footnote>) {
            return picture_at(v.blocks, offset);
          } else if constexpr (std::is_same_v<T, d::List>) {
            for (const tree::ListItem& item : v.items)
              if (const d::Image* i = picture_at(item.blocks, offset)) return i;
            return nullptr;
          } else if constexpr (std::is_same_v<T, d::Table>) {
            for (const tree::Blocks& cell : v.head)
              if (const d::Image* i = picture_at(cell, offset)) return i;
            for (const auto& row : v.rows)
              for (const tree::Blocks& cell : row)
                if (const d::Image* i = picture_at(cell, offset)) return i;
            return nullptr;
          } else {
            return nullptr;
          }
        },
        b.value);
    if (found) return found;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> pressed_picture(const render::Press& press, const tree::Blocks* display) {
  const auto* image = std::get_if<render::place::Image>(&press.place);
  if (!image || !display) return std::nullopt;
  if (const tree::display::Image* found = picture_at(*display, image->offset)) return found->url;
  return std::nullopt;
}

OpenTarget press_target(const render::Press& press, std::string_view text, size_t start, size_t end) {
  std::string_view source = text.substr(start, end - start);
  // Last stays the answer when no branch below finds a byte, as for a text index that no source
  // produced.
  OpenTarget out = target::Last{};
  if (const auto* t = std::get_if<render::place::Text>(&press.place)) {
    const tree::RichText* rich = rich_of(*t);
    if (rich) {
      if (auto at = source_of_text_index(*rich, source, t->index)) out = target::Byte{start + *at};
    }
  } else if (const auto* image = std::get_if<render::place::Image>(&press.place)) {
    out = target::Byte{start + image->offset};
  } else if (const auto* code = std::get_if<render::place::Code>(&press.place)) {
    // Clamped so that the substr below cannot throw. The start of the content is set as the answer
    // first and stays when there is no text or the map has no offset for the index.
    size_t content = std::min<size_t>(code->content_start, source.size());
    out = target::Byte{start + content};
    if (code->text) {
      tree::LineMap map = tree::line_map(*code->text, source.substr(content));
      if (auto at = tree::map_value_offset(map, code->index)) out = target::Byte{start + content + *at};
    }
  } else if (const auto* cell = std::get_if<render::place::Cell>(&press.place)) {
    return target::Cell{document::CellIndex{cell->at.table, cell->at.row, cell->at.column}};
  }
  if (press.in_table) {
    // Rewraps just a Byte, whose offset by now counts from the start of the text; Last stays Last
    // inside a table too.
    if (const auto* b = std::get_if<target::Byte>(&out)) return target::Cell{document::CellByte{b->offset}};
  }
  return out;
}

}  // namespace orv_tavu_component::documents::model
