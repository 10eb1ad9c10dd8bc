// The Markdown-to-HTML writer: a document's body as one HTML text made of the writer's own small
// set of tags, read through the display tree the visual editor draws (raw HTML is never copied
// through), with formulas and diagrams as inline SVG and notes of what could not be drawn or found.
#pragma once

#include <orv_zivu/output/pictures.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu::output {

struct FormulaNote {
  std::uint64_t line = 0;  // the formula's first line, 1-based; 0 without a position
  std::string message;     // why it did not set
  bool operator==(const FormulaNote&) const = default;
};

struct HtmlOutput {
  std::string html;                   // the body, without the page frame
  std::vector<std::string> missing;   // each unusable picture's address, or its alt text
  std::vector<std::uint64_t> diagrams;  // first lines of Mermaid blocks that did not draw
  std::vector<FormulaNote> formulas;
};

// The body of text; fails only with the first input/output failure of a picture copy.
orv::Result<HtmlOutput> render_output(std::string_view text, PictureContext& pictures);

// render_output with a fresh picture context for the document's folder and the mode.
orv::Result<HtmlOutput> render_html(std::string_view text, const std::optional<std::filesystem::path>& folder,
                                    const PictureMode& mode);

// "<pre><code class="language-{}">{}</code></pre>", the class only with a language.
void write_code_block(std::string& out, const std::optional<std::string>& language, std::string_view code);

// The title an alert of kind 0 to 4 opens with: Note, Tip, Important, Warning, Caution.
std::string_view alert_title(std::uint8_t kind);

}  // namespace orv_zivu::output
