// The wrapped rows of a field's drawn text, one per logical line, kept from one layout to the
// next: after an edit only the lines it touched are wrapped again, the rows before it are taken as
// they are and those after it moved by the edit's size. A row is the wrap of its line alone, so
// what is kept is what wrapping the whole text again gives.
#pragma once

#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/primitives/highlight_stretches.hpp>

#include <orv_gui/text/text_layout.hpp>

#include <orv/result.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_tavu_component::forms::text {

using InputStretch = primitives::HighlightStretch<HighlightStyle>;

// The logical lines of a drawn text: each line's start and text, without its "\n".
std::vector<std::pair<std::uint64_t, std::string_view>> logical_lines(std::string_view s);

// The font runs of the bytes [from, to) of the drawn text: the base font with each stretch's
// weight and slant, neighbours in one font joined.
std::vector<orv_gui::TextRun> input_font_runs(const std::vector<InputStretch>& stretches, std::uint64_t from,
                                              std::uint64_t to, const orv_gui::TextStyle& base);

// Every logical line wrapped on its own at `width` (nullopt: not wrapped).
orv::Result<std::shared_ptr<const std::vector<InputRow>>> wrap_input_rows(orv_gui::TextLayouts& layouts,
                                                                          std::string_view drawn,
                                                                          const std::vector<InputStretch>& stretches,
                                                                          const orv_gui::TextStyle& style,
                                                                          std::optional<float> width);

// The row holding drawn offset `d`, found by search; null past the end.
const InputRow* row_at(const std::vector<InputRow>& rows, std::uint64_t d);

// One field's rows at the widths it was last wrapped at.
class InputRows {
 public:
  // The rows of `drawn`, the ones of the last call at this width reused where the text and the
  // fonts over it did not change. `name`, when given, stands for the drawn text and its stretches:
  // a call with the name of the last one takes its rows without reading the text.
  orv::Result<std::shared_ptr<const std::vector<InputRow>>> rows(orv_gui::TextLayouts& layouts, std::string_view drawn,
                                                                 const std::vector<InputStretch>& stretches,
                                                                 const orv_gui::TextStyle& style,
                                                                 std::optional<float> width,
                                                                 std::optional<std::uint64_t> name = std::nullopt);

  // The wrapped lines of all the rows of the last call.
  size_t line_count() const { return line_count_; }
  // How many logical lines the last call wrapped again (for tests).
  size_t wrapped_lines() const { return wrapped_lines_; }

 private:
  struct Kept {
    std::string text;
    std::vector<InputStretch> stretches;
    orv_gui::TextStyle style;
    std::optional<float> width;
    std::shared_ptr<const std::vector<InputRow>> rows;
    size_t lines = 0;
    std::optional<std::uint64_t> name;
  };
  // A field is measured without wrapping, at no width and at its width: a few are kept.
  std::vector<Kept> kept_;
  size_t line_count_ = 0;
  size_t wrapped_lines_ = 0;
};

}  // namespace orv_tavu_component::forms::text
