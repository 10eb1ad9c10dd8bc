// The colouring of fenced code: a fence's language name or a file name to a language definition
// of the kit's lexer, from a table of fourteen languages and a fallback for names it does not know.
#pragma once

#include <orv_tavu_component/forms/code.hpp>

#include <string_view>

namespace orv_tavu_component::documents::render {

// None (null) for plain text and for a name without an extension.
const forms::LanguageDefinition* language_for_file(std::string_view file_name);

// The fence's name through its aliases ("python" → "py", "latex" → "tex") as "fence.{name}".
const forms::LanguageDefinition* code_language(std::string_view name);

// The entry for extensions the table does not hold.
const forms::LanguageDefinition& fallback_language();

}  // namespace orv_tavu_component::documents::render
