// Block rendering: one element per display block, made fresh on every render from the blocks, the
// render context and the theme, recursively for blocks that hold blocks (quotes, lists, tables,
// footnotes, alerts).
#pragma once

#include <orv_tavu_component/documents/render/render_context.hpp>
#include <orv_tavu_component/documents/render/styled_text.hpp>
#include <orv_tavu_component/forms/code.hpp>
#include <orv_tavu_component/theme/color.hpp>
#include <orv_tavu_component/theme/palette.hpp>

#include <orv_gui/elements/element.hpp>

#include <string_view>
#include <vector>

namespace orv_tavu_component::documents::render {

orv_gui::AnyElement render_block(RenderContext& rc, const tree::DisplayBlock& block, orv_gui::App& cx);
std::vector<orv_gui::AnyElement> render_blocks(RenderContext& rc, const tree::Blocks& blocks, orv_gui::App& cx);

// One table-of-contents entry, indented by its level above the smallest one.
orv_gui::AnyElement render_toc(RenderContext& rc, const tree::TocEntry& entry, uint8_t min_level, theme::Hsla link,
                               theme::Hsla muted, orv_gui::App& cx);

// The small line above a code block naming its language as written.
orv_gui::AnyElement code_label(std::string_view language, const RenderContext& rc, const orv_gui::App& cx);

// The colours of a code text, line by line, under a language definition.
std::vector<HighlightRange> code_highlights(std::string_view text, const forms::LanguageDefinition& language,
                                            const theme::Syntax& syntax);

}  // namespace orv_tavu_component::documents::render
