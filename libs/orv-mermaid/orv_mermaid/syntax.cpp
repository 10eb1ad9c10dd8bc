/*
 * Cuts diagram source into numbered statements and reads the pieces that statements are made of.
 * prepare comes first and yields the lines; join_quoted_labels can then merge lines that a quoted
 * label spans, and the statement handlers take the result one line at a time. Those handlers test
 * a keyword, cut off the rest with after_keyword and pass it to the label, style or direction
 * readers. Styling only collects class and style uses, which its apply resolves once the items
 * exist. Several helpers return views into their argument, so that text must outlive the result.
 */
#include <orv_mermaid/syntax.hpp>

#include <orv/utf8.hpp>
#include <orv/utf8_append.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace orv_mermaid::syntax {

// The result is a view into s, not a copy. The cast matters here and in the other character tests:
// the cctype functions are undefined for negative values, which bytes from 0x80 up can be as plain
// char.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The word must end where the keyword ends: "direction" matches "Direction LR" but not
// "directions".
bool keyword(std::string_view line, std::string_view word) {
  if (line.size() < word.size() || !iequals(line.substr(0, word.size()), word)) return false;
  return line.size() == word.size() || std::isspace(static_cast<unsigned char>(line[word.size()]));
}

bool cased_keyword(std::string_view line, std::string_view word) {
  if (!line.starts_with(word)) return false;
  return line.size() == word.size() || std::isspace(static_cast<unsigned char>(line[word.size()]));
}

// Cuts by length without testing that the word is there, so call it after a keyword test has
// succeeded.
std::string_view after_keyword(std::string_view line, std::string_view word) {
  return trim(line.substr(std::min(word.size(), line.size())));
}

// Bytes from 0x80 up count as id characters, so names in UTF-8 pass without being decoded.
bool is_id_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == '$' || u >= 0x80;
}

// The characters barred at the front are those a link can start with. "-" and "." are still fine
// further in, so "a-b" is a name and "-->" is not.
bool is_item_name(std::string_view s) {
  if (s.empty() || std::string_view("-=.~<").find(s.front()) != std::string_view::npos) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return is_id_char(c) || std::string_view(":/\\'!?+*^`").find(c) != std::string_view::npos; });
}

// Empty pieces are kept: "a,,b" gives three strings and an empty input gives one empty string.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece is closed without a separator after it.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.emplace_back(trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  return out;
}

orv::Unexpected syntax_error(int line, std::string_view what) {
  return orv::fail(orv::ErrorKind::InvalidInput, "syntax error on line {}: {}", line, what);
}

namespace {

// Where a "%%" comment after a statement begins: after white space, outside quotes and
// backticks ("50%%" and "\"a %% b\"" are text).
std::size_t comment_start(std::string_view line) {
  // Holds the quote character that is open, so a backtick inside double quotes does not close
  // them.
  char quote = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '`') {
      quote = c;
    } else if (c == '%' && line[i + 1] == '%' && i > 0 && std::isspace(static_cast<unsigned char>(line[i - 1]))) {
      return i;
    }
  }
  // Without a comment the whole length is returned, and the caller's substr then keeps the full
  // line.
  return line.size();
}

}  // namespace

// The entries of `all` are views into the local `text`, so whatever leaves this function is copied
// into strings. Numbers are given before anything is dropped, which keeps error messages on the
// true source line.
orv::Result<Source> prepare(std::string_view raw) {
  std::string text = orv::lossy_utf8(raw);
  Source out;
  std::vector<std::pair<int, std::string_view>> all;
  std::string_view rest = text;
  int number = 0;
  // The test on number gives an empty source one empty line. A newline at the very end adds no
  // further line.
  while (!rest.empty() || number == 0) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    all.emplace_back(++number, line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  std::size_t i = 0;
  // Skip blank lines and comments before the front matter.
  auto skip_blank = [&] {
    while (i < all.size() && trim(all[i].second).empty()) ++i;
  };
  skip_blank();
  if (i < all.size() && trim(all[i].second) == "---") {
    // Remembers the opening line, because an unclosed block is reported there and not at the end
    // of the source.
    std::size_t open = i++;
    bool closed = false;
    for (; i < all.size(); ++i) {
      std::string_view l = trim(all[i].second);
      if (l == "---") { closed = true; ++i; break; }
      // The second test accepts "title:x" without a space. Other letter cases need white space or
      // the end after the colon: "Title: x" is a title, while "Title:x" is stored as a setting.
      if (keyword(l, "title:") || l.starts_with("title:")) {
        std::string_view t = trim(l.substr(6));
        if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
          t = t.substr(1, t.size() - 2);
        out.title = std::string(t);
      } else if (std::size_t colon = l.find(':'); colon != std::string_view::npos && colon > 0) {
        std::string_view v = trim(l.substr(colon + 1));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        // A key without a value, such as "config:" above nested lines, is not stored. Nesting is
        // ignored, so a later line with the same key replaces the earlier value.
        if (!v.empty()) out.settings[std::string(trim(l.substr(0, colon)))] = std::string(v);
      }
    }
    if (!closed) return syntax_error(all[open].first, "the front matter has no closing \"---\"");
  }
  bool in_directive = false;
  for (; i < all.size(); ++i) {
    std::string_view l = trim(all[i].second);
    if (in_directive) {
      // The line that closes a directive is dropped whole, including any text after "}%%".
      if (l.find("}%%") != std::string_view::npos) in_directive = false;
      continue;
    }
    if (l.starts_with("%%{")) {
      if (l.find("}%%") == std::string_view::npos) in_directive = true;
      continue;
    }
    if (l.empty() || l.starts_with("%%")) continue;
    // Whole comment lines are gone by now; this cuts only a trailing comment, so "A --> B %% note"
    // becomes "A --> B".
    l = trim(l.substr(0, comment_start(l)));
    if (l.empty()) continue;
    out.lines.push_back(Line{all[i].first, std::string(l)});
  }
  return out;
}

namespace {

// The quote left open by text[from..], given the one open before from (npos for none).
std::size_t open_quote(std::string_view text, std::size_t from, std::size_t open) {
  // Each double quote flips the state: with quotes at 3 and 7, open becomes 3 and then npos.
  for (std::size_t i = from; i < text.size(); ++i)
    if (text[i] == '"') open = open == std::string_view::npos ? i : std::string_view::npos;
  return open;
}

// Whether the quote open at `open` starts a label: it follows a shape's opening bracket.
bool opens_quoted_label(std::string_view text, std::size_t open) {
  // In `A["one` the quote follows "[", so it starts a label; in `A -- "one` it follows "-", so the
  // line is left alone.
  if (open == std::string_view::npos) return false;
  std::string_view before = trim(text.substr(0, open));
  return !before.empty() && std::string_view("[({|>/\\").find(before.back()) != std::string_view::npos;
}

}  // namespace

// A joined line keeps the number of its first line, so errors point to where the label began. A
// label that is never closed takes in all the lines that follow.
std::vector<Line> join_quoted_labels(const std::vector<Line>& lines) {
  std::vector<Line> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line l = lines[i];
    // The quotes are counted on from the line joined last: counting the whole label again at each
    // line would take the square of a label left open over many lines.
    std::size_t open = open_quote(l.text, 0, std::string_view::npos);
    while (opens_quoted_label(l.text, open) && i + 1 < lines.size()) {
      // Taken before appending, so only the new part is scanned for quotes; `open` still fits
      // because appending does not move earlier positions.
      std::size_t from = l.text.size();
      l.text += "\n" + lines[++i].text;
      open = open_quote(l.text, from, open);
    }
    out.push_back(std::move(l));
  }
  return out;
}

namespace {

// A numeric reference names no character when it is 0 or past the last code point.
void append_reference(std::string& out, unsigned long cp) {
  orv::append_utf8(out, cp == 0 || cp > 0x10FFFF ? char32_t(0xFFFD) : char32_t(cp));
}

struct Named {
  std::string_view name;
  unsigned long cp;
};
constexpr Named kNamed[] = {{"quot", '"'}, {"amp", '&'},   {"lt", '<'},     {"gt", '>'},
                            {"apos", '\''}, {"nbsp", 0xA0}, {"hash", '#'},   {"semi", ';'},
                            {"copy", 0xA9}, {"reg", 0xAE},  {"hellip", 0x2026}, {"ndash", 0x2013},
                            {"mdash", 0x2014}, {"rarr", 0x2192}, {"larr", 0x2190}, {"infin", 0x221E}};

// Reads "#name;", "#35;", "&name;" or "&#35;" at s[i]; returns the length used or 0.
std::size_t read_entity(std::string_view s, std::size_t i, std::string& out) {
  // The body may be at most nine bytes, which keeps a stray "#" or "&" from pairing with a distant
  // semicolon and keeps a number small enough for strtoul. For "#35;" the semicolon is 3 past i,
  // and 4 bytes are used.
  std::size_t semi = s.find(';', i + 1);
  if (semi == std::string_view::npos || semi - i > 10 || semi == i + 1) return 0;
  std::string_view body = s.substr(i + 1, semi - i - 1);
  // Takes off the second character of the "&#35;" form, so both numeric forms reach the digit test
  // as "35".
  if (body.front() == '#') body.remove_prefix(1);
  if (body.empty()) return 0;
  if (std::all_of(body.begin(), body.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    append_reference(out, std::strtoul(std::string(body).c_str(), nullptr, 10));
    return semi - i + 1;
  }
  // Names are matched in exact case. For an unknown one the result is 0 with nothing appended, and
  // the caller keeps the text as written.
  for (const Named& n : kNamed)
    if (n.name == body) {
      orv::append_utf8(out, char32_t(n.cp));
      return semi - i + 1;
    }
  return 0;
}

}  // namespace

namespace {

bool space_or_edge(std::string_view s, std::size_t i) {
  return i >= s.size() || std::isspace(static_cast<unsigned char>(s[i]));
}
// Only ASCII punctuation counts; a byte of a multi-byte character is treated like a letter.
bool punctuation(std::string_view s, std::size_t i) {
  return i < s.size() && static_cast<unsigned char>(s[i]) < 0x80 && std::ispunct(static_cast<unsigned char>(s[i]));
}

// Markdown emphasis: runs of "*" or "_" that open or close it (by the rules of which side of
// them is space or punctuation) are paired, nearest first; each pair of two is strong, of one
// emphasis. Paired delimiters become marks, or nothing when `marks` is off; the rest stays text.
// Linear in the text: the openers still waiting are kept on a stack per delimiter.
std::string emphasis(std::string_view s, bool marks) {
  struct Run {
    std::size_t at = 0;
    std::uint32_t length = 0, left = 0;  // characters in the source, still unpaired
    bool star = true, opens = false, closes = false;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c != '*' && c != '_') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] == c) ++j;
    bool prev_space = i == 0 || space_or_edge(s, i - 1), next_space = space_or_edge(s, j);
    bool prev_punct = i > 0 && punctuation(s, i - 1), next_punct = punctuation(s, j);
    // A run is left-flanking when it leans on the text after it and right-flanking when it leans
    // on the text before it. In "**a**" the first run is only left and the second only right; a
    // run with spaces on both sides is neither and stays text.
    bool left = !next_space && (!next_punct || prev_space || prev_punct);
    bool right = !prev_space && (!prev_punct || next_space || next_punct);
    Run r;
    r.at = i;
    r.length = r.left = static_cast<std::uint32_t>(j - i);
    r.star = c == '*';
    // An underscore inside a word ("snake_case") neither opens nor closes.
    r.opens = r.star ? left : left && (!right || prev_punct);
    // In "snake_case" the run is both left and right with no punctuation beside it, so both tests
    // fail for an underscore, while a star there could open and close.
    r.closes = r.star ? right : right && (!left || next_punct);
    runs.push_back(r);
    i = j;
  }
  struct Pair {
    std::uint32_t opener, closer;
    bool strong;
  };
  std::vector<Pair> pairs;  // in the order of their closers
  std::vector<std::uint32_t> waiting[2];  // openers with characters left, by delimiter
  for (std::uint32_t k = 0; k < runs.size(); ++k) {
    Run& closer = runs[k];
    std::vector<std::uint32_t>& same = waiting[closer.star ? 0 : 1];
    std::vector<std::uint32_t>& other = waiting[closer.star ? 1 : 0];
    // A closer may use up several openers, or one opener several times. "***a***" has 3 characters
    // on each side: the first round takes 2 for strong, the second takes 1 for emphasis.
    while (closer.closes && closer.left > 0 && !same.empty()) {
      std::uint32_t o = same.back();
      Run& opener = runs[o];
      std::uint32_t used = closer.left >= 2 && opener.left >= 2 ? 2 : 1;
      opener.left -= used;
      closer.left -= used;
      pairs.push_back({o, k, used == 2});
      if (opener.left == 0) same.pop_back();
      // Delimiters inside a pair that found no partner there stay text.
      while (!other.empty() && other.back() > o) other.pop_back();
    }
    // Reached after closing, so a run that can do both closes first and waits as an opener only
    // with what it has left. Indexes are pushed in rising order, which the popping of `other`
    // depends on.
    if (closer.opens && closer.left > 0) same.push_back(k);
  }
  // An opener's marks come out innermost last: the pair found last is the outermost.
  std::vector<std::uint32_t> first(runs.size() + 1, 0);
  // Counts the pairs of each opener and sums them up, so that first[k] to first[k + 1] becomes the
  // slice of opener_marks belonging to run k.
  for (const Pair& p : pairs) ++first[p.opener + 1];
  for (std::size_t k = 0; k < runs.size(); ++k) first[k + 1] += first[k];
  std::vector<char> opener_marks(pairs.size());
  {
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    // Going backwards puts the pair found last at the front of its slice. For "***a***" the
    // emphasis mark comes before the strong one, and the closers then end strong first, so the two
    // nest properly.
    for (std::size_t i = pairs.size(); i-- > 0;)
      opener_marks[fill[pairs[i].opener]++] = pairs[i].strong ? kStrongOn : kEmphasisOn;
  }
  std::string out;
  out.reserve(s.size() + 2 * pairs.size());
  std::size_t copied = 0, next_pair = 0;
  // Each run is replaced by its closing marks, then its unpaired characters, then its opening
  // marks. This keeps leftovers outside the pair: "**a*" becomes a literal "*" followed by an
  // emphasised "a".
  for (std::uint32_t k = 0; k < runs.size(); ++k) {
    const Run& r = runs[k];
    out.append(s.substr(copied, r.at - copied));
    // One cursor is enough because the pairs are already in the order of their closers.
    for (; next_pair < pairs.size() && pairs[next_pair].closer == k; ++next_pair)
      if (marks) out += pairs[next_pair].strong ? kStrongOff : kEmphasisOff;
    out.append(r.left, r.star ? '*' : '_');
    if (marks) out.append(opener_marks.data() + first[k], first[k + 1] - first[k]);
    copied = r.at + r.length;
  }
  out.append(s.substr(copied));
  return out;
}

enum class Emphasis { Literal, Plain, Marked };

// The order of steps matters: outer quotes and backticks go first, then emphasis is read, and only
// then are breaks and entities decoded. A star written as "#42;" therefore stays a star and cannot
// start emphasis.
std::string label_text(std::string_view raw, Emphasis mode) {
  std::string_view s = trim(raw);
  // The length test stops a lone quote from counting as both the opening and the closing one.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = trim(s.substr(1, s.size() - 2));
  if (s.size() >= 2 && s.front() == '`' && s.back() == '`') {
    s = trim(s.substr(1, s.size() - 2));
    // Backticks make the label Markdown even for clean_label: "`*a*`" gives "a", while "*a*"
    // without them keeps its stars.
    if (mode == Emphasis::Literal) mode = Emphasis::Plain;
  }
  // The marks are the drawing's own; a source cannot write them.
  std::string text;
  for (char c : s)
    if (!is_emphasis_mark(c)) text += c;
  if (mode != Emphasis::Literal) text = emphasis(text, mode == Emphasis::Marked);
  // From here s views the local `text`, which must not change while the loop below runs.
  s = text;
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '<') {
      std::size_t close = s.find('>', i);
      if (close != std::string_view::npos) {
        std::string tag;
        // White space and slashes are dropped and letters lowered, so "<br>", "<br/>" and "<BR />"
        // all compare as "br". Any other tag is copied as text.
        for (char t : s.substr(i + 1, close - i - 1))
          if (!std::isspace(static_cast<unsigned char>(t)) && t != '/') tag += static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
        if (tag == "br") {
          out += '\n';
          i = close + 1;
          continue;
        }
      }
    }
    if (c == '#' || c == '&') {
      if (std::size_t used = read_entity(s, i, out)) {
        i += used;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

std::string clean_label(std::string_view raw) { return label_text(raw, Emphasis::Literal); }

std::string rich_label(std::string_view raw) { return label_text(raw, Emphasis::Marked); }

// Splits at commas and semicolons outside round brackets, so "fill:rgb(1,2,3),stroke:red" gives
// two properties and not four pieces.
StyleProps parse_style(std::string_view text) {
  StyleProps out;
  std::vector<std::string> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // Acts as a separator after the last character, so the final property needs none of its own.
    char c = i < text.size() ? text[i] : ',';
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if ((c == ',' && depth <= 0) || (c == ';' && depth <= 0)) {
      parts.emplace_back(trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  for (const std::string& p : parts) {
    std::size_t colon = p.find(':');
    if (colon == std::string::npos) continue;
    std::string key(trim(std::string_view(p).substr(0, colon)));
    std::string value(trim(std::string_view(p).substr(colon + 1)));
    // Has to go before the value check, since "!" is not among the allowed characters and would
    // drop the whole property. The 10 is the length of "!important".
    if (value.ends_with("!important")) value = std::string(trim(std::string_view(value).substr(0, value.size() - 10)));
    bool key_ok = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
      return std::islower(static_cast<unsigned char>(c)) || c == '-';
    });
    // Quotes, angle brackets, colons and semicolons are absent from the set, so a value can
    // neither end the attribute nor begin another property.
    bool value_ok = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("#.,%() -").find(c) != std::string_view::npos;
    });
    if (key_ok && value_ok) out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

std::string safe_link(std::string_view url) {
  url = trim(url);
  if (url.size() >= 2 && url.front() == '"' && url.back() == '"') url = url.substr(1, url.size() - 2);
  auto starts = [&](std::string_view p) { return url.size() > p.size() && iequals(url.substr(0, p.size()), p); };
  if (starts("http://") || starts("https://") || starts("mailto:")) return std::string(url);
  return {};
}

// The words are matched in upper case only. `ok` must not be null, and the caller has to read it,
// because a failure also returns TopDown.
Direction parse_direction(std::string_view word, bool* ok) {
  *ok = true;
  if (word == "TD" || word == "TB") return Direction::TopDown;
  if (word == "BT") return Direction::BottomUp;
  if (word == "LR") return Direction::LeftRight;
  if (word == "RL") return Direction::RightLeft;
  *ok = false;
  return Direction::TopDown;
}

// The name is a view into s, so the caller's text must outlive the item; label and class are
// copies.
NamedItem split_named_item(std::string_view s) {
  NamedItem out;
  s = trim(s);
  // The class is cut off first because the label test needs "]" at the end: "a[Big one]:::hot"
  // leaves "a[Big one]", then the name "a" and the label "Big one".
  if (std::size_t k = s.find(":::"); k != std::string_view::npos) {
    out.cls = std::string(trim(s.substr(k + 3)));
    s = trim(s.substr(0, k));
  }
  if (std::size_t b = s.find('['); b != std::string_view::npos && s.back() == ']') {
    out.label = clean_label(s.substr(b + 1, s.size() - b - 2));
    s = trim(s.substr(0, b));
  }
  out.name = s;
  return out;
}

std::optional<orv::Result<Direction>> direction_statement(std::string_view line, int number) {
  if (!keyword(line, "direction")) return std::nullopt;
  bool ok = false;
  Direction dir = parse_direction(after_keyword(line, "direction"), &ok);
  if (!ok) return syntax_error(number, "unknown direction");
  return dir;
}

// On return `index` stands on the last line used, not on the one after it; only a multi-line
// description moves it.
bool common_statement(const std::vector<Line>& lines, std::size_t& index, Diagram& out, bool title_statement) {
  std::string& title = out.title;
  std::string& description = out.description;
  std::string_view l = lines[index].text;
  if (title_statement && keyword(l, "title")) {
    title = clean_label(after_keyword(l, "title"));
    return true;
  }
  // Without a colon after it the line is not taken here and falls through to false, so a name that
  // merely begins this way is left to the caller.
  if (l.starts_with("accTitle")) {
    std::string_view r = trim(l.substr(8));
    if (!r.empty() && r.front() == ':') {
      out.acc_title = clean_label(r.substr(1));
      return true;
    }
  }
  if (l.starts_with("accDescr")) {
    std::string_view r = trim(l.substr(8));
    if (!r.empty() && r.front() == ':') {
      description = clean_label(r.substr(1));
      return true;
    }
    if (!r.empty() && r.front() == '{') {
      std::string text(trim(r.substr(1)));
      bool closed = false;
      if (!text.empty() && text.back() == '}') {
        text.pop_back();
        closed = true;
      }
      // Joins the lines with single spaces until one ends in "}": "accDescr {", "a", "b }" gives
      // "a b". Without a closing brace it runs to the last line.
      while (!closed && index + 1 < lines.size()) {
        std::string_view next = lines[++index].text;
        if (next.ends_with("}")) {
          next.remove_suffix(1);
          closed = true;
        }
        if (!text.empty()) text += ' ';
        text += trim(next);
      }
      description = std::string(trim(text));
      return true;
    }
  }
  return false;
}

orv::Result<bool> Styling::statement(std::string_view l, int number, std::map<std::string, StyleProps>& class_defs,
                                     std::string_view items, std::string_view an_item) {
  if (cased_keyword(l, "classDef")) {
    std::string_view r = after_keyword(l, "classDef");
    std::size_t sp = r.find_first_of(" \t");
    // One statement can define several classes: "classDef a,b fill:#fff" stores the same
    // properties under both names. A later definition of a name replaces the earlier one, and a
    // name without properties gets an empty set.
    for (const std::string& nm : split(r.substr(0, sp), ','))
      class_defs[nm] = parse_style(sp == std::string_view::npos ? std::string_view() : r.substr(sp));
    return true;
  }
  if (cased_keyword(l, "class")) {
    std::string_view r = after_keyword(l, "class");
    // Splits at the last blank, since the id list may hold blanks itself: "class a, b hot" gives
    // the ids "a" and "b" and the class "hot".
    std::size_t sp = r.find_last_of(" \t");
    if (sp == std::string_view::npos) return syntax_error(number, "\"class\" needs " + std::string(items) + " and a class name");
    std::vector<std::string> ids = split(trim(r.substr(0, sp)), ',');
    for (const std::string& id : ids)
      if (!is_item_name(id)) return syntax_error(number, "\"class\" needs " + std::string(items) + " and a class name");
    // Stored only after every id has passed, so a faulty statement leaves no partial use behind.
    class_uses.emplace_back(std::move(ids), std::string(trim(r.substr(sp))));
    return true;
  }
  if (cased_keyword(l, "style")) {
    std::string_view r = after_keyword(l, "style");
    // Splits at the first blank, unlike "class": one name comes first and the properties after it
    // may contain blanks.
    std::size_t sp = r.find_first_of(" \t");
    if (sp == std::string_view::npos || !is_item_name(r.substr(0, sp)))
      return syntax_error(number, "style needs " + std::string(an_item) + " and properties");
    styles.emplace_back(std::string(r.substr(0, sp)), parse_style(r.substr(sp)));
    return true;
  }
  return false;
}

}  // namespace orv_mermaid::syntax
