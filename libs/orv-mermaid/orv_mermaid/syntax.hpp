// Text helpers shared by the diagram parsers: source lines without comments and directives,
// keyword tests, label clean-up and the checks on styles and links.
#pragma once

#include <orv_mermaid/model.hpp>

#include <orv/result.hpp>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace orv_mermaid::syntax {

struct Line {
  int number = 0;    // 1-based line of the source
  std::string text;  // trimmed, never empty
};

struct Source {
  std::string title;  // from the front matter
  // The front matter's other "key: value" lines by their last key, at any depth
  // ("displayMode", "topAxis"), quotes taken off.
  std::map<std::string, std::string> settings;
  std::vector<Line> lines;
};

// Splits the source into lines and drops front matter, "%%" comments and "%%{...}%%" directives.
orv::Result<Source> prepare(std::string_view text);

// A quoted label may run over several lines: a line whose last quote is left open after a
// shape's opening bracket or a label's bar is joined with the lines that close it, each break
// kept as a break in the label.
std::vector<Line> join_quoted_labels(const std::vector<Line>& lines);

std::string_view trim(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
// The line starts with the keyword followed by the end or white space (case-insensitive).
bool keyword(std::string_view line, std::string_view word);
// The same, written exactly so: the flowchart, class, state and entity-relationship keywords
// are lower-case, and "Style" or "Class" there is a name.
bool cased_keyword(std::string_view line, std::string_view word);
// The text after the keyword, trimmed.
std::string_view after_keyword(std::string_view line, std::string_view word);
bool is_id_char(char c);
// A name a style, class or click statement may give: a link ("-->") or a bracket is none, so
// "style --> A" is an error and not a statement dropped.
bool is_item_name(std::string_view s);

// Drops quotes and markdown-string backticks, turns <br> into line breaks and entity codes into
// their characters; a markdown string's emphasis is read and dropped.
std::string clean_label(std::string_view raw);

// An item named as "name[label]:::class", the label and the class each optional, split into its
// trimmed name (still quoted where it was), its cleaned label and its class.
struct NamedItem {
  std::string_view name;
  std::string label;
  std::string cls;
};
NamedItem split_named_item(std::string_view s);
// The same for a flowchart label, whose Markdown emphasis (quoted or not) stays as marks.
std::string rich_label(std::string_view raw);

// "fill:#f9f,stroke:#333" into properties; properties whose value could leave an attribute are
// dropped.
StyleProps parse_style(std::string_view text);
// Keeps web and mail addresses only.
std::string safe_link(std::string_view url);

Direction parse_direction(std::string_view word, bool* ok);
// A "direction X" statement: none when the line is not one, else its direction or the error that
// names its line.
std::optional<orv::Result<Direction>> direction_statement(std::string_view line, int number);

// The first place in `s` outside "..." and `...` spans, with at least `room` bytes from it to the
// end, where `at(i)` holds; npos when there is none. A quote left open hides the rest.
template <class At>
std::size_t find_unquoted(std::string_view s, std::size_t room, At at) {
  char quoted = 0;
  for (std::size_t i = 0; i + room <= s.size(); ++i) {
    if (quoted) {
      if (s[i] == quoted) quoted = 0;
      continue;
    }
    if (s[i] == '"' || s[i] == '`') {
      quoted = s[i];
      continue;
    }
    if (at(i)) return i;
  }
  return std::string_view::npos;
}

orv::Unexpected syntax_error(int line, std::string_view what);

// Handles the statements every diagram kind shares (accTitle, accDescr, and title where the
// kind has one); returns true when the line was one. Multi-line accDescr blocks advance `index`.
bool common_statement(const std::vector<Line>& lines, std::size_t& index, Diagram& out, bool title_statement = true);

std::vector<std::string> split(std::string_view s, char sep);

// The classDef, class and style statements of the diagram kinds whose items are named by plain
// ids; class and style uses are kept until every item is known, then applied.
struct Styling {
  std::vector<std::pair<std::vector<std::string>, std::string>> class_uses;
  std::vector<std::pair<std::string, StyleProps>> styles;

  // True when the line was one of the three; `items` and `an_item` name the kind's items in
  // errors ("entities", "an entity").
  orv::Result<bool> statement(std::string_view line, int number, std::map<std::string, StyleProps>& class_defs,
                              std::string_view items, std::string_view an_item);

  // Gives each item found in `index` (id to position in `items`) its classes and style.
  template <typename Index, typename Items>
  void apply(const Index& index, Items& items) const {
    for (const auto& [ids, cls] : class_uses)
      for (const std::string& id : ids)
        if (auto it = index.find(id); it != index.end()) items[static_cast<std::size_t>(it->second)].classes.push_back(cls);
    for (const auto& [id, props] : styles)
      if (auto it = index.find(id); it != index.end()) items[static_cast<std::size_t>(it->second)].style = props;
  }
};

}  // namespace orv_mermaid::syntax
