// One line of program text coloured by the kit's lexer: the code editor paints its lines with it
// when it has no highlighter of its own, and the document display colours its code blocks.
#pragma once

#include <orv_tavu_component/forms/code.hpp>
#include <orv_tavu_component/theme/palette.hpp>

#include <string_view>
#include <vector>

namespace orv_tavu_component::typography {

// The coloured runs of `line` (byte ranges into it, in order): each token of the lexer under
// `language` with the syntax colour of its kind, to be laid over the caller's base text style.
std::vector<forms::CodeSpan> code_line_runs(std::string_view line, const theme::Syntax& syntax,
                                            const forms::LanguageDefinition& language = forms::builtin_language());

}  // namespace orv_tavu_component::typography
