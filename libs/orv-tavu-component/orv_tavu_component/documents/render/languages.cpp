/*
 * Finds the lexer's language definition for a file name or for the language name of a code fence.
 * A table ties each definition, with its comment marker and word lists, to file extensions. Fence
 * names are turned into a made-up file name and sent through the same lookup, so both ways in
 * follow the same rules. The pointers returned refer to function statics that last until the
 * program ends, so callers neither free them nor need to copy what they point to.
 */
#include <orv_tavu_component/documents/render/languages.hpp>

#include <fmt/core.h>

#include <array>
#include <string>
#include <vector>

namespace orv_tavu_component::documents::render {
namespace {

constexpr std::string_view rust_kw[] = {"as", "async", "await", "break", "const", "continue", "crate", "dyn", "else",
                                        "enum", "extern", "fn", "for", "if", "impl", "in", "let", "loop", "match", "mod",
                                        "move", "mut", "pub", "ref", "return", "static", "struct", "super", "trait",
                                        "type", "unsafe", "use", "where", "while"};
// The split between the two lists does not follow the grammar: `self` and `Self` are keywords in
// Rust, and `Some`, `Ok` and `Err` are enum variants.
constexpr std::string_view rust_const[] = {"true", "false", "self", "Self", "None", "Some", "Ok", "Err"};
// Serves TypeScript as well as JavaScript, hence words such as `interface` and `type`.
constexpr std::string_view js_kw[] = {"as", "async", "await", "break", "case", "catch", "class", "const", "continue",
                                      "default", "delete", "do", "else", "export", "extends", "finally", "for", "from",
                                      "function", "if", "import", "in", "instanceof", "interface", "let", "new", "of",
                                      "return", "static", "switch", "throw", "try", "type", "typeof", "var", "void",
                                      "while", "yield"};
constexpr std::string_view js_const[] = {"true", "false", "null", "undefined", "this", "NaN"};
constexpr std::string_view py_kw[] = {"and", "as", "assert", "async", "await", "break", "class", "continue", "def",
                                      "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
                                      "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise",
                                      "return", "try", "while", "with", "yield"};
constexpr std::string_view py_const[] = {"True", "False", "None", "self"};
constexpr std::string_view rb_kw[] = {"alias", "and", "begin", "break", "case", "class", "def", "do", "else", "elsif",
                                      "end", "ensure", "for", "if", "in", "module", "next", "not", "or", "redo",
                                      "rescue", "retry", "return", "then", "unless", "until", "when", "while", "yield"};
constexpr std::string_view rb_const[] = {"true", "false", "nil", "self"};
constexpr std::string_view sh_kw[] = {"case", "do", "done", "elif", "else", "esac", "export", "fi", "for",
                                      "function", "if", "in", "local", "return", "then", "until", "while"};
// Shared by the `#` comment definition, the shell and Erlang.
constexpr std::string_view true_false[] = {"true", "false"};
constexpr std::string_view yaml_const[] = {"true", "false", "null", "yes", "no"};
constexpr std::string_view ini_const[] = {"true", "false", "yes", "no", "on", "off"};
constexpr std::string_view sql_kw[] = {"SELECT", "FROM", "WHERE", "JOIN", "LEFT", "RIGHT", "INNER", "OUTER", "ON",
                                       "AND", "OR", "NOT", "AS", "GROUP", "BY", "ORDER", "HAVING", "LIMIT", "OFFSET",
                                       "INSERT", "INTO", "VALUES", "UPDATE", "SET", "DELETE", "CREATE", "TABLE",
                                       "INDEX", "DROP", "ALTER", "DESC", "ASC", "DISTINCT", "UNION", "WITH", "CASE",
                                       "WHEN", "THEN", "ELSE", "END", "IS", "IN", "LIKE", "BETWEEN", "EXISTS"};
constexpr std::string_view sql_const[] = {"NULL", "TRUE", "FALSE"};
constexpr std::string_view lua_kw[] = {"and", "break", "do", "else", "elseif", "end", "for", "function", "goto", "if",
                                       "in", "local", "not", "or", "repeat", "return", "then", "until", "while"};
constexpr std::string_view lua_const[] = {"true", "false", "nil"};
constexpr std::string_view hs_kw[] = {"case", "class", "data", "deriving", "do", "else", "if", "import", "in",
                                      "instance", "let", "module", "newtype", "of", "then", "type", "where"};
constexpr std::string_view hs_const[] = {"True", "False"};
constexpr std::string_view lisp_kw[] = {"defun", "defn", "define", "lambda", "let", "if", "cond"};
constexpr std::string_view lisp_const[] = {"nil", "t"};
constexpr std::string_view erl_kw[] = {"after", "begin", "case", "catch", "end", "fun", "if", "of", "receive", "try",
                                       "when"};
// A mix from several languages with C-like syntax, such as `defer` and `func` from Go, `val` from
// Kotlin and `typedef` from C++.
constexpr std::string_view fallback_kw[] = {
    "break", "case", "catch", "class", "const", "continue", "default", "defer", "do", "else", "enum",
    "extends", "final", "for", "func", "fun", "go", "if", "implements", "import", "interface", "let",
    "namespace", "new", "package", "private", "protected", "public", "return", "static", "struct", "switch",
    "throw", "try", "typedef", "union", "using", "val", "var", "void", "while"};
constexpr std::string_view fallback_const[] = {"true", "false", "null", "nil", "nullptr", "this", "self"};

// One row of the table. Extensions are written in lower case and without the dot, because the
// lookup compares them with a lowered extension cut off after the last dot.
struct Entry {
  forms::LanguageDefinition language;
  std::vector<std::string_view> extensions;
};

// For formats where `#` comments and the words true and false are all there is to colour. The
// lookup by exact file name returns this object itself, while the table row holds a copy, so
// `Makefile` and `rules.mk` give equal definitions at different addresses.
const forms::LanguageDefinition& hash_comment() {
  static const forms::LanguageDefinition l{"#", {}, true_false, false};
  return l;
}

// Built on the first call and constant afterwards; C++ makes that first call safe between threads.
// Rows are searched from the top, so an extension listed twice belongs to the upper row. A new row
// needs the array size raised in both places.
const std::array<Entry, 14>& table() {
  static const std::array<Entry, 14> t{{
      {{"//", rust_kw, rust_const, false}, {"rs"}},
      {{"//", js_kw, js_const, false}, {"js", "mjs", "cjs", "jsx", "ts", "tsx", "mts"}},
      {{"#", py_kw, py_const, false}, {"py", "pyi", "pyw"}},
      {{"#", rb_kw, rb_const, false}, {"rb", "rake", "gemspec"}},
      {{"#", sh_kw, true_false, true}, {"sh", "bash", "zsh", "fish", "ksh"}},
      {hash_comment(), {"pl", "r", "cmake", "mk", "nix", "ex", "exs", "jl", "nim", "cr", "tcl", "ps1", "toml", "conf",
                        "cfg", "gitignore", "env", "properties"}},
      {{"#", {}, yaml_const, true}, {"yaml", "yml"}},
      {{";", {}, ini_const, false}, {"ini"}},
      {{"--", sql_kw, sql_const, false}, {"sql"}},
      {{"--", lua_kw, lua_const, false}, {"lua"}},
      {{"--", hs_kw, hs_const, false}, {"hs", "lhs", "elm"}},
      {{";", lisp_kw, lisp_const, false}, {"clj", "cljs", "lisp", "el", "scm"}},
      {{"%", erl_kw, true_false, false}, {"erl", "hrl"}},
      {{"%", {}, {}, false}, {"tex", "sty", "bib"}},
  }};
  return t;
}

// Changes only the bytes A to Z, so the result does not depend on the locale and the bytes of
// other UTF-8 characters stay as they are. For 'R' the sum is 82 - 65 + 97 = 114, which is 'r'.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// The answer for an extension that is neither plain text nor in the table, such as that of
// `main.go`.
const forms::LanguageDefinition& fallback_language() {
  static const forms::LanguageDefinition l{"//", fallback_kw, fallback_const, false};
  return l;
}

const forms::LanguageDefinition* language_for_file(std::string_view file_name) {
  // Only the last part of a path counts, or a dot in a folder name would pass for an extension:
  // `v1.2/notes` becomes `notes`, which has none and gives null.
  if (const size_t slash = file_name.rfind('/'); slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  // These names are matched first, and with their exact case, because the rules below would give
  // null for them: `Makefile` has no dot, and `CMakeLists.txt` would count as plain text.
  for (std::string_view exact : {"Makefile", "Dockerfile", "GNUmakefile", "CMakeLists.txt"})
    if (file_name == exact) return &hash_comment();
  // The last dot decides, so `a.test.py` gives `py`. The dot may also come first: `.gitignore`
  // gives `gitignore`, which the table holds. A name that ends in a dot gives an empty extension
  // and reaches the fallback.
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  const std::string ext = ascii_lower(file_name.substr(dot + 1));
  // Plain formats have to leave here, before the fallback at the end, which would treat words of
  // prose such as `for` and `if` as keywords.
  for (std::string_view plain : {"md", "markdown", "mdown", "mkd", "txt", "text", "rst", "adoc", "asciidoc", "org", "csv",
                                 "tsv", "log"})
    if (ext == plain) return nullptr;
  for (const Entry& e : table())
    for (std::string_view x : e.extensions)
      if (ext == x) return &e.language;
  return &fallback_language();
}

// `Python` is lowered to `python`, aliased to `py` and looked up as `fence.py`. A name that
// already is an extension, such as `rs`, needs no alias. An empty name becomes `fence.` and gets
// the fallback, not null.
const forms::LanguageDefinition* code_language(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
      {"rust", "rs"},       {"ruby", "rb"},       {"python", "py"}, {"shell", "sh"},      {"console", "sh"},
      {"elisp", "lisp"},    {"scheme", "lisp"},   {"latex", "tex"}, {"plain", "txt"},     {"plaintext", "txt"},
      {"erlang", "erl"},    {"haskell", "hs"},    {"clojure", "clj"}, {"javascript", "js"}, {"typescript", "js"},
  };
  std::string lower = ascii_lower(name);
  // One step only: an alias is not looked up again, so each target must itself be an extension
  // that `language_for_file` knows.
  for (auto [from, to] : aliases)
    if (lower == from) {
      lower = to;
      break;
    }
  // The stem supplies the dot, without which the lookup would return null for every plain name.
  return language_for_file(fmt::format("fence.{}", lower));
}

}  // namespace orv_tavu_component::documents::render
