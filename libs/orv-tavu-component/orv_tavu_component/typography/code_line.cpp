/*
 * Colours one line by itself: the lexer splits it into tokens, and the classifier turns them into
 * coloured spans with the help of the language's keywords and constants.
 */
#include <orv_tavu_component/typography/code_line.hpp>

namespace orv_tavu_component::typography {

std::vector<forms::CodeSpan> code_line_runs(std::string_view line, const theme::Syntax& syntax,
                                            const forms::LanguageDefinition& language) {
  const std::vector<forms::Token> tokens = forms::tokenize_line(line, language);
  std::vector<forms::CodeSpan> spans;
  forms::classify_code_tokens(tokens, line, syntax, language.keywords, language.constants, tokens, 0, spans);
  return spans;
}

}  // namespace orv_tavu_component::typography
