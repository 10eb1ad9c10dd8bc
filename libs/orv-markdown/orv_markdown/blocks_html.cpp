// HTML blocks: the seven kinds of start line, and the line that ends each kind.
#include <orv_markdown/block_parser.hpp>
#include <orv_markdown/scan.hpp>

#include <algorithm>
#include <array>

namespace orv_markdown::detail {

using namespace scan;

namespace {

// Names must be lower case, since html_start lowercases the tag before a plain linear search;
// their order does not matter.
constexpr std::array<std::string_view, 63> kBlockTags = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center", "col",
    "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
    "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr",
    "html", "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol",
    "optgroup", "option", "p", "param", "search", "section", "summary", "table", "tbody", "td", "tfoot",
    "th", "thead", "title", "tr", "track", "ul", "source"};

// Only s is lowercased, so lower_word must already be in lower case.
bool iequals_prefix(std::string_view s, std::string_view lower_word) {
  if (s.size() < lower_word.size()) return false;
  for (size_t i = 0; i < lower_word.size(); ++i)
    if (ascii_lower(s[i]) != lower_word[i]) return false;
  return true;
}

bool contains_ci(std::string_view s, std::string_view lower_word) {
  // The sum on the left keeps a line shorter than the word from wrapping the unsigned size below
  // zero.
  for (size_t i = 0; i + lower_word.size() <= s.size(); ++i)
    if (iequals_prefix(s.substr(i), lower_word)) return true;
  return false;
}

}  // namespace

// The type is settled before anything is closed, so a line that starts no HTML leaves the open
// blocks as they were. On success container becomes the new block, which keeps the type that
// html_ends takes.
bool BlockParser::open_html(int& container, bool in_paragraph) {
  int type = html_start(in_paragraph);
  if (type == 0) return false;
  close_unmatched();
  container = add_block(BlockKind::Html, container, first_nonspace_);
  block(container).html_type = type;
  return true;
}

// Returns the kind of start, 1 to 7, or 0 for none. The first character is taken to be "<" without
// a test here.
int BlockParser::html_start(bool in_paragraph) const {
  std::string_view s = text_.substr(first_nonspace_, line_end_ - first_nonspace_);
  if (s.size() < 2) return 0;
  auto after_name_ok = [&](size_t at) {
    return at >= s.size() || is_space_or_tab(s[at]) || s[at] == '>' || (s[at] == '/' && at + 1 < s.size() && s[at + 1] == '>');
  };
  // The name must end there: "<pre>" or a bare "<pre" gives 1, while "<prefix>" falls through to
  // the later checks.
  for (std::string_view t : {"script", "pre", "style", "textarea"})
    if (iequals_prefix(s.substr(1), t) && (s.size() == t.size() + 1 || is_space_or_tab(s[t.size() + 1]) || s[t.size() + 1] == '>'))
      return 1;
  if (s.substr(0, 4) == "<!--") return 2;
  if (s.substr(0, 2) == "<?") return 3;
  if (s.substr(0, 9) == "<![CDATA[") return 5;
  if (s[1] == '!' && s.size() > 2 && is_ascii_alpha(s[2])) return 4;
  // Skips the slash of a closing tag, so "</div>" is looked up as "div" just like "<div>".
  size_t n = s[1] == '/' ? 2 : 1;
  size_t e = n;
  while (e < s.size() && is_ascii_alnum(s[e])) ++e;
  if (e > n) {
    std::string name;
    for (size_t k = n; k < e; ++k) name += ascii_lower(s[k]);
    if (std::find(kBlockTags.begin(), kBlockTags.end(), name) != kBlockTags.end() && after_name_ok(e)) return 6;
  }
  // Kind 7 cannot interrupt a paragraph; the kinds above can.
  if (in_paragraph) return 0;
  size_t len = s[1] == '/' ? html_closing_tag(s) : html_open_tag(s);
  if (len == 0) return 0;
  // Only blanks may follow the tag: "<b>" alone gives 7, "<b>text" gives 0.
  for (size_t k = len; k < s.size(); ++k)
    if (!is_space_or_tab(s[k])) return 0;
  return 7;
}

bool BlockParser::html_ends(int type) const {
  std::string_view s = text_.substr(line_begin_, line_end_ - line_begin_);
  switch (type) {
    case 1:
      // Any of the four closing tags ends the block, whichever one opened it.
      return contains_ci(s, "</script>") || contains_ci(s, "</pre>") || contains_ci(s, "</style>") ||
             contains_ci(s, "</textarea>");
    case 2:
      return s.find("-->") != std::string_view::npos;
    case 3:
      return s.find("?>") != std::string_view::npos;
    case 4:
      return s.find('>') != std::string_view::npos;
    case 5:
      return s.find("]]>") != std::string_view::npos;
    // Kinds 6 and 7 have no closing text, so nothing on a line ends them here.
    default:
      return false;
  }
}

}  // namespace orv_markdown::detail
